#include "bridge/app_model.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QEvent>
#include <QQmlEngine>
#include <QRunnable>
#include <QThread>

#include <algorithm>
#include <thread>

#include "cleaner/cleaner.h"
#include "present/plan.h"
#include "platform/threads.h"
#include "scanner/outside.h"
#include "scanner/running_apps.h"

using velmora::CleanCategory;
using velmora::CleanItem;
using velmora::CleanResult;
using velmora::ScanOutput;

namespace {

// Qt hands work between threads under its own locks, which ThreadSanitizer
// cannot see unless Qt itself was built with it. The two hand-offs the model
// makes (a task to a worker, an event to the interface thread) announce
// themselves, so the checker sees the order Qt guarantees.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
void handedOver(void* what) { __tsan_release(what); }
void takenOver(void* what) { __tsan_acquire(what); }
#else
void handedOver(void*) {}
void takenOver(void*) {}
#endif

// Work for the model on the interface thread. Posted to the model itself, so
// Qt drops it, unrun, when the model goes first.
class ModelEvent : public QEvent {
public:
    explicit ModelEvent(std::function<void(AppModel&)> work) : QEvent(type()), work_(std::move(work)) {
        handedOver(this);
    }
    ~ModelEvent() override { takenOver(this); }

    static QEvent::Type type() {
        static const auto t = static_cast<QEvent::Type>(QEvent::registerEventType());
        return t;
    }
    void run(AppModel& model) { work_(model); }

private:
    std::function<void(AppModel&)> work_;
};

void post(AppModel* model, std::function<void(AppModel&)> work) {
    QCoreApplication::postEvent(model, new ModelEvent(std::move(work)));
}

class Task : public QRunnable {
public:
    explicit Task(std::function<void()> work) : work_(std::move(work)) {
        setAutoDelete(true);
        handedOver(this);
    }
    void run() override {
        takenOver(this);
        work_();
    }

private:
    std::function<void()> work_;
};

// Folder walks and property-list and JSON parsing run on these threads: give
// them the engine's known stack, whatever limit the process started with.
constexpr uint kWorkerStack = velmora::platform::kWorkStackBytes;

}  // namespace

template <typename Work, typename Then>
void AppModel::inBackground(Work work, Then then) {
    workers_.start(new Task([this, work = std::move(work), then = std::move(then)]() mutable {
        // shared_ptr: the result moves once, whatever it holds.
        auto result = std::make_shared<decltype(work())>(work());
        post(this, [then, result](AppModel&) mutable { then(std::move(*result)); });
    }));
}

AppModel::AppModel(std::shared_ptr<const velmora::platform::Platform> platform, const velmora::LayoutProfile& profile,
                   QObject* parent)
    : AppModel(std::move(platform), profile, Services{}, parent) {}

