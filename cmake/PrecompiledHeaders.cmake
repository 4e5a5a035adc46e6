# SPDX-FileCopyrightText: 2026 The Halvory developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Qt's headers are most of what each file costs to compile. With gcc (the trees of `make run`,
# `make test` and the sanitizers) they are parsed once per tree: one precompiled header for the
# libraries and one for the tests, which every test program reuses. Only headers that many files
# include go in; a file still includes what it uses.
option(HALVORY_PCH "Precompile Qt's headers (gcc only)" ON)

set(HALVORY_PRODUCT_PCH <QByteArray> <QString> <QStringList> <QList> <QObject> <QPointer> <QTimer> <QFile>
    <QDBusConnection> <QDBusMessage> <QGuiApplication> <QApplication> <QWidget> <QMenu> <QPainter>
    <functional> <memory> <optional> <vector>)
set(HALVORY_TEST_PCH ${HALVORY_PRODUCT_PCH} <QtTest> <QSignalSpy> <QDir> <QFileInfo> <QTemporaryDir> <QProcess>
    <QJsonDocument> <QJsonObject> <QJsonArray> <QRegularExpression> <QImage> <QDBusConnectionInterface>)

if(HALVORY_PCH AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    set(HALVORY_USE_PCH ON)
else()
    set(HALVORY_USE_PCH OFF)
endif()

# halvory_precompile(TARGET HEADERS ...): `target` makes a precompiled header of HEADERS.
# halvory_precompile(TARGET REUSE_FROM other): `target` uses the one `other` makes.
function(halvory_precompile target)
    if(NOT HALVORY_USE_PCH)
        return()
    endif()
    cmake_parse_arguments(P "" "REUSE_FROM" "HEADERS" ${ARGN})
    if(P_REUSE_FROM)
        target_precompile_headers(${target} REUSE_FROM ${P_REUSE_FROM})
    else()
        target_precompile_headers(${target} PRIVATE ${P_HEADERS})
    endif()
endfunction()
