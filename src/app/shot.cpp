// velmora-shot: starts the real window on a given home folder under the
// current display, waits for the first scan to be published, applies the
// requested actions, lets the animations settle and saves the window as PNG.
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QFileInfo>
#include <QImage>
#include <QQmlAbstractUrlInterceptor>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "launch/common.h"
#include "scanner/scanner.h"
#include "shell.h"
#include "shot_sample.h"

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

namespace {

void fail(const std::string& message) {
    std::fprintf(stderr, "velmora-shot: %s\n", message.c_str());
    std::exit(2);
}

// Long enough for the slowest entrance: the tips fade (0.45 s delay + 0.6 s)
// and a spring of response 0.7 s settling after the 0.24 s stagger.
constexpr int kSettleMs = 2200;
// After the Tab presses: the focus ring shows at once; a card's hover fade and
// a scroll into view are done well within this.
constexpr int kKeysSettleMs = 600;

struct Action {
    QString name;
    QString argument;
};

// "WxH" as a size; an empty size when it is not one.
QSize parseSize(const QString& text) {
    const QStringList wh = text.split('x');
    bool okW = false, okH = false;
    const int w = wh.value(0).toInt(&okW);
    const int h = wh.value(1).toInt(&okH);
    if (wh.size() != 2 || !okW || !okH || w <= 0 || h <= 0) return {};
    return {w, h};
}

// Holds a scan back until released, so the scanning state can be shown.
struct ScanGate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    void release() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [this] { return open; });
    }
};

// Loads the module's views from a source folder instead of the built-in
// copies, so view changes can be looked at without a rebuild.
class SourceViews : public QQmlAbstractUrlInterceptor {
public:
    explicit SourceViews(QString dir) : dir_(std::move(dir)) {}
    QUrl intercept(const QUrl& url, DataType type) override {
        if (type != QmlFile || url.scheme() != "qrc" || !url.path().startsWith("/Velmora/")) return url;
        const QString local = dir_ + "/" + url.path().mid(9);
        return QFileInfo::exists(local) ? QUrl::fromLocalFile(local) : url;
    }

private:
    QString dir_;
};

}  // namespace