AppModel::AppModel(std::shared_ptr<const velmora::platform::Platform> platform, const velmora::LayoutProfile& profile,
                   Services services, QObject* parent)
    : QObject(parent), platform_(std::move(platform)), profile_(profile), services_(std::move(services)) {
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    workers_.setStackSize(kWorkerStack);
    // A newer scan may start while an older one finishes; neither waits for the other.
    workers_.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
    const auto p = platform_;
    const velmora::LayoutProfile* layout = &profile_;
    if (!services_.scan)
        services_.scan = [p, layout](const std::vector<velmora::RunningApp>& apps,
                                     const velmora::scanner::StatusReporter& report) {
            return velmora::scanner::scan(*p, *layout, apps, report);
        };
    const std::shared_ptr<const std::atomic<bool>> ending = ending_;
    if (!services_.clean)
        services_.clean = [p, ending](const velmora::cleaner::CleanSession& session) {
            return session.run(*p, nullptr, ending.get());
        };
    if (!services_.runningApps) services_.runningApps = [p] { return velmora::scanner::collectRunningApps(*p); };
    if (!services_.memory) services_.memory = [p] { return velmora::MemoryInfo::current(*p); };
    if (!services_.disk) services_.disk = [p] { return velmora::DiskInfo::current(*p); };
    if (!services_.openUrl) services_.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    if (!services_.outside)
        services_.outside = [p, ending](const velmora::UsageMap& map) {
            return velmora::scanner::outsideOf(*p, map, nullptr, ending.get());
        };

    status_ = QString::fromUtf8(profile_.words.gettingReady);
    categories_ = new CategoryListModel(profile_.words, this);
    for (velmora::Risk r : velmora::kAllRisks)
        tiers_[velmora::riskId(r)] = new TierFilterModel(r, categories_, this);
    tips_ = new TipListModel(this);
    map_ = new UsageMapList(presenter_, this);
    disk_ = services_.disk();
    memory_ = services_.memory();

    connect(categories_, &CategoryListModel::countChanged, this, &AppModel::categoryCountChanged);
    connect(tips_, &TipListModel::countChanged, this, &AppModel::tipCountChanged);
    // What lies outside the home folder is read off the disk the dial shows.
    connect(this, &AppModel::diskChanged, this, &AppModel::mapChanged);
    // The clean button speaks of the phase, the status and the selection; the
    // dial of the disk and the selection.
    for (auto changed : {&AppModel::phaseChanged, &AppModel::statusChanged, &AppModel::selectionChanged})
        connect(this, changed, this, &AppModel::cleanButtonChanged);
    for (auto changed : {&AppModel::diskChanged, &AppModel::selectionChanged})
        connect(this, changed, this, &AppModel::dialTextChanged);

    // The timer is a child of the model and its tick holds the model only weakly,
    // so the timer never keeps the model alive and a late tick does nothing.
    timer_ = new QTimer(this);
    timer_->setInterval(services_.memoryInterval);
    connect(timer_, &QTimer::timeout, timer_, [weak = QPointer<AppModel>(this)] {
        if (weak) weak->refreshMemory();
    });
    timer_->start();
}

// The workers are waited for as the model goes: what can stop early does.
AppModel::~AppModel() { askToEnd(); }

bool AppModel::endBackgroundWork(std::chrono::milliseconds grace) {
    askToEnd();
    while (cleaning_.load(std::memory_order_acquire)) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return workers_.waitForDone(static_cast<int>(grace.count()));
}

void AppModel::setPhase(Phase phase) {
    if (phase_ == phase) return;
    phase_ = phase;
    emit phaseChanged();
}

void AppModel::setStatus(const QString& status) {
    if (status_ == status) return;
    status_ = status;
    emit statusChanged();
}

void AppModel::setShowConfirm(bool show) {
    if (showConfirm_ == show) return;
    showConfirm_ = show;
    // The sheet asks afresh each time it opens.
    if (show) setAcknowledged(false);
    emit showConfirmChanged();
}

void AppModel::setAcknowledged(bool acknowledged) {
    if (acknowledged_ == acknowledged) return;
    const bool could = canClean();
    acknowledged_ = acknowledged;
    emit acknowledgedChanged();
    if (canClean() != could) emit canCleanChanged();
}

bool AppModel::canClean() const {
    return acknowledged_ || !velmora::present::planFor(categoryValues()).needsAcknowledgement();
}

void AppModel::replan() {
    const bool was = acknowledged_;
    acknowledged_ = false;
    emit planChanged();
    if (was) emit acknowledgedChanged();
    // The plan may ask for the acknowledgement now, or no longer.
    emit canCleanChanged();
}

void AppModel::refreshMemory() {
    const velmora::MemoryInfo m = services_.memory();
    if (m == memory_) return;
    memory_ = m;
    emit memoryChanged();
}

MapSummaryValue AppModel::mapSummary() const {
    return map_->map() ? MapSummaryValue::from(*map_->map(), presenter_) : MapSummaryValue{};
}

CleanResultValue AppModel::lastResult() const {
    return lastResult_ ? CleanResultValue::from(*lastResult_, presenter_) : CleanResultValue{};
}

MemoryTextValue AppModel::memoryText() const {
    const velmora::present::MemoryText m = presenter_.memory(memory_);
    return MemoryTextValue{QString::fromStdString(m.title),         QString::fromStdString(m.detail),
                           QString::fromStdString(m.usedOfTotal),   QString::fromStdString(m.swap),
                           QString::fromStdString(m.swapHolding),   QString::fromStdString(m.restartAmount),
                           QString::fromStdString(m.restartText)};
}

