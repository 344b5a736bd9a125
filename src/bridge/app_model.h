// The one observable object behind the window: findings, selection, cleaning,
// and the memory and disk snapshots. All state lives on the interface thread;
// scans and cleans run on the model's own worker threads and hand their single
// result back. The model outlives its workers: it waits for them when it goes.
#pragma once

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/app_model_enums.h"
#include "bridge/app_model_lists.h"
#include "bridge/app_model_values.h"
#include "bridge/usage_map_list.h"
#include "cleaner/session.h"
#include "layouts/profile.h"
#include "model/records.h"
#include "platform/platform.h"
#include "probes/probes.h"
#include "scanner/scanner.h"

class AppModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application creates the one AppModel")

    Q_PROPERTY(Phase phase READ phase NOTIFY phaseChanged)
    Q_PROPERTY(QString status READ status NOTIFY statusChanged)
    Q_PROPERTY(CategoryListModel* categories READ categories CONSTANT)
    Q_PROPERTY(int categoryCount READ categoryCount NOTIFY categoryCountChanged)
    // Every item of every category, selected or not, blocked or not.
    Q_PROPERTY(double totalBytes READ totalBytes NOTIFY totalBytesChanged)
    // The three tiers in their fixed order: risk, title, description and the
    // tier's categories.
    Q_PROPERTY(QList<TierValue> tiers READ tiers CONSTANT)
    Q_PROPERTY(TipListModel* tips READ tips CONSTANT)
    Q_PROPERTY(int tipCount READ tipCount NOTIFY tipCountChanged)
    Q_PROPERTY(bool needsFullDiskAccess READ needsFullDiskAccess NOTIFY needsFullDiskAccessChanged)
    // The map of the whole home folder, as rows, and what is said around it;
    // hasMap is false until a scan brought one.
    Q_PROPERTY(UsageMapList* map READ map CONSTANT)
    Q_PROPERTY(bool hasMap READ hasMap NOTIFY mapChanged)
    Q_PROPERTY(MapSummaryValue mapSummary READ mapSummary NOTIFY mapChanged)
    Q_PROPERTY(QStringList expanded READ expanded NOTIFY expandedChanged)
    // The row of what lies outside the home folder is open onto its parts.
    Q_PROPERTY(bool outsideOpen READ outsideOpen WRITE setOutsideOpen NOTIFY outsideOpenChanged)
    Q_PROPERTY(double diskTotal READ diskTotal NOTIFY diskChanged)
    Q_PROPERTY(double diskFree READ diskFree NOTIFY diskChanged)
    Q_PROPERTY(double diskReserved READ diskReserved NOTIFY diskChanged)
    Q_PROPERTY(double diskSetAside READ diskSetAside NOTIFY diskChanged)
    Q_PROPERTY(double memoryTotal READ memoryTotal NOTIFY memoryChanged)
    Q_PROPERTY(double memoryUsed READ memoryUsed NOTIFY memoryChanged)
    Q_PROPERTY(double memoryCompressed READ memoryCompressed NOTIFY memoryChanged)
    Q_PROPERTY(double memorySwap READ memorySwap NOTIFY memoryChanged)
    Q_PROPERTY(int memoryPressure READ memoryPressure NOTIFY memoryChanged)
    // What the memory card says of the pressure: its tone, title and detail,
    // in the layout's words.
    Q_PROPERTY(MemoryToneEnum::Value memoryTone READ memoryTone NOTIFY memoryChanged)
    Q_PROPERTY(MemoryTextValue memoryText READ memoryText NOTIFY memoryChanged)
    // Swap has grown large enough that a restart is worth suggesting.
    Q_PROPERTY(bool swapIsLarge READ swapIsLarge NOTIFY memoryChanged)
    Q_PROPERTY(bool showConfirm READ showConfirm WRITE setShowConfirm NOTIFY showConfirmChanged)
    // What the last clean did; hasLastResult is false until a clean finished.
    Q_PROPERTY(CleanResultValue lastResult READ lastResult NOTIFY lastResultChanged)
    Q_PROPERTY(bool hasLastResult READ hasLastResult NOTIFY lastResultChanged)
    Q_PROPERTY(double selectedBytes READ selectedBytes NOTIFY selectionChanged)
    Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
    // What the clean button says: its title, the selection or the status under
    // it, and what a screen reader names it.
    Q_PROPERTY(CleanButtonValue cleanButton READ cleanButton NOTIFY cleanButtonChanged)
    // The confirmation sheet's button: the selection's size.
    Q_PROPERTY(QString cleanAmount READ cleanAmount NOTIFY selectionChanged)
    // What the disk dial says around its figure.
    Q_PROPERTY(DialTextValue dialText READ dialText NOTIFY dialTextChanged)
    // What cleaning the selection will do (the confirmation sheet's content):
    // groups, the risky categories and whether they ask for an acknowledgement.
    Q_PROPERTY(CleanPlanValue plan READ plan NOTIFY planChanged)
    // The user has said the hard-to-undo part of the plan is understood. Cleared
    // whenever the sheet opens and whenever the plan changes.
    Q_PROPERTY(bool acknowledged READ acknowledged WRITE setAcknowledged NOTIFY acknowledgedChanged)
    // Whether clean() will run: the plan asks for no acknowledgement, or it was given.
    Q_PROPERTY(bool canClean READ canClean NOTIFY canCleanChanged)
    // Every text of the views, by name, in the layout's words; "%1" marks where
    // a figure goes. The layout's name: "macos" or "linux".
    Q_PROPERTY(QVariantMap words READ words CONSTANT)
    Q_PROPERTY(QString layout READ layoutName CONSTANT)

