#include "shell.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QScreen>

Shell::Shell(std::shared_ptr<const velmora::platform::Platform> platform, const velmora::LayoutProfile& profile,
             AppModel::Services services, QObject* parent)
    : QObject(parent), model_(new AppModel(std::move(platform), profile, std::move(services), this)) {}

namespace {

std::string& privateCacheFolder() {
    static std::string path;
    return path;
}

void removePrivateCacheFolder() {
    if (privateCacheFolder().empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(privateCacheFolder(), ignored);
}

}  // namespace

void Shell::keepNoFilesOfItsOwn() {
    // Qt's cache of linked shader programs ("qtshadercache-...").
    QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
    qputenv("QT_DISABLE_SHADER_DISK_CACHE", "1");
    // Mesa's own shader cache; the older name is still read by older drivers.
    qputenv("MESA_SHADER_CACHE_DISABLE", "true");
    qputenv("MESA_GLSL_CACHE_DISABLE", "true");

    // Two caches cannot be turned off without a cost: the font library
    // refreshes its cache in the cache folder when the system's is stale, and
    // turning QML's cache off also turns off the views compiled into the
    // program (each start would compile them again). Both get a private folder
    // outside the home folder for the life of the process: the per-user
    // runtime folder (memory only), else the temporary one. The views come
    // compiled, so QML writes nothing there for them.
    std::string base;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/' && ::access(runtime, W_OK) == 0) {
        base = runtime;
    } else {
        std::error_code ec;
        base = std::filesystem::temp_directory_path(ec).string();
        if (ec || base.empty()) base = "/tmp";
    }
    std::string pattern = base + "/velmora-cache-XXXXXX";
    if (::mkdtemp(pattern.data())) {
        privateCacheFolder() = pattern;
        qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(pattern));
        std::atexit(removePrivateCacheFolder);
        qputenv("QML_DISK_CACHE_PATH", QByteArray::fromStdString(pattern + "/qml"));
    } else {
        // Without a private folder QML's cache would land in the home folder.
        qputenv("QML_DISABLE_DISK_CACHE", "1");
    }
}

namespace {

// Whether the OpenGL renderer the window would get rasterizes on the CPU.
bool openGLIsSoftware() {
    QOpenGLContext context;
    if (!context.create()) return false;
    QOffscreenSurface surface;
    surface.setFormat(context.format());
    surface.create();
    if (!surface.isValid() || !context.makeCurrent(&surface)) return false;
    const auto* renderer = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
    const QByteArray name = renderer ? QByteArray(renderer).toLower() : QByteArray();
    context.doneCurrent();
    return name.contains("llvmpipe") || name.contains("softpipe") || name.contains("swrast") ||
           name.contains("software rasterizer");
}

}  // namespace

bool Shell::drawInSoftwareWhereOpenGLIs() {
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND") || qEnvironmentVariableIsSet("QSG_RHI_BACKEND")) return false;
    // The software renderer's threaded loop can hang when its window closes
    // (Qt 6.4); a user who asked for that loop keeps OpenGL.
    if (qgetenv("QSG_RENDER_LOOP") == "threaded") return false;
    if (!openGLIsSoftware()) return false;
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    return true;
}

void Shell::applicationDidFinishLaunching() {
    // Automatic and sudden termination exist only on macOS, where the shell
    // turns both off ("Velmora stays open until you quit it"). Linux has no
    // such policy, so there is nothing to do here.

    // Closing windows before the content has appeared does not quit.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

bool Shell::load() {
    QSize area = availableArea_;
    if (!area.isValid())
        if (const QScreen* screen = QGuiApplication::primaryScreen()) area = screen->availableSize();
    engine_.setInitialProperties({{QStringLiteral("appModel"), QVariant::fromValue(model_)},
                                  {QStringLiteral("availableArea"), QSizeF(area)}});
    engine_.load(QUrl(QStringLiteral("qrc:/Velmora/Main.qml")));
    const auto roots = engine_.rootObjects();
    if (roots.isEmpty()) return false;
    window_ = qobject_cast<QQuickWindow*>(roots.first());
    if (!window_) return false;
    connect(window_, &QQuickWindow::frameSwapped, this, [this] {
        if (contentAppeared_) return;
        contentAppeared_ = true;
        fitFrameIntoScreen();
        // Once the window has shown its content, closing it quits.
        QGuiApplication::setQuitOnLastWindowClosed(true);
    });
    return true;
}

void Shell::fitFrameIntoScreen() {
    const QScreen* screen = window_->screen();
    const QMargins frame = window_->frameMargins();
    if (availableArea_.isValid() || !screen || frame.isNull()) return;
    const QRect room = screen->availableGeometry();
    window_->setProperty("availableArea", QSizeF(room.size().shrunkBy(frame)));
    const QRect framed(window_->framePosition(), window_->size().grownBy(frame));
    if (room.contains(framed)) return;
    const int x = std::clamp(framed.x(), room.left(), std::max(room.left(), room.right() + 1 - framed.width()));
    const int y = std::clamp(framed.y(), room.top(), std::max(room.top(), room.bottom() + 1 - framed.height()));
    window_->setFramePosition(QPoint(x, y));
}
