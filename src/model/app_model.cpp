/*
 * Backs the interface with a scan-and-clean cycle: slow work runs on the global thread pool, and
 * its outcome is posted back to the interface thread, where the model's state changes. A scan runs
 * from startScan to publish; a clean runs from clean to finishClean and then into another scan, so
 * the findings are measured again after a deletion. These steps share a generation counter, which
 * discards the output of an overtaken scan. Platform calls sit behind replaceable functions, and
 * the selection itself lives in the category list model.
 */
#include "model/app_model.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QQmlEngine>
#include <QThreadPool>

#include "cleaner/cleaner.h"
#include "scanner/running_apps.h"

using velmora::CleanCategory;
using velmora::CleanItem;
using velmora::CleanResult;
using velmora::ScanOutput;

namespace {

// Runs `work` on the interface thread, later, in posting order. Posted to the
// application object rather than the model, so a model deleted meanwhile is
// never touched: the work checks its own weak reference.
template <typename F>
void onInterfaceThread(F&& work) {
    // The queued connection also defers calls made from the interface thread itself, so
    // reportStatus returns before the status has changed.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::forward<F>(work), Qt::QueuedConnection);
}

// Work that must stay off the interface thread: folder walks, tools, deletion.
template <typename F>
void inBackground(F&& work) {
    // The pool gives back no handle, so a started task runs to its end; publish sorts out stale
    // scans by generation instead.
    QThreadPool::globalInstance()->start(std::forward<F>(work));
}

}  // namespace

AppModel::AppModel(std::shared_ptr<const velmora::platform::Platform> platform, QObject* parent)
    : AppModel(std::move(platform), Services{}, parent) {}

AppModel::AppModel(std::shared_ptr<const velmora::platform::Platform> platform, Services services,
                   QObject* parent)
    : QObject(parent), platform_(std::move(platform)), services_(std::move(services)) {
    // Keeps the QML engine from taking ownership and garbage-collecting a model that C++ code
    // still holds.
    QQmlEngine::setObjectOwnership(this, QQmlEngine::CppOwnership);
    // The default functions capture this shared pointer rather than the model, so a copy running
    // in the pool keeps the platform alive after the model is gone.
    const auto p = platform_;
    // Only empty slots are filled, so a caller can replace one function and keep the defaults for
    // the others.
    if (!services_.scan)
        services_.scan = [p](const std::vector<velmora::RunningApp>& apps,
                             const velmora::scanner::StatusReporter& report) {
            return velmora::scanner::scan(*p, apps, report);
        };
    if (!services_.clean)
        services_.clean = [p](std::vector<CleanItem> items) { return velmora::cleaner::run(*p, items); };
    if (!services_.runningApps) services_.runningApps = [p] { return velmora::scanner::collectRunningApps(*p); };
    if (!services_.memory) services_.memory = [p] { return velmora::MemoryInfo::current(*p); };
    if (!services_.disk) services_.disk = [p] { return velmora::DiskInfo::current(*p); };
    if (!services_.openUrl) services_.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };

    status_ = QStringLiteral("Getting ready");
    categories_ = new CategoryListModel(this);
    // Each filter wraps categories_, which must therefore exist first, and is stored under the
    // same riskId key that tierCategories looks up.
    for (velmora::Risk r : velmora::kAllRisks)
        tiers_[velmora::riskId(r)] = new TierFilterModel(r, categories_, this);
    tips_ = new TipListModel(this);
    disk_ = services_.disk();
    memory_ = services_.memory();

    connect(categories_, &CategoryListModel::countChanged, this, &AppModel::categoryCountChanged);
    connect(tips_, &TipListModel::countChanged, this, &AppModel::tipCountChanged);

    // The timer is a child of the model and its tick holds the model only weakly,
    // so the timer never keeps the model alive and a late tick does nothing.
    timer_ = new QTimer(this);
    timer_->setInterval(services_.memoryInterval);
    connect(timer_, &QTimer::timeout, timer_, [weak = QPointer<AppModel>(this)] {
        if (weak) weak->refreshMemory();
    });
    timer_->start();
}

// Does not wait for pool work: the tasks own copies of what they use, and their weak pointer is
// null by the time a late result is delivered.
AppModel::~AppModel() = default;

