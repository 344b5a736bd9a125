// AppModel: state at creation, selection rules, status lines, the scan and clean
// flows across threads, and the list models' signals.
#include <pthread.h>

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
#include "bridge/app_model.h"
#include "model/format.h"
#include "layouts/profile.h"
#include "support/fake_platform.h"
#include "support/fixture_home.h"

using namespace velmora;
using Tester = QAbstractItemModelTester;

namespace {

// Holds a worker until the test lets it go.
class Gate {
public:
    // The flag is set under the mutex so a worker that has just tested the predicate and is about
    // to sleep can't miss the notification.
    void open() {
        std::lock_guard lock(m_);
        open_ = true;
        cv_.notify_all();
    }
    // Marks the arrival before taking the lock, so a test polling entered() sees the worker while
    // it is still held here. A gate that was opened earlier lets the caller straight through,
    // because the predicate is tested before the first sleep.
    void pass() {
        entered_ = true;
        std::unique_lock lock(m_);
        cv_.wait(lock, [this] { return open_; });
    }
    // Stays true after the worker has gone on, so it tells that pass() was reached, not that
    // somebody is waiting now.
    bool entered() const { return entered_; }

private:
    std::mutex m_;
    std::condition_variable cv_;
    // Guarded by m_. Nothing sets it back to false, so a gate serves for one hold; a test that
    // needs a second hold needs a second Gate.
    bool open_ = false;
    std::atomic<bool> entered_{false};
};

// The id is fresh on each call, so two items with the same name and size still differ. Blocking
// sets just the reason and leaves the selected flag as given, which is how a test gets an item
// that is flagged as selected and yet must not count.
CleanItem item(std::string name, std::int64_t bytes, bool selected, bool blocked = false) {
    CleanItem i;
    i.id = Uuid::random();
    i.name = std::move(name);
    // Reads i.name, not the parameter, which has been moved from by now.
    i.detail = "~/" + i.name;
    i.url = "/home/someone/" + i.name;
    i.bytes = bytes;
    // The default action for test items; a test that needs the Trash overwrites it afterwards, as
    // selectedItemsInOrder does.
    i.action = CleanAction::removeContents();
    i.selected = selected;
    if (blocked) i.blockedReason = "Editor is open \xE2\x80\x94 quit it to include this";
    return i;
}

// Builds a category with warning and note left unset, so tests that look at those fill them in
// themselves. The title is derived from c.id after the move: id "caches" gives "Title of caches".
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
    // With the pattern "s Bs u s" and the prefix "c" this yields c0 (1 byte, selected), c1 (10,
    // selected but blocked), c2 (100, not selected) and c3 (1000, selected).
    std::vector<CleanItem> out;
    std::int64_t bytes = 1;
    int n = 0;
    for (const QString& word : pattern.split(' ', Qt::SkipEmptyParts)) {
        // The first and the last character of a word are read independently: "Bs" is blocked and
        // selected, "Bu" blocked and not selected.
        const bool blocked = word.startsWith('B');
        out.push_back(item(prefix + std::to_string(n++), bytes, word.endsWith('s'), blocked));
        bytes *= 10;
    }
    return out;
}

// The reverse of itemsFrom for the two flags: it writes a category back as the same compact text,
// so a test can compare a whole selection with one string.
QString stateOf(const CleanCategory& c) {
    QStringList words;
    for (const CleanItem& i : c.items) words << QString(i.blockedReason ? "B" : "") + (i.selected ? "s" : "u");
    return words.join(' ');
}

// What a pattern should add up to when blocked items don't count. The comparison is with the whole
// word, so "Bs" adds nothing, while the size still grows by ten for every word to stay in step
// with itemsFrom: "s Bs u s" gives 1 + 1000 = 1001.
std::int64_t effectiveBytes(const QString& pattern) {
    std::int64_t sum = 0;
    std::int64_t bytes = 1;
    for (const QString& word : pattern.split(' ', Qt::SkipEmptyParts)) {
        if (word == "s") sum += bytes;
        bytes *= 10;
    }
    return sum;
}

// The stack the calling thread was given.
std::size_t stackSize() {
    // pthread_getattr_np fills the attributes of the running thread, and these have to be
    // destroyed again after use. A failure returns 0, which can't equal the size a test expects,
    // so it shows up as a failed comparison.
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return 0;
    std::size_t size = 0;
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
    return size;
}

// The model's collaborators, all fake and all observable.
class Rig {
public:
    // The fake platform is given the fixture's path, so home has to be declared before platform:
    // members are initialised in the order of their declaration.
    Rig() : platform(std::make_shared<testing::FakePlatform>(home.path())) {}

