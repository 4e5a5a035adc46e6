// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "HeadlessDesktop.h"

#include <QJsonObject>
#include <QTest>

// The desktop the end-to-end tests stand on: if this fails, their failures mean nothing.
class TestHeadlessDesktop : public QObject {
    Q_OBJECT
private slots:
    void startsTrayHostAndNotificationServer() {
        QString error;
        HeadlessDesktop desktop;
        QVERIFY2(desktop.start(&error), qPrintable(error));
        QVERIFY(desktop.display().startsWith(QLatin1Char(':')));

        // Starts out false, so the first check passes only if runTool itself reports success.
        bool ok = false;
        desktop.runTool(QStringLiteral("notify-send"), {QStringLiteral("Titel"), QStringLiteral("Text")}, &ok);
        QVERIFY(ok);
        QJsonArray history;
        // The assignment sits inside the macro so that each poll fetches the history anew, for up
        // to ten seconds, and the checks below use the list fetched last.
        QTRY_VERIFY_WITH_TIMEOUT((history = desktop.notificationHistory()).size() == 1, 10000);
        QCOMPARE(history.first().toObject().value(QStringLiteral("summary")).toString(), QStringLiteral("Titel"));
        QCOMPARE(history.first().toObject().value(QStringLiteral("body")).toString(), QStringLiteral("Text"));

        // The server may stop only now, after its history has been read.
        desktop.stopNotifications();
        desktop.runTool(QStringLiteral("notify-send"), {QStringLiteral("x")}, &ok);
        // ok was true after the first call, so this passes only if runTool sets it to false for
        // the failed one.
        QVERIFY2(!ok, "without a server no notification may be accepted (no activation on the test bus)");
    }
};

QTEST_GUILESS_MAIN(TestHeadlessDesktop)
#include "tst_headlessdesktop.moc"
