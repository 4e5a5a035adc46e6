// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "GnomeShellCase.h"

#include "E2eSupport.h"
#include "SessionScreen.h"

#include <QDir>
#include <QTest>

// Brings up the session with the installed program before the tests run and takes their
// screenshots; a pid that is not positive fails initTestCase, and Qt Test then skips the test
// functions.
GnomeShellCase::GnomeShellCase(HeadlessDesktopSession::Kind kind, QString artifacts, QString buildDir, QString cpack)
    : artifacts_(std::move(artifacts)), session_(kind), buildDir_(std::move(buildDir)), cpack_(std::move(cpack)) {}

void GnomeShellCase::initTestCase() {
    // Has to exist before screen() saves into it.
    QDir().mkpath(artifacts_);
    QString error;
    app_ = startInstalledWithYellowWarning(session_, buildDir_, cpack_, &root_, &error);
    QVERIFY2(app_ > 0, qPrintable(error));
}

QImage GnomeShellCase::screen(const QString& name) const {
    return sessionScreen(session_, artifacts_, name, QStringLiteral("gnome-"));
}