    // Builds a model whose services record the call and then hand over to nextScan or nextClean.
    // The lambdas capture this Rig, so it must outlive the model; the tests get that by declaring
    // the Rig first. The counters belong to the Rig and would run on across several models made
    // from it.
    std::unique_ptr<AppModel> make(std::chrono::milliseconds memoryInterval = std::chrono::milliseconds(4000)) {
        AppModel::Services s;
        // Runs on a worker. The thread, its stack and the apps are noted before nextScan is
        // called, so they can already be read while nextScan is held at a gate.
        s.scan = [this](const std::vector<RunningApp>& apps, const scanner::StatusReporter& report) {
            scanThread = QThread::currentThread();
            scanStack = stackSize();
            scanApps = apps;
            ++scanCalls;
            return nextScan(report);
        };
        s.clean = [this](const velmora::cleaner::CleanSession& session) {
            // Takes the selection out of the session once, so the list that is recorded and the
            // list nextClean receives are the same.
            std::vector<CleanItem> items = session.selected();
            cleanThread = QThread::currentThread();
            {
                // The lock covers the recording alone. nextClean runs outside it because it may
                // wait at a gate for as long as the test likes.
                std::lock_guard lock(cleanMutex);
                cleanCalls.push_back(items);
            }
            return nextClean(std::move(items));
        };
        s.runningApps = [this] {
            appsThread = QThread::currentThread();
            return apps;
        };
        s.memory = [this] {
            // The number of the call is hidden in the used bytes: the first reading gives
            // 8,000,000,001, the second 8,000,000,002. A test can therefore tell from the figure
            // which reading the model is showing.
            const int n = ++memoryCalls;
            probeOrder.push_back("memory");
            return MemoryInfo{16'000'000'000, 8'000'000'000 + n, 1'000'000, 2'000'000, 2};
        };
        s.disk = [this] {
            // Numbered like the memory readings, here in the total: reading n gives
            // 1,000,000,000,000 + n, while the free bytes stay the same.
            const int n = ++diskCalls;
            probeOrder.push_back("disk");
            return DiskInfo{1'000'000'000'000 + n, 400'000'000'000};
        };
        // Records the address instead of opening it, so no test starts a program of the desktop.
        s.openUrl = [this](const QUrl& url) { opened.push_back(url); };
        s.memoryInterval = memoryInterval;
        return std::make_unique<AppModel>(platform, macosProfile(), std::move(s));
    }

    // Declared first, so it is built before the platform that points into it and removed after it.
    testing::FixtureHome home;
    std::shared_ptr<testing::FakePlatform> platform;

    // Set before a scan or clean starts; called on the worker.
    std::function<ScanOutput(const scanner::StatusReporter&)> nextScan = [](const auto&) { return ScanOutput{}; };
    // The default reports an empty result. A replacement that captures locals of a test by
    // reference needs them to live until the worker has finished with them.
    std::function<CleanResult(std::vector<CleanItem>)> nextClean = [](auto) { return CleanResult{}; };
    std::vector<RunningApp> apps;

    // Atomic because workers write these while the test thread may be reading or waiting.
    std::atomic<QThread*> scanThread{nullptr};
    std::atomic<std::size_t> scanStack{0};
    std::atomic<QThread*> cleanThread{nullptr};
    // Plain, not atomic: the list of running apps is asked for on the thread that calls scan(),
    // which scanPublishesTogether checks.
    QThread* appsThread = nullptr;
    // Written on the worker without a lock, so it may be read only once that scan is known to be
    // over, as after findingsPublished.
    std::vector<RunningApp> scanApps;
    std::atomic<int> scanCalls{0};
    std::mutex cleanMutex;
    // One entry per clean that reached the executor, holding the items it was given. An entry that
    // is an empty list is a clean with nothing selected, which is different from no entry at all.
    std::vector<std::vector<CleanItem>> cleanCalls;
    std::vector<QUrl> opened;
    std::atomic<int> memoryCalls{0};
    std::atomic<int> diskCalls{0};
    std::vector<std::string> probeOrder;
};

// Runs one scan to its end. The spy exists before scan() is called, so the signal can't slip by,
// and wait() turns the event loop, without which the worker's results would not be delivered.
// False means that nothing was finished within ten seconds.
bool scanNow(AppModel& model) {
    QSignalSpy finished(&model, &AppModel::scanFinished);
    model.scan();
    return finished.wait(10000);
}

// Reads the bytes as UTF-8, so the em dashes in the test data survive.
QString qs(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// Qt Test runs every private slot without arguments as a test of its own. A slot whose name ends
// in _data is not a test: it fills the table of rows for the slot of the same name.
class AppModelTest : public QObject {
    Q_OBJECT

private slots:
    // Looks at a model on which nothing has been called yet. The testers watch the two list models
    // for breaches of the item model contract and report them as test failures.
    void stateAtCreation() {
        Rig rig;
        auto model = rig.make();
        Tester t1(model->categories(), Tester::FailureReportingMode::QtTest);
        Tester t2(model->tips(), Tester::FailureReportingMode::QtTest);

        // The phase is Scanning from the start, although no scan has been asked for; the check of
        // scanCalls further down shows that the two are independent.
        QCOMPARE(model->phase(), AppModel::Scanning);
        QCOMPARE(model->status(), QString("Getting ready"));
        QCOMPARE(model->categoryCount(), 0);
        QCOMPARE(model->tipCount(), 0);
        QCOMPARE(model->safeCategories()->count(), 0);
        QVERIFY(!model->needsFullDiskAccess());
        QVERIFY(model->expanded().isEmpty());
        QVERIFY(!model->showConfirm());
        // Three views of the same absence: the optional is empty, the flag is false, and the value
        // for the views is a default one instead of nothing.
        QVERIFY(!model->lastResultValue());
        QVERIFY(!model->hasLastResult());
        QCOMPARE(model->lastResult(), CleanResultValue{});
        QCOMPARE(model->selectedCount(), 0);
        QCOMPARE(model->selectedBytes(), 0.0);
        QVERIFY(model->selectedItemValues().empty());
        QVERIFY(model->plan().groups.isEmpty());
        QVERIFY(!model->acknowledged());
        // With nothing selected the plan needs no acknowledgement, so cleaning is not held back,
        // even though no acknowledgement was given.
        QVERIFY(model->canClean());
        QCOMPARE(model->totalBytes(), 0.0);

        // Disk first, then memory, each taken once; no scan starts by itself.
        QCOMPARE(rig.probeOrder, (std::vector<std::string>{"disk", "memory"}));
        // The trailing 1 marks the first disk reading, so creation took exactly one.
        QCOMPARE(model->diskTotal(), 1'000'000'000'001.0);
        QCOMPARE(model->diskFree(), 400'000'000'000.0);
        QCOMPARE(model->memoryTotal(), 16'000'000'000.0);
        QCOMPARE(model->memoryUsed(), 8'000'000'001.0);
        QCOMPARE(model->memoryCompressed(), 1'000'000.0);
        QCOMPARE(model->memorySwap(), 2'000'000.0);
        QCOMPARE(model->memoryPressure(), 2);
        // Pressure level 2 in the layout's words.
        QCOMPARE(model->memoryTone(), MemoryToneEnum::Busy);
        QCOMPARE(model->memoryText().title, QString::fromUtf8(macosProfile().words.memoryBusy));
        QCOMPARE(model->memoryText().detail, QString::fromUtf8(macosProfile().words.memoryBusyDetail));
        // Two megabytes of swap beside sixteen gigabytes of memory must not count as large.
        QVERIFY(!model->swapIsLarge());
        QCOMPARE(rig.scanCalls.load(), 0);

        // The repeating timer already runs at creation, without any scan, and uses the interval
        // from the services. The Rig passes four seconds unless a test asks for another.
        QVERIFY(model->memoryTimer()->isActive());
        QCOMPARE(model->memoryTimer()->interval(), 4000);
        QVERIFY(!model->memoryTimer()->isSingleShot());
    }

    // The columns items and after are patterns as itemsFrom reads them, and op says what to
    // toggle. The states are check box values: 0 for none, 1 for some and 2 for all of the
    // selectable items, with blocked ones left out of the judgement.
    void toggles_data() {
        QTest::addColumn<QString>("items");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("after");
        QTest::addColumn<int>("stateBefore");
        QTest::addColumn<int>("stateAfter");

        // Category check box.
        QTest::addRow("mixed selects every selectable item") << "s u Bu" << "category" << "s s Bu" << 1 << 2;
        // The blocked item is selected and stays so, yet the box goes to 0, because only the two
        // selectable items decide the state.
        QTest::addRow("on deselects them, blocked kept") << "s s Bs" << "category" << "u u Bs" << 2 << 0;
        QTest::addRow("off beside a blocked selected item") << "Bs u u" << "category" << "Bs s s" << 0 << 2;
        // Without a selectable item there is nothing to be on, so the box reads 0 before and after
        // although an item carries the selected flag.
        QTest::addRow("all blocked changes nothing") << "Bs Bu" << "category" << "Bs Bu" << 0 << 0;
        QTest::addRow("unknown category") << "s u" << "missing" << "s u" << 1 << 1;
        // Item check box.
        QTest::addRow("item on") << "u u" << "item 1" << "u s" << 0 << 1;
        // The number after the word is the index of the item, so "item 0" toggles the first one.
        QTest::addRow("item off") << "s s" << "item 0" << "u s" << 2 << 1;
        QTest::addRow("blocked item stays") << "u Bs" << "item 1" << "u Bs" << 0 << 0;
        // Pairs the id of an item in "large" with the category "caches". Both exist, but an item
        // must be found in the category that is named, so nothing may change.
        QTest::addRow("item of another category") << "s u" << "foreign 1" << "s u" << 1 << 1;
        QTest::addRow("malformed item id") << "s u" << "garbled" << "s u" << 1 << 1;
    }

    // Runs once per row: it scans a fixed pair of categories, sets up the spies, does one
    // operation and then checks the records, the roles, the sums and the signals against the row.
    // The second category is there to show that a toggle leaves its neighbours alone.
    void toggles() {
        QFETCH(QString, items);
        QFETCH(QString, op);
        QFETCH(QString, after);
        QFETCH(int, stateBefore);
        QFETCH(int, stateAfter);

        Rig rig;
        rig.nextScan = [&](const auto&) {
            ScanOutput out;
            out.categories.push_back(category("caches", Risk::safe, itemsFrom(items, "c")));
            // Always "u s", so "large" contributes a constant 10 bytes to every expected
            // selection.
            out.categories.push_back(category("large", Risk::review, itemsFrom("u s", "l")));
            return out;
        };
        auto model = rig.make();
        QVERIFY(scanNow(*model));

        CategoryListModel* cats = model->categories();
        // The nested item models are fetched once and used to the end of the test, which holds
        // only as long as no toggle resets the list; the check for zero resets covers that.
        ItemListModel* own = cats->itemsAt(0);
        ItemListModel* other = cats->itemsAt(1);
        Tester t1(cats, Tester::FailureReportingMode::QtTest);
        Tester t2(own, Tester::FailureReportingMode::QtTest);
        Tester t3(other, Tester::FailureReportingMode::QtTest);
        Tester t4(model->safeCategories(), Tester::FailureReportingMode::QtTest);
        QCOMPARE(cats->index(0).data(CategoryListModel::CheckStateRole).toInt(), stateBefore);

        // Set up after the scan, so that the signals of publishing are not counted and the numbers
        // below belong to the toggle alone.
        QSignalSpy ownChanged(own, &QAbstractItemModel::dataChanged);
        QSignalSpy otherChanged(other, &QAbstractItemModel::dataChanged);
        QSignalSpy catChanged(cats, &QAbstractItemModel::dataChanged);
        QSignalSpy resets(cats, &QAbstractItemModel::modelReset);
        QSignalSpy selection(model.get(), &AppModel::selectionChanged);
        QSignalSpy planned(model.get(), &AppModel::planChanged);
        QSignalSpy totals(model.get(), &AppModel::totalBytesChanged);

        if (op == "category") {
            model->toggleCategory("caches");
        } else if (op == "missing") {
            // Covers both entry points for an unknown category. The item id in the second call is
            // a real one, so it is the category name that must stop it.
            model->toggleCategory("nothing");
            model->toggleItem("nothing", qs(model->categoryValues()[0].items[0].id.toString()));
        } else if (op.startsWith("item")) {
            // section(' ', 1) is the text after the first space: "item 1" gives "1".
            const int n = op.section(' ', 1).toInt();
            model->toggleItem("caches", qs(model->categoryValues()[0].items[n].id.toString()));
        } else if (op.startsWith("foreign")) {
            const int n = op.section(' ', 1).toInt();
            model->toggleItem("caches", qs(model->categoryValues()[1].items[n].id.toString()));
        } else {
            // Text that can't be read as an id has to be ignored like an unknown id, without a
            // change or a signal.
            model->toggleItem("caches", "not-a-uuid");
        }

        QCOMPARE(stateOf(model->categoryValues()[0]), after);
        QCOMPARE(stateOf(model->categoryValues()[1]), QString("u s"));
        QCOMPARE(cats->index(0).data(CategoryListModel::CheckStateRole).toInt(), stateAfter);
        QCOMPARE(int(model->categoryValues()[0].checkState()), stateAfter);
        // Toggles never change what was found in all.
        QCOMPARE(totals.count(), 0);
        // Blocked items never count, whatever their flag says.
        const std::int64_t expectedBytes = effectiveBytes(after) + 10;
        // For the first row the selection ends as "s s Bu", which is 1 + 10 = 11 bytes, and with
        // the 10 from "large" the model must say 21.
        QCOMPARE(model->selectedBytes(), double(expectedBytes));
        QCOMPARE(cats->index(0).data(CategoryListModel::SelectedBytesRole).toDouble(),
                 double(effectiveBytes(after)));
        // The running totals agree with the records' own derived values.
        const CleanCategory& c = model->categoryValues()[0];
        QCOMPARE(cats->index(0).data(CategoryListModel::SelectedCountRole).toInt(), c.selectedCount());
        QCOMPARE(cats->index(0).data(CategoryListModel::TotalBytesRole).toDouble(), double(c.totalBytes()));
        QCOMPARE(cats->index(0).data(CategoryListModel::HasSelectableItemRole).toBool(), c.hasSelectableItem());
        // The count is kept by the model and the list is put together from the records, so
        // comparing them shows that they agree on what is selected.
        QCOMPARE(model->selectedCount(), int(model->selectedItemValues().size()));

        // Only the rows that changed are announced: the item rows and their category row.
        QCOMPARE(resets.count(), 0);
        QCOMPARE(otherChanged.count(), 0);
        // b is the pattern before and a the one after, word by word. The first and last differing
        // words give the range the item model should announce: "Bs u u" to "Bs s s" changes rows 1
        // to 2, so row 0 must stay out of it.
        const QStringList b = items.split(' '), a = after.split(' ');
        int first = -1, last = -1;
        for (int i = 0; i < a.size(); ++i)
            if (a[i] != b[i]) {
                if (first < 0) first = i;
                last = i;
            }
        // An operation without effect must be silent. A signal here would make the views and the
        // plan refresh for nothing, and would take back an acknowledgement that still holds.
        if (first < 0) {
            QCOMPARE(ownChanged.count(), 0);
            QCOMPARE(catChanged.count(), 0);
            QCOMPARE(selection.count(), 0);
            QCOMPARE(planned.count(), 0);
        } else {
            // One signal for the whole range, not one per row, however many items a category
            // toggle changes.
            QCOMPARE(ownChanged.count(), 1);
            QCOMPARE(ownChanged[0][0].toModelIndex().row(), first);
            QCOMPARE(ownChanged[0][1].toModelIndex().row(), last);
            QCOMPARE(catChanged.count(), 1);
            QCOMPARE(catChanged[0][0].toModelIndex().row(), 0);
            QCOMPARE(catChanged[0][1].toModelIndex().row(), 0);
            // The selection and the plan are announced once per operation, after which the sums
            // above can be read.
            QCOMPARE(selection.count(), 1);
            QCOMPARE(planned.count(), 1);
            for (int i = first; i <= last; ++i)
                QCOMPARE(own->index(i).data(ItemListModel::SelectedRole).toBool(), a[i].endsWith('s'));
        }
    }

    // The sizes are 1, 10, 100 and 1000 in "caches" and 1 and 10 in "large". Selected and not
    // blocked are c0, c3 and l1, which makes three items with 1011 bytes.
    void selectedItemsInOrder() {
        Rig rig;
        std::vector<CleanItem> c = itemsFrom("s Bs u s", "c");
        std::vector<CleanItem> l = itemsFrom("u s", "l");
        // Gives the selected item of "large" another action than the rest, so the plan has to
        // split the selection into two groups.
        l[1].action = CleanAction::trash();
        rig.nextScan = [&](const auto&) {
            ScanOutput out;
            out.categories.push_back(category("caches", Risk::safe, c));
            out.categories.push_back(category("large", Risk::review, l));
            return out;
        };
        auto model = rig.make();
        QVERIFY(scanNow(*model));

        QCOMPARE(model->selectedCount(), 3);
        QCOMPARE(model->selectedBytes(), 1.0 + 1000.0 + 10.0);
        // What the sheet shows: both deletions in one row, then the Trash.
        const CleanPlanValue plan = model->plan();
        const QList<PlanGroupValue> groups = plan.groups;
        QCOMPARE(groups.size(), 2);
        const PlanGroupValue regen = groups[0];
        QCOMPARE(regen.id, QString("regen"));
        QCOMPARE(regen.title, QString("Cleared for good"));
        QCOMPARE(regen.symbol, QString("arrow.triangle.2.circlepath"));
        QCOMPARE(regen.count, 2);
        // The sum of c0 and c3, 1 + 1000. The blocked c1 would have made it 1011.
        QCOMPARE(regen.bytes, 1001.0);
        QCOMPARE(regen.amount, qs(formatBytes(1001)));
        const PlanGroupValue trash = groups[1];
        QCOMPARE(trash.id, QString("trash"));
        QCOMPARE(trash.count, 1);
        QCOMPARE(trash.bytes, 10.0);
        // The selection spans the safe and the review tier. Neither asks for an acknowledgement;
        // the tests with a caution item show the other side.
        QVERIFY(plan.risky.isEmpty());
        QVERIFY(!plan.needsAcknowledgement);

        const std::vector<CleanItem> values = model->selectedItemValues();
        QCOMPARE(values.size(), std::size_t(3));
        // Categories come in the order of the list, and items in their order within the category.
        // Whole records are compared, ids included, so the executor gets the very items that the
        // scan found.
        QVERIFY(values[0] == c[0] && values[1] == c[3] && values[2] == l[1]);
    }

    // Reads every role by its name, as QML does, so a renamed or dropped role fails here even if
    // the enum value still exists. The optional fields are present in one record and absent in
    // another, to check each value together with its "has" flag.
    void rolesReachQml() {
        Rig rig;
        ScanOutput out;
        CleanCategory backups = category("backups", Risk::caution, itemsFrom("u Bs", "b"));
        backups.warning = "Deleting a backup can't be undone.";
        // An item without a path: its path role has to be empty text and hasUrl false, while
        // everything else about it works as usual.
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
        // The name is looked up backwards to its role number. QHash::key gives 0 for a name that
        // isn't there, which is the display role, so a missing name ends in a wrong value rather
        // than a crash.
        const QHash<int, QByteArray> names = cats->roleNames();
        auto role = [&](int row, const char* name) { return cats->index(row).data(names.key(name)); };
        QCOMPARE(role(0, "categoryId").toString(), QString("backups"));
        QCOMPARE(role(0, "title").toString(), QString("Title of backups"));
        // The tiers count from zero: safe, review, caution.
        QCOMPARE(role(0, "risk").toInt(), 2);
        QCOMPARE(role(0, "warning").toString(), QString("Deleting a backup can't be undone."));
        QCOMPARE(role(0, "hasWarning").toBool(), true);
        QCOMPARE(role(0, "note").toString(), QString());
        QCOMPARE(role(0, "hasNote").toBool(), false);
        QCOMPARE(role(1, "note").toString(), QString("Needs Full Disk Access"));
        QCOMPARE(role(1, "hasNote").toBool(), true);
        QCOMPARE(role(1, "hasWarning").toBool(), false);
        // Found bytes include the blocked item, 1 + 10, while the selected bytes are 0, since the
        // one item flagged as selected is the blocked one.
        QCOMPARE(role(0, "totalBytes").toDouble(), 11.0);
        QCOMPARE(role(0, "selectedBytes").toDouble(), 0.0);
        QCOMPARE(role(0, "selectedCount").toInt(), 0);
        QCOMPARE(role(0, "itemCount").toInt(), 2);
        // One item that is not blocked is enough, whether it is selected or not. A category
        // without items has none.
        QCOMPARE(role(0, "hasSelectableItem").toBool(), true);
        QCOMPARE(role(1, "hasSelectableItem").toBool(), false);
        QCOMPARE(role(0, "expanded").toBool(), false);
        // The count line: how many items while nothing is selected, in the layout's plural.
        QCOMPARE(role(0, "countLine").toString(), QString("2 items"));
        QCOMPARE(role(1, "countLine").toString(), QString("0 items"));
        // The role hands out the nested model as a QObject pointer, which is the form a nested QML
        // view takes; the cast proves that it is the item model.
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
        // The flag itself stays visible as selected. The view needs effectivelySelected to know
        // that the item will not be cleaned.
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
        // A size is optional in a tip, so the flag has to tell a missing size from one of zero
        // bytes.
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
        // Blocked and unselected items count in what was found.
        QCOMPARE(model->totalBytes(), 11.0);

        // The tiers in their fixed order, with their own words and categories.
        const QList<TierValue> tiers = model->tiers();
        QCOMPARE(tiers.size(), 3);
        // Listed in the order of the tiers, so the index i of the loop stands for the risk, its
        // words and its filter model at once.
        TierFilterModel* lists[] = {model->safeCategories(), model->reviewCategories(), model->cautionCategories()};
        for (int i = 0; i < 3; ++i) {
            const TierValue& tier = tiers[i];
            QCOMPARE(tier.risk, i);
            QCOMPARE(tier.title, QString::fromUtf8(macosProfile().tierTitle(Risk(i))));
            QCOMPARE(tier.description, QString::fromUtf8(macosProfile().tierDescription(Risk(i))));
            // Compares pointers: the tier must hand out the same filter model as the property, not
            // a second one with equal contents.
            QCOMPARE(tier.categories, lists[i]);
        }
    }

    // What the disk, a desktop entry or a process gave reaches the views in
    // its printable form, wherever the model hands out words; the engine's
    // values stay as they were, and the path a reveal gets is the exact one.
    void dataReachesQmlPrintable() {
        // Four things that can't be shown as they are: a line break, a control character, a mark
        // that reverses the text direction, and a byte that is not valid UTF-8. The literal is
        // split after two of the escapes because the following letters c and d would be read as
        // further hex digits.
        const std::string raw = "a\nb\xC2\x9B" "c\xE2\x80\xAE" "d\xFF<b>e</b>";
        // One question mark for each of the four, not one per byte. The markup passes unchanged,
        // because this step is about unprintable characters and not about rich text.
        const QString shown = "a?b?c?d?<b>e</b>";
        // A line break is legal in a file name, so the exact path must keep it. A cleaned-up path
        // would name another file or none.
        const std::string path = "/home/someone/a\nb";
        Rig rig;
        CleanItem blocked = item("n", 10, true, true);
        blocked.name = blocked.detail = raw;
        blocked.blockedReason = raw;
        blocked.url = path;
        CleanCategory c = category("c", Risk::caution, {blocked, item("s", 20, true)});
        c.title = c.summary = c.outcome = raw;
        c.warning = c.note = raw;
        Tip tip{Uuid::random(), raw, "gear", raw, std::nullopt, raw, fileUrlFromPath(path)};
        rig.nextScan = [&](const scanner::StatusReporter& report) {
            // Nothing reports after this line, so it is still the status when the scan has
            // finished.
            report(raw);
            return ScanOutput{{c}, {tip}, false};
        };
        rig.nextClean = [&](std::vector<CleanItem>) {
            CleanResult r;
            r.failures = {raw + ": skipped"};
            return r;
        };
        auto model = rig.make();
        QVERIFY(scanNow(*model));
        QCOMPARE(model->status(), shown);

        CategoryListModel* cats = model->categories();
        for (const char* name : {"title", "summary", "outcome", "warning", "note"})
            QCOMPARE(cats->index(0).data(cats->roleNames().key(name)).toString(), shown);
        auto* items = qobject_cast<ItemListModel*>(cats->index(0).data(CategoryListModel::ItemsRole).value<QObject*>());
        QVERIFY(items);
        for (const char* name : {"name", "detail", "blockedReason"})
            QCOMPARE(items->index(0).data(items->roleNames().key(name)).toString(), shown);
        QCOMPARE(items->index(0).data(Qt::DisplayRole).toString(), shown);
        // Unlike the name and the detail, the path is used to find the file, so it reaches the
        // view without any replacement.
        QCOMPARE(items->index(0).data(ItemListModel::PathRole).toString(), qs(path));
        TipListModel* tips = model->tips();
        for (const char* name : {"title", "detail", "actionTitle"})
            QCOMPARE(tips->index(0).data(tips->roleNames().key(name)).toString(), shown);
        QCOMPARE(tips->index(0).data(TipListModel::TargetRole).toString(), qs(fileUrlFromPath(path)));
        // The category is listed because its second item is selected and free; the blocked first
        // one alone would not bring it into the plan.
        const QList<RiskyCategoryValue> risky = model->plan().risky;
        QCOMPARE(risky.size(), 1);
        QCOMPARE(risky[0].line, "\u2022 " + shown + ": " + shown);

        QSignalSpy finished(model.get(), &AppModel::cleanFinished);
        model->setAcknowledged(true);  // the selection is hard to undo
        model->clean();
        QVERIFY(finished.wait(10000));
        QCOMPARE(model->lastResult().failures, QStringList{shown + ": skipped"});
        // The value for the views is printable, while the engine's own result keeps the raw bytes.
        QCOMPARE(model->lastResultValue()->failures, std::vector<std::string>{raw + ": skipped"});
        QCOMPARE(model->categoryValues()[0].items[0].name, raw);
        QCOMPARE(*model->categoryValues()[0].items[0].url, path);
    }

    // Follows one scan from the call to the last signal. What matters is that the findings, the
    // phase, the disk figure and the access flag are in place together, and that each list is
    // reset once.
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
        // Reads the model at the very moment of the reset. Looking after the scan would not show
        // whether a view that reacts to the reset could meet an old phase or an old disk figure.
        connect(model->categories(), &QAbstractItemModel::modelReset, this, [&] {
            seenAtReset << QString::number(int(model->phase())) << QString::number(model->diskTotal(), 'f', 0)
                        << QString::number(model->needsFullDiskAccess());
        });

        model->scan();
        QCOMPARE(model->phase(), AppModel::Scanning);
        // Checked right after scan() returns, without turning the event loop: the second reading
        // is taken by the call itself, and the third comes with the findings.
        QCOMPARE(rig.diskCalls.load(), 2);  // creation, start of scan
        QCOMPARE(model->diskTotal(), 1'000'000'000'002.0);
        QCOMPARE(rig.appsThread, QThread::currentThread());
        QVERIFY(published.wait(10000));

        QVERIFY(rig.scanThread.load() != QThread::currentThread());
        // The pipeline parses property lists and JSON there: a stack of known size.
        QCOMPARE(rig.scanStack.load(), std::size_t(8) * 1024 * 1024);
        // The list taken on the calling thread must reach the worker unchanged, because the scan
        // uses it and can't ask for it again from there.
        QCOMPARE(rig.scanApps, rig.apps);
        QCOMPARE(rig.diskCalls.load(), 3);
        QCOMPARE(model->diskTotal(), 1'000'000'000'003.0);
        QCOMPARE(seenAtReset, (QStringList{QString::number(AppModel::Ready), "1000000000003", "1"}));
        QCOMPARE(catResets.count(), 1);
        QCOMPARE(tipResets.count(), 1);
        // A fresh model is already in the Scanning phase, so its first scan brings a single
        // change, to Ready. A later scan brings two, as phaseGoesReadyAfterScanning shows.
        QCOMPARE(phases.count(), 1);
        QCOMPARE(model->phase(), AppModel::Ready);
        QCOMPARE(model->status(), QString("Looking at app caches"));
        QCOMPARE(model->categoryCount(), 2);
        // The count goes from 0 to 2 in one step; a view never sees the value in between.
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
        QSignalSpy phases(model.get(), &AppModel::phaseChanged);
        QVERIFY(scanNow(*model));
        // From Ready to Scanning when the second scan starts, and back to Ready with its findings.
        QCOMPARE(phases.count(), 2);
        QCOMPARE(model->phase(), AppModel::Ready);
    }

    void statusLinesInOrder() {
        Rig rig;
        QStringList lines;
        for (int i = 0; i < 500; ++i) lines << QString("Stage %1").arg(i);
        rig.nextScan = [&](const scanner::StatusReporter& report) {
            for (const QString& l : lines) report(l.toStdString());
            return ScanOutput{};
        };
        auto model = rig.make();
        QStringList seen;
        // Reads the status inside the slot, so the line belonging to each signal is noted. Lines
        // that were merged or overtaken on their way would be missing from the list or out of
        // place.
        connect(model.get(), &AppModel::statusChanged, this, [&] { seen << model->status(); });
        QVERIFY(scanNow(*model));
        // Every line arrived before the findings, in order, the last one shown.
        QCOMPARE(seen, lines);
        QCOMPARE(model->status(), lines.last());

        // Straight from another thread, as any caller may.
        seen.clear();
        QStringList more;
        for (int i = 0; i < 500; ++i) more << QString("Line %1").arg(i);
        // A plain std::thread without an event loop of its own, to show that the caller needs
        // none.
        std::thread reporter([&] {
            for (const QString& l : more) model->reportStatus(l);
        });
        // Joined before the check, so all 500 lines have been handed in, and "more" is no longer
        // read by the other thread.
        reporter.join();
        // Keeps turning the event loop until the last line is shown, for the lines from the other
        // thread are delivered there.
        QTRY_COMPARE(model->status(), more.last());
        QCOMPARE(seen, more);
    }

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
        // In the order in which the cards were opened, not in the order of the list.
        QCOMPARE(model->expanded(), (QStringList{"logs", "caches", "gone"}));
        QCOMPARE(expandedSpy.count(), 3);
        // Three toggles but two row changes: the unknown id has no row to announce.
        QCOMPARE(rows.count(), 2);
        QCOMPARE(rows[0][0].toModelIndex().row(), 1);
        // The third argument of dataChanged names the roles. Naming just this one spares the views
        // from reading the rest of the card again.
        QCOMPARE(rows[0][2].value<QList<int>>(), QList<int>{CategoryListModel::ExpandedRole});
        model->toggleExpanded("gone");
        QCOMPARE(model->expanded(), (QStringList{"logs", "caches"}));

        // The scan replaces all the rows, so the open state can survive only because it is kept by
        // category id, apart from the rows.
        QVERIFY(scanNow(*model));
        QCOMPARE(model->expanded(), (QStringList{"logs", "caches"}));
        QVERIFY(model->categories()->index(0).data(CategoryListModel::ExpandedRole).toBool());
        QVERIFY(model->categories()->index(1).data(CategoryListModel::ExpandedRole).toBool());
        model->toggleExpanded("caches");
        QVERIFY(!model->categories()->index(0).data(CategoryListModel::ExpandedRole).toBool());
    }

    // Each scan brings its own map, or none: after a clean the follow-up
    // scan's map no longer counts what was cleared as covered, and folders
    // that were open stay open. What is said around it follows the map and
    // the disk the dial shows.
    void mapFollowsEachScan() {
        constexpr std::int64_t GB = 1'000'000'000;
        // Builds a home folder with one child, Projects, which has one child, app. The lists at
        // the end hold the indices of the children. The figure before each list is what remains
        // without the child: for 182 and 15 GB these are 167, 14 and 1 GB, which add up to the
        // home folder again.
        auto mapOf = [](std::int64_t home, std::int64_t projects, std::int64_t covered) {
            UsageMap m;
            m.folders = {UsageFolder{"", 0, home, covered, 0, home - projects, {1}},
                         UsageFolder{"Projects", 0, projects, covered, 0, projects - GB, {2}},
                         UsageFolder{"app", 1, GB, 0, 0, GB, {}}};
            m.rootPath = m.homePath = "/home/someone";
            // The scan's one reading of the disk: 400 GB in use, 20 GB kept for the system.
            m.disk = DiskFigures{1'000 * GB, 400 * GB, 20 * GB, 580 * GB};
            m.homeBytes = m.totalBytes = home;
            m.findingBytes = covered;
            m.folderCount = 41'203;
            return m;
        };
        Rig rig;
        ScanOutput first;
        // The one finding measures 2.5 GB, the same as the covered bytes passed to mapOf on the
        // next line, so the list and the map tell the same story.
        first.categories = {category("builds", Risk::safe, {item("Projects", 2'500'000'000, true)})};
        first.usage = mapOf(182 * GB, 15 * GB, 2'500'000'000);
        first.usage->held = {{"Editor", 1'240'000'000}};
        first.usage->mounts = {"/home/someone/mnt/backup"};
        first.usage->unreadableFolders = 2;
        rig.nextScan = [&](const auto&) { return first; };
        auto model = rig.make();
        Tester tester(model->map(), Tester::FailureReportingMode::QtTest);
        // Before a scan there is no map, and the summary is a default value that a view can still
        // read.
        QVERIFY(!model->hasMap());
        QCOMPARE(model->mapSummary(), MapSummaryValue{});
        QSignalSpy mapChanged(model.get(), &AppModel::mapChanged);
        QSignalSpy resets(model->map(), &QAbstractItemModel::modelReset);
        // Whoever hears of the new map sees the ready phase beside it.
        QList<int> phaseAtReset;
        connect(model->map(), &QAbstractItemModel::modelReset, this, [&] { phaseAtReset << int(model->phase()); });
        QVERIFY(scanNow(*model));

        QVERIFY(model->hasMap());
        // At least one announcement is asked for here, while the reset on the next line must
        // happen exactly once.
        QVERIFY(mapChanged.count() >= 1);
        QCOMPARE(resets.count(), 1);
        QCOMPARE(phaseAtReset, QList<int>{AppModel::Ready});
        MapSummaryValue s = model->mapSummary();
        QCOMPARE(s.homeBytes, 182e9);
        QCOMPARE(s.caption, QString("182 GB in 41,203 folders. What the findings above cover is marked; nothing here is "
                                    "selected or cleared \u2014 open a folder to decide."));
        // The line under the header, on either side of its link ("mapped below").
        QCOMPARE(s.headerLead, QString("That's what can go. The rest of the 182 GB in your home folder is"));
        QCOMPARE(s.headerEnd, QString("."));
        // The rows that explain the rest of the disk, in their order: what is in
        // use outside the home folder and what is held in it, from the scan's reading.
        QCOMPARE(s.explanations.size(), 5);
        QCOMPARE(s.explanations[0].kind, QString("outside"));
        // What is in use, less the home folder, less what is held by a running program: 400 - 182
        // - 1.24 = 216.76 GB. Without taking off the held bytes they would be explained twice,
        // here and in the next row.
        QCOMPARE(s.explanations[0].figure, QString::fromStdString(formatBytes(400 * GB - 182 * GB - 1'240'000'000)));
        QVERIFY(s.explanations[0].opens);
        QCOMPARE(s.explanations[1].kind, QString("held"));
        QCOMPARE(s.explanations[1].lines,
                 QStringList{"Editor still holds 1.24 GB of deleted files \u2014 quit it to get the space back"});
        QCOMPARE(s.explanations[2].kind, QString("reserved"));
        QCOMPARE(s.explanations[2].figure, QString("20 GB"));
        QCOMPARE(s.explanations[3].kind, QString("mounts"));
        // A mount below the home folder is shown with the short form of the path.
        QCOMPARE(s.explanations[3].paths, QStringList{"~/mnt/backup"});
        QCOMPARE(s.explanations[4].kind, QString("unreadable"));
        QCOMPARE(s.explanations[4].lines, QStringList{"2 folders, their size unknown"});
        UsageMapList* rows = model->map();
        QCOMPARE(rows->count(), 2);  // Projects, and everything else in the home folder
        QCOMPARE(rows->index(0).data(UsageMapList::CoveredTextRole).toString(), QString("2.5 GB in findings"));
        rows->toggle(0);
        // Opening Projects adds two rows beneath it.
        QCOMPARE(rows->count(), 4);

        // The clean's follow-up scan: Projects lost what was cleared.
        ScanOutput after;
        // Everything is smaller by the 2.5 GB that were cleared: 182 becomes 179.5 and 15 becomes
        // 12.5, with nothing covered any more.
        after.usage = mapOf(179'500'000'000, 12'500'000'000, 0);
        after.usage->snapshots = true;
        rig.nextScan = [&](const auto&) { return after; };
        QSignalSpy finished(model.get(), &AppModel::cleanFinished);
        // One call brings both steps: the clean, and the scan that follows it by itself.
        // cleanFinished comes after that scan, so the new map is in place once the wait ends.
        model->clean();
        QVERIFY(finished.wait(10000));
        // Four rows again after the reset, so Projects was opened anew from what the list
        // remembered.
        QCOMPARE(rows->count(), 4);
        QVERIFY(rows->index(0).data(UsageMapList::ExpandedRole).toBool());
        QCOMPARE(rows->index(0).data(UsageMapList::BytesRole).toDouble(), 12.5e9);
        QCOMPARE(rows->index(0).data(UsageMapList::CoveredTextRole).toString(), QString());
        QCOMPARE(rows->index(0).data(UsageMapList::CoveredShareRole).toDouble(), 0.0);
        s = model->mapSummary();
        // The caption opens with the new size and gains a last sentence because this map says
        // there are snapshots.
        QVERIFY(s.caption.startsWith("179.5 GB in 41,203 folders."));
        QVERIFY(s.caption.endsWith(" Deleted files come back as free space only when the snapshots that hold them "
                                   "expire."));
        // Nothing held, mounted or unreadable now: what lies outside, and the reserve.
        QCOMPARE(s.explanations.size(), 2);
        QCOMPARE(s.explanations[0].kind, QString("outside"));
        QCOMPARE(s.explanations[1].kind, QString("reserved"));

        // A home folder larger than what the disk has in use: nothing outside it.
        after.usage = mapOf(5'000 * GB, 15 * GB, 0);
        // nextScan captured "after" by reference, so the new map is picked up without setting
        // nextScan again. With 5000 GB of home folder and 400 GB in use the difference is
        // negative, and the row is left out instead of showing such a figure.
        QVERIFY(scanNow(*model));
        QCOMPARE(model->mapSummary().explanations.size(), 1);
        QCOMPARE(model->mapSummary().explanations[0].kind, QString("reserved"));

        // A scan without a map shows none.
        rig.nextScan = [](const auto&) { return ScanOutput{}; };
        QVERIFY(scanNow(*model));
        // An absent map clears the old one, rows and summary alike; otherwise the view would go on
        // showing folders of an earlier scan.
        QVERIFY(!model->hasMap());
        QCOMPARE(rows->count(), 0);
        QCOMPARE(model->mapSummary(), MapSummaryValue{});
    }

    // Holds the executor at a gate to look at the model in the middle of a clean, then lets it go
    // and compares the whole sequence of signals up to cleanFinished. The first scan and the
    // follow-up give different items, so it is clear which of them is being shown.
    void cleanRunsInOrder() {
        Rig rig;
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
            gate.pass();
            CleanResult r;
            r.removedBytes = 1001;
            r.trashedBytes = 7;
            r.simulatorsReset = 1;
            r.emptiedTrash = true;
            // Names the first item the executor received, so the text that comes back proves that
            // the selection went there and the result came from there.
            r.failures = {items.empty() ? "none" : items[0].name + ": skipped by the safety check"};
            return r;
        };
        auto model = rig.make();
        QVERIFY(scanNow(*model));
        model->toggleExpanded("caches");
        model->setShowConfirm(true);

        QStringList log;
        // Every slot writes to the same log, which makes the order across different signals
        // checkable; separate spies would only give the counts.
        connect(model.get(), &AppModel::showConfirmChanged, this,
                [&] { log << QString("showConfirm %1").arg(model->showConfirm()); });
        connect(model.get(), &AppModel::phaseChanged, this, [&] { log << QString("phase %1").arg(int(model->phase())); });
        connect(model.get(), &AppModel::statusChanged, this, [&] { log << "status " + model->status(); });
        connect(model.get(), &AppModel::lastResultChanged, this, [&] { log << "lastResult"; });
        connect(model.get(), &AppModel::findingsPublished, this, [&] { log << "published"; });
        connect(model.get(), &AppModel::cleanFinished, this, [&] { log << "cleanFinished"; });
        QSignalSpy finished(model.get(), &AppModel::cleanFinished);

        model->clean();
        // These three hold as soon as clean() returns, before the event loop turns, so a second
        // click can't find the sheet still open.
        QVERIFY(!model->showConfirm());
        QCOMPARE(model->phase(), AppModel::Cleaning);
        QCOMPARE(model->status(), QString("Cleaning"));
        // The executor is running: still cleaning.
        QTRY_VERIFY(gate.entered());
        // Gives anything that was queued too early a chance to arrive before the phase is looked
        // at again.
        QCoreApplication::processEvents();
        QCOMPARE(model->phase(), AppModel::Cleaning);
        QCOMPARE(model->status(), QString("Cleaning"));
        QVERIFY(!model->lastResultValue());
        gate.open();
        QVERIFY(finished.wait(10000));

        const QString cleaning = QString::number(AppModel::Cleaning);
        const QString scanning = QString::number(AppModel::Scanning);
        const QString ready = QString::number(AppModel::Ready);
        // The result is announced before the follow-up scan starts, so the views can show it while
        // that scan is still running. The phase passes through Scanning on its way to Ready and
        // does not jump there from Cleaning.
        QCOMPARE(log, (QStringList{"showConfirm 0", "phase " + cleaning, "status Cleaning", "lastResult",
                                   "phase " + scanning, "status Looking at app caches", "phase " + ready,
                                   "published", "cleanFinished"}));

        QVERIFY(rig.cleanThread.load() != QThread::currentThread());
        QCOMPARE(rig.cleanCalls.size(), std::size_t(1));
        // From "s Bs u s" only c0 and c3 go to the executor: c1 is blocked and c2 is not selected.
        QCOMPARE(rig.cleanCalls[0], (std::vector<CleanItem>{before[0], before[3]}));
        QVERIFY(model->hasLastResult());
        const CleanResultValue result = model->lastResult();
        QCOMPARE(result.removedBytes, 1001.0);
        QCOMPARE(result.trashedBytes, 7.0);
        QCOMPARE(result.simulatorsReset, 1);
        QCOMPARE(result.emptiedTrash, true);
        QCOMPARE(result.failures, QStringList{"c0: skipped by the safety check"});
        QCOMPARE(model->categoryValues()[0].items[0].name, std::string("after0"));
        // The open card stays open through the clean and the scan after it.
        QCOMPARE(model->expanded(), QStringList{"caches"});
        QCOMPARE(model->phase(), AppModel::Ready);
    }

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
            // 100 for the first clean and 200 for the second. A model that added its results up
            // would show 300.
            r.removedBytes = 100 * ++cleans;
            // Only the first clean fails, so the empty list at the end proves that old failures
            // don't stay behind.
            if (cleans == 1) r.failures = {"c0: Finder declined"};
            return r;
        };
        auto model = rig.make();
        QVERIFY(scanNow(*model));
        for (int i = 1; i <= 2; ++i) {
            // A new spy for each round, so the wait is for the clean of this round.
            QSignalSpy finished(model.get(), &AppModel::cleanFinished);
            model->clean();
            QVERIFY(finished.wait(10000));
        }
        QCOMPARE(model->lastResultValue()->removedBytes, 200);
        QVERIFY(model->lastResultValue()->failures.empty());
        QCOMPARE(model->lastResult().failures, QStringList{});
        // A scan leaves it alone.
        QVERIFY(scanNow(*model));
        QCOMPARE(model->lastResult().removedBytes, 200.0);
    }

    void onlyBlockedSelectionCleansNothing() {
        Rig rig;
        rig.nextScan = [&](const auto&) {
            ScanOutput out;
            out.categories.push_back(category("caches", Risk::safe, itemsFrom("Bs Bs", "c")));
            out.categories.push_back(category("large", Risk::review, itemsFrom("u", "l")));
            return out;
        };
        // The real executor, inside a throw-away home.
        rig.nextClean = [&](std::vector<CleanItem> items) { return cleaner::run(*rig.platform, items, macosProfile()); };
        auto model = rig.make();
        QVERIFY(scanNow(*model));
        // Both items of "caches" carry the selected flag but are blocked, and the one in "large"
        // is free but not selected, so the count is 0.
        QCOMPARE(model->selectedCount(), 0);
        QSignalSpy finished(model.get(), &AppModel::cleanFinished);
        model->clean();
        QVERIFY(finished.wait(10000));

        // The executor is still called, with an empty list. The clean takes its usual way to the
        // end and needs no special case for an empty selection.
        QCOMPARE(rig.cleanCalls.size(), std::size_t(1));
        QVERIFY(rig.cleanCalls[0].empty());
        QCOMPARE(*model->lastResultValue(), CleanResult{});
        // A result of nothing but zeros is still a result, and the flag is what tells it from no
        // clean at all.
        QVERIFY(model->hasLastResult());
        const CleanResultValue result = model->lastResult();
        QCOMPARE(result.removedBytes, 0.0);
        QCOMPARE(result.trashedBytes, 0.0);
        QCOMPARE(result.simulatorsReset, 0);
        QCOMPARE(result.emptiedTrash, false);
        QVERIFY(result.failures.isEmpty());
        QCOMPARE(model->phase(), AppModel::Ready);
    }

    void fullDiskAccessUrl() {
        Rig rig;
        auto model = rig.make();
        model->openFullDiskAccessSettings();
        QCOMPARE(rig.opened.size(), std::size_t(1));
        const QString expected = "x-apple.systempreferences:com.apple.preference.security?Privacy_AllFiles";
        QCOMPARE(rig.opened[0].toString(), expected);
        // Compared in the encoded form too, because QUrl could leave the readable text alike and
        // still escape a character in what is passed on to the system.
        QCOMPARE(QString::fromLatin1(rig.opened[0].toEncoded()), expected);
        QCOMPARE(rig.opened[0].scheme(), QString("x-apple.systempreferences"));
        QCOMPARE(rig.opened[0].query(), QString("Privacy_AllFiles"));
    }

    // Two scans overlap: the first is held at the gate while the second starts and finishes. When
    // the first ends at last, its findings are out of date and must neither replace the newer ones
    // nor be announced.
    void newerScanWins() {
        Rig rig;
        Gate gate;
        std::atomic<int> scans{0};
        rig.nextScan = [&](const auto&) {
            const int n = ++scans;
            // Only the first scan is held. The counter is atomic because both scans can be on
            // their workers at the same time.
            if (n == 1) gate.pass();
            ScanOutput out;
            out.categories.push_back(category(n == 1 ? "older" : "newer", Risk::safe, {}));
            return out;
        };
        auto model = rig.make();
        QSignalSpy finished(model.get(), &AppModel::scanFinished);
        model->scan();
        // The second scan may start only once the first has taken number 1; otherwise the two
        // could swap roles.
        QTRY_VERIFY(gate.entered());
        model->scan();
        QVERIFY(finished.wait(10000));
        gate.open();
        // The older scan has posted its result by the time its worker is done;
        // delivering what is queued applies (or drops) it.
        model->workers()->waitForDone();
        QCoreApplication::processEvents();
        // Still one, so the older result was dropped without a signal.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(model->categoryValues().size(), std::size_t(1));
        QCOMPARE(model->categoryValues()[0].id, std::string("newer"));
    }

    void memoryTimerHoldsModelWeakly() {
        Rig rig;
        // A reading every millisecond, so that several arrive while the test waits.
        auto model = rig.make(std::chrono::milliseconds(1));
        QSignalSpy memory(model.get(), &AppModel::memoryChanged);
        QTRY_VERIFY(memory.count() >= 2);
        // The figure carries the number of its reading, so this shows that the model displays the
        // latest one. No event is handled between the wait and this line, so no further reading
        // can slip in.
        QCOMPARE(model->memoryUsed(), double(8'000'000'000 + rig.memoryCalls.load()));

        // A status line and a scan result still on their way when the model goes away.
        Gate gate;
        // The worker is held until shortly before the model goes away, so its status line and its
        // result are sent while the model is being destroyed.
        rig.nextScan = [&](const scanner::StatusReporter& report) {
            gate.pass();
            report("Looking at logs");
            return ScanOutput{};
        };
        model->scan();
        QTRY_VERIFY(gate.entered());
        model->reportStatus("late");
        // QPointer turns null when its object is destroyed, which makes the end of the model and
        // of its timer visible without touching either.
        QPointer<AppModel> weak(model.get());
        QPointer<QTimer> timer(model->memoryTimer());
        // The model lets its worker finish as it goes; what the worker sends
        // back arrives after.
        gate.open();
        model.reset();
        QVERIFY(!weak);
        QVERIFY(!timer);
        // Taken after the model has gone: from here on the number must not move.
        const int calls = rig.memoryCalls.load();
        // Once this marker runs, everything queued before it has been delivered.
        bool drained = false;
        QMetaObject::invokeMethod(qApp, [&] { drained = true; }, Qt::QueuedConnection);
        QVERIFY(QTest::qWaitFor([&] { return drained; }));
        // A timer that had outlived the model would have taken more readings by now, at one per
        // millisecond.
        QCOMPARE(rig.memoryCalls.load(), calls);
    }

    // Scans and cleans run on the model's own threads, never the process-wide pool.
    void workersOfItsOwn() {
        // Holds a scan at the gate, so that the number of active threads in both pools can be read
        // while it is certainly running.
        Rig rig;
        Gate gate;
        rig.nextScan = [&](const auto&) {
            gate.pass();
            return ScanOutput{};
        };
        auto model = rig.make();
        QSignalSpy finished(model.get(), &AppModel::scanFinished);
        model->scan();
        QTRY_VERIFY(gate.entered());
        QCOMPARE(model->workers()->activeThreadCount(), 1);
        QCOMPARE(QThreadPool::globalInstance()->activeThreadCount(), 0);
        QVERIFY(model->workers() != QThreadPool::globalInstance());
        // Opened before the wait, for the scan can't finish while the gate is closed.
        gate.open();
        QVERIFY(finished.wait(10000));
    }

    // The confirmation plan follows the selection and every scan.
    void planFollowsTheSelection() {
        Rig rig;
        rig.nextScan = [&](const auto&) {
            ScanOutput out;
            out.categories.push_back(category("caches", Risk::safe, itemsFrom("s", "c")));
            // b0 is free and not selected, b1 is selected but blocked. Toggling b0 is what brings
            // the caution tier into the plan.
            CleanCategory backups = category("backups", Risk::caution, itemsFrom("u Bs", "b"));
            backups.warning = "Gone for good.";
            out.categories.push_back(backups);
            return out;
        };
        auto model = rig.make();
        QSignalSpy planned(model.get(), &AppModel::planChanged);
        QVERIFY(scanNow(*model));
        // Publishing the findings announces the plan once, although the categories and the
        // selection both change with it.
        QCOMPARE(planned.count(), 1);
        // A blocked caution item, selected or not, asks for nothing.
        CleanPlanValue plan = model->plan();
        QCOMPARE(plan.groups.size(), 1);
        QVERIFY(plan.risky.isEmpty());
        QVERIFY(!plan.needsAcknowledgement);

        model->toggleItem("backups", qs(model->categoryValues()[1].items[0].id.toString()));
        QCOMPARE(planned.count(), 2);
        plan = model->plan();
        const QList<RiskyCategoryValue> risky = plan.risky;
        QCOMPARE(risky.size(), 1);
        QCOMPARE(risky[0].categoryId, QString("backups"));
        QCOMPARE(risky[0].line, QString("• Title of backups: Gone for good."));
        QVERIFY(plan.needsAcknowledgement);
        QCOMPARE(plan.riskyHeading, QString("You picked something that's hard to undo"));
        const QList<PlanGroupValue> groups = plan.groups;
        // Still a single group, since both items have the same action. It now holds c0 and b0,
        // each of 1 byte, whatever their tiers.
        QCOMPARE(groups.size(), 1);
        QCOMPARE(groups[0].count, 2);
        QCOMPARE(groups[0].bytes, 2.0);

        // A rescan brings a new plan even when the totals stay the same.
        QVERIFY(scanNow(*model));
        QCOMPARE(planned.count(), 3);
        // The scan builds its items anew with b0 not selected, so the choice made before it is
        // gone and nothing is hard to undo any more.
        QVERIFY(!model->plan().needsAcknowledgement);
    }

    // The plan owns the acknowledgement: while a hard-to-undo selection has not
    // been acknowledged, clean() changes nothing and runs nothing, whatever
    // called it; given, it cleans the whole selection.
    void cleanWaitsForTheAcknowledgement() {
        // Tries the same clean twice, first without and then with the acknowledgement. The
        // selection is one safe and one caution item, and the caution item alone is the reason for
        // holding back.
        Rig rig;
        rig.nextScan = [&](const auto&) {
            ScanOutput out;
            out.categories.push_back(category("caches", Risk::safe, itemsFrom("s", "c")));
            out.categories.push_back(category("backups", Risk::caution, itemsFrom("s", "b")));
            return out;
        };
        auto model = rig.make();
        QVERIFY(scanNow(*model));
        model->setShowConfirm(true);
        QVERIFY(model->plan().needsAcknowledgement);
        QVERIFY(!model->acknowledged());
        QVERIFY(!model->canClean());

        // Spies on everything a clean would announce at its start and its end, to show that the
        // refusal is complete and not merely an early stop.
        QSignalSpy phases(model.get(), &AppModel::phaseChanged);
        QSignalSpy statuses(model.get(), &AppModel::statusChanged);
        QSignalSpy confirms(model.get(), &AppModel::showConfirmChanged);
        QSignalSpy results(model.get(), &AppModel::lastResultChanged);
        model->clean();
        // A clean that had been started in spite of the refusal would be over after this line, and
        // its signals delivered by the next one, so the zeros below can't come from looking too
        // early.
        model->workers()->waitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(model->phase(), AppModel::Ready);
        // The sheet stays open, so the user can still give the acknowledgement there.
        QVERIFY(model->showConfirm());
        QCOMPARE(phases.count(), 0);
        QCOMPARE(statuses.count(), 0);
        QCOMPARE(confirms.count(), 0);
        QCOMPARE(results.count(), 0);
        QVERIFY(rig.cleanCalls.empty());
        QVERIFY(!model->hasLastResult());

        QSignalSpy canClean(model.get(), &AppModel::canCleanChanged);
        model->setAcknowledged(true);
        QVERIFY(model->canClean());
        QCOMPARE(canClean.count(), 1);
        QSignalSpy finished(model.get(), &AppModel::cleanFinished);
        model->clean();
        QCOMPARE(model->phase(), AppModel::Cleaning);
        QVERIFY(finished.wait(10000));
        QCOMPARE(rig.cleanCalls.size(), std::size_t(1));
        // Both items are cleaned, the safe one too: the refusal before did not drop anything from
        // the selection.
        QCOMPARE(rig.cleanCalls[0].size(), std::size_t(2));
    }

    // An acknowledgement holds for the plan it was given for: opening the sheet
    // again and every change of the selection or the findings take it back.
    void acknowledgementIsTakenBack_data() {
        // The column kept says whether the acknowledgement should still hold after the operation.
        // In the last two rows the plan stays as it was, so there is no reason to ask again.
        QTest::addColumn<QString>("op");
        QTest::addColumn<bool>("kept");
        QTest::addRow("sheet opened again") << "reopen" << false;
        QTest::addRow("item toggled") << "item" << false;
        QTest::addRow("category toggled") << "category" << false;
        QTest::addRow("rescan") << "scan" << false;
        QTest::addRow("blocked item: nothing changed") << "blocked" << true;
        QTest::addRow("card opened") << "expand" << true;
    }

    void acknowledgementIsTakenBack() {
        QFETCH(QString, op);
        QFETCH(bool, kept);
        Rig rig;
        rig.nextScan = [&](const auto&) {
            ScanOutput out;
            // One free and one blocked item: the first is for the toggle that changes the
            // selection, the second for the toggle that must change nothing.
            out.categories.push_back(category("caches", Risk::safe, itemsFrom("s Bs", "c")));
            out.categories.push_back(category("backups", Risk::caution, itemsFrom("s", "b")));
            return out;
        };
        auto model = rig.make();
        QVERIFY(scanNow(*model));
        model->setShowConfirm(true);
        model->setAcknowledged(true);
        QVERIFY(model->canClean());
        // Created after the acknowledgement was given, so it counts only its being taken back.
        QSignalSpy acknowledged(model.get(), &AppModel::acknowledgedChanged);

        // A reference into the model's own records. It is read before the operation and not again
        // after the scan, which replaces those records.
        const auto& caches = model->categoryValues()[0];
        if (op == "reopen") {
            // Closing and opening again is enough, without any change to the selection: whoever
            // opens the sheet has to confirm what it shows now.
            model->setShowConfirm(false);
            model->setShowConfirm(true);
        } else if (op == "item") {
            model->toggleItem("caches", qs(caches.items[0].id.toString()));
        } else if (op == "category") {
            model->toggleCategory("caches");
        } else if (op == "scan") {
            QVERIFY(scanNow(*model));
        } else if (op == "blocked") {
            // Item 1 is the blocked one, so the toggle is ignored and the acknowledgement stays.
            model->toggleItem("caches", qs(caches.items[1].id.toString()));
        } else {
            model->toggleExpanded("caches");
        }
        QCOMPARE(model->acknowledged(), kept);
        QCOMPARE(acknowledged.count(), kept ? 0 : 1);
        // The backup is still selected: without the acknowledgement nothing cleans.
        QVERIFY(model->plan().needsAcknowledgement);
        // The acknowledgement and the permission to clean go together here, because the plan still
        // needs it in every row.
        QCOMPARE(model->canClean(), kept);
        QSignalSpy finished(model.get(), &AppModel::cleanFinished);
        model->clean();
        QCOMPARE(model->phase(), kept ? AppModel::Cleaning : AppModel::Ready);
        if (kept) QVERIFY(finished.wait(10000));
        // Waits in both cases, so that a clean started against the rule would have been recorded
        // before the number of calls is compared.
        model->workers()->waitForDone();
        QCOMPARE(rig.cleanCalls.size(), std::size_t(kept ? 1 : 0));
    }

    // With the engine's own defaults: the model publishes what the pipeline finds
    // in the home folder, and the probes' snapshots.
    // Asked to end: a clean is waited for until it stops (the engine's
    // executor stops after the item it is removing), and nothing starts
    // after it; a scan, which runs to its end, is waited for no longer than
    // the grace, so the program can end without it.
    void endingWaitsForACleanAndNotForAScan() {
        {
            Rig rig;
            rig.nextScan = [](const scanner::StatusReporter&) {
                ScanOutput out;
                out.categories.push_back(category("caches", Risk::safe, itemsFrom("s", "c")));
                return out;
            };
            Gate gate;
            // Held at the gate, so the clean is certainly under way when the model is asked to
            // end.
            rig.nextClean = [&](std::vector<CleanItem>) {
                gate.pass();
                return CleanResult{};
            };
            auto model = rig.make();
            QVERIFY(scanNow(*model));
            model->clean();
            QTRY_VERIFY(gate.entered());
            QSignalSpy started(model.get(), &AppModel::scanStarted);
            // The gate is opened from another thread, because the test's own thread is blocked
            // inside endBackgroundWork until the clean is over.
            std::thread finishing([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                gate.open();
            });
            const auto asked = std::chrono::steady_clock::now();
            // The grace of 50 ms is much shorter than the 300 ms the clean still takes. Returning
            // true after at least that long shows that the grace does not cut a clean short.
            QVERIFY(model->endBackgroundWork(std::chrono::milliseconds(50)));
            QVERIFY(std::chrono::steady_clock::now() - asked >= std::chrono::milliseconds(300));
            // Joined while the gate still exists, since the thread uses it by reference.
            finishing.join();
            QVERIFY(model->ending().load());
            // The clean's end arrives, and starts no scan.
            QCoreApplication::processEvents();
            QTest::qWait(50);
            QCOMPARE(started.count(), 0);
            // Without the follow-up scan nothing moves the phase on, so it stays where the clean
            // had put it.
            QCOMPARE(model->phase(), AppModel::Cleaning);
        }
        {
            Rig rig;
            Gate gate;
            rig.nextScan = [&](const scanner::StatusReporter&) {
                gate.pass();
                return ScanOutput{};
            };
            auto model = rig.make();
            model->scan();
            QTRY_VERIFY(gate.entered());
            const auto asked = std::chrono::steady_clock::now();
            // False says that the scan was still running when the grace of 200 ms was over. The
            // upper bound below leaves room for a slow machine but would catch a wait for the
            // scan's end, which can't come while the gate is closed.
            QVERIFY(!model->endBackgroundWork(std::chrono::milliseconds(200)));
            QVERIFY(std::chrono::steady_clock::now() - asked < std::chrono::seconds(1));
            // Has to come before the end of the block: the model waits for its worker when it is
            // destroyed, and the worker waits for this gate.
            gate.open();
        }
    }

    // The one test that builds the model without the Rig. Only openUrl is replaced, so the scan
    // and the probes are the engine's own, working on a fixture home and the figures of the fake
    // platform.
    void engineDefaults() {
        testing::FixtureHome home;
        home.file("Library/Caches/org.example.app/blob", 3'000'000);
        home.file("Library/Logs/example.log", 400'000);
        home.file("Downloads/example-installer.deb", 2'000);
        auto platform = std::make_shared<testing::FakePlatform>(home.path());
        platform->capacity = platform::VolumeCapacity{500'000'000'000, 200'000'000'000, 210'000'000'000, {}, {}};
        platform->systemFiles["/proc/meminfo"] =
            "MemTotal:       16000000 kB\nMemAvailable:    6000000 kB\nSwapTotal: 0 kB\nSwapFree: 0 kB\n";

        AppModel::Services services;
        std::vector<QUrl> opened;
        services.openUrl = [&](const QUrl& u) { opened.push_back(u); };
        AppModel model(platform, macosProfile(), services);
        // Compares with a fresh reading of the same platform instead of fixed numbers, so the test
        // checks that the model passes the probes' values on, not how they are worked out.
        QVERIFY(model.disk() == DiskInfo::current(*platform));
        QVERIFY(model.memory() == MemoryInfo::current(*platform));
        QVERIFY(scanNow(model));

        // What the fixture holds: one cache folder and one log, both pre-selected;
        // the package is no installer of this layout. The two advice cards that
        // are always there.
        const auto& published = model.categoryValues();
        QCOMPARE(published.size(), std::size_t(2));
        QCOMPARE(published[0].id, std::string("caches"));
        QCOMPARE(published[0].items.size(), std::size_t(1));
        QCOMPARE(published[0].items[0].name, std::string("org.example.app"));
        // The size is the space allocated on the disk, not the 3,000,000 bytes written, and that
        // depends on the file system under the fixture. It is therefore measured here rather than
        // spelled out.
        QCOMPARE(published[0].items[0].bytes, testing::allocatedTree(home.at("Library/Caches/org.example.app")));
        QVERIFY(published[0].items[0].selected);
        QCOMPARE(published[1].id, std::string("logs"));
        QCOMPARE(published[1].items.size(), std::size_t(1));
        QCOMPARE(published[1].items[0].name, std::string("example.log"));
        QCOMPARE(published[1].items[0].bytes, testing::allocated(home.at("Library/Logs/example.log")));
        QVERIFY(published[1].items[0].selected);
        QStringList tips;
        for (const Tip& t : model.tipValues()) tips << QString::fromStdString(t.title);
        QCOMPARE(tips, (QStringList{"Apple's own storage tools", "\"System Data\" shrinks itself"}));
        QVERIFY(!model.needsFullDiskAccess());
        QCOMPARE(model.phase(), AppModel::Ready);
        // The scan has read the disk again in the meantime, and the model must still agree with
        // the platform.
        QVERIFY(model.disk() == DiskInfo::current(*platform));
    }
};

// Supplies main() with an application object, which the event loop, the timers and the queued
// calls in these tests depend on. The class is declared in this source file and not in a header,
// so the generated moc code has to be included below it.
QTEST_MAIN(AppModelTest)
#include "app_model_test.moc"
