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
    // Asking takes a D-Bus round trip, so the question is asynchronous: false
    // until the answer arrives, so the window never waits for it.
    Q_PROPERTY(bool nativeMenuBar READ nativeMenuBar NOTIFY nativeMenuBarChanged)

public:
    // Asks the session bus, if there is one, about the global menu, without
    // waiting for the answer.
    explicit Desktop(QObject* parent = nullptr);

    bool nativeMenuBar() const { return menuBar_; }

    // Shows the file or folder selected in its folder (org.freedesktop.FileManager1);
    // without a session bus, or when no file manager answers, opens the
    // containing folder instead.
    // Takes a path or a file URL.
    Q_INVOKABLE void reveal(const QString& pathOrUrl);
    // Opens the URL with the desktop; a scheme nothing handles does nothing.
    Q_INVOKABLE void openUrl(const QString& url);

    // Whether the process has a session bus to talk to: an address in
    // DBUS_SESSION_BUS_ADDRESS, or the user's bus in the runtime folder, where
    // libdbus looks without one. Without either, asking Qt for the bus would
    // make libdbus start one (dbus-launch), so the desktop is not asked.
    static bool hasSessionBus();

    static QUrl fileUrl(const QString& pathOrUrl);
    static QUrl containingFolder(const QUrl& file);

signals:
    void nativeMenuBarChanged();

private:
    bool menuBar_ = false;
};
