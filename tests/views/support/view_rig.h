// The rig every view test shares: a real AppModel whose scans, cleans and
// probes are fakes the test controls, and a QQuickView to show one QML type of
// the Velmora module in.
#pragma once

#include <QQuickItem>
#include <QQuickView>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "bridge/app_model.h"
#include "support/fake_platform.h"
#include "support/fixture_home.h"

namespace velmora::testing {

// The layout the views are shown in: VELMORA_TEST_LAYOUT ("macos", the
// default, or "linux"), so that every view test runs in both.
Layout testLayout();

// Holds a scan or clean until the test lets it go. Starts open.
class Gate {
public:
    void close();
    void open();
    void pass();

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = true;
};

class ViewRig {
public:
    struct Options {
        MemoryInfo memory{16'000'000'000, 6'000'000'000, 0, 0, 1};
        DiskInfo disk{1'000'000'000'000, 250'000'000'000, 750'000'000'000, 0};
        // What the disk holds outside the home folder, measured after each scan.
        std::vector<OutsidePart> outside;
        std::chrono::milliseconds memoryInterval{4000};
        // Reported by every scan before it passes the scan gate, when not empty.
        std::string scanStatus;
    };

    ViewRig();
    explicit ViewRig(Options options);
    ~ViewRig();
    ViewRig(const ViewRig&) = delete;
    ViewRig& operator=(const ViewRig&) = delete;

    // The memory the next refresh reports.
    void setMemory(MemoryInfo memory);

    // Scans with this output and waits until it is published.
    void publish(ScanOutput output);
    void publish(std::vector<CleanCategory> categories);
    // Cleans, handing back `result`, and waits for the follow-up scan.
    void cleanWith(CleanResult result);
    int cleanCalls();

    // Shows `qml` (QML of the Velmora module) with the model as its appModel,
    // or on its own; null when it could not be created or shown.
    QQuickItem* show(const QByteArray& qml, const QVariantMap& extra = {});
    QQuickItem* showAlone(const QByteArray& qml);

    // A left click in the middle of the item.
    void click(QQuickItem* item);

    Gate scanGate;
    Gate cleanGate;
    std::atomic<int> scans{0};  // scans that reached the runner
    std::unique_ptr<AppModel> model;
    QQuickView view;
    QQuickItem* root = nullptr;

private:
    QQuickItem* create(const QByteArray& qml, const QVariantMap& properties);

    Options options_;
    FixtureHome home_;
    std::shared_ptr<FakePlatform> platform_;
    std::mutex m_;
    ScanOutput output_;
    CleanResult result_;
    std::vector<std::vector<CleanItem>> cleaned_;
};

// Every object below `root`, through object and visual children and popups' content.
std::vector<QObject*> everything(QObject* root);
// Items of that name below `root` (popups' content included), top to bottom,
// then left to right. With `visibleOnly`, hidden items are left out.
QList<QQuickItem*> findAll(QObject* root, const QString& name, bool visibleOnly = true);
QQuickItem* find(QObject* root, const QString& name, bool visibleOnly = true);
// Any object of that name, item or not, shown or not.
QObject* findObject(QObject* root, const QString& name);
// The `text` of every visible item of that name, in visual order.
QStringList texts(QObject* root, const QString& name);
QString textOf(QQuickItem* item);

}  // namespace velmora::testing
