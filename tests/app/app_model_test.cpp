// AppModel: state at creation, selection rules, status lines, the scan and clean
// flows across threads, and the list models' signals.
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QThread>
#include <QThreadPool>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "cleaner/cleaner.h"
#include "model/app_model.h"
#include "scanner/running_apps.h"
#include "support/fake_platform.h"
#include "support/fixture_home.h"

using namespace velmora;
using Tester = QAbstractItemModelTester;

namespace {

// Holds a worker until the test lets it go.
class Gate {
public:
    // The flag is set under the mutex, so a worker between its check and its sleep can't miss the
    // wake-up. The gate then stays open: a later pass() goes straight through.
    void open() {
        std::lock_guard lock(m_);
        open_ = true;
        cv_.notify_all();
    }
    // Records the arrival before blocking, so a test can poll entered() and know the worker has
    // started and can't get past this point until open(). The predicate also covers spurious
    // wake-ups and a gate opened beforehand.
    void pass() {
        entered_ = true;
        std::unique_lock lock(m_);
        cv_.wait(lock, [this] { return open_; });
    }
    bool entered() const { return entered_; }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
    // Atomic because the test thread polls it through entered() without taking the mutex.
    std::atomic<bool> entered_{false};
};

// Builds a record with a fresh random id, so two items with the same name still differ. `selected`
// and `blocked` are independent: a blocked item keeps its selected flag, which lets tests check
// that the flag is ignored but not cleared.
CleanItem item(std::string name, std::int64_t bytes, bool selected, bool blocked = false) {
    CleanItem i;
    i.id = Uuid::random();
    i.name = std::move(name);
    // Reads i.name, not the parameter, which was moved from on the line before.
    i.detail = "~/" + i.name;
    i.url = "/home/someone/" + i.name;
    i.bytes = bytes;
    i.action = CleanAction::removeContents();
    i.selected = selected;
    // The escaped bytes are the UTF-8 form of the dash; rolesReachQml compares this text with a
    // plain literal, so a conversion that isn't UTF-8 shows up there.
    if (blocked) i.blockedReason = "Editor is open \xE2\x80\x94 quit it to include this";
    return i;
}

// The title is derived from the id, after the id has been moved into the record. Passing no items
// gives a category with nothing to select.
CleanCategory category(std::string id, Risk risk, std::vector<CleanItem> items) {
    CleanCategory c;
    c.id = std::move(id);
    c.title = "Title of " + c.id;
    c.symbol = "shippingbox";
    c.risk = risk;
    c.summary = "summary";
    c.outcome = "outcome";
    c.items = std::move(items);
    return c;
}

// Items from a compact text: "s" selected, "u" not, a "B" prefix for blocked.
// Item n measures 10^n bytes, so every sum names its items.
std::vector<CleanItem> itemsFrom(const QString& pattern, const std::string& prefix) {
    std::vector<CleanItem> out;
    std::int64_t bytes = 1;
    int n = 0;
    // Skipping empty parts makes an empty pattern give no items, and doubled spaces do no harm.
    for (const QString& word : pattern.split(' ', Qt::SkipEmptyParts)) {
        const bool blocked = word.startsWith('B');
        // Names count from 0 while sizes start at 1: "s Bs u s" with prefix "c" gives c0 = 1, c1 =
        // 10 (blocked), c2 = 100 and c3 = 1000 bytes. Looking at the last letter makes "Bs"
        // selected as well as blocked.
        out.push_back(item(prefix + std::to_string(n++), bytes, word.endsWith('s'), blocked));
        bytes *= 10;
    }
    return out;
}

// The reverse of itemsFrom for the two flags, so the state after an action can be compared as text
// with the expected pattern. Names and sizes are not part of it.
QString specOf(const CleanCategory& c) {
    QStringList words;
    for (const CleanItem& i : c.items) words << QString(i.blockedReason ? "B" : "") + (i.selected ? "s" : "u");
    return words.join(' ');
}

// Works out the expected selected sum from the pattern alone, without asking the model. A blocked
// word adds nothing but still moves on to the next power of ten: "Bs s s" gives 10 + 100 = 110.
std::int64_t effectiveBytes(const QString& pattern) {
    std::int64_t sum = 0;
    std::int64_t bytes = 1;
    for (const QString& word : pattern.split(' ', Qt::SkipEmptyParts)) {
        if (word == "s") sum += bytes;
        bytes *= 10;
    }
    return sum;
}

// The model's collaborators, all fake and all observable.
class Rig {
public:
    Rig() : platform(std::make_shared<testing::FakePlatform>(home.path())) {}

