// SPDX-FileCopyrightText: 2026 The Halvory developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What a tray host sends for the menu over com.canonical.dbusmenu: layout and property requests,
// events (ids, event names, data) and AboutToShow, in any order and with any ids, mixed with the
// program changing its rows and with clicks whose actions remove or add rows. The calls go to the
// interface's handlers as QtDBus makes them, by their signatures. Besides not crashing, the
// exporter keeps its promises: the whole layout names only ids it knows, each with properties, and
// a second request gives the same answer.

#include "FuzzSupport.h"
#include "platform/DBusMenuExporter.h"

#include <QAction>
#include <QApplication>
#include <QDBusAbstractAdaptor>
#include <QMenu>
#include <QMetaMethod>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <iterator>
#include <memory>

namespace {

// Calls the adaptor's handler `signature` with `args` (pointers to the return value first, as
// qt_metacall takes them). Aborts when the interface has no such handler.
void call(QObject* adaptor, const char* signature, void** args) {
    const int index = adaptor->metaObject()->indexOfMethod(signature);
    FUZZ_CHECK(index >= 0);
    QMetaObject::metacall(adaptor, QMetaObject::InvokeMetaMethod, index, args);
}

QString eventName(FuzzedDataProvider& input) {
    static const char* const kNames[] = {"clicked", "opened", "closed", "hovered"};
    const std::size_t pick = input.ConsumeIntegralInRange<std::size_t>(0, std::size(kNames));
    if (pick < std::size(kNames))
        return QLatin1String(kNames[pick]);
    return QString::fromStdString(input.ConsumeRandomLengthString(32));
}

QStringList propertyNames(FuzzedDataProvider& input) {
    static const char* const kNames[] = {"label",       "enabled",      "visible",          "type",
                                         "toggle-type", "toggle-state", "children-display", "shortcut"};
    QStringList names;
    const int count = input.ConsumeIntegralInRange(0, 3);
    for (int i = 0; i < count; ++i) {
        const std::size_t pick = input.ConsumeIntegralInRange<std::size_t>(0, std::size(kNames));
        names += pick < std::size(kNames) ? QString::fromLatin1(kNames[pick])
                                          : QString::fromStdString(input.ConsumeRandomLengthString(16));
    }
    return names;
}

// The menu as the program builds it: plain, checkable, disabled and shortcut rows, a separator, a
// submenu that the menu refreshes before showing, and rows whose click removes or adds rows.
struct Menu {
    QMenu menu;
    QMenu* submenu = nullptr;

