// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "AppRig.h"
#include "HostWatcher.h"
#include "PrivateBus.h"
#include "platform/DBusMenuTypes.h"
#include "platform/StatusNotifierItem.h"
#include "platform/StatusNotifierTypes.h"
#include "ui/TrayIcon.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QMenu>
#include <QScreen>
#include <QtTest>

// The program's tray item on a private session bus, where the test plays the tray host: it owns
// org.kde.StatusNotifierWatcher, sees the program's item register, reads its icon and menu as
// xfce4-panel, GNOME's AppIndicator extension and swaybar do, and clicks it. The item alone:
// tests/foundation/tst_statusnotifieritem.

namespace {

// Starts the application for each test row and checks over D-Bus what a panel would read, hear and
// set off. initTestCase() brings up the bus and the host once; init() then builds a new AppRig and
// subscribes log_ to the signals of the item and its menu, and cleanup() undoes both. The tests
// ask through call(), property() and layout(), which use the host's connection, and wait on log_
// for signals. Program and host share one process and thread, so whatever waits for the program
// has to keep the event loop running.
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");

} // namespace

// The signals the host hears from the item and its menu.
class SignalLog : public QObject {
    Q_OBJECT
public:
    // In order of arrival. init() empties it, so counts refer to the current test row.
    QList<QDBusMessage> heard;
    int count(const QString& member) const {
        int n = 0;
        for (const QDBusMessage& message : heard)
            n += message.member() == member ? 1 : 0;
        return n;
    }
public slots:
    // Taking the whole message lets one slot serve signals with different arguments.
    void record(const QDBusMessage& message) { heard.append(message); }
};

class TestStatusNotifier : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void itsPropertiesAreWhatHostsRead_data();
    void itsPropertiesAreWhatHostsRead();
    void theIconPixmapsAreTheTrayIcon();
    void aNewLevelIsANewIcon();
    void theLayoutHoldsEveryRow_data();
    void theLayoutHoldsEveryRow();
    void theIntervalSubmenuHasItsRowsAndOneTick();
    void clickedTriggersTheAction_data();
    void clickedTriggersTheAction();
    void aboutToShowRefreshesTheMenu();
    void aNewRowIsANewLayout();
    void aClickOpensTheMenuWhereTheHostSays_data();
    void aClickOpensTheMenuWhereTheHostSays();
    void aLaterLaunchOpensTheMenuAtThePointer();

private:
    // A blocking call from the host; the program answers from this thread's event loop meanwhile.
    QDBusMessage call(const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments = {}) const;
    // An invalid QVariant when the call fails, so that a comparison with the expected value fails
    // too.
    QVariant property(const QString& name) const;
    DBusMenuLayoutItem layout() const;
    // init() has checked that this isn't null, so the tests use it without asking again.
    StatusNotifierItem* item() const { return rig_->delegate.tray().statusNotifierItem(); }

    PrivateBus bus_;
    QString address_;
    TrayHost host_;
    // Held by pointer so that each test row gets a new program, and so that it can be taken down
    // before the host and the bus.
    std::unique_ptr<AppRig> rig_;
    SignalLog log_;
};

void TestStatusNotifier::initTestCase() {
    // QtDBus has to know these structures before one is sent or read back with qdbus_cast.
    registerDBusMenuTypes();
    registerStatusNotifierTypes();
    QVERIFY2(bus_.start(), "dbus-daemon did not start");
    address_ = bus_.address();
    // The program's own session bus, before anything connects to one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", address_.toUtf8());

    // The host has to be there before init() starts the program, which is expected to find it and
    // use a StatusNotifierItem.
    QVERIFY2(host_.start(address_), "the tray host did not start");
}

void TestStatusNotifier::cleanupTestCase() {
    // Taken down in reverse order: the program, the host it registered with, then the bus that
    // carries both.
    rig_.reset();
    host_.stop();
    bus_.stop();
}

