// velmora-shot: starts the real window on a given home folder under the
// current display, waits for the first scan to be published, applies the
// requested actions, lets the animations settle and saves the window as PNG.
#include <QCommandLineParser>
#include <QGuiApplication>
#include <QFileInfo>
#include <QImage>
#include <QQmlAbstractUrlInterceptor>
#include <QQuickItem>
#include <QTest>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "launch/common.h"
#include "model/language.h"
#include "scanner/scanner.h"
#include "shell.h"
#include "shot_sample.h"

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

namespace {

[[noreturn]] void fail(const std::string& message) {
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

// What the command line asks for, checked.
struct ShotOptions {
    bool timing = false;
    bool sample = false;
    bool holdScan = false;
    bool confirm = false;
    bool clean = false;
    bool stay = false;
    bool openOutside = false;
    QString out;
    QString size;
    QString qmlDir;
    QSize screenArea;
    int focusSteps = 0;
    std::vector<Action> actions;
    velmora::launch::LaunchOptions common;
};

// ---- setting up

// Before the application object: the render loop, the caches, the display.
// Returns an exit status when the program must stop here.
std::optional<int> prepareProcess(int argc, char* argv[], bool timing) {
    // The threaded render loop advances animations by frames, not by the
    // clock; on a slow virtual display that would leave them half done when
    // the picture is taken. Timing the start keeps the program's own loop.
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
    return std::nullopt;
}

// Actions in command-line order. A new action is one entry here and one in
// applyActions().
std::vector<Action> actionsOf(const QStringList& args) {
    const QStringList actionNames{"expand", "toggle-category", "open-map"};
    std::vector<Action> actions;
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
    return actions;
}

// Reads and checks the command line; a usage error ends the program.
ShotOptions parseOptions(const QGuiApplication& app, bool timing) {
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
    parser.addOption({"open-map", "Open a folder of the map and the folders above it (absolute, or from the home folder).",
                      "PATH"});
    parser.addOption({"open-outside", "Open the map's row of what lies outside the home folder, once it is measured."});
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

    ShotOptions o;
    o.timing = timing;
    o.actions = actionsOf(app.arguments());
    if (parser.isSet("screen")) {
        o.screenArea = parseSize(parser.value("screen"));
        if (o.screenArea.isEmpty()) fail("--screen needs WxH");
    }
    if (parser.isSet("focus-steps")) {
        bool ok = false;
        o.focusSteps = parser.value("focus-steps").toInt(&ok);
        if (!ok || o.focusSteps < 0) fail("--focus-steps needs a number of 0 or more");
    }
    o.sample = parser.isSet("sample");
    o.openOutside = parser.isSet("open-outside");
    if (!timing && !parser.isSet("out")) fail("--out FILE is required");
    if (!o.sample && !parser.isSet("home")) fail("--home DIR (or --sample) is required");

    if (parser.isSet("apps")) o.common.appsFile = parser.value("apps").toStdString();
    try {
        // The same rules as the companion's: an existing folder, not the root.
        if (parser.isSet("home"))
            velmora::launch::applyLaunchOption("home", parser.value("home").toStdString(), o.common);
        for (const QString& t : parser.values("tool"))
            velmora::launch::applyLaunchOption("tool", t.toStdString(), o.common);
        if (parser.isSet("layout"))
            velmora::launch::applyLaunchOption("layout", parser.value("layout").toStdString(), o.common);
    } catch (const velmora::launch::UsageError& e) {
        fail(e.what());
    }

    o.out = parser.value("out");
    if (parser.isSet("size")) o.size = parser.value("size");
    if (parser.isSet("qml-dir")) o.qmlDir = parser.value("qml-dir");
    o.holdScan = parser.isSet("scanning");
    o.confirm = parser.isSet("confirm");
    o.clean = parser.isSet("clean");
    o.stay = parser.isSet("stay");
    return o;
}

// What the model delegates to: the platform of the options, or the sample;
// the first scan held back while `gate` is closed when the options ask.
AppModel::Services servicesFor(const ShotOptions& o, std::shared_ptr<const velmora::platform::Platform> platform,
                               std::vector<velmora::RunningApp> apps, std::shared_ptr<ScanGate> gate) {
    AppModel::Services services;
    if (o.common.appsFile) services.runningApps = [apps = std::move(apps)] { return apps; };
    const velmora::LayoutProfile* profile = o.common.profile;
    services.scan = [platform, gate, holdScan = o.holdScan, sample = o.sample, profile](
                        const std::vector<velmora::RunningApp>& running, const velmora::scanner::StatusReporter& report) {
        if (holdScan) gate->wait();
        if (sample) return shot::sampleFindings(*profile);
        return velmora::scanner::scan(*platform, *profile, running, report);
    };
    if (o.sample) {
        // Nothing of this machine shows, and nothing on it is touched.
        services.runningApps = [] { return std::vector<velmora::RunningApp>{}; };
        services.memory = [] { return shot::sampleMemory(); };
        services.disk = [] { return shot::sampleDisk(); };
        services.clean = [](const velmora::cleaner::CleanSession& session) { return shot::sampleClean(session.selected()); };
    }
    return services;
}

// The platform the options name, and the running applications of --apps.
std::shared_ptr<const velmora::platform::Platform> platformFor(const ShotOptions& o,
                                                                std::vector<velmora::RunningApp>& apps) {
    try {
        auto platform = velmora::launch::makePlatform(o.common);
        if (o.common.appsFile) apps = velmora::launch::loadRunningApps(o.common, *platform);
        return platform;
    } catch (const std::exception& e) {
        fail(e.what());
    }
    return nullptr;
}

// The window, loaded (from the source folder when asked) at the size asked for.
void openWindow(Shell& shell, const ShotOptions& o, std::unique_ptr<SourceViews>& sourceViews) {
    if (o.screenArea.isValid()) shell.setAvailableArea(o.screenArea);
    if (!o.qmlDir.isEmpty()) {
        sourceViews = std::make_unique<SourceViews>(QFileInfo(o.qmlDir).absoluteFilePath());
        shell.engine().addUrlInterceptor(sourceViews.get());
    }
    if (!shell.load()) fail("the window could not be created");
    if (!o.size.isEmpty()) {
        const QSize size = parseSize(o.size);
        if (size.isEmpty()) fail("--size needs WxH");
        shell.window()->resize(size);
    }
}

// ---- applying

void applyActions(AppModel& model, const std::vector<Action>& actions) {
    for (const Action& a : actions) {
        if (a.name == "expand") {
            if (!model.expanded().contains(a.argument)) model.toggleExpanded(a.argument);
        } else if (a.name == "toggle-category") {
            model.toggleCategory(a.argument);
        } else if (a.name == "open-map") {
            if (!model.map()->open(a.argument))
                std::fprintf(stderr, "velmora-shot: the map has no folder %s\n", qPrintable(a.argument));
        }
    }
}

// The shown item of that name, through the items' visual children.
QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (root->objectName() == name) return root;
    for (QQuickItem* child : root->childItems())
        if (QQuickItem* found = findItem(child, name)) return found;
    return nullptr;
}

// Scrolls the findings to the map, as the header's link does, or to the
// row of what lies outside the home folder, as the tip about it does.
void showMap(QQuickWindow* window, bool outside) {
    QQuickItem* page = findItem(window->contentItem(), "findingsPage");
    if (!page || !QMetaObject::invokeMethod(page, outside ? "showOutside" : "showMap", Q_ARG(QVariant, false)))
        std::fputs("velmora-shot: the findings have no map to show\n", stderr);
}

// Confirms the open sheet as its button would: a plan that asks for the
// acknowledgement gets it, as a tick in the sheet's box gives it.
void confirmSheet(AppModel& model) {
    if (model.plan().needsAcknowledgement) model.setAcknowledged(true);
    model.clean();
}

// Tab as the keyboard presses it (through the window system's path, as a key
// from the desktop arrives), to the window once it has the focus.
void pressTabs(QQuickWindow* window, int steps) {
    if (steps == 0) return;
    window->requestActivate();
    if (!QTest::qWaitForWindowActive(window, 5000)) std::fputs("velmora-shot: the window did not become active\n", stderr);
    for (int i = 0; i < steps; ++i) QTest::keyClick(window, Qt::Key_Tab);
}

// ---- saving

bool save(QQuickWindow* window, const QString& out) {
    const QImage image = window->grabWindow();
    if (!image.isNull() && image.save(out, "PNG")) return true;
    std::fprintf(stderr, "velmora-shot: could not save %s\n", qPrintable(out));
    return false;
}

// Prints the wall-clock time of the first frame, taken on the render thread
// as the frame is swapped (the interface thread may be busy with the scan's
// first results by then), and quits unless asked to stay.
void printFirstFrameTime(QGuiApplication& app, QQuickWindow* window, bool stay) {
    auto swapped = std::make_shared<std::atomic<bool>>(false);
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
}

// Waits for the first findings, applies the actions, lets the window settle
// and saves it; the exit status says whether the picture was saved.
class Shot {
public:
    Shot(QGuiApplication& app, QQuickWindow* window, AppModel& model, const ShotOptions& options)
        : app_(app), window_(window), model_(model), o_(options) {
        // A scan that never ends must not hang a script.
        deadline_.setSingleShot(true);
        QObject::connect(&deadline_, &QTimer::timeout, &app_, [this] {
            std::fputs("velmora-shot: timed out waiting for the scan\n", stderr);
            status_ = 1;
            app_.quit();
        });
    }

