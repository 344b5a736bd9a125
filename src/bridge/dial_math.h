// The disk dial's arithmetic: how much of the ring is kept, how much the
// current selection would reclaim, how much is in use in all, and whether
// the disk is short of space.
#pragma once

#include <QObject>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace velmora::ui {

struct ArcFractions {
    double kept = 0;      // in-use arc: 0 to kept
    double reclaim = 0;   // reclaim arc: kept to used
    double used = 0;
    double reserved = 0;  // the blocks kept for the system: used to used + reserved
};

// Byte counts arrive as doubles from QML. Every result lies in 0-1,
// kept + reclaim == used and used + reserved <= 1, whatever the inputs
// (failed snapshots, NaN, negative counts, free space above capacity).
// What is reserved for the system is never in use.
ArcFractions arcFractions(double total, double free, double selected, double reserved = 0);

// Free space below 5% of the disk: the dial marks it.
bool shortOfSpace(double total, double free);

}  // namespace velmora::ui

class DialMath : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // {kept, reclaim, used, reserved}
    Q_INVOKABLE QVariantMap arcFractions(double total, double free, double selected, double reserved = 0) const;
    Q_INVOKABLE bool shortOfSpace(double total, double free) const { return velmora::ui::shortOfSpace(total, free); }
};
