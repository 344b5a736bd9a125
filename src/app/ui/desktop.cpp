#include "desktop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>

bool Desktop::nativeMenuBar() {
#ifdef Q_OS_MACOS
    return true;
#else
    // Qt exports menus over D-Bus when a global-menu registrar is running.
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() &&
           bus.interface()->isServiceRegistered(QStringLiteral("com.canonical.AppMenu.Registrar")).value();
#endif
}

QUrl Desktop::fileUrl(const QString& pathOrUrl) {
    if (pathOrUrl.startsWith(QLatin1String("file:"))) return QUrl(pathOrUrl);
    return QUrl::fromLocalFile(pathOrUrl);
}

QUrl Desktop::containingFolder(const QUrl& file) {
    return QUrl::fromLocalFile(QFileInfo(file.toLocalFile()).absolutePath());
}

void Desktop::reveal(const QString& pathOrUrl) {
    if (pathOrUrl.isEmpty()) return;
    const QUrl url = fileUrl(pathOrUrl);
    const QUrl folder = containingFolder(url);
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        QDesktopServices::openUrl(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{url.toString(QUrl::FullyEncoded)} << QString();
    // Asynchronous, so a slow or activating file manager never blocks the window.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [folder](QDBusPendingCallWatcher* w) {
        if (QDBusPendingReply<> reply = *w; reply.isError()) QDesktopServices::openUrl(folder);
        w->deleteLater();
    });
}

void Desktop::openUrl(const QString& url) {
    if (url.isEmpty()) return;
    QDesktopServices::openUrl(QUrl(url));
}