    void start() {
        if (o_.holdScan) {
            settleThenSave();
        } else {
            QObject::connect(&model_, &AppModel::findingsPublished, &app_, [this] { firstFindings(); });
        }
        deadline_.start(120000);
    }

    int status() const { return status_; }

private:
    void firstFindings() {
        if (started_) return;
        started_ = true;
        applyActions(model_, o_.actions);
        if (o_.clean) {
            model_.setShowConfirm(true);
            QObject::connect(&model_, &AppModel::cleanFinished, &app_, [this] { settleThenSave(); });
            // Let the sheet open first, as a click on its button would.
            QTimer::singleShot(300, &model_, [this] { confirmSheet(model_); });
            return;
        }
        if (o_.confirm) model_.setShowConfirm(true);
        if (o_.openOutside) {
            model_.setOutsideOpen(true);
            // The parts come after the findings: the shot waits for them.
            const auto& map = model_.map()->map();
            if (map && map->disk && !map->outsideMeasured) {
                QObject::connect(&model_, &AppModel::outsideMeasured, &app_, [this] { settleThenSave(); });
                return;
            }
        }
        settleThenSave();
    }

    // The keys come once the window has settled, as a person would press them.
    void settleThenSave() {
        QTimer::singleShot(kSettleMs, &app_, [this] {
            // The map scrolls into view as its link would bring it, then settles.
            if (opensMap()) showMap(window_, o_.openOutside);
            if (o_.focusSteps == 0 && !opensMap()) return saveAndQuit();
            pressTabs(window_, o_.focusSteps);
            QTimer::singleShot(kKeysSettleMs, &app_, [this] { saveAndQuit(); });
        });
    }

