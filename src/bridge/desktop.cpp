/*
 * Connects the views to the desktop over the session bus, with `QDesktopServices` for opening URLs
 * and as the way out when revealing over the bus fails. `hasSessionBus` has to be asked before
 * each use of `QDBusConnection::sessionBus()`. Calls are asynchronous: a watcher owned by the
 * `Desktop` object receives the reply or the timeout, then deletes itself.
 */
#include "bridge/desktop.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>

Desktop::Desktop(QObject* parent) : QObject(parent) {
#ifdef Q_OS_MACOS
    // No signal is needed, since nothing can be connected before the constructor returns.
    menuBar_ = true;
#else
    // Qt exports menus over D-Bus when a global-menu registrar is running.
    if (!hasSessionBus()) return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return;
    // The question goes to the bus itself, which only looks the name up; a call to the registrar
    // could start it.
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                      QStringLiteral("/org/freedesktop/DBus"),
                                                      QStringLiteral("org.freedesktop.DBus"),
                                                      QStringLiteral("NameHasOwner"));
    ask << QStringLiteral("com.canonical.AppMenu.Registrar");
    // A bus that does not answer leaves the menu off.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(ask, 2000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        const QDBusPendingReply<bool> reply = *w;
        w->deleteLater();
        // An error, which includes the two-second timeout, counts as no menu bar.
        if (reply.isError() || !reply.value() || menuBar_) return;
        menuBar_ = true;
        emit nativeMenuBarChanged();
    });
#endif
}

// An address in the environment settles the answer, and the socket is looked at only without one.
// Nothing is connected here, so callers still check `isConnected()`.
bool Desktop::hasSessionBus() {
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    if (!address.isEmpty()) return !address.startsWith("disabled:");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (!runtime.startsWith('/')) return false;
    struct stat st {};
    // With a runtime folder of `/run/user/1000` this looks at `/run/user/1000/bus`, which must be
    // a socket owned by the user running the process.
    return ::stat((runtime + "/bus").constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::getuid();
}

// A plain path must not be parsed as a URL: in `/tmp/a#b` the `#b` would become a fragment, while
// `fromLocalFile` keeps it in the name.
QUrl Desktop::fileUrl(const QString& pathOrUrl) {
    if (pathOrUrl.startsWith(QLatin1String("file:"))) return QUrl(pathOrUrl);
    return QUrl::fromLocalFile(pathOrUrl);
}

// Works on the path's text, so the file may already be gone: `/a/b.txt` gives `/a`.
QUrl Desktop::containingFolder(const QUrl& file) {
    return QUrl::fromLocalFile(QFileInfo(file.toLocalFile()).absolutePath());
}

void Desktop::reveal(const QString& pathOrUrl) {
    if (pathOrUrl.isEmpty()) return;
    const QUrl url = fileUrl(pathOrUrl);
    const QUrl folder = containingFolder(url);
    // The unnamed connection is never connected, so one check below covers both a missing bus and
    // a failed connection.
    QDBusConnection bus = hasSessionBus() ? QDBusConnection::sessionBus() : QDBusConnection(QString());
    if (!bus.isConnected()) {
        QDesktopServices::openUrl(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // Sent percent-encoded, a space as `%20`, because the interface expects URIs; the second
    // argument is the startup id, left empty.
    call << QStringList{url.toString(QUrl::FullyEncoded)} << QString();
    // Asynchronous, so a slow or activating file manager never blocks the window.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), this);
    // `folder` is captured by value because `reveal` has returned by the time the reply or the
    // five-second timeout arrives.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [folder](QDBusPendingCallWatcher* w) {
        if (QDBusPendingReply<> reply = *w; reply.isError()) QDesktopServices::openUrl(folder);
        w->deleteLater();
    });
}

// Unlike `reveal`, this gives a bare path no file scheme.
void Desktop::openUrl(const QString& url) {
    if (url.isEmpty()) return;
    QDesktopServices::openUrl(QUrl(url));
}
