// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "HostWatcher.h"
#include "PrivateBus.h"
#include "platform/DBusMenuTypes.h"
#include "platform/StatusNotifierItem.h"
#include "platform/StatusNotifierTypes.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QIconEngine>
#include <QMenu>
#include <QPainter>
#include <QtTest>

#include <memory>

// The tray item alone, with a menu of the test's own, on a private session bus where the test
// plays the tray host. What the program puts in it: tests/app/tst_statusnotifier.

namespace {

// Runs the tray item and a tray host in one process, on two connections to a private bus. The item
// sits on the process's session bus connection, and the tests talk to it through host_.bus as a
// panel would, with method calls, property reads and introspection. initTestCase sets up the bus
// and the host once, while init and cleanup give each test, and each data row, a fresh menu, icon
// and registered item. Replies are checked as they come over the wire, and signal spies or the
// draw counter show what happened inside the item.
const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kMenuInterface = QStringLiteral("com.canonical.dbusmenu");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");

// An icon that counts how often it is drawn.
class CountingIconEngine : public QIconEngine {
public:
    // The counter belongs to the caller and must outlive this engine and its clones.
    explicit CountingIconEngine(int* draws) : draws_(draws) {}
    // QIconEngine's default pixmap() comes here once per call, so draws_ counts pixmaps made. The
    // second rectangle leaves out the top and left quarter: at 16 by 16 it starts at (4, 4) and is
    // 12 by 12. That makes the picture lopsided and its colour channels unequal, so a flipped
    // image or swapped channels would show up in a comparison.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        ++*draws_;
        painter->fillRect(rect, QColor(0x20, 0x80, 0xc0));
        painter->fillRect(rect.adjusted(rect.width() / 4, rect.height() / 4, 0, 0), QColor(0xff, 0xcc, 0x00));
    }
    // The clone shares the counter, so drawing through a copy of the icon is counted as well.
    QIconEngine* clone() const override { return new CountingIconEngine(draws_); }

private:
    int* draws_;
};

} // namespace

class TestStatusNotifierItem : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void itRegistersUnderItsUniqueName();
    void itRegistersAgainWhenTheWatcherComesBack();
    void everyMemberIsOnTheBus_data();
    void everyMemberIsOnTheBus();
    void itsPropertiesAreWhatHostsRead_data();
    void itsPropertiesAreWhatHostsRead();
    void theIconPixmapsAreTheIconAtEachSide();
    void thePixmapsAreDrawnOncePerIcon();
    void aHostsClickReachesTheProgramWithItsPlace_data();
    void aHostsClickReachesTheProgramWithItsPlace();
    void anActivateFromAHostThatReadTheMenuIsRefused();

private:
    QDBusMessage call(const QDBusConnection& from, const QString& path, const QString& interface, const QString& method,
                      const QVariantList& arguments = {}) const;
    QVariant property(const QString& name) const;

    // The bus is declared before the host that connects to it, so it is also destroyed after it.
    PrivateBus bus_;
    TrayHost host_;
    // The item is given a plain pointer to this menu while the test keeps ownership. The menu
    // therefore has to be made before item_ and go after it.
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<StatusNotifierItem> item_;
    // How often the current test's icons have been painted. The engines write here through a
    // pointer, so it has to stay in place while item_ holds an icon.
    int draws_ = 0;
};

// The order counts. The bus has no address until it runs, and QtDBus opens the shared sessionBus()
// connection once and keeps it, so a first use before the variable is set would tie the item to
// another bus for the whole run.
void TestStatusNotifierItem::initTestCase() {
    registerDBusMenuTypes();
    registerStatusNotifierTypes();
    QVERIFY2(bus_.start(), "dbus-daemon did not start");
    // The item's session bus, before anything connects to one.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().toUtf8());
    QVERIFY2(host_.start(bus_.address()), "the tray host did not start");
}

// The host goes first, while there is still a bus to leave.
void TestStatusNotifierItem::cleanupTestCase() {
    host_.stop();
    bus_.stop();
}