void AppModel::setPhase(Phase phase) {
    // Signals go out on a real change only, so setting the same phase again does not make bindings
    // re-evaluate.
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
    emit showConfirmChanged();
}

void AppModel::refreshMemory() {
    const velmora::MemoryInfo m = services_.memory();
    if (m == memory_) return;
    memory_ = m;
    emit memoryChanged();
}

QVariant AppModel::lastResult() const {
    // Before the first clean this gives QML a null, where an empty QVariant would arrive as
    // undefined. Byte counts below become doubles, the number type of JavaScript, exact up to
    // 2^53.
    if (!lastResult_) return QVariant::fromValue(nullptr);
    QStringList failures;
    failures.reserve(static_cast<qsizetype>(lastResult_->failures.size()));
    for (const std::string& f : lastResult_->failures) failures << QString::fromStdString(f);
    return QVariantMap{
        {QStringLiteral("removedBytes"), static_cast<double>(lastResult_->removedBytes)},
        {QStringLiteral("trashedBytes"), static_cast<double>(lastResult_->trashedBytes)},
        {QStringLiteral("simulatorsReset"), lastResult_->simulatorsReset},
        {QStringLiteral("emptiedTrash"), lastResult_->emptiedTrash},
        {QStringLiteral("failures"), failures},
    };
}

// ---- selection

std::vector<CleanItem> AppModel::selectedItemValues() const {
    std::vector<CleanItem> out;
    for (const CleanCategory& c : categoryValues())
        for (const CleanItem& i : c.items)
            if (i.effectivelySelected()) out.push_back(i);
    return out;
}

std::int64_t AppModel::selectedByteCount() const { return categories_->selectedBytes(); }

int AppModel::selectedCount() const { return categories_->selectedCount(); }

// Applies the same filter as selectedItemValues but flattens the tree, so each entry carries the
// id and risk of the category it came from.
QVariantList AppModel::selectedItems() const {
    QVariantList out;
    for (const CleanCategory& c : categoryValues()) {
        const QString categoryId = QString::fromStdString(c.id);
        for (const CleanItem& i : c.items) {
            if (!i.effectivelySelected()) continue;
            out.push_back(QVariantMap{
                {QStringLiteral("categoryId"), categoryId},
                {QStringLiteral("itemId"), QString::fromStdString(i.id.toString())},
                {QStringLiteral("name"), QString::fromStdString(i.name)},
                {QStringLiteral("bytes"), static_cast<double>(i.bytes)},
                {QStringLiteral("action"), QString::fromLatin1(velmora::actionName(i.action.kind))},
                {QStringLiteral("risk"), velmora::riskId(c.risk)},
            });
        }
    }
    return out;
}

velmora::CheckState AppModel::checkState(const CleanCategory& category) { return velmora::checkState(category); }

int AppModel::checkState(const QString& categoryId) const {
    const int row = categories_->rowOf(categoryId.toStdString());
    // An unknown category reads as 0, which is CheckState.Off.
    if (row < 0) return 0;
    return static_cast<int>(categories_->totalsAt(row).checkState());
}

void AppModel::toggleItem(const QString& categoryId, const QString& itemId) {
    const int row = categories_->rowOf(categoryId.toStdString());
    if (row < 0) return;
    const auto id = velmora::Uuid::parse(itemId.toStdString());
    if (!id) return;
    if (categories_->toggleItem(row, *id)) emit selectionChanged();
}

void AppModel::toggleCategory(const QString& categoryId) {
    const int row = categories_->rowOf(categoryId.toStdString());
    if (row < 0) return;
    // Only a fully selected category is cleared; off and mixed both lead to selecting, so a mixed
    // one takes two toggles to become empty.
    const bool select = categories_->totalsAt(row).checkState() != velmora::CheckState::on;
    if (categories_->setCategorySelected(row, select)) emit selectionChanged();
}

void AppModel::toggleExpanded(const QString& categoryId) {
    categories_->toggleExpanded(categoryId);
    emit expandedChanged();
}

QObject* AppModel::tierCategories(int risk) const {
    // QML passes a plain integer, so a value that maps to no risk yields null instead of a filter.
    const auto r = velmora::riskFromRaw(risk);
    return r ? tiers_[velmora::riskId(*r)] : nullptr;
}