void TestStatusNotifier::init() {
    // Cleared first, or the flag set next would be wiped again; both come before the rig so that
    // the program starts with these values.
    clearPreferences();
    Preferences().setDidSetupLogin(true); // no first-run registration here
    // The host outlives the single tests and may still list earlier registrations, so init() waits
    // for one more than there were, not for a fixed number.
    const qsizetype registrations = host_.watcher->registeredItems().size();
    rig_ = std::make_unique<AppRig>();
    rig_->delegate.start();
    QVERIFY2(item(), "no StatusNotifierItem although a host is on the bus");
    QVERIFY(!rig_->delegate.tray().icon());
    // The registration reaches the host through the event loop, so it is waited for.
    QTRY_COMPARE(host_.watcher->registeredItems().size(), registrations + 1);
    // The item registers under its connection's unique name, the same one call() sends to.
    QCOMPARE(host_.watcher->registeredItems().last(), QDBusConnection::sessionBus().baseService());
    log_.heard.clear();
    const QString service = QDBusConnection::sessionBus().baseService();
    // Subscribed on the host's connection, not the program's, so log_ holds what really went over
    // the bus.
    for (const char* name : {"NewIcon", "NewToolTip", "NewTitle", "NewStatus"})
        QVERIFY(host_.bus.connect(service, StatusNotifierItem::itemPath(), kItemInterface, QString::fromLatin1(name),
                                  &log_, SLOT(record(QDBusMessage))));
    for (const char* name : {"ItemsPropertiesUpdated", "LayoutUpdated"})
        QVERIFY(host_.bus.connect(service, StatusNotifierItem::menuPath(), kMenuInterface, QString::fromLatin1(name),
                                  &log_, SLOT(record(QDBusMessage))));
}

void TestStatusNotifier::cleanup() {
    const QString service = QDBusConnection::sessionBus().baseService();
    // The arguments have to be the same as in init(), or the subscription isn't found and lives on
    // into the next test.
    for (const char* name : {"NewIcon", "NewToolTip", "NewTitle", "NewStatus"})
        host_.bus.disconnect(service, StatusNotifierItem::itemPath(), kItemInterface, QString::fromLatin1(name), &log_,
                             SLOT(record(QDBusMessage)));
    for (const char* name : {"ItemsPropertiesUpdated", "LayoutUpdated"})
        host_.bus.disconnect(service, StatusNotifierItem::menuPath(), kMenuInterface, QString::fromLatin1(name), &log_,
                             SLOT(record(QDBusMessage)));
    // A failed check leaves its test before the menu is closed there. An open popup is closed here
    // while the rig that owns the menu still exists.
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    rig_.reset();
}

QDBusMessage TestStatusNotifier::call(const QString& path, const QString& interface, const QString& method,
                                      const QVariantList& arguments) const {
    QDBusMessage message =
        QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(), path, interface, method);
    message.setArguments(arguments);
    // Plain QDBus::Block would stop this thread's event loop, and with it the program that should
    // answer; the call would then end in a timeout.
    return host_.bus.call(message, QDBus::BlockWithGui);
}