int main(int argc, char* argv[]) {
    // The threaded render loop advances animations by frames, not by the
    // clock; on a slow virtual display that would leave them half done when
    // the picture is taken. Timing the start keeps the program's own loop.
    bool timing = false;
    for (int i = 1; i < argc; ++i) timing |= std::string(argv[i]) == "--first-frame-time";
    if (!timing && !qEnvironmentVariableIsSet("QSG_RENDER_LOOP")) qputenv("QSG_RENDER_LOOP", "basic");
    Shell::keepNoFilesOfItsOwn();
    if (!qEnvironmentVariableIsSet("DISPLAY") && !qEnvironmentVariableIsSet("WAYLAND_DISPLAY") &&
        !qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        bool help = false;
        for (int i = 1; i < argc; ++i) help |= std::string(argv[i]) == "--help" || std::string(argv[i]) == "-h";
        if (!help) {
            std::fputs("velmora-shot: no display found. Run it under a virtual display, for example:\n"
                       "  xvfb-run -a -s '-screen 0 1600x1000x24' velmora-shot --home DIR --out shot.png\n",
                       stderr);
            return 1;
        }
        qputenv("QT_QPA_PLATFORM", "offscreen");  // enough to print the help
    }
    QGuiApplication app(argc, argv);
    app.setApplicationName("Velmora");
    app.setOrganizationName("Velmora");
    Shell::applicationDidFinishLaunching();

    QCommandLineParser parser;
    parser.setApplicationDescription("Takes a screenshot of the Velmora window.");
    parser.addHelpOption();
    parser.addOption({"home", "Home folder to scan.", "DIR"});
    parser.addOption({"sample", "Show built-in sample findings instead of scanning a home folder."});
    parser.addOption({"out", "PNG file to write.", "FILE"});
    parser.addOption({"size", "Window size (default 1220x820).", "WxH"});
    parser.addOption({"screen", "The available screen area the window opens in (default: this screen's).", "WxH"});
    parser.addOption({"focus-steps", "Press Tab this many times before the shot, to show the focus ring.", "N"});
    parser.addOption({"expand", "Open a category card.", "ID"});
    parser.addOption({"toggle-category", "Toggle a category's check box.", "ID"});
    parser.addOption({"apps", "JSON list of running applications.", "FILE"});
    parser.addOption({"tool", "Another path for xcrun, mdfind or gio.", "NAME=PATH"});
    parser.addOption({"layout", "Read the home folder as on macos or linux (default: this system's).", "NAME"});
    parser.addOption({"scanning", "Shoot the first scan while it runs."});
    parser.addOption({"confirm", "Open the confirmation sheet for the selection made by the other actions."});
    parser.addOption({"clean", "Clean the selection as the sheet's confirm button would; shoot after the follow-up scan."});
    parser.addOption({"qml-dir", "Load the views from this source folder (for working on them).", "DIR"});
    parser.addOption({"first-frame-time",
                      "Print the wall-clock time of the first frame (seconds since the epoch) and quit."});
    parser.addOption({"stay", "Stay open after the shot or the first frame's time, until the window is closed."});
    parser.process(app);

    // Actions in command-line order. A new action is one entry here and one
    // in `handlers` below.
    const QStringList actionNames{"expand", "toggle-category"};
    std::vector<Action> actions;
    {
        std::map<QString, int> seen;
        const QStringList args = app.arguments();
        for (int i = 1; i < args.size(); ++i) {
            for (const QString& name : actionNames) {
                const QString flag = "--" + name;
                if (args[i] == flag && i + 1 < args.size()) {
                    actions.push_back({name, args[++i]});
                } else if (args[i].startsWith(flag + "=")) {
                    actions.push_back({name, args[i].mid(flag.size() + 1)});
                }
            }
        }
    }

    QSize screenArea;
    if (parser.isSet("screen")) {
        screenArea = parseSize(parser.value("screen"));
        if (screenArea.isEmpty()) fail("--screen needs WxH");
    }
    int focusSteps = 0;
    if (parser.isSet("focus-steps")) {
        bool ok = false;
        focusSteps = parser.value("focus-steps").toInt(&ok);
        if (!ok || focusSteps < 0) fail("--focus-steps needs a number of 0 or more");
    }

    const bool sample = parser.isSet("sample");
    if (!timing && !parser.isSet("out")) fail("--out FILE is required");
    if (!sample && !parser.isSet("home")) fail("--home DIR (or --sample) is required");

    velmora::launch::LaunchOptions common;
    if (parser.isSet("apps")) common.appsFile = parser.value("apps").toStdString();
    try {
        // The same rules as the companion's: an existing folder, not the root.
        if (parser.isSet("home")) velmora::launch::applyLaunchOption("home", parser.value("home").toStdString(), common);
        for (const QString& t : parser.values("tool")) velmora::launch::applyLaunchOption("tool", t.toStdString(), common);
        if (parser.isSet("layout"))
            velmora::launch::applyLaunchOption("layout", parser.value("layout").toStdString(), common);
    } catch (const velmora::launch::UsageError& e) {
        fail(e.what());
    }

    std::shared_ptr<const velmora::platform::Platform> platform;
    std::vector<velmora::RunningApp> apps;
    try {
        auto lp = velmora::launch::makePlatform(common);
        if (common.appsFile) apps = velmora::launch::loadRunningApps(common, *lp);
        platform = std::move(lp);
    } catch (const std::exception& e) {
        fail(e.what());
    }

    auto gate = std::make_shared<ScanGate>();
    AppModel::Services services;
    if (common.appsFile) services.runningApps = [apps] { return apps; };
    const bool holdScan = parser.isSet("scanning");
    const velmora::LayoutProfile* profile = common.profile;
    services.scan = [platform, gate, holdScan, sample, profile](const std::vector<velmora::RunningApp>& running,
                                                                const velmora::scanner::StatusReporter& report) {
        if (holdScan) gate->wait();
        if (sample) return shot::sampleFindings(*profile);
        return velmora::scanner::scan(*platform, *profile, running, report);
    };
    if (sample) {
        // Nothing of this machine shows, and nothing on it is touched.
        services.runningApps = [] { return std::vector<velmora::RunningApp>{}; };
        services.memory = [] { return shot::sampleMemory(); };
        services.disk = [] { return shot::sampleDisk(); };
        services.clean = [](std::vector<velmora::CleanItem> items) { return shot::sampleClean(items); };
    }

    Shell::drawInSoftwareWhereOpenGLIs();
    Shell shell(platform, *profile, std::move(services));
    if (screenArea.isValid()) shell.setAvailableArea(screenArea);
    std::unique_ptr<SourceViews> sourceViews;
    if (parser.isSet("qml-dir")) {
        sourceViews = std::make_unique<SourceViews>(QFileInfo(parser.value("qml-dir")).absoluteFilePath());
        shell.engine().addUrlInterceptor(sourceViews.get());
    }
    if (!shell.load()) fail("the window could not be created");
    QQuickWindow* window = shell.window();

    if (parser.isSet("size")) {
        const QSize size = parseSize(parser.value("size"));
        if (size.isEmpty()) fail("--size needs WxH");
        window->resize(size);
    }

    if (timing) {
        // Taken on the render thread as the frame is swapped: the interface
        // thread may be busy with the scan's first results by then.
        auto swapped = std::make_shared<std::atomic<bool>>(false);
        const bool stay = parser.isSet("stay");
        QObject::connect(
            window, &QQuickWindow::frameSwapped, window,
            [&app, swapped, stay] {
                if (swapped->exchange(true)) return;
                timespec ts{};
                clock_gettime(CLOCK_REALTIME, &ts);
                std::printf("%lld.%09ld\n", static_cast<long long>(ts.tv_sec), ts.tv_nsec);
                std::fflush(stdout);
                if (!stay) QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
            },
            Qt::DirectConnection);
        const int rc = Shell::exec();
        gate->release();
        return rc;
    }

    AppModel* model = shell.model();
    const std::map<QString, std::function<void(const QString&)>> handlers{
        {"expand",
         [model](const QString& id) {
             if (!model->expanded().contains(id)) model->toggleExpanded(id);
         }},
        {"toggle-category", [model](const QString& id) { model->toggleCategory(id); }},
    };

    // Tab as the keyboard presses it (through the window system's path, as
    // a key from the desktop arrives), to the window once it has the focus.
    auto pressTabs = [&] {
        if (focusSteps == 0) return;
        window->requestActivate();
        if (!QTest::qWaitForWindowActive(window, 5000)) std::fputs("velmora-shot: the window did not become active\n", stderr);
        for (int i = 0; i < focusSteps; ++i) QTest::keyClick(window, Qt::Key_Tab);
    };

    const QString out = parser.value("out");
    int status = 0;
    // A scan that never ends must not hang a script.
    QTimer deadline;
    deadline.setSingleShot(true);
    auto grab = [&] {
        deadline.stop();
        const QImage image = window->grabWindow();
        if (image.isNull() || !image.save(out, "PNG")) {
            std::fprintf(stderr, "velmora-shot: could not save %s\n", qPrintable(out));
            status = 1;
        }
        if (!parser.isSet("stay")) app.quit();
    };
    // The keys come once the window has settled, as a person would press them.
    auto shoot = [&] {
        QTimer::singleShot(kSettleMs, &app, [&] {
            if (focusSteps == 0) return grab();
            pressTabs();
            QTimer::singleShot(kKeysSettleMs, &app, grab);
        });
    };

    if (holdScan) {
        shoot();
    } else {
        QObject::connect(model, &AppModel::findingsPublished, &app, [&] {
            static bool done = false;
            if (done) return;
            done = true;
            for (const Action& a : actions) handlers.at(a.name)(a.argument);
            if (parser.isSet("clean")) {
                model->setShowConfirm(true);
                QObject::connect(model, &AppModel::cleanFinished, &app, [&] { shoot(); });
                // Let the sheet open first, as a click on its button would.
                QTimer::singleShot(300, model, [model] { model->clean(); });
                return;
            }
            if (parser.isSet("confirm")) model->setShowConfirm(true);
            shoot();
        });
    }
    QObject::connect(&deadline, &QTimer::timeout, &app, [&] {
        std::fputs("velmora-shot: timed out waiting for the scan\n", stderr);
        status = 1;
        app.quit();
    });
    deadline.start(120000);
    const int rc = Shell::exec();
    gate->release();
    return rc ? rc : status;
}