void AppModel::openFullDiskAccessSettings() {
    const QUrl url(QString::fromLatin1(kFullDiskAccessUrl), QUrl::StrictMode);
    if (!url.isValid()) return;
    services_.openUrl(url);
}

// ---- status

void AppModel::reportStatus(const QString& text) { reportStatus(QPointer<AppModel>(this), text); }

// Static and given a weak pointer so that a scanning thread can call it; the model is looked at
// only once the posted work runs on the interface thread.
void AppModel::reportStatus(const QPointer<AppModel>& model, const QString& text) {
    onInterfaceThread([model, text] {
        if (model) model->setStatus(text);
    });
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

    // Makes every earlier scan stale: if scan 4 is still running when this sets the counter to 5,
    // its later publish(4) returns at once.
    const std::uint64_t generation = ++generation_;
    if (forClean) cleanGeneration_ = generation;
    const QPointer<AppModel> weak(this);
    // The runner is copied into the task, so the pool thread never reads services_ or any other
    // member of the model.
    inBackground([weak, generation, runner = services_.scan, apps = std::move(apps)] {
        const velmora::scanner::StatusReporter report = [weak](const std::string& line) {
            reportStatus(weak, QString::fromStdString(line));
        };
        // Held by shared pointer so that posting the closure copies a pointer and not the
        // findings, which are moved out once on delivery.
        auto output = std::make_shared<ScanOutput>(runner(apps, report));
        onInterfaceThread([weak, generation, output] {
            if (weak) weak->publish(generation, std::move(*output));
        });
    });
}

void AppModel::publish(std::uint64_t generation, ScanOutput output) {
    if (generation != generation_) return;  // a newer scan or a clean started since
    // Every value is in place before anyone hears of a change, so no observer
    // ever sees new findings beside an old phase or disk.
    const int selectedBefore = selectedCount();
    // Both totals must be read before replace swaps the list, or the old selection would be gone
    // when the comparison below needs it.
    const std::int64_t bytesBefore = selectedByteCount();
    const bool accessChanged = needsFullDiskAccess_ != output.needsFullDiskAccess;
    needsFullDiskAccess_ = output.needsFullDiskAccess;
    const velmora::DiskInfo d = services_.disk();
    const bool diskDiffers = !(d == disk_);
    disk_ = d;
    const bool phaseDiffers = phase_ != Ready;
    // Written directly because setPhase would emit at once, before the new lists are in place.
    phase_ = Ready;

    categories_->replace(std::move(output.categories));
    tips_->replace(std::move(output.tips));
    if (accessChanged) emit needsFullDiskAccessChanged();
    if (diskDiffers) emit diskChanged();
    if (phaseDiffers) emit phaseChanged();
    // Compares totals, not items: new findings with the same selected count and bytes emit no
    // selectionChanged, though findingsPublished still goes out.
    if (selectedCount() != selectedBefore || selectedByteCount() != bytesBefore) emit selectionChanged();
    emit findingsPublished();
    emit scanFinished();
    if (generation == cleanGeneration_) emit cleanFinished();
}

void AppModel::clean() {
    // Copied before the signals below are emitted, so a handler that alters the selection cannot
    // change what gets cleaned.
    std::vector<CleanItem> items = selectedItemValues();
    setShowConfirm(false);
    setPhase(Cleaning);
    setStatus(QStringLiteral("Cleaning"));
    // A scan still running must not publish over the cleaning phase.
    ++generation_;
    const QPointer<AppModel> weak(this);
    // Mutable because the task moves its captured items into the runner; without it they would be
    // const and copied.
    inBackground([weak, runner = services_.clean, items = std::move(items)]() mutable {
        const CleanResult result = runner(std::move(items));
        onInterfaceThread([weak, result] {
            if (weak) weak->finishClean(result);
        });
    });
}

void AppModel::finishClean(CleanResult result) {
    lastResult_ = std::move(result);
    emit lastResultChanged();
    // Scans again to show what is left. With generation 3 on screen, clean moves the counter to 4
    // and this scan gets 5, also stored in cleanGeneration_, so publish(5) emits cleanFinished.
    startScan(true);
}
