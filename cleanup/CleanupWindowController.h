#pragma once

#include <QObject>

// The cleanup window (being built).
class CleanupWindowController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
};