public:
    enum Phase { Scanning, Ready, Cleaning };
    Q_ENUM(Phase)

    using ScanRunner =
        std::function<velmora::ScanOutput(const std::vector<velmora::RunningApp>&, const velmora::scanner::StatusReporter&)>;
    // Runs the clean of a session whose choice is made (the window's selection).
    using CleanRunner = std::function<velmora::CleanResult(const velmora::cleaner::CleanSession&)>;
    using AppsCollector = std::function<std::vector<velmora::RunningApp>()>;
    using MemoryProbe = std::function<velmora::MemoryInfo()>;
    using DiskProbe = std::function<velmora::DiskInfo()>;
    using UrlOpener = std::function<void(const QUrl&)>;
    // Measures what lies on the disk outside the home folder, for this map.
    using OutsideMeasurer = std::function<std::vector<velmora::OutsidePart>(const velmora::UsageMap&)>;

    // What the model delegates to. Anything left empty uses the engine (and the
    // desktop's URL handler) through the platform given to the constructor.
    struct Services {
        ScanRunner scan;
        CleanRunner clean;
        AppsCollector runningApps;
        MemoryProbe memory;
        DiskProbe disk;
        UrlOpener openUrl;
        OutsideMeasurer outside;
        std::chrono::milliseconds memoryInterval{4000};
    };

    static constexpr const char* kFullDiskAccessUrl =
        "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles";

    // `profile` is the home-folder layout the scans read and the views speak of.
    AppModel(std::shared_ptr<const velmora::platform::Platform> platform, const velmora::LayoutProfile& profile,
             Services services, QObject* parent = nullptr);
    AppModel(std::shared_ptr<const velmora::platform::Platform> platform, const velmora::LayoutProfile& profile,
             QObject* parent = nullptr);
    ~AppModel() override;

    Phase phase() const { return phase_; }
    QString status() const { return status_; }
    CategoryListModel* categories() const { return categories_; }
    int categoryCount() const { return categories_->count(); }
    double totalBytes() const { return static_cast<double>(categories_->totalBytes()); }
    QList<TierValue> tiers() const;
    QVariantMap words() const;
    QString layoutName() const;
    const velmora::LayoutProfile& profile() const { return profile_; }
    TierFilterModel* safeCategories() const { return tiers_[0]; }
    TierFilterModel* reviewCategories() const { return tiers_[1]; }
    TierFilterModel* cautionCategories() const { return tiers_[2]; }
    TipListModel* tips() const { return tips_; }
    int tipCount() const { return tips_->count(); }
    bool needsFullDiskAccess() const { return needsFullDiskAccess_; }
    UsageMapList* map() const { return map_; }
    bool hasMap() const { return map_->map().has_value(); }
    MapSummaryValue mapSummary() const;
    QStringList expanded() const { return categories_->expanded(); }
    bool outsideOpen() const { return outsideOpen_; }
    void setOutsideOpen(bool open);
    double diskTotal() const { return static_cast<double>(disk_.total); }
    double diskFree() const { return static_cast<double>(disk_.free); }
    // The dial shows what the file system sets aside with the reserve: neither is in use or free.
    double diskReserved() const { return static_cast<double>(disk_.reserved + disk_.setAside); }
    double diskSetAside() const { return static_cast<double>(disk_.setAside); }
    double memoryTotal() const { return static_cast<double>(memory_.total); }
    double memoryUsed() const { return static_cast<double>(memory_.used); }
    double memoryCompressed() const { return static_cast<double>(memory_.compressed); }
    double memorySwap() const { return static_cast<double>(memory_.swap); }
    int memoryPressure() const { return memory_.pressure; }
    MemoryToneEnum::Value memoryTone() const { return toQml(memory_.state()); }
    MemoryTextValue memoryText() const;
    CleanButtonValue cleanButton() const;
    QString cleanAmount() const;
    DialTextValue dialText() const;
    bool swapIsLarge() const { return memory_.swapIsLarge(); }
    bool showConfirm() const { return showConfirm_; }
    void setShowConfirm(bool show);
    CleanResultValue lastResult() const;
    bool hasLastResult() const { return lastResult_.has_value(); }
    double selectedBytes() const { return static_cast<double>(selectedByteCount()); }
    int selectedCount() const;
    CleanPlanValue plan() const;
    bool acknowledged() const { return acknowledged_; }
    void setAcknowledged(bool acknowledged);
    bool canClean() const;

    Q_INVOKABLE void scan();
    // Cleans the selection, unless the plan needs an acknowledgement that was
    // not given: then nothing happens at all.
    Q_INVOKABLE void clean();
    Q_INVOKABLE void toggleItem(const QString& categoryId, const QString& itemId);
    Q_INVOKABLE void toggleCategory(const QString& categoryId);
    Q_INVOKABLE void toggleExpanded(const QString& categoryId);
    Q_INVOKABLE void openFullDiskAccessSettings();
    // Puts a command that frees a part of the disk on the clipboard; it is
    // never run here.
    Q_INVOKABLE void copyCommand(const QString& command);

    // Sets `status` on the interface thread, later; a line still on its way
    // when the model goes is dropped. Callable from any thread while the model
    // is alive; lines keep their order.
    void reportStatus(const QString& text);

    // C++ views of the state, for the shell and tests.
    const std::vector<velmora::CleanCategory>& categoryValues() const { return categories_->categories(); }
    const std::vector<velmora::Tip>& tipValues() const { return tips_->tips(); }
    const std::optional<velmora::CleanResult>& lastResultValue() const { return lastResult_; }
    const velmora::DiskInfo& disk() const { return disk_; }
    const velmora::MemoryInfo& memory() const { return memory_; }
    std::vector<velmora::CleanItem> selectedItemValues() const;
    std::int64_t selectedByteCount() const;
    QTimer* memoryTimer() const { return timer_; }
    // The threads scans and cleans run on.
    QThreadPool* workers() { return &workers_; }

    // For the program's end: asks the background work to end (the measuring
    // outside the home folder stops between entries; a clean stops after the
    // item it is removing, and nothing more is published), waits for a clean
    // until it has stopped, and for the rest at most `grace`. Whether nothing
    // is left running: a scan runs to its end, and a walk may be held in a
    // call that does not return, so the program may have to end without them.
    bool endBackgroundWork(std::chrono::milliseconds grace);
    // Its first step alone: from now on the work stops where it can, and
    // nothing more starts or is published.
    void askToEnd() { ending_->store(true, std::memory_order_relaxed); }
    // Set once the program is ending: what the engine's default services
    // look at to stop early.
    const std::atomic<bool>& ending() const { return *ending_; }