QVariant TestStatusNotifier::property(const QString& name) const {
    const QDBusMessage reply = call(StatusNotifierItem::itemPath(), QStringLiteral("org.freedesktop.DBus.Properties"),
                                    QStringLiteral("Get"), {kItemInterface, name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // Get wraps the value in a D-Bus variant, which is taken off here. Structures are still in
    // D-Bus form afterwards, so callers put them through qdbus_cast.
    return reply.arguments().first().value<QDBusVariant>().variant();
}

DBusMenuLayoutItem TestStatusNotifier::layout() const {
    // Starts at the root, id 0, with depth -1 for all levels and an empty name list for all
    // properties. The reply holds the layout's revision and then the layout.
    const QDBusMessage reply =
        call(StatusNotifierItem::menuPath(), kMenuInterface, QStringLiteral("GetLayout"), {0, -1, QStringList()});
    // A failed call gives an empty layout, which the tests notice by its missing rows.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        return {};
    return qdbus_cast<DBusMenuLayoutItem>(reply.arguments().at(1));
}

void TestStatusNotifier::itsPropertiesAreWhatHostsRead_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("the id is the application's name") << "Id" << QVariant(QCoreApplication::applicationName());
    QTest::newRow("the title is its display name") << "Title" << QVariant(QGuiApplication::applicationDisplayName());
}

void TestStatusNotifier::itsPropertiesAreWhatHostsRead() {
    QFETCH(QString, name);
    QFETCH(QVariant, expected);
    QCOMPARE(property(name), expected);
}

void TestStatusNotifier::theIconPixmapsAreTheTrayIcon() {
    // 150 GB free: the drive with its number.
    const auto pixmaps = qdbus_cast<StatusNotifierPixmaps>(property(QStringLiteral("IconPixmap")));
    // One pixmap for each side length the item offers.
    QCOMPARE(pixmaps.size(), StatusNotifierItem::iconSides().size());
    const QIcon expected = driveTrayIcon(QStringLiteral("150"));
    for (const StatusNotifierPixmap& pixmap : pixmaps) {
        const QImage decoded = imageFromStatusNotifierPixmap(pixmap);
        QVERIFY(!decoded.isNull());
        // The ratio 1.0 gives exactly the pixmap's own size in pixels, whatever the screen's
        // scaling. QImage's comparison also looks at the format, hence the conversion.
        const QImage drawn =
            expected.pixmap(QSize(pixmap.width, pixmap.height), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(decoded, drawn);
    }
    const auto tip = qdbus_cast<StatusNotifierToolTip>(property(QStringLiteral("ToolTip")));
    QCOMPARE(tip.title, item()->toolTip());
    QVERIFY2(tip.title.startsWith(QStringLiteral("Halvory – 150")), qPrintable(tip.title));
}

void TestStatusNotifier::aNewLevelIsANewIcon() {
    // 60 lies between the limits of 50 for red and 80 for yellow, so this is a warning and not yet
    // the red level.
    rig_->setFreeGB(60.0); // below the yellow threshold
    rig_->delegate.monitor().checkNow();
    // The signals just announce a change; as a host would, the test reads the new icon and tooltip
    // afterwards.
    QTRY_VERIFY(log_.count(QStringLiteral("NewIcon")) >= 1);
    QTRY_VERIFY(log_.count(QStringLiteral("NewToolTip")) >= 1);
    const auto pixmaps = qdbus_cast<StatusNotifierPixmaps>(property(QStringLiteral("IconPixmap")));
    QVERIFY(!pixmaps.isEmpty());
    const QImage largest = imageFromStatusNotifierPixmap(pixmaps.last());
    // The yellow square of a warning.
    int yellow = 0;
    // Counts pixels of exactly this colour, so blended edges and the number drawn on top are left
    // out. More than a quarter is enough: of 48 by 48 pixels, more than 576.
    for (int y = 0; y < largest.height(); ++y)
        for (int x = 0; x < largest.width(); ++x)
            yellow += largest.pixel(x, y) == qRgb(0xff, 0xcc, 0x00) ? 1 : 0;
    QVERIFY2(yellow > largest.width() * largest.height() / 4, qPrintable(QString::number(yellow)));
    QVERIFY(
        qdbus_cast<StatusNotifierToolTip>(property(QStringLiteral("ToolTip"))).title.contains(QStringLiteral("60")));
}

void TestStatusNotifier::theLayoutHoldsEveryRow_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<QVariantMap>("expected");
    const QString label = QStringLiteral("label");
    const QVariant off(false);
    // A shortcut is a list of key combinations, each a list of key names; here it is one
    // combination, Control and the key.
    const auto shortcut = [](const char* key) {
        return QVariant::fromValue(DBusMenuShortcut{{QStringLiteral("Control"), QString::fromLatin1(key)}});
    };
    const auto toggle = [](int state) {
        return QVariantMap{{QStringLiteral("toggle-type"), QStringLiteral("checkmark")},
                           {QStringLiteral("toggle-state"), state}};
    };

    QTest::newRow("1: free space, disabled")
        << 1 << QVariantMap{{label, QStringLiteral("Frei: 150 GB von 494 GB")}, {QStringLiteral("enabled"), off}};
    QTest::newRow("2: purgeable space, disabled")
        << 2
        << QVariantMap{{label, QStringLiteral("Zusätzlich bereinigbar: 0,0 GB")}, {QStringLiteral("enabled"), off}};
    QTest::newRow("3: the thresholds, disabled")
        << 3
        << QVariantMap{{label, QStringLiteral("Warnung: Gelb < 80,0 GB · Rot < 50,0 GB")},
                       {QStringLiteral("enabled"), off}};
    QTest::newRow("4: the forecast, disabled")
        << 4 << QVariantMap{{label, QStringLiteral("Prognose: noch zu wenig Daten")}, {QStringLiteral("enabled"), off}};
    QTest::newRow("5: a separator") << 5 << QVariantMap{{QStringLiteral("type"), QStringLiteral("separator")}};
    QTest::newRow("6: check now, Control R")
        << 6 << QVariantMap{{label, QStringLiteral("Jetzt prüfen")}, {QStringLiteral("shortcut"), shortcut("R")}};
    QTest::newRow("7: free space, Control F")
        << 7
        << QVariantMap{{label, QStringLiteral("Speicher freigeben …")}, {QStringLiteral("shortcut"), shortcut("F")}};
    QTest::newRow("8: the history") << 8 << QVariantMap{{label, QStringLiteral("Verlauf …")}};
    QTest::newRow("9: the thresholds, Control comma") << 9
                                                      << QVariantMap{{label, QStringLiteral("Schwellenwerte ändern …")},
                                                                     {QStringLiteral("shortcut"), shortcut("comma")}};
    QTest::newRow("10: the interval submenu")
        << 10
        << QVariantMap{{label, QStringLiteral("Prüfintervall")},
                       {QStringLiteral("children-display"), QStringLiteral("submenu")}};
    // Ticked and unticked are the values the program starts with once init() has cleared the
    // preferences.
    QVariantMap showValue = toggle(1);
    showValue.insert(label, QStringLiteral("Freien Speicher in der Menüleiste zeigen"));
    QTest::newRow("11: the show-value switch, ticked") << 11 << showValue;
    QVariantMap login = toggle(0);
    login.insert(label, QStringLiteral("Bei Anmeldung starten"));
    QTest::newRow("12: the login switch, not ticked") << 12 << login;
    QTest::newRow("13: the disk-usage tool") << 13 << QVariantMap{{label, QStringLiteral("Speicher verwalten …")}};
    QTest::newRow("14: a separator") << 14 << QVariantMap{{QStringLiteral("type"), QStringLiteral("separator")}};
    QTest::newRow("15: quit, Control Q") << 15
                                         << QVariantMap{{label, QStringLiteral("Halvory beenden")},
                                                        {QStringLiteral("shortcut"), shortcut("Q")}};
}

void TestStatusNotifier::theLayoutHoldsEveryRow() {
    QFETCH(int, position);
    QFETCH(QVariantMap, expected);
    const DBusMenuLayoutItem root = layout();
    QCOMPARE(root.id, 0);
    QCOMPARE(root.properties.value(QStringLiteral("children-display")).toString(), QStringLiteral("submenu"));
    // Checked before at() below, which must not be given a position past the end.
    QCOMPARE(root.children.size(), 15);
    // Positions count from 1 and the list from 0, so row 10 is children.at(9).
    const DBusMenuLayoutItem& row = root.children.at(position - 1);
    // Id 0 belongs to the root, so no row may use it.
    QVERIFY(row.id > 0);
    QVariantMap got = row.properties;
    // Shortcuts come as a D-Bus structure; compare them as lists.
    if (got.contains(QStringLiteral("shortcut")))
        got.insert(QStringLiteral("shortcut"),
                   QVariant::fromValue(qdbus_cast<DBusMenuShortcut>(got.value(QStringLiteral("shortcut")))));
    // With equal key lists a property too many fails as well, for instance an "enabled" on a row
    // that isn't disabled. Both lists are sorted, so order plays no part.
    QCOMPARE(got.keys(), expected.keys());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        if (it.key() == QLatin1String("shortcut"))
            QCOMPARE(got.value(it.key()).value<DBusMenuShortcut>(), it.value().value<DBusMenuShortcut>());
        else
            QCOMPARE(got.value(it.key()), it.value());
    }
}

