# SPDX-FileCopyrightText: 2026 The Halvory developers
# SPDX-License-Identifier: GPL-3.0-or-later

# lupdate (Qt 6.4) writes "<" and ">" inside message ids unescaped, which is no longer XML and
# which lrelease refuses. Escapes them again in the file TS.
file(STRINGS ${TS} lines ENCODING UTF-8)
set(out "")
foreach(line IN LISTS lines)
    if(line MATCHES "^( *<message id=\")(.*)(\"( numerus=\"yes\")?>)$")
        set(head "${CMAKE_MATCH_1}")
        set(id "${CMAKE_MATCH_2}")
        set(tail "${CMAKE_MATCH_3}")
        string(REPLACE "<" "&lt;" id "${id}")
        string(REPLACE ">" "&gt;" id "${id}")
        set(line "${head}${id}${tail}")
    endif()
    string(APPEND out "${line}\n")
endforeach()
file(WRITE ${TS} "${out}")