void TestStatusNotifierItem::init() {
    // host_ serves the whole run, so its list can already hold entries from earlier tests. Growth
    // by one is what counts, not a fixed size.
    const qsizetype registrations = host_.watcher->registeredItems().size();
    menu_ = std::make_unique<QMenu>();
    menu_->addAction(QStringLiteral("Eins"));
    item_ = std::make_unique<StatusNotifierItem>(QStringLiteral("halvory-test"), menu_.get());
    item_->setTitle(QStringLiteral("Titel"));
    item_->setToolTip(QStringLiteral("Tipp"));
    // Zeroed before the new icon exists, so a test sees only the paints of its own icons.
    draws_ = 0;
    // QIcon takes ownership of the engine, but not of the counter behind it.
    item_->setIcon(QIcon(new CountingIconEngine(&draws_)));
    QVERIFY(item_->show());
    // The registration travels over the bus and may arrive after show() has returned. Waiting here
    // gives the tests a settled list to count from.
    QTRY_COMPARE(host_.watcher->registeredItems().size(), registrations + 1);
}

// The item goes before the menu it points to.
void TestStatusNotifierItem::cleanup() {
    item_.reset();
    menu_.reset();
}

// Calls a method of the item from the given connection and waits for the answer. The destination
// is the unique name of this process's session bus connection, the one the item answers on, so no
// well-known name is needed. An error comes back as a message of type ErrorMessage, which callers
// check themselves.
QDBusMessage TestStatusNotifierItem::call(const QDBusConnection& from, const QString& path, const QString& interface,
                                          const QString& method, const QVariantList& arguments) const {
    QDBusMessage message =
        QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(), path, interface, method);
    message.setArguments(arguments);
    // The item lives in this same thread and has to answer while the call waits. BlockWithGui
    // keeps the event loop running; a plain block would hold the item up until the call timed out.
    return from.call(message, QDBus::BlockWithGui);
}