void TestStatusNotifier::theIntervalSubmenuHasItsRowsAndOneTick() {
    // Position 10 of the menu. Were it missing, value() would give an empty row and the label
    // check below would fail.
    const DBusMenuLayoutItem submenu = layout().children.value(9);
    QStringList labels;
    QStringList ticked;
    for (const DBusMenuLayoutItem& row : submenu.children) {
        labels << row.properties.value(QStringLiteral("label")).toString();
        QCOMPARE(row.properties.value(QStringLiteral("toggle-type")).toString(), QStringLiteral("checkmark"));
        if (row.properties.value(QStringLiteral("toggle-state")).toInt() == 1)
            ticked << labels.last();
    }
    QCOMPARE(labels, (QStringList{QStringLiteral("1 Minute"), QStringLiteral("5 Minuten"), QStringLiteral("15 Minuten"),
                                  QStringLiteral("30 Minuten"), QStringLiteral("60 Minuten")}));
    // The interval that holds when no preference is stored; exactly one row may carry the tick.
    QCOMPARE(ticked, QStringList{QStringLiteral("5 Minuten")});
}

void TestStatusNotifier::clickedTriggersTheAction_data() {
    QTest::addColumn<int>("position");
    QTest::newRow("check now runs a check") << 6;
    QTest::newRow("the show-value switch turns off, and the host hears the tick go") << 11;
}

