#include "shell.h"

#include <QCoreApplication>
#include <QGuiApplication>

Shell::Shell(std::shared_ptr<const velmora::platform::Platform> platform, AppModel::Services services,
             QObject* parent)
    : QObject(parent), model_(new AppModel(std::move(platform), std::move(services), this)) {}

void Shell::keepNoFilesOfItsOwn() {
    // The views are compiled into the program; a disk cache would only copy them.
    qputenv("QML_DISABLE_DISK_CACHE", "1");
    // Qt's cache of linked shader programs ("qtshadercache-...").
    QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
    qputenv("QT_DISABLE_SHADER_DISK_CACHE", "1");
    // Mesa's own shader cache; the older name is still read by older drivers.
    qputenv("MESA_SHADER_CACHE_DISABLE", "true");
    qputenv("MESA_GLSL_CACHE_DISABLE", "true");
}

void Shell::applicationDidFinishLaunching() {
    // Automatic and sudden termination exist only on macOS, where the shell
    // turns both off ("Velmora stays open until you quit it"). Linux has no
    // such policy, so there is nothing to do here.

    // Closing windows before the content has appeared does not quit.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

bool Shell::load() {
    engine_.setInitialProperties({{QStringLiteral("appModel"), QVariant::fromValue(model_)}});
    engine_.load(QUrl(QStringLiteral("qrc:/Velmora/Main.qml")));
    const auto roots = engine_.rootObjects();
    if (roots.isEmpty()) return false;
    window_ = qobject_cast<QQuickWindow*>(roots.first());
    if (!window_) return false;
    connect(window_, &QQuickWindow::frameSwapped, this, [this] {
        if (contentAppeared_) return;
        contentAppeared_ = true;
        // Once the window has shown its content, closing it quits.
        QGuiApplication::setQuitOnLastWindowClosed(true);
        emit firstFrame();
    });
    return true;
}