    Menu() {
        menu.addAction(QStringLiteral("&Jetzt prüfen"))->setShortcut(QKeySequence(QStringLiteral("Ctrl+R")));
        QAction* checkable = menu.addAction(QStringLiteral("Zahl_anzeigen"));
        checkable->setCheckable(true);
        menu.addAction(QStringLiteral("Gesperrt"))->setEnabled(false);
        menu.addSeparator();
        submenu = menu.addMenu(QStringLiteral("Intervall"));
        for (const char* text : {"1 min", "5 min", "60 min"})
            submenu->addAction(QLatin1String(text))->setCheckable(true);
        QObject::connect(submenu, &QMenu::aboutToShow, submenu, [this] {
            for (QAction* action : submenu->actions())
                action->setChecked(!action->isChecked());
        });
        QAction* remove = menu.addAction(QStringLiteral("Entfernen"));
        QObject::connect(remove, &QAction::triggered, &menu, [this, remove] {
            // The first row of its own (a submenu's row belongs to the submenu).
            for (QAction* action : menu.actions())
                if (action != remove && !action->menu()) {
                    delete action;
                    return;
                }
        });
        QObject::connect(menu.addAction(QStringLiteral("Hinzufügen")), &QAction::triggered, &menu,
                         [this] { submenu->addAction(QStringLiteral("neu")); });
    }
};

void checkLayout(DBusMenuExporter& exporter) {
    const std::optional<DBusMenuLayoutItem> layout = exporter.layout(0, -1, {});
    FUZZ_CHECK(layout.has_value());
    const QList<int> ids = exporter.allIds();
    QList<DBusMenuLayoutItem> open{*layout};
    while (!open.isEmpty()) {
        const DBusMenuLayoutItem item = open.takeLast();
        FUZZ_CHECK(ids.contains(item.id));
        FUZZ_CHECK(exporter.properties(item.id, {}).has_value());
        open += item.children;
    }
    const std::optional<DBusMenuLayoutItem> again = exporter.layout(0, -1, {});
    FUZZ_CHECK(again && again->children.size() == layout->children.size());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    makeApplication<QApplication>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    auto menu = std::make_unique<Menu>();
    // A connection that never connected: the object is not registered, its handlers still answer.
    DBusMenuExporter exporter(&menu->menu, QDBusConnection(QStringLiteral("halvory-fuzz-none")),
                              QStringLiteral("/MenuBar"));
    QObject* adaptor = exporter.findChild<QDBusAbstractAdaptor*>();
    FUZZ_CHECK(adaptor);

    for (int step = 0; step < 64 && input.remaining_bytes() > 0; ++step) {
        const int id = input.ConsumeIntegralInRange(-2, 16);
        switch (input.ConsumeIntegralInRange(0, 10)) {
        case 0: {
            int depth = input.ConsumeIntegralInRange(-2, 3);
            QStringList names = propertyNames(input);
            DBusMenuLayoutItem layout;
            uint revision = 0;
            void* args[] = {&revision, const_cast<int*>(&id), &depth, &names, &layout};
            call(adaptor, "GetLayout(int,int,QStringList,DBusMenuLayoutItem&)", args);
            break;
        }
        case 1: {
            QList<int> ids;
            for (int i = input.ConsumeIntegralInRange(0, 4); i > 0; --i)
                ids += input.ConsumeIntegralInRange(-2, 16);
            QStringList names = propertyNames(input);
            QList<DBusMenuItem> items;
            void* args[] = {&items, &ids, &names};
            call(adaptor, "GetGroupProperties(QList<int>,QStringList)", args);
            break;
        }
        case 2: {
            QString name = propertyNames(input).value(0);
            QDBusVariant value;
            void* args[] = {&value, const_cast<int*>(&id), &name};
            call(adaptor, "GetProperty(int,QString)", args);
            break;
        }
        case 3: {
            QString name = eventName(input);
            QDBusVariant payload(QString::fromStdString(input.ConsumeRandomLengthString(16)));
            uint timestamp = input.ConsumeIntegral<uint>();
            void* args[] = {nullptr, const_cast<int*>(&id), &name, &payload, &timestamp};
            call(adaptor, "Event(int,QString,QDBusVariant,uint)", args);
            break;
        }
        case 4: {
            QList<DBusMenuEvent> events;
            for (int i = input.ConsumeIntegralInRange(0, 4); i > 0; --i)
                events += DBusMenuEvent{input.ConsumeIntegralInRange(-2, 16), eventName(input),
                                        QDBusVariant(input.ConsumeIntegral<int>()), input.ConsumeIntegral<uint>()};
            QList<int> errors;
            void* args[] = {&errors, &events};
            call(adaptor, "EventGroup(QList<DBusMenuEvent>)", args);
            break;
        }
        case 5: {
            bool needUpdate = false;
            void* args[] = {&needUpdate, const_cast<int*>(&id)};
            call(adaptor, "AboutToShow(int)", args);
            break;
        }
        case 6: {
            QList<int> ids;
            for (int i = input.ConsumeIntegralInRange(0, 4); i > 0; --i)
                ids += input.ConsumeIntegralInRange(-2, 16);
            QList<int> errors;
            QList<int> updates;
            void* args[] = {&updates, &ids, &errors};
            call(adaptor, "AboutToShowGroup(QList<int>,QList<int>&)", args);
            break;
        }
        case 7: // The program changes a row.
            if (const QList<QAction*> actions = menu->menu.actions(); !actions.isEmpty()) {
                QAction* action = actions[input.ConsumeIntegralInRange<qsizetype>(0, actions.size() - 1)];
                action->setText(QString::fromStdString(input.ConsumeRandomLengthString(16)));
                action->setVisible(input.ConsumeBool());
            }
            break;
        case 8: // The program adds or removes a row of the submenu.
            if (input.ConsumeBool() && !menu->submenu->actions().isEmpty())
                delete menu->submenu->actions().constLast();
            else
                menu->submenu->addAction(QString::fromStdString(input.ConsumeRandomLengthString(16)));
            break;
        case 9: // The event loop turns: queued clicks run, changes are sent.
            QCoreApplication::processEvents();
            break;
        default:
            checkLayout(exporter);
            break;
        }
    }
    QCoreApplication::processEvents();
    checkLayout(exporter);
    return 0;
}
