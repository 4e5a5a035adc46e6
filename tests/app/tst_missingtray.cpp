// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AlertAnswerer.h"
#include "AppRig.h"

#include <QSystemTrayIcon>
#include <QtTest>

// The notice on a desktop without a tray (the offscreen platform has none).
class MissingTrayTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        clearPreferences();

        QVERIFY(!QSystemTrayIcon::isSystemTrayAvailable());
    }

    void theNoticeSaysWarningsStillComeAndHowToReachTheCleanupWindow() {
        AppRig rig;
        rig.delegate.missingTray().tell();
        QCOMPARE(rig.notifier.posted.size(), 1);
        const Notifier::Message& notice = rig.notifier.posted.first();
        QCOMPARE(notice.identifier, QStringLiteral("no-tray"));
        QCOMPARE(notice.title, QStringLiteral("Halvory läuft ohne Symbol"));
        QCOMPARE(notice.body, QStringLiteral("Diese Arbeitsumgebung zeigt keine Statussymbole. Halvory warnt trotzdem, "
                                             "wenn der Speicher knapp wird, und ein Klick auf eine Warnung öffnet "
                                             "„Speicher freigeben“."));
        // Its own click leads nowhere; it replaces no warning.
        QVERIFY(notice.actionTitle.isEmpty());
        QVERIFY(notice.identifier != QStringLiteral("ssd-warning"));
    }

    void withoutNotificationsItIsLeftUnsaid() {
        AppRig rig;
        rig.notifier.allowed = false;
        AlertAnswerer answerer(QDialogButtonBox::AcceptRole);
        rig.delegate.missingTray().tell();
        QCOMPARE(rig.notifier.turnedAway, 1);
        // A warning turned away after it ends in an alert; the first alert to come is that one.
        StorageStatus warning;
        warning.level = Level::yellow;
        warning.freeGB = 63.0;
        rig.delegate.warnings().present(warning);
        QTRY_VERIFY_WITH_TIMEOUT(answerer.answered, 15000);
        QCOMPARE(answerer.message, QStringLiteral("🟡 SSD-Speicher wird knapp"));
    }
};

QTEST_MAIN(MissingTrayTest)
#include "tst_missingtray.moc"