CleanButtonValue AppModel::cleanButton() const {
    using velmora::present::Activity;
    const Activity activity = phase_ == Ready      ? Activity::ready
                              : phase_ == Cleaning ? Activity::cleaning
                                                   : Activity::scanning;
    const velmora::present::CleanButtonText b =
        presenter_.cleanButton(activity, status_.toStdString(), selectedCount(), selectedByteCount());
    return CleanButtonValue{QString::fromStdString(b.title), QString::fromStdString(b.subtitle),
                            QString::fromStdString(b.spoken)};
}

QString AppModel::cleanAmount() const { return QString::fromStdString(presenter_.cleanAmount(selectedByteCount())); }

DialTextValue AppModel::dialText() const {
    const velmora::present::DialText d = presenter_.dial(disk_, selectedByteCount());
    return DialTextValue{QString::fromStdString(d.freeLabel), QString::fromStdString(d.ofTotal),
                         QString::fromStdString(d.afterClean)};
}

// ---- selection

std::vector<CleanItem> AppModel::selectedItemValues() const { return velmora::selectedItems(categoryValues()); }

std::int64_t AppModel::selectedByteCount() const { return categories_->selectedBytes(); }

int AppModel::selectedCount() const { return categories_->selectedCount(); }

CleanPlanValue AppModel::plan() const {
    return CleanPlanValue::from(velmora::present::planFor(categoryValues()), profile_.words);
}

QList<TierValue> AppModel::tiers() const {
    QList<TierValue> out;
    for (velmora::Risk r : velmora::kAllRisks)
        out.push_back(TierValue{int(toQml(r)), QString::fromUtf8(profile_.tierTitle(r)),
                                QString::fromUtf8(profile_.tierDescription(r)), tiers_[velmora::riskId(r)]});
    return out;
}

QVariantMap AppModel::words() const {
    const velmora::Words& w = profile_.words;
    QVariantMap out;
#define VELMORA_WORD_ENTRY(name) out.insert(QStringLiteral(#name), QString::fromUtf8(w.name));
    VELMORA_WORDS(VELMORA_WORD_ENTRY)
#undef VELMORA_WORD_ENTRY
    return out;
}

QString AppModel::layoutName() const { return QString::fromUtf8(velmora::layoutName(profile_.layout)); }

void AppModel::toggleItem(const QString& categoryId, const QString& itemId) {
    const int row = categories_->rowOf(categoryId.toStdString());
    if (row < 0) return;
    const auto id = velmora::Uuid::parse(itemId.toStdString());
    if (!id) return;
    if (!categories_->toggleItem(row, *id)) return;
    emit selectionChanged();
    replan();
}

void AppModel::toggleCategory(const QString& categoryId) {
    const int row = categories_->rowOf(categoryId.toStdString());
    if (row < 0) return;
    const bool select = categories_->totalsAt(row).checkState() != velmora::CheckState::on;
    if (!categories_->setCategorySelected(row, select)) return;
    emit selectionChanged();
    replan();
}

void AppModel::toggleExpanded(const QString& categoryId) {
    categories_->toggleExpanded(categoryId);
    emit expandedChanged();
}

void AppModel::openFullDiskAccessSettings() {
    const QUrl url(QString::fromLatin1(kFullDiskAccessUrl), QUrl::StrictMode);
    if (!url.isValid()) return;
    services_.openUrl(url);
}

// ---- status

void AppModel::reportStatus(const QString& text) {
    post(this, [text](AppModel& model) { model.setStatus(text); });
}

void AppModel::customEvent(QEvent* event) {
    takenOver(event);  // before even its type is read
    // Once the program is ending, nothing starts and nothing is published.
    if (ending_->load(std::memory_order_relaxed)) return;
    if (event->type() == ModelEvent::type()) static_cast<ModelEvent*>(event)->run(*this);
}

// ---- scan and clean

void AppModel::scan() { startScan(false); }