// Reads one property of the item as a host does. Any failure gives an invalid QVariant, which is
// what the row for an unknown name expects. Structured values such as IconPixmap come back still
// packed, and the caller unpacks them with qdbus_cast.
QVariant TestStatusNotifierItem::property(const QString& name) const {
    const QDBusMessage reply =
        call(host_.bus, StatusNotifierItem::itemPath(), kProperties, QStringLiteral("Get"), {kItemInterface, name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {};
    // Get wraps its result in a D-Bus variant, so the value has to be taken out of that first.
    return reply.arguments().first().value<QDBusVariant>().variant();
}

void TestStatusNotifierItem::itRegistersUnderItsUniqueName() {
    const QString unique = QDBusConnection::sessionBus().baseService();
    // Only names handed out by the bus start with a colon, so this tells the unique name from a
    // well-known one.
    QVERIFY(unique.startsWith(QLatin1Char(':')));
    // The last entry is the one init has just waited for; earlier ones may stem from other tests.
    QCOMPARE(host_.watcher->registeredItems().last(), unique);
    QVERIFY(host_.watcher->senders().contains(unique));
}

void TestStatusNotifierItem::itRegistersAgainWhenTheWatcherComesBack() {
    const QString unique = QDBusConnection::sessionBus().baseService();
    const qsizetype before = host_.watcher->registeredItems().count(unique);
    // The panel restarts: its watcher leaves the bus and comes back.
    QVERIFY(host_.bus.unregisterService(kWatcherService));
    // The host's connection and watcher object live on, and only the service name goes and
    // returns. The old entries therefore stay in the list, and a new registration shows as one
    // more: with 2 entries for this name before, 3 are expected.
    QVERIFY(host_.bus.registerService(kWatcherService));
    QTRY_COMPARE(host_.watcher->registeredItems().count(unique), before + 1);
}

// Each row is a piece of introspection XML, looked up as plain text. Both quotes around the name
// matter: without the opening one SecondaryActivate would pass for Activate, and without the
// closing one EventGroup would pass for Event. Rows with a type also fix the D-Bus signature, and
// need name and type side by side in that order.
void TestStatusNotifierItem::everyMemberIsOnTheBus_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("member");
    const QString item = StatusNotifierItem::itemPath();
    const QString menu = StatusNotifierItem::menuPath();
    for (const char* method :
         {"<method name=\"Activate\"", "<method name=\"SecondaryActivate\"", "<method name=\"ContextMenu\"",
          "<method name=\"Scroll\"", "<signal name=\"NewIcon\"", "<signal name=\"NewToolTip\"",
          "<signal name=\"NewTitle\"", "<signal name=\"NewStatus\"", "<property name=\"IconPixmap\" type=\"a(iiay)\"",
          "<property name=\"ToolTip\" type=\"(sa(iiay)ss)\"", "<property name=\"Menu\" type=\"o\""})
        QTest::newRow(method) << item << QString::fromLatin1(method);
    // The same check for the menu, which is a separate object at its own path.
    for (const char* method :
         {"<method name=\"GetLayout\"", "<method name=\"GetGroupProperties\"", "<method name=\"GetProperty\"",
          "<method name=\"Event\"", "<method name=\"EventGroup\"", "<method name=\"AboutToShow\"",
          "<method name=\"AboutToShowGroup\"", "<signal name=\"ItemsPropertiesUpdated\"",
          "<signal name=\"LayoutUpdated\"", "<property name=\"Version\" type=\"u\""})
        QTest::newRow(method) << menu << QString::fromLatin1(method);
}

void TestStatusNotifierItem::everyMemberIsOnTheBus() {
    QFETCH(QString, path);
    QFETCH(QString, member);
    const QDBusMessage reply =
        call(host_.bus, path, QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    // value(0) gives an invalid variant for a reply without arguments, so the text is then empty
    // and the next check fails instead of reading past the list.
    const QString xml = reply.arguments().value(0).toString();
    QVERIFY2(xml.contains(member), qPrintable(xml));
}

void TestStatusNotifierItem::itsPropertiesAreWhatHostsRead_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("expected"); // invalid: no such property
    QTest::newRow("the category") << "Category" << QVariant(QStringLiteral("ApplicationStatus"));
    QTest::newRow("the id it was made with") << "Id" << QVariant(QStringLiteral("halvory-test"));
    QTest::newRow("the title set") << "Title" << QVariant(QStringLiteral("Titel"));
    QTest::newRow("shown, not passive") << "Status" << QVariant(QStringLiteral("Active"));
    QTest::newRow("a click opens the menu the host draws") << "ItemIsMenu" << QVariant(true);
    QTest::newRow("no themed icon: the pixmaps count") << "IconName" << QVariant(QString());
    QTest::newRow("the menu at the path the item names")
        << "Menu" << QVariant::fromValue(QDBusObjectPath(StatusNotifierItem::menuPath()));
    QTest::newRow("an unknown name is an error, as with any D-Bus object") << "NoSuchProperty" << QVariant();
}

void TestStatusNotifierItem::itsPropertiesAreWhatHostsRead() {
    QFETCH(QString, name);
    QFETCH(QVariant, expected);
    const QVariant value = property(name);
    // Object paths are compared as paths. The type received picks the branch, so a Menu that came
    // back as a plain string or an error would go to the other one and fail there against the
    // expected path.
    if (value.userType() == qMetaTypeId<QDBusObjectPath>())
        QCOMPARE(value.value<QDBusObjectPath>(), expected.value<QDBusObjectPath>());
    else
        QCOMPARE(value, expected);
}

void TestStatusNotifierItem::theIconPixmapsAreTheIconAtEachSide() {
    const auto pixmaps = qdbus_cast<StatusNotifierPixmaps>(property(QStringLiteral("IconPixmap")));
    // Compared before the loop because the loop uses one index for both lists. QCOMPARE leaves the
    // function on a mismatch, so at(i) stays in range.
    QCOMPARE(pixmaps.size(), StatusNotifierItem::iconSides().size());
    for (qsizetype i = 0; i < pixmaps.size(); ++i) {
        const int side = StatusNotifierItem::iconSides().at(i);
        QCOMPARE(pixmaps[i].width, side);
        QCOMPARE(pixmaps[i].height, side);
        // The ratio of 1.0 keeps the pixmap at exactly side by side pixels; at a ratio of 2, a
        // side of 22 would give 44. The conversion puts the picture into a fixed format for the
        // comparison with the decoded one.
        const QImage drawn =
            item_->icon().pixmap(QSize(side, side), 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(imageFromStatusNotifierPixmap(pixmaps[i]), drawn);
    }
    QCOMPARE(qdbus_cast<StatusNotifierToolTip>(property(QStringLiteral("ToolTip"))).title, QStringLiteral("Tipp"));
}

// Hosts read the icon often (and a hostile program may read it without end): it is drawn into
// pixmaps once per icon, not once per read, and not at all for a read that asks for no reply.
void TestStatusNotifierItem::thePixmapsAreDrawnOncePerIcon() {
    const int perIcon = int(StatusNotifierItem::iconSides().size());
    QDBusMessage unanswered =
        QDBusMessage::createMethodCall(QDBusConnection::sessionBus().baseService(), StatusNotifierItem::itemPath(),
                                       kProperties, QStringLiteral("Get"));
    unanswered << kItemInterface << QStringLiteral("IconPixmap");
    for (int i = 0; i < 20; ++i)
        QVERIFY(host_.bus.send(unanswered)); // QtDBus sends these asking for no reply
    // Messages from one connection to another keep their order, so once this answer is here the 20
    // reads before it have been handled. Without it, draws_ could be 0 merely because they had not
    // arrived yet.
    QCOMPARE(property(QStringLiteral("Title")).toString(), QStringLiteral("Titel")); // after the 20 in order
    QCOMPARE(draws_, 0);

    for (int i = 0; i < 50; ++i)
        QCOMPARE(qdbus_cast<StatusNotifierPixmaps>(property(QStringLiteral("IconPixmap"))).size(), perIcon);
    // GetAll includes the pixmaps too and has to use the ones already drawn, so the count below
    // covers 50 single reads and this one.
    const QDBusMessage all =
        call(host_.bus, StatusNotifierItem::itemPath(), kProperties, QStringLiteral("GetAll"), {kItemInterface});
    QCOMPARE(all.type(), QDBusMessage::ReplyMessage);
    QVERIFY(qdbus_cast<QVariantMap>(all.arguments().value(0)).contains(QStringLiteral("IconPixmap")));
    QCOMPARE(draws_, perIcon);

    // A new icon is drawn once more.
    item_->setIcon(QIcon(new CountingIconEngine(&draws_)));
    for (int i = 0; i < 10; ++i)
        QVERIFY(!qdbus_cast<StatusNotifierPixmaps>(property(QStringLiteral("IconPixmap"))).isEmpty());
    // The counter runs on from the first icon. Pixmaps kept from the old icon would leave it at
    // perIcon, and drawing on each of the 10 reads would bring it to 11 times perIcon.
    QCOMPARE(draws_, 2 * perIcon);
}

// Pairs a host's call with the signal arguments the program should get. The two numbers of a click
// become one QPoint, so 120, 40 arrives as QPoint(120, 40). A scroll keeps its signed delta, and
// its orientation text becomes a Qt::Orientation.
void TestStatusNotifierItem::aHostsClickReachesTheProgramWithItsPlace_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QVariantList>("arguments");
    QTest::addColumn<QVariantList>("heard"); // the signal's arguments
    QTest::newRow("a primary click: activated, at the host's place")
        << "Activate" << QVariantList{120, 40} << QVariantList{QPoint(120, 40)};
    QTest::newRow("a secondary click left to the program: contextMenuRequested")
        << "ContextMenu" << QVariantList{260, 30} << QVariantList{QPoint(260, 30)};
    QTest::newRow("a middle click: secondaryActivated")
        << "SecondaryActivate" << QVariantList{5, 6} << QVariantList{QPoint(5, 6)};
    QTest::newRow("a wheel turned up") << "Scroll" << QVariantList{120, QStringLiteral("vertical")}
                                       << QVariantList{120, QVariant::fromValue(Qt::Vertical)};
    QTest::newRow("a wheel tilted, the orientation in any case")
        << "Scroll" << QVariantList{-120, QStringLiteral("Horizontal")}
        << QVariantList{-120, QVariant::fromValue(Qt::Horizontal)};
}

void TestStatusNotifierItem::aHostsClickReachesTheProgramWithItsPlace() {
    QFETCH(QString, method);
    QFETCH(QVariantList, arguments);
    QFETCH(QVariantList, heard);
    // All four spies are in place before the call, so a signal sent ahead of the reply is not
    // lost.
    QSignalSpy activated(item_.get(), &StatusNotifierItem::activated);
    QSignalSpy context(item_.get(), &StatusNotifierItem::contextMenuRequested);
    QSignalSpy secondary(item_.get(), &StatusNotifierItem::secondaryActivated);
    QSignalSpy scrolled(item_.get(), &StatusNotifierItem::scrolled);
    const QDBusMessage reply = call(host_.bus, StatusNotifierItem::itemPath(), kItemInterface, method, arguments);
    QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
    // Methods not named here fall to secondary, so a row for a further method needs a branch of
    // its own.
    QSignalSpy& expected = method == QLatin1String("Activate")      ? activated
                           : method == QLatin1String("ContextMenu") ? context
                           : method == QLatin1String("Scroll")      ? scrolled
                                                                    : secondary;
    // The signal may follow the reply, hence the wait.
    QTRY_COMPARE(expected.size(), 1);
    QCOMPARE(expected.first(), heard);
    // The sum shows that no other signal was sent along with the expected one.
    QCOMPARE(activated.size() + context.size() + secondary.size() + scrolled.size(), 1);
}

// Plasma calls Activate even on an item that is a menu, and draws the menu when the call fails: a
// host that has read the menu is refused, one that never read it (swaybar) is not.
void TestStatusNotifierItem::anActivateFromAHostThatReadTheMenuIsRefused() {
    QSignalSpy activated(item_.get(), &StatusNotifierItem::activated);
    // Reading the layout marks this connection as a host that draws the menu. The item is new for
    // this test, so the mark cannot come from an earlier one.
    const QDBusMessage layout = call(host_.bus, StatusNotifierItem::menuPath(), kMenuInterface,
                                     QStringLiteral("GetLayout"), {0, -1, QStringList()});
    QCOMPARE(layout.type(), QDBusMessage::ReplyMessage);
    QCOMPARE(call(host_.bus, StatusNotifierItem::itemPath(), kItemInterface, QStringLiteral("Activate"), {1, 2}).type(),
             QDBusMessage::ErrorMessage);

    // A second connection has a unique name of its own, so to the item it is another host although
    // it lives in the same process.
    QDBusConnection other = QDBusConnection::connectToBus(bus_.address(), QStringLiteral("other host"));
    QVERIFY(other.isConnected());
    QCOMPARE(call(other, StatusNotifierItem::itemPath(), kItemInterface, QStringLiteral("Activate"), {3, 4}).type(),
             QDBusMessage::ReplyMessage);
    QTRY_COMPARE(activated.size(), 1);
    // The one activation heard is the second host's at (3, 4); the refused call at (1, 2) must not
    // have reached the program.
    QCOMPARE(activated.first().at(0).toPoint(), QPoint(3, 4));
    // QtDBus keeps named connections for the whole process, so this one has to be dropped by name.
    QDBusConnection::disconnectFromBus(QStringLiteral("other host"));
}

// Creates the application object before the fixture runs, which QMenu and the pixmaps need.
QTEST_MAIN(TestStatusNotifierItem)
#include "tst_statusnotifieritem.moc"
