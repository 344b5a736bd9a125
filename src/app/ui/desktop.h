// Desktop services for the views: showing a file in the file manager and
// opening URLs.
#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

class Desktop : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    // Whether the desktop draws a menu bar for the application (a global menu).
    Q_PROPERTY(bool nativeMenuBar READ nativeMenuBar CONSTANT)

public:
    using QObject::QObject;

    // Shows the file or folder selected in its folder (org.freedesktop.FileManager1);
    // when no file manager answers, opens the containing folder instead.
    // Takes a path or a file URL.
    Q_INVOKABLE void reveal(const QString& pathOrUrl);
    // Opens the URL with the desktop; a scheme nothing handles does nothing.
    Q_INVOKABLE void openUrl(const QString& url);

    static bool nativeMenuBar();
    static QUrl fileUrl(const QString& pathOrUrl);
    static QUrl containingFolder(const QUrl& file);
};
