// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "platform/ActivationToken.h"

#include <QtTest>

// Which of a later launch's tokens the running instance spends on its window.
class TestActivationToken : public QObject {
    Q_OBJECT
private slots:
    void theTokenTheWindowSystemCanUse_data() {
        QTest::addColumn<QString>("waylandToken");
        QTest::addColumn<QString>("startupId");
        QTest::addColumn<bool>("wayland");
        QTest::addColumn<QString>("expected");
        const QString token = QStringLiteral("wayland-token-1");
        const QString startupId = QStringLiteral("gnome-shell/halvory/1234-0-host_TIME5678");
        QTest::newRow("only XDG_ACTIVATION_TOKEN, on Wayland") << token << QString() << true << token;
        // GLib before 2.76 hands GNOME's launches only the startup id, which mutter accepts as a token.
        QTest::newRow("only the startup id, on Wayland") << QString() << startupId << true << startupId;
        QTest::newRow("only the startup id, on X11") << QString() << startupId << false << startupId;
        QTest::newRow("only XDG_ACTIVATION_TOKEN, on X11") << token << QString() << false << QString();
        QTest::newRow("both, on Wayland") << token << startupId << true << token;
        QTest::newRow("both, on X11") << token << startupId << false << startupId;
        QTest::newRow("neither, on Wayland") << QString() << QString() << true << QString();
        QTest::newRow("neither, on X11") << QString() << QString() << false << QString();
    }
    void theTokenTheWindowSystemCanUse() {
        QFETCH(QString, waylandToken);
        QFETCH(QString, startupId);
        QFETCH(bool, wayland);
        QFETCH(QString, expected);
        // As org.freedesktop.Application's Activate carries them (takeLaunchTokens).
        QVariantMap platformData;
        if (!waylandToken.isEmpty())
            platformData.insert(QStringLiteral("activation-token"), waylandToken);
        if (!startupId.isEmpty())
            platformData.insert(QStringLiteral("desktop-startup-id"), startupId);
        QCOMPARE(activationTokenFrom(platformData, wayland), expected);
    }
};

QTEST_APPLESS_MAIN(TestActivationToken)
#include "tst_activationtoken.moc"
