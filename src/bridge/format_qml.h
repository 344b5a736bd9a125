// Byte counts as text for the views, through the engine's one formatter.
#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class Format : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Byte counts reach QML as doubles; NaN reads as zero and values beyond
    // the 64-bit range are clamped.
    Q_INVOKABLE QString bytes(double count) const;
};