    // The service callbacks capture this Rig by pointer, so it must outlive the model and the
    // workers still running. Tests declare the Rig first, which has the model destroyed before it.
    std::unique_ptr<AppModel> make(std::chrono::milliseconds memoryInterval = std::chrono::milliseconds(4000)) {
        AppModel::Services s;
        // Looks up nextScan when the scan runs, not when the model is made, so a test may replace
        // it between scans. The thread and the app list are noted first, for checks once the scan
        // is done.
        s.scan = [this](const std::vector<RunningApp>& apps, const scanner::StatusReporter& report) {
            scanThread = QThread::currentThread();
            scanApps = apps;
            ++scanCalls;
            return nextScan(report);
        };
        // Keeps a copy of the items before handing them on by move, so cleanCalls shows what the
        // model passed even if nextClean changes or consumes its own list.
        s.clean = [this](std::vector<CleanItem> items) {
            cleanThread = QThread::currentThread();
            {
                std::lock_guard lock(cleanMutex);
                cleanCalls.push_back(items);
            }
            return nextClean(std::move(items));
        };
        // Notes the calling thread, which lets scanPublishesTogether check that apps are collected
        // on the thread that called scan(), not on the worker.
        s.runningApps = [this] {
            appsThread = QThread::currentThread();
            return apps;
        };
        // Reading number n reports 8,000,000,000 + n bytes used, so the value a model shows tells
        // which reading it came from. The fields are total, used, compressed, swap and pressure,
        // as stateAtCreation reads them back.
        s.memory = [this] {
            const int n = ++memoryCalls;
            probeOrder.push_back("memory");
            return MemoryInfo{16'000'000'000, 8'000'000'000 + n, 1'000'000, 2'000'000, 2};
        };
        // The total grows by one byte per reading: 1,000,000,000,003 means the third one. Tests
        // use this to tell a fresh disk reading from a stale one.
        s.disk = [this] {
            const int n = ++diskCalls;
            probeOrder.push_back("disk");
            return DiskInfo{1'000'000'000'000 + n, 400'000'000'000};
        };
        // Records the address instead of opening it, so no test launches anything on the machine.
        s.openUrl = [this](const QUrl& url) { opened.push_back(url); };
        s.memoryInterval = memoryInterval;
        return std::make_unique<AppModel>(platform, std::move(s));
    }

    // Must stay declared before `platform`: members are initialised in declaration order, and the
    // constructor builds the platform from home.path().
    testing::FixtureHome home;
    std::shared_ptr<testing::FakePlatform> platform;

    // Set before a scan or clean starts; called on the worker.
    std::function<ScanOutput(const scanner::StatusReporter&)> nextScan = [](const auto&) { return ScanOutput{}; };
    // The default returns an empty result, so a test that doesn't care about cleaning needn't set
    // it.
    std::function<CleanResult(std::vector<CleanItem>)> nextClean = [](auto) { return CleanResult{}; };
    // Read when the model asks for the running apps, so it has to be filled before scan() is
    // called.
    std::vector<RunningApp> apps;

    // Atomic because the worker writes it while the test thread may read it. The pointer is
    // compared with the current thread, not used.
    std::atomic<QThread*> scanThread{nullptr};
    std::atomic<QThread*> cleanThread{nullptr};
    QThread* appsThread = nullptr;
    // A plain vector written on the worker; the test reads it after the findings have been
    // published, when that scan's callback has returned.
    std::vector<RunningApp> scanApps;
    std::atomic<int> scanCalls{0};
    // Guards cleanCalls while the worker appends. Tests read the list without it, but after
    // cleanFinished has arrived.
    std::mutex cleanMutex;
    std::vector<std::vector<CleanItem>> cleanCalls;
    std::vector<QUrl> opened;
    std::atomic<int> memoryCalls{0};
    std::atomic<int> diskCalls{0};
    // The order in which the memory and disk probes ran, which the two counters alone couldn't
    // show.
    std::vector<std::string> probeOrder;
};

// The spy is connected before scan() so that the signal can't slip by. wait() runs the event loop,
// which lets results from the worker reach this thread; false means no signal came within 10
// seconds.
bool scanNow(AppModel& model) {
    QSignalSpy finished(&model, &AppModel::scanFinished);
    model.scan();
    return finished.wait(10000);
}

QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

class AppModelTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this once before the first test. The maximum only raises a small pool: 1 thread
    // becomes 4, 16 stay 16. newerScanWins needs it, as its first scan holds a worker while the
    // second must run to its end.
    void initTestCase() {
        // Tests hold workers at gates; leave room for the ones that must still run.
        QThreadPool::globalInstance()->setMaxThreadCount(std::max(4, QThreadPool::globalInstance()->maxThreadCount()));
    }