void TestStatusNotifier::clickedTriggersTheAction() {
    QFETCH(int, position);
    const DBusMenuLayoutItem row = layout().children.value(position - 1);
    const int probesBefore = rig_->probes;
    // The event names the row by the id from the layout just read, as ids need not equal
    // positions. Its data and its time stamp, which has to be unsigned, are given as 0.
    const QDBusMessage reply = call(StatusNotifierItem::menuPath(), kMenuInterface, QStringLiteral("Event"),
                                    {row.id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    if (position == 6) {
        QTRY_COMPARE(rig_->probes, probesBefore + 1);
        return;
    }
    // The switch was on at the start, as row 11 of the layout test shows, so one click turns it
    // off.
    QTRY_VERIFY(!rig_->preferences.showValueInTray());
    // The tick is gone in the host's copy of the row.
    QTRY_VERIFY(log_.count(QStringLiteral("ItemsPropertiesUpdated")) >= 1);
    bool unticked = false;
    // The update may come in several signals and may list other rows too, so every one heard is
    // searched for this row's id with its tick at 0.
    for (const QDBusMessage& message : log_.heard)
        if (message.member() == QLatin1String("ItemsPropertiesUpdated"))
            for (const DBusMenuItem& item : qdbus_cast<DBusMenuItemList>(message.arguments().at(0)))
                unticked = unticked ||
                           (item.id == row.id && item.properties.value(QStringLiteral("toggle-state")) == QVariant(0));
    QVERIFY(unticked);
    // A host that reads the layout anew has to see the same state as one that follows the signals.
    QCOMPARE(layout().children.value(position - 1).properties.value(QStringLiteral("toggle-state")), QVariant(0));
}

void TestStatusNotifier::aboutToShowRefreshesTheMenu() {
    QMenu* menu = rig_->delegate.tray().menu();
    QSignalSpy shown(menu, &QMenu::aboutToShow);
    const QDBusMessage reply = call(StatusNotifierItem::menuPath(), kMenuInterface, QStringLiteral("AboutToShow"), {0});
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    // Compared without waiting: the menu has to announce itself before the reply goes out, so that
    // the host then reads refreshed rows.
    QCOMPARE(shown.count(), 1);
    // An id that no row has is answered with an error, not with a silent success.
    const QDBusMessage unknown =
        call(StatusNotifierItem::menuPath(), kMenuInterface, QStringLiteral("AboutToShow"), {9999});
    QCOMPARE(unknown.type(), QDBusMessage::ErrorMessage);
}

void TestStatusNotifier::aNewRowIsANewLayout() {
    const QDBusMessage before =
        call(StatusNotifierItem::menuPath(), kMenuInterface, QStringLiteral("GetLayout"), {0, -1, QStringList()});
    const uint revision = before.arguments().value(0).toUInt();
    // Added to the program's own QMenu behind the host's back; the item has to notice by itself.
    QAction* row = rig_->delegate.tray().menu()->addAction(QStringLiteral("Neu"));
    QTRY_COMPARE(log_.count(QStringLiteral("LayoutUpdated")), 1);
    const QDBusMessage updated = log_.heard.last();
    // The revision has to grow, as this tells a host that the layout it holds is out of date.
    QVERIFY(updated.arguments().value(0).toUInt() > revision);
    // Parent 0: the change is directly below the root.
    QCOMPARE(updated.arguments().value(1).toInt(), 0);
    const DBusMenuLayoutItem root = layout();
    QCOMPARE(root.children.size(), 16);
    QCOMPARE(root.children.last().properties.value(QStringLiteral("label")).toString(), QStringLiteral("Neu"));
    // Deleting the action takes it out of the menu, which is a second layout change and brings the
    // count of rows from 16 back to 15.
    delete row;
    QTRY_COMPARE(log_.count(QStringLiteral("LayoutUpdated")), 2);
    QCOMPARE(layout().children.size(), 15);
}

void TestStatusNotifier::aClickOpensTheMenuWhereTheHostSays_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QPoint>("sent");
    QTest::addColumn<QPoint>("pointer");
    QTest::addColumn<QPoint>("expected"); // null: anywhere on the screen
    QTest::newRow("a left click, at the host's place")
        << "Activate" << QPoint(120, 40) << QPoint(400, 300) << QPoint(120, 40);
    QTest::newRow("a right click left to us, at the host's place")
        << "ContextMenu" << QPoint(260, 30) << QPoint(400, 300) << QPoint(260, 30);
    // 0,0 counts as no place given, so the menu opens at the pointer, 150,90.
    QTest::newRow("a host that sends 0,0: at the pointer")
        << "Activate" << QPoint(0, 0) << QPoint(150, 90) << QPoint(150, 90);
    QTest::newRow("a place beyond the screen: on the screen")
        << "Activate" << QPoint(50000, 50000) << QPoint(10, 10) << QPoint();
}

void TestStatusNotifier::aClickOpensTheMenuWhereTheHostSays() {
    QFETCH(QString, method);
    QFETCH(QPoint, sent);
    QFETCH(QPoint, pointer);
    QFETCH(QPoint, expected);
    QMenu* menu = rig_->delegate.tray().menu();
    QVERIFY(!menu->isVisible());
    // Set apart from the place sent, so that the menu's corner shows which of the two was used:
    // 120,40 from the host or 400,300 from the pointer.
    QCursor::setPos(pointer);
    const QDBusMessage reply = call(StatusNotifierItem::itemPath(), kItemInterface, method, {sent.x(), sent.y()});
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    // The menu may open after the reply has gone out, so it is waited for.
    QTRY_VERIFY(menu->isVisible());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // A default QPoint is 0,0 and counts as null. No row expects the menu at 0,0, so null is free
    // to mean that just the screen check below applies.
    if (!expected.isNull())
        QCOMPARE(menu->geometry().topLeft(), expected);
    QVERIFY2(
        screen.contains(menu->geometry()),
        qPrintable(QStringLiteral("%1,%2 %3x%4").arg(menu->x()).arg(menu->y()).arg(menu->width()).arg(menu->height())));
    menu->close();
}

void TestStatusNotifier::aLaterLaunchOpensTheMenuAtThePointer() {
    QMenu* menu = rig_->delegate.tray().menu();
    QVERIFY(!menu->isVisible());
    QCursor::setPos(QPoint(150, 90));
    // No host is involved here, so there is no place to go by except the pointer.
    rig_->delegate.reopen();
    QTRY_VERIFY(menu->isVisible());
    QCOMPARE(menu->geometry().topLeft(), QPoint(150, 90));
    menu->close();
}

// The tests open real menus and move the pointer, so they need a full QApplication.
QTEST_MAIN(TestStatusNotifier)
#include "tst_statusnotifier.moc"
