// The floor any Qt Quick program stands on here: a window of the app's size
// holding one rectangle and one line of text, timed exactly as velmora-shot
// --first-frame-time times the real window (the wall-clock time of the first
// swapped frame, printed as seconds since the epoch, then quit).
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QMetaObject>

#include <atomic>
#include <cstdio>
#include <ctime>

#include "../command_line.h"

int main(int argc, char* argv[]) {
    const velmora::bench::CommandLine line(argc, argv,
                                           "usage: bare_window\n"
                                           "Shows a bare window of the app's size and prints the wall-clock time of its\n"
                                           "first frame, then quits: the floor of the start-up benchmark.\n");
    line.positionals(0, 0);
    // The same cache settings as the real window, so neither reads a cache the other cannot.
    qputenv("QML_DISABLE_DISK_CACHE", "1");
    qputenv("QT_DISABLE_SHADER_DISK_CACHE", "1");
    qputenv("MESA_SHADER_CACHE_DISABLE", "true");
    qputenv("MESA_GLSL_CACHE_DISABLE", "true");
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(R"(
        import QtQuick
        Window {
            width: 1220; height: 820; visible: true; title: "Bare"
            Rectangle { anchors.fill: parent; color: "#0A0D12" }
            Text { x: 72; y: 380; text: "Looking around your computer"; color: "#EFE8DA"; font.pixelSize: 46 }
        }
    )");
    if (engine.rootObjects().isEmpty()) return 1;
    auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    std::atomic<bool> done{false};
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&] {
            if (done.exchange(true)) return;
            timespec ts{};
            clock_gettime(CLOCK_REALTIME, &ts);
            std::printf("%lld.%09ld\n", static_cast<long long>(ts.tv_sec), ts.tv_nsec);
            std::fflush(stdout);
            QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
        },
        Qt::DirectConnection);
    return app.exec();
}