    void stateAtCreation() {
        Rig rig;
        auto model = rig.make();
        // The tester checks the model's structure and signals as they happen; in QtTest mode a
        // violation fails the running test. It has to be attached before the changes it should
        // watch.
        Tester t1(model->categories(), Tester::FailureReportingMode::QtTest);
        Tester t2(model->tips(), Tester::FailureReportingMode::QtTest);

        QCOMPARE(model->phase(), int(AppModel::Scanning));
        QCOMPARE(model->status(), QString("Getting ready"));
        QCOMPARE(model->categoryCount(), 0);
        QCOMPARE(model->tipCount(), 0);
        QCOMPARE(model->safeCategories()->count(), 0);
        QVERIFY(!model->needsFullDiskAccess());
        QVERIFY(model->expanded().isEmpty());
        QVERIFY(!model->showConfirm());
        QVERIFY(!model->lastResultValue());
        QVERIFY(model->lastResult().isNull());
        // isNull() is also true for an invalid QVariant, which QML would see as undefined. The
        // type check pins down that no result is passed as a real null.
        QCOMPARE(model->lastResult().metaType(), QMetaType::fromType<std::nullptr_t>());
        QCOMPARE(model->selectedCount(), 0);
        QCOMPARE(model->selectedBytes(), 0.0);
        QVERIFY(model->selectedItems().isEmpty());

        // Disk first, then memory, each taken once; no scan starts by itself.
        QCOMPARE(rig.probeOrder, (std::vector<std::string>{"disk", "memory"}));
        // The trailing 1 shows that the first disk reading is the one on display. Byte counts
        // cross to QML as doubles, which hold whole numbers exactly up to 2^53.
        QCOMPARE(model->diskTotal(), 1'000'000'000'001.0);
        QCOMPARE(model->diskFree(), 400'000'000'000.0);
        QCOMPARE(model->memoryTotal(), 16'000'000'000.0);
        QCOMPARE(model->memoryUsed(), 8'000'000'001.0);
        QCOMPARE(model->memoryCompressed(), 1'000'000.0);
        QCOMPARE(model->memorySwap(), 2'000'000.0);
        QCOMPARE(model->memoryPressure(), 2);
        QCOMPARE(rig.scanCalls.load(), 0);

        // The timer is already running and repeats; 4000 ms is the default interval of
        // Rig::make().
        QVERIFY(model->memoryTimer()->isActive());
        QCOMPARE(model->memoryTimer()->interval(), 4000);
        QVERIFY(!model->memoryTimer()->isSingleShot());
    }

    // Each row gives the pattern before, the action, the pattern after and the check state on both
    // sides: 0 is off, 1 mixed, 2 on. The state is taken over items that aren't blocked, and a
    // category with none of those is off.
    void toggles_data() {
        QTest::addColumn<QString>("items");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("stateBefore");
        QTest::addColumn<int>("stateAfter");

        // Category check box.
        QTest::addRow("mixed selects every selectable item") << "s u Bu" << "category" << "s s Bu" << 1 << 2;
        // The blocked item doesn't hold the state back from 2, and switching off leaves its own
        // flag set.
        QTest::addRow("on deselects them, blocked kept") << "s s Bs" << "category" << "u u Bs" << 2 << 0;
        // The blocked item's flag doesn't make the category mixed. The state is 0, so the toggle
        // switches the two free items on.
        QTest::addRow("off beside a blocked selected item") << "Bs u u" << "category" << "Bs s s" << 0 << 2;
        // With nothing selectable the state is 0 before and after, and toggles() then expects no
        // change signal at all.
        QTest::addRow("all blocked changes nothing") << "Bs Bu" << "category" << "Bs Bu" << 0 << 0;
        // Covers two calls: toggling an unknown category, and toggling a real item id under an
        // unknown category.
        QTest::addRow("unknown category") << "s u" << "missing" << "s u" << 1 << 1;
        // Item check box.
        QTest::addRow("item on") << "u u" << "item 1" << "u s" << 0 << 1;
        // One of two selectable items goes off, so the state drops from on (2) to mixed (1).
        QTest::addRow("item off") << "s s" << "item 0" << "u s" << 2 << 1;
        QTest::addRow("blocked item stays") << "u Bs" << "item 1" << "u Bs" << 0 << 0;
        // The id is real but belongs to the other category. It must be looked up within the
        // category named in the call, so neither category changes.
        QTest::addRow("item of another category") << "s u" << "foreign 1" << "s u" << 1 << 1;
        QTest::addRow("malformed item id") << "s u" << "garbled" << "s u" << 1 << 1;
    }

    // Runs once per row of toggles_data: scan the pattern in, perform one action, then compare the
    // records, the roles, the totals and the signals with what the patterns predict.
    void toggles() {
        QFETCH(QString, items);
        QFETCH(QString, op);
        QFETCH(QString, after);
        QFETCH(int, stateBefore);
        QFETCH(int, stateAfter);

        Rig rig;
        // The second category is a bystander. Its "u s" pattern has item 1 selected at 10 bytes,
        // which is the fixed 10 in the expected total further down.
        rig.nextScan = [&](const auto&) {
            ScanOutput out;
            out.categories.push_back(category("caches", Risk::safe, itemsFrom(items, "c")));
            out.categories.push_back(category("large", Risk::review, itemsFrom("u s", "l")));
            return out;
        };
        auto model = rig.make();
        QVERIFY(scanNow(*model));

        CategoryListModel* cats = model->categories();
        // The item models are fetched after the scan, since a model has no categories before its
        // first one.
        ItemListModel* own = cats->itemsAt(0);
        ItemListModel* other = cats->itemsAt(1);
        Tester t1(cats, Tester::FailureReportingMode::QtTest);
        Tester t2(own, Tester::FailureReportingMode::QtTest);
        Tester t3(other, Tester::FailureReportingMode::QtTest);
        Tester t4(model->safeCategories(), Tester::FailureReportingMode::QtTest);
        QCOMPARE(model->checkState("caches"), stateBefore);

        // The spies are created after the scan, so what they count comes from the one action under
        // test.
        QSignalSpy ownChanged(own, &QAbstractItemModel::dataChanged);
        QSignalSpy otherChanged(other, &QAbstractItemModel::dataChanged);
        QSignalSpy catChanged(cats, &QAbstractItemModel::dataChanged);
        QSignalSpy resets(cats, &QAbstractItemModel::modelReset);
        QSignalSpy selection(model.get(), &AppModel::selectionChanged);

        if (op == "category") {
            model->toggleCategory("caches");
        } else if (op == "missing") {
            model->toggleCategory("nothing");
            // Uses a valid item id, so the unknown category is the reason why nothing may change.
            model->toggleItem("nothing", qs(model->categoryValues()[0].items[0].id.toString()));
        } else if (op.startsWith("item")) {
            const int n = op.section(' ', 1).toInt();
            model->toggleItem("caches", qs(model->categoryValues()[0].items[n].id.toString()));
        } else if (op.startsWith("foreign")) {
            const int n = op.section(' ', 1).toInt();
            // Takes the id from the bystander category but names "caches" as its home.
            model->toggleItem("caches", qs(model->categoryValues()[1].items[n].id.toString()));
        } else {
            model->toggleItem("caches", "not-a-uuid");
        }

        QCOMPARE(specOf(model->categoryValues()[0]), after);
        // The bystander keeps its pattern whatever the action was, even when the id was one of its
        // own.
        QCOMPARE(specOf(model->categoryValues()[1]), QString("u s"));
        QCOMPARE(model->checkState("caches"), stateAfter);
        // The state can be had in three ways: by category id, through the row's role and from a
        // record directly. The three have to agree, or a check box would show something other than
        // what the model acts on.
        QCOMPARE(cats->index(0).data(CategoryListModel::CheckStateRole).toInt(), stateAfter);
        QCOMPARE(int(AppModel::checkState(model->categoryValues()[0])), stateAfter);
        // Blocked items never count, whatever their flag says.
        const std::int64_t expectedBytes = effectiveBytes(after) + 10;
        // For "s s Bu" this is 1 + 10 from the category plus 10 from the bystander, 21 in all.
        QCOMPARE(model->selectedBytes(), double(expectedBytes));
        QCOMPARE(cats->index(0).data(CategoryListModel::SelectedBytesRole).toDouble(),
                 double(effectiveBytes(after)));
        // The running totals agree with the records' own derived values.
        const CleanCategory& c = model->categoryValues()[0];
        QCOMPARE(cats->index(0).data(CategoryListModel::SelectedCountRole).toInt(), c.selectedCount());
        QCOMPARE(cats->index(0).data(CategoryListModel::TotalBytesRole).toDouble(), double(c.totalBytes()));
        QCOMPARE(cats->index(0).data(CategoryListModel::HasSelectableItemRole).toBool(), c.hasSelectableItem());
        QCOMPARE(model->selectedCount(), int(model->selectedItemValues().size()));

        // Only the rows that changed are announced: the item rows and their category row.
        QCOMPARE(resets.count(), 0);
        // The bystander's rows must stay silent, so a view doesn't redraw items that were not
        // touched.
        QCOMPARE(otherChanged.count(), 0);
        // Compares the two patterns word by word to find the first and last changed row. Both have
        // the same number of words, as a toggle neither adds nor removes items.
        const QStringList b = items.split(' '), a = after.split(' ');
        int first = -1, last = -1;
        for (int i = 0; i < a.size(); ++i)
            if (a[i] != b[i]) {
                if (first < 0) first = i;
                last = i;
            }
        // No word differs, so the action had no effect, and none of the three signals may be sent.
        if (first < 0) {
            QCOMPARE(ownChanged.count(), 0);
            QCOMPARE(catChanged.count(), 0);
            QCOMPARE(selection.count(), 0);
        } else {
            // A toggle sends one signal spanning the first to the last changed row, not one per
            // item: "Bs u u" to "Bs s s" is announced as rows 1 to 2.
            QCOMPARE(ownChanged.count(), 1);
            QCOMPARE(ownChanged[0][0].toModelIndex().row(), first);
            QCOMPARE(ownChanged[0][1].toModelIndex().row(), last);
            QCOMPARE(catChanged.count(), 1);
            QCOMPARE(catChanged[0][0].toModelIndex().row(), 0);
            QCOMPARE(catChanged[0][1].toModelIndex().row(), 0);
            // One announcement for the whole action, however many items it switched.
            QCOMPARE(selection.count(), 1);
            for (int i = first; i <= last; ++i)
                QCOMPARE(own->index(i).data(ItemListModel::SelectedRole).toBool(), a[i].endsWith('s'));
        }
    }

    // The list follows category order, then item order, and leaves out blocked items even when
    // their flag is set. This is the list a clean hands to the executor.
    void selectedItemsInOrder() {
        Rig rig;
        std::vector<CleanItem> c = itemsFrom("s Bs u s", "c");
        std::vector<CleanItem> l = itemsFrom("u s", "l");
        // Gives one item a different action, so the check on the third entry can't pass with a
        // fixed text.
        l[1].action = CleanAction::trash();
        rig.nextScan = [&](const auto&) {
            ScanOutput out;
            out.categories.push_back(category("caches", Risk::safe, c));
            out.categories.push_back(category("large", Risk::review, l));
            return out;
        };
        auto model = rig.make();
        QVERIFY(scanNow(*model));

        const QVariantList list = model->selectedItems();
        QCOMPARE(list.size(), 3);
        QCOMPARE(model->selectedCount(), 3);
        // The summands are c0, c3 and l1. The blocked c1 would have added another 10.
        QCOMPARE(model->selectedBytes(), 1.0 + 1000.0 + 10.0);
        const QVariantMap first = list[0].toMap();
        QCOMPARE(first["categoryId"].toString(), QString("caches"));
        QCOMPARE(first["itemId"].toString(), qs(c[0].id.toString()));
        QCOMPARE(first["name"].toString(), QString("c0"));
        QCOMPARE(first["bytes"].toDouble(), 1.0);
        QCOMPARE(first["action"].toString(), QString("removeContents"));
        // The risk crosses as a number; this file's checks show 0 for safe, 1 for review and 2 for
        // caution.
        QCOMPARE(first["risk"].toInt(), 0);
        QCOMPARE(list[1].toMap()["itemId"].toString(), qs(c[3].id.toString()));
        const QVariantMap third = list[2].toMap();
        QCOMPARE(third["categoryId"].toString(), QString("large"));
        QCOMPARE(third["itemId"].toString(), qs(l[1].id.toString()));
        QCOMPARE(third["action"].toString(), QString("trash"));
        QCOMPARE(third["risk"].toInt(), 1);

        const std::vector<CleanItem> values = model->selectedItemValues();
        QCOMPARE(values.size(), std::size_t(3));
        // Compares whole records, random ids included, so these are the scan's own items and not
        // lookalikes.
        QVERIFY(values[0] == c[0] && values[1] == c[3] && values[2] == l[1]);
    }

    // Looks roles up by name, as QML delegates do, so renaming or dropping a role fails here. One
    // category and one tip have their optional values set, the others lack them, to cover both
    // sides of the has-flags.
    void rolesReachQml() {
        Rig rig;
        ScanOutput out;
        // Item b0 is free, unselected and 1 byte; b1 is blocked, selected and 10 bytes. The totals
        // below follow from these two.
        CleanCategory backups = category("backups", Risk::caution, itemsFrom("u Bs", "b"));
        backups.warning = "Deleting a backup can't be undone.";
        // Takes the location away from b0, so its path role must be empty and hasUrl false.
        backups.items[0].url.reset();
        CleanCategory trash = category("trash", Risk::caution, {});
        trash.note = "Needs Full Disk Access";
        out.categories = {backups, trash};
        Tip fileTip{Uuid::random(), "Cloud files", "icloud", "detail", 42, "Show in Finder",
                    fileUrlFromPath("/home/someone/Cloud")};
        Tip plainTip{Uuid::random(), "Storage", "gear", "detail", std::nullopt, std::nullopt, std::nullopt};
        out.tips = {fileTip, plainTip};
        out.needsFullDiskAccess = true;
        rig.nextScan = [&](const auto&) { return out; };
        auto model = rig.make();
        QVERIFY(scanNow(*model));

        CategoryListModel* cats = model->categories();
        const QHash<int, QByteArray> names = cats->roleNames();
        // Finds a role's number from its name. QHash::key() returns 0 for a name the model doesn't
        // have, which is Qt::DisplayRole, so a misspelt name shows up as a wrong value and not as
        // a lookup error.
        auto role = [&](int row, const char* name) { return cats->index(row).data(names.key(name)); };
        QCOMPARE(role(0, "categoryId").toString(), QString("backups"));
        QCOMPARE(role(0, "title").toString(), QString("Title of backups"));
        QCOMPARE(role(0, "risk").toInt(), 2);
        QCOMPARE(role(0, "warning").toString(), QString("Deleting a backup can't be undone."));
        QCOMPARE(role(0, "hasWarning").toBool(), true);
        // An unset text arrives as an empty string; the has-flag beside it tells the delegate that
        // there is none.
        QCOMPARE(role(0, "note").toString(), QString());
        QCOMPARE(role(0, "hasNote").toBool(), false);
        QCOMPARE(role(1, "note").toString(), QString("Needs Full Disk Access"));
        QCOMPARE(role(1, "hasNote").toBool(), true);
        QCOMPARE(role(1, "hasWarning").toBool(), false);
        // The total includes the blocked item, 1 + 10, while the selected bytes are 0, because the
        // one item with its flag set is blocked.
        QCOMPARE(role(0, "totalBytes").toDouble(), 11.0);
        QCOMPARE(role(0, "selectedBytes").toDouble(), 0.0);
        QCOMPARE(role(0, "selectedCount").toInt(), 0);
        QCOMPARE(role(0, "itemCount").toInt(), 2);
        QCOMPARE(role(0, "hasSelectableItem").toBool(), true);
        // A category without items has nothing to select, the same answer as one whose items are
        // all blocked.
        QCOMPARE(role(1, "hasSelectableItem").toBool(), false);
        QCOMPARE(role(0, "expanded").toBool(), false);
        // The role carries the nested item model as a QObject pointer, the form in which a
        // delegate can use it as its own model.
        auto* items = qobject_cast<ItemListModel*>(role(0, "items").value<QObject*>());
        QVERIFY(items);
        QCOMPARE(items->count(), 2);

        const QHash<int, QByteArray> itemNames = items->roleNames();
        auto itemRole = [&](int row, const char* name) { return items->index(row).data(itemNames.key(name)); };
        QCOMPARE(itemRole(1, "itemId").toString(), qs(backups.items[1].id.toString()));
        QCOMPARE(itemRole(1, "name").toString(), QString("b1"));
        QCOMPARE(itemRole(1, "detail").toString(), QString("~/b1"));
        QCOMPARE(itemRole(1, "path").toString(), QString("/home/someone/b1"));
        QCOMPARE(itemRole(1, "hasUrl").toBool(), true);
        QCOMPARE(itemRole(0, "path").toString(), QString());
        QCOMPARE(itemRole(0, "hasUrl").toBool(), false);
        QCOMPARE(itemRole(1, "bytes").toDouble(), 10.0);
        QCOMPARE(itemRole(1, "action").toString(), QString("removeContents"));
        // The raw flag, the blocked flag and the effective selection are separate roles: b1 is
        // flagged and blocked, so effectivelySelected is false although selected is true.
        QCOMPARE(itemRole(1, "selected").toBool(), true);
        QCOMPARE(itemRole(1, "blocked").toBool(), true);
        QCOMPARE(itemRole(1, "blockedReason").toString(), QString("Editor is open — quit it to include this"));
        QCOMPARE(itemRole(1, "effectivelySelected").toBool(), false);
        QCOMPARE(itemRole(0, "blockedReason").toString(), QString());

        TipListModel* tips = model->tips();
        QCOMPARE(model->tipCount(), 2);
        const QHash<int, QByteArray> tipNames = tips->roleNames();
        auto tipRole = [&](int row, const char* name) { return tips->index(row).data(tipNames.key(name)); };
        QCOMPARE(tipRole(0, "tipId").toString(), qs(fileTip.id.toString()));
        QCOMPARE(tipRole(0, "hasBytes").toBool(), true);
        QCOMPARE(tipRole(0, "bytes").toDouble(), 42.0);
        QCOMPARE(tipRole(0, "actionTitle").toString(), QString("Show in Finder"));
        QCOMPARE(tipRole(0, "hasActionTitle").toBool(), true);
        QCOMPARE(tipRole(0, "target").toString(), qs(*fileTip.target));
        QCOMPARE(tipRole(0, "hasTarget").toBool(), true);
        QCOMPARE(tipRole(0, "targetIsFile").toBool(), true);
        QCOMPARE(tipRole(1, "hasBytes").toBool(), false);
        QCOMPARE(tipRole(1, "hasActionTitle").toBool(), false);
        QCOMPARE(tipRole(1, "hasTarget").toBool(), false);
        QCOMPARE(tipRole(1, "targetIsFile").toBool(), false);

        QVERIFY(model->needsFullDiskAccess());
        QCOMPARE(model->cautionCategories()->count(), 2);
        QCOMPARE(model->safeCategories()->count(), 0);
        // The tier number is the risk value, so 2 yields the caution model. Numbers outside the
        // tiers, tried on both sides, yield null.
        QCOMPARE(model->tierCategories(2), static_cast<QObject*>(model->cautionCategories()));
        QCOMPARE(model->tierCategories(3), static_cast<QObject*>(nullptr));
        QCOMPARE(model->tierCategories(-1), static_cast<QObject*>(nullptr));
    }

    // Checks that one scan's findings, tips, access flag, phase and disk reading become visible
    // together, with a single reset per list and a single publishing signal.
    void scanPublishesTogether() {
        Rig rig;
        rig.apps = {RunningApp{"org.example.editor", "editor", "Editor"}};
        rig.nextScan = [&](const scanner::StatusReporter& report) {
            report("Looking at app caches");
            ScanOutput out;
            out.categories.push_back(category("caches", Risk::safe, itemsFrom("s", "c")));
            out.categories.push_back(category("large", Risk::review, itemsFrom("u", "l")));
            out.tips.push_back(Tip{Uuid::random(), "t", "s", "d", {}, {}, {}});
            out.needsFullDiskAccess = true;
            return out;
        };
        auto model = rig.make();
        Tester t1(model->categories(), Tester::FailureReportingMode::QtTest);
        Tester t2(model->tips(), Tester::FailureReportingMode::QtTest);
        Tester t3(model->safeCategories(), Tester::FailureReportingMode::QtTest);
        Tester t4(model->reviewCategories(), Tester::FailureReportingMode::QtTest);

        QSignalSpy catResets(model->categories(), &QAbstractItemModel::modelReset);
        QSignalSpy tipResets(model->tips(), &QAbstractItemModel::modelReset);
        QSignalSpy phases(model.get(), &AppModel::phaseChanged);
        QSignalSpy published(model.get(), &AppModel::findingsPublished);
        QSignalSpy safeCount(model->safeCategories(), &TierFilterModel::countChanged);
        QSignalSpy counts(model.get(), &AppModel::categoryCountChanged);
        // Whoever hears of the new findings already sees the ready phase and the
        // fresh disk beside them.
        QStringList seenAtReset;
        connect(model->categories(), &QAbstractItemModel::modelReset, this, [&] {
            seenAtReset << QString::number(model->phase()) << QString::number(model->diskTotal(), 'f', 0)
                        << QString::number(model->needsFullDiskAccess());
        });

        model->scan();
        QCOMPARE(model->phase(), int(AppModel::Scanning));
        QCOMPARE(rig.diskCalls.load(), 2);  // creation, start of scan
        QCOMPARE(model->diskTotal(), 1'000'000'000'002.0);
        // Checked straight after scan() returns: the apps were collected during the call, on this
        // thread, before the worker could need them.
        QCOMPARE(rig.appsThread, QThread::currentThread());
        QVERIFY(published.wait(10000));

        QVERIFY(rig.scanThread.load() != QThread::currentThread());
        QCOMPARE(rig.scanApps, rig.apps);
        // The third reading is taken as the findings come in, so the free space shown belongs to
        // them and not to the start of the scan.
        QCOMPARE(rig.diskCalls.load(), 3);
        QCOMPARE(model->diskTotal(), 1'000'000'000'003.0);
        // The values were captured inside the reset handler. Had the model set the phase, disk or
        // access flag after resetting the list, older values would stand here.
        QCOMPARE(seenAtReset, (QStringList{QString::number(int(AppModel::Ready)), "1000000000003", "1"}));
        QCOMPARE(catResets.count(), 1);
        QCOMPARE(tipResets.count(), 1);
        // A new model is already in the Scanning phase, so its first scan changes the phase once,
        // to Ready. phaseGoesReadyAfterScanning covers the later scans.
        QCOMPARE(phases.count(), 1);
        QCOMPARE(model->phase(), int(AppModel::Ready));
        // Publishing doesn't clear the status; the last line reported stays.
        QCOMPARE(model->status(), QString("Looking at app caches"));
        QCOMPARE(model->categoryCount(), 2);
        QCOMPARE(counts.count(), 1);
        QCOMPARE(model->tipCount(), 1);
        QCOMPARE(model->safeCategories()->count(), 1);
        QCOMPARE(model->reviewCategories()->count(), 1);
        QCOMPARE(safeCount.count(), 1);
        QCOMPARE(published.count(), 1);
    }

    void phaseGoesReadyAfterScanning() {
        Rig rig;
        auto model = rig.make();
        QVERIFY(scanNow(*model));
        // Connected after the first scan, so it counts the second one alone: Ready to Scanning and
        // back makes 2.
        QSignalSpy phases(model.get(), &AppModel::phaseChanged);
        QVERIFY(scanNow(*model));
        QCOMPARE(phases.count(), 2);
        QCOMPARE(model->phase(), int(AppModel::Ready));
    }

    void statusLinesInOrder() {
        Rig rig;
        QStringList lines;
        // The texts differ from one another, so a lost, doubled or swapped line shows up in the
        // list comparison.
        for (int i = 0; i < 500; ++i) lines << QString("Stage %1").arg(i);
        rig.nextScan = [&](const scanner::StatusReporter& report) {
            for (const QString& l : lines) report(l.toStdString());
            return ScanOutput{};
        };
        auto model = rig.make();
        QStringList seen;
        // With `this` as its context the handler runs on the test's thread, so `seen` needs no
        // lock although the lines come from a worker.
        connect(model.get(), &AppModel::statusChanged, this, [&] { seen << model->status(); });
        QVERIFY(scanNow(*model));
        // Every line arrived before the findings, in order, the last one shown.
        QCOMPARE(seen, lines);
        QCOMPARE(model->status(), lines.last());

        // Straight from another thread, as any caller may.
        seen.clear();
        QStringList more;
        for (int i = 0; i < 500; ++i) more << QString("Line %1").arg(i);
        std::thread reporter([&] {
            for (const QString& l : more) model->reportStatus(l);
        });
        // Joining runs no events on this thread, so reportStatus() has to return without waiting
        // for the model's thread, or this would hang. QTRY_COMPARE then runs the event loop until
        // the last line has come through.
        reporter.join();
        QTRY_COMPARE(model->status(), more.last());
        QCOMPARE(seen, more);
    }

    // What is expanded is kept as a list of category ids, in the order they were opened, and not
    // as a property of the rows. A scan replaces the rows and the ids still match.
    void expandedSurvivesScans() {
        Rig rig;
        rig.nextScan = [&](const auto&) {
            ScanOutput out;
            out.categories.push_back(category("caches", Risk::safe, itemsFrom("s", "c")));
            out.categories.push_back(category("logs", Risk::safe, itemsFrom("s", "g")));
            return out;
        };
        auto model = rig.make();
        QVERIFY(scanNow(*model));
        Tester t1(model->categories(), Tester::FailureReportingMode::QtTest);
        QSignalSpy expandedSpy(model.get(), &AppModel::expandedChanged);
        QSignalSpy rows(model->categories(), &QAbstractItemModel::dataChanged);

        model->toggleExpanded("logs");
        model->toggleExpanded("caches");
        model->toggleExpanded("gone");  // an id no card has: kept, harmless
        QCOMPARE(model->expanded(), (QStringList{"logs", "caches", "gone"}));
        QCOMPARE(expandedSpy.count(), 3);
        // Three toggles changed the list, but two rows: no card has the id "gone", so there is
        // nothing to announce for it.
        QCOMPARE(rows.count(), 2);
        QCOMPARE(rows[0][0].toModelIndex().row(), 1);
        // Naming the one role that changed spares views from reading the others again.
        QCOMPARE(rows[0][2].value<QList<int>>(), QList<int>{CategoryListModel::ExpandedRole});
        model->toggleExpanded("gone");
        QCOMPARE(model->expanded(), (QStringList{"logs", "caches"}));

        QVERIFY(scanNow(*model));
        QCOMPARE(model->expanded(), (QStringList{"logs", "caches"}));
        QVERIFY(model->categories()->index(0).data(CategoryListModel::ExpandedRole).toBool());
        QVERIFY(model->categories()->index(1).data(CategoryListModel::ExpandedRole).toBool());
        // Both rows came back expanded from the scan; a toggle on a new row must find the kept id
        // and remove it.
        model->toggleExpanded("caches");
        QVERIFY(!model->categories()->index(0).data(CategoryListModel::ExpandedRole).toBool());
    }

    // Follows a whole clean: close the dialog, run the executor on a worker, publish the result,
    // scan again, and report the end once the new findings are in. The log checks the order of the
    // signals, the gate the state in the middle.
    void cleanRunsInOrder() {
        Rig rig;
        // Two of the four items can be cleaned, c0 and c3: c1 is flagged but blocked, and c2 isn't
        // selected.
        std::vector<CleanItem> before = itemsFrom("s Bs u s", "c");
        std::atomic<int> scans{0};
        rig.nextScan = [&](const scanner::StatusReporter& report) {
            const int n = ++scans;
            report("Looking at app caches");
            ScanOutput out;
            out.categories.push_back(
                category("caches", Risk::safe, n == 1 ? before : itemsFrom("u", "after")));
            return out;
        };
        Gate gate;
        rig.nextClean = [&](std::vector<CleanItem> items) {
            // Holds the executor, so the test can look at the model while cleaning is surely still
            // going on.
            gate.pass();
            CleanResult r;
            r.removedBytes = 1001;
            r.trashedBytes = 7;
            r.simulatorsReset = 1;
            r.emptiedTrash = true;
            // The message names the first item the executor received, which ties the published
            // failure to the list passed in.
            r.failures = {items.empty() ? "none" : items[0].name + ": skipped by the safety check"};
            return r;
        };
        auto model = rig.make();
        QVERIFY(scanNow(*model));
        model->toggleExpanded("caches");
        // Opened before the log is connected, so the first entry is clean() closing the dialog.
        model->setShowConfirm(true);

        QStringList log;
        connect(model.get(), &AppModel::showConfirmChanged, this,
                [&] { log << QString("showConfirm %1").arg(model->showConfirm()); });
        connect(model.get(), &AppModel::phaseChanged, this, [&] { log << QString("phase %1").arg(model->phase()); });
        connect(model.get(), &AppModel::statusChanged, this, [&] { log << "status " + model->status(); });
        connect(model.get(), &AppModel::lastResultChanged, this, [&] { log << "lastResult"; });
        connect(model.get(), &AppModel::findingsPublished, this, [&] { log << "published"; });
        connect(model.get(), &AppModel::cleanFinished, this, [&] { log << "cleanFinished"; });
        QSignalSpy finished(model.get(), &AppModel::cleanFinished);

        // The dialog, the phase and the status change during the call itself, as the checks right
        // after it show, so no event loop run lies between the click and the new state.
        model->clean();
        QVERIFY(!model->showConfirm());
        QCOMPARE(model->phase(), int(AppModel::Cleaning));
        QCOMPARE(model->status(), QString("Cleaning"));
        // The executor is running: still cleaning.
        QTRY_VERIFY(gate.entered());
        // Delivers whatever is already queued. A model that moved on before the executor returned
        // would show it in the checks that follow.
        QCoreApplication::processEvents();
        QCOMPARE(model->phase(), int(AppModel::Cleaning));
        QCOMPARE(model->status(), QString("Cleaning"));
        QVERIFY(!model->lastResultValue());
        gate.open();
        QVERIFY(finished.wait(10000));

        const QString cleaning = QString::number(int(AppModel::Cleaning));
        const QString scanning = QString::number(int(AppModel::Scanning));
        const QString ready = QString::number(int(AppModel::Ready));
        // The result comes out before the second scan starts, and cleanFinished comes last, after
        // the new findings. A listener to cleanFinished can therefore read both.
        QCOMPARE(log, (QStringList{"showConfirm 0", "phase " + cleaning, "status Cleaning", "lastResult",
                                   "phase " + scanning, "status Looking at app caches", "phase " + ready,
                                   "published", "cleanFinished"}));

        QVERIFY(rig.cleanThread.load() != QThread::currentThread());
        QCOMPARE(rig.cleanCalls.size(), std::size_t(1));
        // The executor gets complete records in list order, without the blocked item and the
        // unselected one.
        QCOMPARE(rig.cleanCalls[0], (std::vector<CleanItem>{before[0], before[3]}));
        const QVariantMap result = model->lastResult().toMap();
        QCOMPARE(result["removedBytes"].toDouble(), 1001.0);
        QCOMPARE(result["trashedBytes"].toDouble(), 7.0);
        QCOMPARE(result["simulatorsReset"].toInt(), 1);
        QCOMPARE(result["emptiedTrash"].toBool(), true);
        QCOMPARE(result["failures"].toStringList(), QStringList{"c0: skipped by the safety check"});
        // The second scan's item has taken the place of the cleaned ones, so the list no longer
        // offers what has just been removed.
        QCOMPARE(model->categoryValues()[0].items[0].name, std::string("after0"));
        QCOMPARE(model->expanded(), QStringList{"caches"});
        QCOMPARE(model->phase(), int(AppModel::Ready));
    }

    // A new result replaces the one before it as a whole: figures aren't summed and old failures
    // don't linger.
    void secondCleanReplacesResult() {
        Rig rig;
        std::atomic<int> cleans{0};
        rig.nextScan = [&](const auto&) {
            ScanOutput out;
            out.categories.push_back(category("caches", Risk::safe, itemsFrom("s", "c")));
            return out;
        };
        rig.nextClean = [&](std::vector<CleanItem>) {
            CleanResult r;
            // The first clean reports 100 bytes and the second 200, so a sum would show as 300.
            // The failure is given to the first alone, so the second must end with an empty list.
            r.removedBytes = 100 * ++cleans;
            if (cleans == 1) r.failures = {"c0: Finder declined"};
            return r;
        };
        auto model = rig.make();
        QVERIFY(scanNow(*model));
        for (int i = 1; i <= 2; ++i) {
            // A new spy per round, connected before clean(), so the wait can't be met by the round
            // before.
            QSignalSpy finished(model.get(), &AppModel::cleanFinished);
            model->clean();
            QVERIFY(finished.wait(10000));
        }
        QCOMPARE(model->lastResultValue()->removedBytes, 200);
        QVERIFY(model->lastResultValue()->failures.empty());
        QCOMPARE(model->lastResult().toMap()["failures"].toStringList(), QStringList{});
        // A scan leaves it alone.
        QVERIFY(scanNow(*model));
        QCOMPARE(model->lastResult().toMap()["removedBytes"].toDouble(), 200.0);
    }

    // A clean with nothing effectively selected still takes the full path: the executor is called
    // once with an empty list and its empty result is published like any other.
    void onlyBlockedSelectionCleansNothing() {
        Rig rig;
        rig.nextScan = [&](const auto&) {
            ScanOutput out;
            out.categories.push_back(category("caches", Risk::safe, itemsFrom("Bs Bs", "c")));
            out.categories.push_back(category("large", Risk::review, itemsFrom("u", "l")));
            return out;
        };
        // The real executor, inside a throw-away home.
        rig.nextClean = [&](std::vector<CleanItem> items) { return cleaner::run(*rig.platform, items); };
        auto model = rig.make();
        QVERIFY(scanNow(*model));
        QCOMPARE(model->selectedCount(), 0);
        QSignalSpy finished(model.get(), &AppModel::cleanFinished);
        model->clean();
        QVERIFY(finished.wait(10000));

        QCOMPARE(rig.cleanCalls.size(), std::size_t(1));
        QVERIFY(rig.cleanCalls[0].empty());
        // Equal to a default result: no bytes, no failures and nothing emptied, although two
        // blocked items had their flags set.
        QCOMPARE(*model->lastResultValue(), CleanResult{});
        const QVariantMap result = model->lastResult().toMap();
        QCOMPARE(result["removedBytes"].toDouble(), 0.0);
        QCOMPARE(result["trashedBytes"].toDouble(), 0.0);
        QCOMPARE(result["simulatorsReset"].toInt(), 0);
        QCOMPARE(result["emptiedTrash"].toBool(), false);
        QVERIFY(result["failures"].toStringList().isEmpty());
        QCOMPARE(model->phase(), int(AppModel::Ready));
    }

    // The address has no double slash after its scheme, a form that parsing and encoding could
    // alter. It is compared as text, as encoded bytes and by its parts.
    void fullDiskAccessUrl() {
        Rig rig;
        auto model = rig.make();
        model->openFullDiskAccessSettings();
        QCOMPARE(rig.opened.size(), std::size_t(1));
        const QString expected = "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles";
        QCOMPARE(rig.opened[0].toString(), expected);
        QCOMPARE(QString::fromLatin1(rig.opened[0].toEncoded()), expected);
        QCOMPARE(rig.opened[0].scheme(), QString("x-apple.systempreferences"));
        QCOMPARE(rig.opened[0].query(), QString("Privacy_AllFiles"));
    }

    // Two scans overlap and the one started first ends last. Its findings must be dropped, or
    // older data would replace newer.
    void newerScanWins() {
        Rig rig;
        Gate gate;
        std::atomic<int> scans{0};
        rig.nextScan = [&](const auto&) {
            const int n = ++scans;
            // Only the first scan is held; the second passes and can finish while the first still
            // waits.
            if (n == 1) gate.pass();
            ScanOutput out;
            out.categories.push_back(category(n == 1 ? "older" : "newer", Risk::safe, {}));
            return out;
        };
        auto model = rig.make();
        // One spy covers both scans, so the count at the end shows whether the older one was also
        // reported.
        QSignalSpy finished(model.get(), &AppModel::scanFinished);
        model->scan();
        // Waiting here ensures that the held scan took number 1 before the second starts;
        // otherwise the two could swap their names.
        QTRY_VERIFY(gate.entered());
        model->scan();
        QVERIFY(finished.wait(10000));
        gate.open();
        // First lets the older worker run to its end, then delivers what it queued for this
        // thread. Without both steps the count below would be taken before the older findings
        // could arrive.
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(model->categoryValues().size(), std::size_t(1));
        QCOMPARE(model->categoryValues()[0].id, std::string("newer"));
    }

    // Destroys the model while its timer is active, a status line has just been sent and a scan is
    // under way. None of the three may keep it alive or reach it afterwards.
    void memoryTimerHoldsModelWeakly() {
        Rig rig;
        // A 1 ms interval gives several readings within the test instead of one every four
        // seconds.
        auto model = rig.make(std::chrono::milliseconds(1));
        QSignalSpy memory(model.get(), &AppModel::memoryChanged);
        QTRY_VERIFY(memory.count() >= 2);
        // The value shown is that of the latest reading, as the reading number is part of it.
        QCOMPARE(model->memoryUsed(), double(8'000'000'000 + rig.memoryCalls.load()));

        // A status line and a scan still in flight when the model goes away.
        Gate gate;
        rig.nextScan = [&](const scanner::StatusReporter& report) {
            gate.pass();
            report("Looking at logs");
            return ScanOutput{};
        };
        model->scan();
        QTRY_VERIFY(gate.entered());
        model->reportStatus("late");
        // A QPointer becomes null when its object is destroyed, which shows that reset() really
        // ended the model.
        QPointer<AppModel> weak(model.get());
        // The worker is still held at the gate here, and the gate opens later on this same thread.
        // A destructor that waited for the scan would therefore hang.
        model.reset();
        QVERIFY(!weak);
        const int calls = rig.memoryCalls.load();
        gate.open();
        // The released worker now reports a line and returns its findings with no model left. It
        // also has to be done before the gate and the rig, which it uses, go out of scope.
        QThreadPool::globalInstance()->waitForDone();
        // Twenty intervals of the former timer, with the event loop running: enough for a
        // surviving timer or a late delivery to show itself.
        QTest::qWait(20);
        QCOMPARE(rig.memoryCalls.load(), calls);
    }

    // With the engine's own defaults: the model publishes what the pipeline finds
    // in the home folder, and the probes' snapshots.
    void engineDefaults() {
        // A small home with one cache file, one log and one installer, so that the scan has
        // something to find without touching the real one.
        testing::FixtureHome home;
        home.file("Library/Caches/org.example.app/blob", 3'000'000);
        home.file("Library/Logs/example.log", 400'000);
        home.file("Downloads/example-installer.deb", 2'000);
        auto platform = std::make_shared<testing::FakePlatform>(home.path());
        // Gives the disk probe fixed figures, and the next statement does so for memory, so that
        // readings taken at different moments can be compared for equality.
        platform->capacity = platform::VolumeCapacity{500'000'000'000, 200'000'000'000, 210'000'000'000};
        platform->systemFiles["/proc/meminfo"] =
            "MemTotal:       16000000 kB\nMemAvailable:    6000000 kB\nSwapTotal: 0 kB\nSwapFree: 0 kB\n";

        AppModel::Services services;
        std::vector<QUrl> opened;
        // The one service replaced; the others are left as Services creates them, so the model
        // runs on the engine's own scan and probes.
        services.openUrl = [&](const QUrl& u) { opened.push_back(u); };
        AppModel model(platform, services);
        QVERIFY(model.disk() == DiskInfo::current(*platform));
        QVERIFY(model.memory() == MemoryInfo::current(*platform));
        QVERIFY(scanNow(model));

        // Runs the same pipeline directly on the same platform, with a reporter that ignores the
        // lines. Its output is the reference, so the test needs no fixed list of expected
        // categories.
        const ScanOutput direct = scanner::scan(*platform, scanner::collectRunningApps(*platform), [](const std::string&) {});
        const auto& published = model.categoryValues();
        // Comparing the sizes first keeps the indexing below in range: a failed QCOMPARE returns
        // from the test. The item counts do the same for the inner loop.
        QCOMPARE(published.size(), direct.categories.size());
        for (std::size_t i = 0; i < published.size(); ++i) {
            QCOMPARE(published[i].id, direct.categories[i].id);
            QCOMPARE(published[i].items.size(), direct.categories[i].items.size());
            // Compares name, size and selection, item by item and in order.
            for (std::size_t j = 0; j < published[i].items.size(); ++j) {
                QCOMPARE(published[i].items[j].name, direct.categories[i].items[j].name);
                QCOMPARE(published[i].items[j].bytes, direct.categories[i].items[j].bytes);
                QCOMPARE(published[i].items[j].selected, direct.categories[i].items[j].selected);
            }
        }
        QCOMPARE(model.tipCount(), int(direct.tips.size()));
        QCOMPARE(model.needsFullDiskAccess(), direct.needsFullDiskAccess);
        QCOMPARE(model.phase(), int(AppModel::Ready));
        // Checked again after the scan, which takes a disk reading of its own.
        QVERIFY(model.disk() == DiskInfo::current(*platform));
    }
};

// Supplies main() with an application object, which the event loop and queued signals rely on. The
// include after it is needed because the Q_OBJECT class is declared in this source file and not in
// a header.
QTEST_MAIN(AppModelTest)
#include "app_model_test.moc"