    bool opensMap() const {
        return o_.openOutside ||
               std::any_of(o_.actions.begin(), o_.actions.end(), [](const Action& a) { return a.name == "open-map"; });
    }

    void saveAndQuit() {
        deadline_.stop();
        if (!save(window_, o_.out)) status_ = 1;
        if (!o_.stay) app_.quit();
    }

    QGuiApplication& app_;
    QQuickWindow* window_;
    AppModel& model_;
    const ShotOptions& o_;
    QTimer deadline_;
    bool started_ = false;
    int status_ = 0;
};

}  // namespace

int main(int argc, char* argv[]) {
    bool timing = false;
    for (int i = 1; i < argc; ++i) timing |= std::string(argv[i]) == "--first-frame-time";
    if (const auto status = prepareProcess(argc, argv, timing)) return *status;
    QGuiApplication app(argc, argv);
    app.setApplicationName("Velmora");
    app.setOrganizationName("Velmora");
    velmora::speakUserLanguage();
    Shell::applicationDidFinishLaunching();

    const ShotOptions options = parseOptions(app, timing);
    std::vector<velmora::RunningApp> apps;
    auto platform = platformFor(options, apps);
    auto gate = std::make_shared<ScanGate>();

    Shell::drawInSoftwareWhereOpenGLIs();
    Shell shell(platform, *options.common.profile, servicesFor(options, platform, std::move(apps), gate));
    std::unique_ptr<SourceViews> sourceViews;
    openWindow(shell, options, sourceViews);

    int status = 0;
    if (timing) {
        printFirstFrameTime(app, shell.window(), options.stay);
        status = Shell::exec();
    } else {
        Shot shot(app, shell.window(), *shell.model(), options);
        shot.start();
        const int rc = Shell::exec();
        status = rc ? rc : shot.status();
    }
    gate->release();
    return status;
}