signals:
    void phaseChanged();
    void statusChanged();
    void categoryCountChanged();
    void tipCountChanged();
    void needsFullDiskAccessChanged();
    // A scan brought a new map (or none), or the disk it is set against changed.
    void mapChanged();
    void expandedChanged();
    void outsideOpenChanged();
    // The parts of the disk outside the home folder were measured for the map shown.
    void outsideMeasured();
    void diskChanged();
    void memoryChanged();
    void showConfirmChanged();
    void lastResultChanged();
    void selectionChanged();
    void cleanButtonChanged();
    void dialTextChanged();
    void totalBytesChanged();
    void planChanged();
    void acknowledgedChanged();
    void canCleanChanged();
    // A scan has been handed to a worker (the phase is scanning).
    void scanStarted();
    // A scan's findings, disk snapshot and ready phase have been applied together.
    void findingsPublished();
    // After findingsPublished, for whoever awaits a scan.
    void scanFinished();
    // A clean's follow-up scan has published its findings.
    void cleanFinished();

protected:
    void customEvent(QEvent* event) override;

private:
    // Runs `work` on a worker; `then` gets its result on the interface thread.
    template <typename Work, typename Then>
    void inBackground(Work work, Then then);
    void setPhase(Phase phase);
    void setStatus(const QString& status);
    void refreshMemory();
    void startScan(bool forClean);
    void publish(std::uint64_t generation, velmora::ScanOutput output);
    // Measures what lies outside the home folder for the map just shown, and
    // fills it in when done, unless another scan came meanwhile.
    void measureOutside(std::uint64_t generation);
    void finishClean(velmora::CleanResult result);
    // The plan changed: says so, and takes back an acknowledgement given for the old one.
    void replan();

    std::shared_ptr<const velmora::platform::Platform> platform_;
    const velmora::LayoutProfile& profile_;
    // Shared with the work on the workers, which may outlast nothing but the
    // model; set once, never cleared.
    std::shared_ptr<std::atomic<bool>> ending_ = std::make_shared<std::atomic<bool>>(false);
    // A clean's work is running on a worker.
    std::atomic<bool> cleaning_{false};
    // Every text the views show around the findings, from the layout's words.
    const velmora::present::Presenter presenter_{profile_.words};
    Services services_;

    Phase phase_ = Scanning;
    QString status_;
    CategoryListModel* categories_;
    TierFilterModel* tiers_[3];
    TipListModel* tips_;
    UsageMapList* map_;
    bool needsFullDiskAccess_ = false;
    velmora::DiskInfo disk_;
    velmora::MemoryInfo memory_;
    bool showConfirm_ = false;
    bool outsideOpen_ = false;
    bool acknowledged_ = false;
    std::optional<velmora::CleanResult> lastResult_;
    QTimer* timer_;

    // Only the newest scan publishes; an older one still running is superseded.
    std::uint64_t generation_ = 0;
    std::uint64_t cleanGeneration_ = 0;

    // Last member, so it is gone (its threads finished) before anything its
    // work could still reach.
    QThreadPool workers_;
};
