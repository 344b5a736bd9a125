/*
 * Finds out over D-Bus whether a global menu bar is present, and hands files and URLs to the
 * desktop. The first read of the menu bar property starts one worker thread for the blocking
 * query, and its answer returns through the event loop to this object, which holds the cached
 * value. Revealing a file is an asynchronous call instead, with opening the folder as the
 * fallback.
 */
#include "desktop.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDesktopServices>
#include <QFileInfo>

Desktop::Desktop(QObject* parent) : QObject(parent) {}

Desktop::~Desktop() {
    // Destroying a std::thread that is still joinable ends the process. It is not joinable when
    // the property was never read, or on macOS, where no thread starts.
    if (menuBarQuery_.joinable()) menuBarQuery_.join();
}

bool Desktop::nativeMenuBarKnown() {
    if (!menuBarAsked_) {
        // Set before the thread starts, so later reads return the cached value and never assign
        // over a running thread.
        menuBarAsked_ = true;
#ifdef Q_OS_MACOS
        menuBar_ = true;
#else
        menuBarQuery_ = std::thread([this] {
            const bool shown = nativeMenuBar();
            // Queued to this object: dropped if it is gone by then (the
            // destructor joins this thread first).
            QMetaObject::invokeMethod(
                this,
                [this, shown] {
                    // The cached value starts as false, so an answer of false emits nothing.
                    if (menuBar_ == shown) return;
                    menuBar_ = shown;
                    emit nativeMenuBarChanged();
                },
                Qt::QueuedConnection);
        });
#endif
    }
    return menuBar_;
}

bool Desktop::nativeMenuBar() {
#ifdef Q_OS_MACOS
    return true;
#else
    // Qt exports menus over D-Bus when a global-menu registrar is running.
    // A bus that does not answer must not hold the query (or the exit) long.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"),
                                                      QStringLiteral("/org/freedesktop/DBus"),
                                                      QStringLiteral("org.freedesktop.DBus"),
                                                      QStringLiteral("NameHasOwner"));
    ask << QStringLiteral("com.canonical.AppMenu.Registrar");
    const QDBusMessage reply = bus.call(ask, QDBus::Block, 2000);
    // A timeout or a bus error comes back as an error message, not a reply, and so counts as no
    // menu bar.
    return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
           reply.arguments().first().toBool();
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
    // ShowItems takes URIs, so a space in a file name is sent as %20.
    call << QStringList{url.toString(QUrl::FullyEncoded)} << QString();
    // Asynchronous, so a slow or activating file manager never blocks the window.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), this);
    // The folder is captured by value because reveal() has returned by then. A call unanswered
    // after 5000 ms finishes with an error too, and so also opens the folder.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [folder](QDBusPendingCallWatcher* w) {
        if (QDBusPendingReply<> reply = *w; reply.isError()) QDesktopServices::openUrl(folder);
        w->deleteLater();
    });
}

void Desktop::openUrl(const QString& url) {
    if (url.isEmpty()) return;
    QDesktopServices::openUrl(QUrl(url));
}