void AppModel::startScan(bool forClean) {
    setPhase(Scanning);
    const velmora::DiskInfo d = services_.disk();
    if (!(d == disk_)) {
        disk_ = d;
        emit diskChanged();
    }
    // The workspace is asked here, on the interface thread; the pipeline gets a copy.
    std::vector<velmora::RunningApp> apps = services_.runningApps();

    const std::uint64_t generation = ++generation_;
    if (forClean) cleanGeneration_ = generation;
    inBackground(
        [this, runner = services_.scan, apps = std::move(apps)] {
            return runner(apps, [this](const std::string& line) { reportStatus(displayText(line)); });
        },
        [this, generation](ScanOutput output) { publish(generation, std::move(output)); });
    emit scanStarted();
}

void AppModel::publish(std::uint64_t generation, ScanOutput output) {
    if (generation != generation_) return;  // a newer scan or a clean started since
    // Every value is in place before anyone hears of a change, so no observer
    // ever sees new findings beside an old phase or disk.
    const int selectedBefore = selectedCount();
    const std::int64_t bytesBefore = selectedByteCount();
    const bool accessChanged = needsFullDiskAccess_ != output.needsFullDiskAccess;
    needsFullDiskAccess_ = output.needsFullDiskAccess;
    // The dial and the map tell the disk as the scan read it, once; the disk
    // is read here only where the scan could not.
    const velmora::DiskInfo d = output.usage && output.usage->disk ? velmora::DiskInfo::of(*output.usage->disk)
                                                                   : services_.disk();
    const bool diskDiffers = !(d == disk_);
    disk_ = d;
    const bool phaseDiffers = phase_ != Ready;
    phase_ = Ready;
    const std::int64_t totalBefore = categories_->totalBytes();

    categories_->replace(std::move(output.categories));
    tips_->replace(std::move(output.tips));
    // The map of this scan, or none: never one that still counts what a clean just cleared.
    map_->replace(std::move(output.usage));
    if (accessChanged) emit needsFullDiskAccessChanged();
    if (diskDiffers) emit diskChanged();
    if (phaseDiffers) emit phaseChanged();
    if (categories_->totalBytes() != totalBefore) emit totalBytesChanged();
    if (selectedCount() != selectedBefore || selectedByteCount() != bytesBefore) emit selectionChanged();
    emit mapChanged();
    replan();
    emit findingsPublished();
    emit scanFinished();
    if (generation == cleanGeneration_) emit cleanFinished();
    measureOutside(generation);
}

void AppModel::measureOutside(std::uint64_t generation) {
    const auto& map = map_->map();
    // Only for the whole home folder, against the scan's reading of its disk.
    if (!map || !map->disk || map->outsideMeasured || map->rootPath != map->homePath) return;
    inBackground([measure = services_.outside, map = *map] { return measure(map); },
                 [this, generation](std::vector<velmora::OutsidePart> parts) {
                     if (generation != generation_) return;  // a newer scan or a clean started since
                     map_->setOutside(std::move(parts));
                     if (const auto& measured = map_->map())
                         tips_->nameOutside(presenter_.outsideTip(*measured), profile_.words.outsideTipAction);
                     emit mapChanged();
                     emit outsideMeasured();
                 });
}

void AppModel::setOutsideOpen(bool open) {
    if (outsideOpen_ == open) return;
    outsideOpen_ = open;
    emit outsideOpenChanged();
}

void AppModel::copyCommand(const QString& command) {
    if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(command);
}

void AppModel::clean() {
    if (!canClean()) return;
    // What the person chose, as the clean sees it from now on.
    velmora::cleaner::CleanSession session(profile_, categoryValues());
    setShowConfirm(false);
    setPhase(Cleaning);
    setStatus(QString::fromUtf8(profile_.words.cleaningStatus));
    // A scan still running must not publish over the cleaning phase.
    ++generation_;
    cleaning_.store(true, std::memory_order_release);
    inBackground(
        [this, runner = services_.clean, session = std::move(session)] {
            // Ended however the runner ends: the program's end waits for this.
            struct Done {
                std::atomic<bool>& cleaning;
                ~Done() { cleaning.store(false, std::memory_order_release); }
            } done{cleaning_};
            return runner(session);
        },
        [this](CleanResult result) { finishClean(std::move(result)); });
}

void AppModel::finishClean(CleanResult result) {
    lastResult_ = std::move(result);
    emit lastResultChanged();
    startScan(true);
}
