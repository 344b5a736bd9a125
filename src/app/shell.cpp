#include "shell.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QScreen>
#include <QSocketNotifier>

#include "bridge/desktop.h"

Shell::Shell(std::shared_ptr<const velmora::platform::Platform> platform, const velmora::LayoutProfile& profile,
             AppModel::Services services, QObject* parent)
    : QObject(parent), model_(new AppModel(std::move(platform), profile, std::move(services), this)) {}

namespace {

constexpr std::string_view kCachePrefix = "velmora-cache-";

std::string& privateCacheFolder() {
    static std::string path;
    return path;
}

void removePrivateCacheFolder() {
    if (privateCacheFolder().empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(privateCacheFolder(), ignored);
}

// The process that made a private folder, from its name as made below
// ("velmora-cache-PID-XXXXXX", the last six from mkdtemp); 0 for any other name.
pid_t ownerOf(std::string_view name) {
    if (name.substr(0, kCachePrefix.size()) != kCachePrefix) return 0;
    name.remove_prefix(kCachePrefix.size());
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash > 9 || name[0] == '0') return 0;
    long pid = 0;
    for (char c : name.substr(0, dash)) {
        if (c < '0' || c > '9') return 0;
        pid = pid * 10 + (c - '0');
    }
    const std::string_view unique = name.substr(dash + 1);
    if (unique.size() != 6) return 0;
    for (char c : unique) {
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum) return 0;
    }
    return pid <= INT_MAX ? static_cast<pid_t>(pid) : 0;
}

// Removes the private folders in `base` left by runs that ended without
// removing theirs (killed, or the machine stopped): only real folders of this
// user named exactly as above, whose process is gone and whose lock nobody
// holds. The owner holds that lock for its life, so a process that lives on
// under another pid (another pid namespace sharing the folder) keeps its own.
void removeFoldersLeftBehind(const std::string& base) {
    DIR* dir = ::opendir(base.c_str());
    if (!dir) return;
    const int dirFd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const pid_t pid = ownerOf(entry->d_name);
        if (pid <= 0 || ::kill(pid, 0) == 0 || errno != ESRCH) continue;
        const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        const bool ours = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
        if (ours && ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::error_code ignored;
            std::filesystem::remove_all(base + "/" + entry->d_name, ignored);
        }
        ::close(fd);
    }
    ::closedir(dir);
}

// Makes this run's private folder in `base` and holds its lock; empty when
// it could not be made.
std::string makePrivateFolder(const std::string& base) {
    std::string path = base + "/" + std::string(kCachePrefix) + std::to_string(::getpid()) + "-XXXXXX";
    if (!::mkdtemp(path.data())) return {};
    // Kept open (and locked) until the process ends; no program it starts inherits it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) ::close(fd);
    return path;
}

// SIGTERM, SIGINT and SIGHUP become a byte on this pipe; the event loop reads
// it and quits.
int endPipe[2] = {-1, -1};
bool endRequested = false;

extern "C" void askToEnd(int) {
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(endPipe[1], &byte, 1);
    errno = saved;
}

void catchEndingSignals() {
    if (endPipe[0] >= 0 || ::pipe2(endPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct sigaction action {};
    action.sa_handler = askToEnd;
    ::sigemptyset(&action.sa_mask);
    // A second one ends the process at once, as if it had never been caught.
    action.sa_flags = SA_RESTART | SA_RESETHAND;
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        struct sigaction before {};
        // One the process was started ignoring (nohup, a background job) stays ignored.
        if (::sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

}  // namespace

void Shell::keepNoFilesOfItsOwn() {
    // Qt's cache of linked shader programs ("qtshadercache-...").
    QCoreApplication::setAttribute(Qt::AA_DisableShaderDiskCache);
    qputenv("QT_DISABLE_SHADER_DISK_CACHE", "1");
    // Mesa's own shader cache; the older name is still read by older drivers.
    qputenv("MESA_SHADER_CACHE_DISABLE", "true");
    qputenv("MESA_GLSL_CACHE_DISABLE", "true");

    // Without a session bus libdbus would start one for the window (through
    // dbus-launch, which writes its address below the home folder) the first
    // time Qt asks for it. An address nothing can connect to keeps it at none.
    if (!Desktop::hasSessionBus()) qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");

    // Before the private folder exists, so no ending leaves it behind.
    catchEndingSignals();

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
    removeFoldersLeftBehind(base);
    if (const std::string folder = makePrivateFolder(base); !folder.empty()) {
        privateCacheFolder() = folder;
        qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(folder));
        std::atexit(removePrivateCacheFolder);
        qputenv("QML_DISK_CACHE_PATH", QByteArray::fromStdString(folder + "/qml"));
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

    // A signal that came before the application existed waits in the pipe.
    if (endPipe[0] >= 0) {
        auto* notifier = new QSocketNotifier(endPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
            char bytes[16];
            while (::read(endPipe[0], bytes, sizeof bytes) > 0) {
            }
            endRequested = true;
            QCoreApplication::quit();
        });
    }
}

int Shell::exec() {
    // Asked to end while the window was still being made (quit does nothing
    // before the loop runs).
    if (endRequested) return 0;
    return QGuiApplication::exec();
}

int Shell::run() {
    const int status = exec();
    model_->askToEnd();
    if (window_) {
        window_->hide();
        QGuiApplication::sync();
    }
    // Half of the second a person waits for a program asked to end.
    if (model_->endBackgroundWork(std::chrono::milliseconds(500))) return status;
    // Work that cannot be waited for: nothing of it is kept, and its threads
    // end with the process. What the process made for itself goes first.
    removePrivateCacheFolder();
    std::fflush(nullptr);
    ::_exit(status);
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
