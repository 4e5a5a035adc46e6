# SPDX-FileCopyrightText: 2026 The Halvory developers
# SPDX-License-Identifier: GPL-3.0-or-later

# A test program's own file costs mostly Qt's headers (QtTest brings all of QtCore). With gcc (the
# trees of `make test` and the sanitizers) each test folder parses them once, in a precompiled
# header its test programs share: one per folder, as Qt's test macros carry the folder
# (QT_TESTCASE_SOURCEDIR) and gcc takes a precompiled header only where the macros are the same.
# The libraries get none: their files spend their time in code generation (2 % saved on one).
# Only headers that many tests include go in; a file still includes what it uses.
option(HALVORY_PCH "Precompile Qt's headers for the tests (gcc only)" ON)

set(HALVORY_TEST_PCH <QByteArray> <QString> <QStringList> <QList> <QObject> <QPointer> <QTimer> <QFile> <QDir>
    <QFileInfo> <QTemporaryDir> <QProcess> <QJsonDocument> <QJsonObject> <QJsonArray> <QRegularExpression>
    <QDBusConnection> <QDBusConnectionInterface> <QDBusMessage> <QGuiApplication> <QApplication> <QWidget>
    <QImage> <QtTest> <QSignalSpy> <functional> <memory> <optional> <vector>)

# Gives test program `target` the precompiled header of its folder, made once per folder by a small
# object library of its own (so that building one test builds no other).
function(halvory_precompile_test target)
    if(NOT HALVORY_PCH OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        return()
    endif()
    # ccache needs it to cache a file compiled with a precompiled header.
    target_compile_options(${target} PRIVATE -fpch-preprocess)
    get_directory_property(maker HALVORY_PCH_TARGET)
    if(NOT maker)
        string(MAKE_C_IDENTIFIER "${CMAKE_CURRENT_SOURCE_DIR}" folder)
        string(MD5 folder "${folder}")
        string(SUBSTRING "${folder}" 0 8 folder)
        set(maker halvory_test_pch_${folder})
        file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/${maker}.cpp CONTENT "// The precompiled header's own file.\n")
        add_library(${maker} OBJECT ${CMAKE_CURRENT_BINARY_DIR}/${maker}.cpp)
        set_target_properties(${maker} PROPERTIES AUTOMOC OFF)
        target_link_libraries(${maker} PRIVATE Qt6::Test Qt6::Widgets Qt6::DBus)
        # The same options as the test programs, which gcc requires of a precompiled header.
        target_compile_options(${maker} PRIVATE -O0 -fpch-preprocess)
        target_precompile_headers(${maker} PRIVATE ${HALVORY_TEST_PCH})
        set_directory_properties(PROPERTIES HALVORY_PCH_TARGET ${maker})
    endif()
    target_precompile_headers(${target} REUSE_FROM ${maker})
endfunction()
