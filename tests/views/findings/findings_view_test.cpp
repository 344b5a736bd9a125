// The findings column as the user sees it: views are loaded from the Velmora
// module into a QQuickView with a real AppModel whose scan runner hands back
// fixture findings. Any QML warning fails the test that caused it.
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>

#include "model/app_model.h"
#include "model/format.h"
#include "support/fake_platform.h"
#include "support/fixture_home.h"

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using namespace velmora;

namespace {

QStringList warnings;
QtMessageHandler previousHandler = nullptr;

void recordWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg || type == QtCriticalMsg) warnings << message;
    if (previousHandler) previousHandler(type, context, message);
}

CleanItem item(std::string name, std::int64_t bytes, bool selected = true, bool blocked = false,
               std::optional<std::string> url = std::nullopt, CleanAction action = CleanAction::remove()) {
    CleanItem i;
    i.id = Uuid::random();
    i.name = std::move(name);
    i.detail = "~/Library/Caches/" + i.name;
    i.bytes = bytes;
    i.selected = selected;
    i.url = std::move(url);
    i.action = std::move(action);
    if (blocked) i.blockedReason = "Editor is open \xE2\x80\x94 quit it to include this";
    return i;
}

CleanCategory category(std::string id, Risk risk, std::vector<CleanItem> items) {
    CleanCategory c;
    c.id = std::move(id);
    c.title = "Title of " + c.id;
    c.symbol = "shippingbox";
    c.risk = risk;
    c.summary = "summary of " + c.id;
    c.outcome = "outcome";
    c.items = std::move(items);
    return c;
}

Tip tip(std::string title, std::optional<std::int64_t> bytes = std::nullopt,
        std::optional<std::string> actionTitle = std::nullopt, std::optional<std::string> target = std::nullopt) {
    Tip t;
    t.id = Uuid::random();
    t.title = std::move(title);
    t.symbol = "cpu";
    t.detail = "detail";
    t.bytes = bytes;
    t.actionTitle = std::move(actionTitle);
    t.target = std::move(target);
    return t;
}

QString fmt(std::int64_t bytes) { return QString::fromStdString(formatBytes(bytes)); }

// One AppModel with fake collaborators and one view to show a QML type in.
class Rig {
public:
    explicit Rig(std::int64_t swap = 0) : platform_(std::make_shared<testing::FakePlatform>(home_.path())) {
        AppModel::Services s;
        s.scan = [this](const std::vector<RunningApp>&, const scanner::StatusReporter& report) {
            report("Measuring app caches");
            ++scans;
            std::unique_lock lock(m_);
            released_.wait(lock, [this] { return !held_; });
            return output_;
        };
        s.clean = [](std::vector<CleanItem>) { return CleanResult{}; };
        s.runningApps = [] { return std::vector<RunningApp>{}; };
        s.memory = [this] {
            std::lock_guard lock(m_);
            return MemoryInfo{16'000'000'000, 6'000'000'000, 0, swap_, 1};
        };
        s.disk = [] { return DiskInfo{1'000'000'000'000, 250'000'000'000}; };
        s.openUrl = [](const QUrl&) {};
        s.memoryInterval = std::chrono::milliseconds(50);
        swap_ = swap;
        model = std::make_unique<AppModel>(platform_, std::move(s));
        view.resize(1220, 1000);
        // The module lives in the program's resources.
        view.engine()->addImportPath(QStringLiteral("qrc:/"));
    }
    ~Rig() {
        release();
        delete root;
    }

    // Scans wait until released.
    void hold() {
        std::lock_guard lock(m_);
        held_ = true;
    }
    void release() {
        std::lock_guard lock(m_);
        held_ = false;
        released_.notify_all();
    }

    void setSwap(std::int64_t swap) {
        std::lock_guard lock(m_);
        swap_ = swap;
    }

    void publish(ScanOutput output) {
        {
            std::lock_guard lock(m_);
            output_ = std::move(output);
        }
        QSignalSpy published(model.get(), &AppModel::findingsPublished);
        model->scan();
        QVERIFY(published.wait(10000));
    }

    QQuickItem* show(const QByteArray& qml, const QVariantMap& extra = {}) {
        QQmlComponent component(view.engine());
        component.setData("import QtQuick\nimport Velmora\n" + qml, QUrl(QStringLiteral("qrc:/test/Host.qml")));
        if (!component.isReady())
            for (const QQmlError& e : component.errors()) qWarning().noquote() << e.toString();
        QVariantMap props = extra;
        props.insert(QStringLiteral("appModel"), QVariant::fromValue(model.get()));
        root = qobject_cast<QQuickItem*>(component.createWithInitialProperties(props));
        if (!root) return nullptr;
        root->setParentItem(view.contentItem());
        view.show();
        if (!QTest::qWaitForWindowExposed(&view)) return nullptr;
        return root;
    }

    void click(QQuickItem* item) {
        const QPointF p = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(&view, Qt::LeftButton, {}, p.toPoint());
    }

    std::atomic<int> scans{0};
    std::unique_ptr<AppModel> model;
    QQuickView view;
    QQuickItem* root = nullptr;

private:
    testing::FixtureHome home_;
    std::shared_ptr<testing::FakePlatform> platform_;
    std::mutex m_;
    std::condition_variable released_;
    bool held_ = false;
    ScanOutput output_;
    std::int64_t swap_ = 0;
};

void collect(QObject* root, std::vector<QObject*>& out, std::set<QObject*>& seen) {
    if (!root || !seen.insert(root).second) return;
    out.push_back(root);
    for (QObject* child : root->children()) collect(child, out, seen);
    if (auto* item = qobject_cast<QQuickItem*>(root))
        for (QQuickItem* child : item->childItems()) collect(child, out, seen);
    // A popup's content lives in its own item.
    const QVariant content = root->property("contentItem");
    if (content.isValid()) collect(content.value<QObject*>(), out, seen);
}

// Items of that name, visible ones only, top to bottom then left to right.
QList<QQuickItem*> findAll(QObject* root, const QString& name) {
    std::vector<QObject*> all;
    std::set<QObject*> seen;
    collect(root, all, seen);
    QList<QQuickItem*> out;
    for (QObject* o : all)
        if (o->objectName() == name)
            if (auto* item = qobject_cast<QQuickItem*>(o); item && item->isVisible()) out << item;
    std::stable_sort(out.begin(), out.end(), [](QQuickItem* a, QQuickItem* b) {
        const QPointF pa = a->mapToScene(QPointF()), pb = b->mapToScene(QPointF());
        return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
    });
    return out;
}

QQuickItem* find(QObject* root, const QString& name) {
    const auto all = findAll(root, name);
    return all.isEmpty() ? nullptr : all.first();
}

QStringList texts(QObject* root, const QString& name) {
    QStringList out;
    for (QQuickItem* i : findAll(root, name)) out << i->property("text").toString();
    return out;
}

}  // namespace

class FindingsViewTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { previousHandler = qInstallMessageHandler(recordWarnings); }
    void init() { warnings.clear(); }
    void cleanup() { QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n'))); }

    void scanningStateThenFindings();
    void figuresAndCountLines();
    void numeralsFollowTheFixedTierPositions_data();
    void numeralsFollowTheFixedTierPositions();
    void restartCalloutThreshold_data();
    void restartCalloutThreshold();
    void accessBannerOnlyWithTheFlag_data();
    void accessBannerOnlyWithTheFlag();
    void tipGridColumns_data();
    void tipGridColumns();
    void tipButtonsAndSizes();
    void checkBoxStates();
    void itemRows();
    void window();
    void sheetFollowsShowConfirm();
    void pictures();
};

void FindingsViewTest::scanningStateThenFindings() {
    Rig rig;
    rig.hold();
    // The root view starts the scan itself; until it publishes, the main
    // column shows the scanning state with the live status line.
    QQuickItem* root = rig.show("ContentView { width: 1220; height: 820 }");
    QVERIFY(root);
    auto* scanning = find(root, "scanningLoader");
    QVERIFY(scanning);
    QVERIFY(scanning->property("shown").toBool());
    QTRY_COMPARE(texts(root, "statusText"), QStringList{"Measuring app caches"});
    QVERIFY(!find(root, "total"));
    QSignalSpy published(rig.model.get(), &AppModel::findingsPublished);
    rig.release();
    QVERIFY(published.wait(10000));
    // A scan that found nothing ends on the findings page, with the zero total.
    QTRY_VERIFY(!find(root, "scanningLoader"));
    QVERIFY(find(root, "findingsLoader"));
    QCOMPARE(texts(root, "total"), QStringList{fmt(0)});
    // The next scan starts with no categories, so the scanning state returns.
    rig.hold();
    rig.model->scan();
    QTRY_VERIFY(find(root, "scanningLoader"));
    rig.release();
    QTRY_VERIFY(!find(root, "scanningLoader"));
    // A later scan keeps the findings page when there are categories.
    rig.publish({{category("caches", Risk::safe, {item("a", 2'000'000)})}, {}, false});
    QTRY_VERIFY(!find(root, "scanningLoader"));
    rig.hold();
    rig.model->scan();
    QCOMPARE(rig.model->phase(), int(AppModel::Scanning));
    QTest::qWait(100);
    QVERIFY(!find(root, "scanningLoader"));
    QVERIFY(find(root, "findingsLoader"));
    rig.release();
}

void FindingsViewTest::figuresAndCountLines() {
    Rig rig;
    rig.publish({{category("caches", Risk::safe, {item("a", 2'000'000, false), item("b", 3'000'000, false)}),
                  category("logs", Risk::safe, {item("one", 1'500'000, false)}),
                  category("derived", Risk::safe, {}),
                  category("trash", Risk::caution, {item("zero", 0, true)})},
                 {},
                 false});
    QQuickItem* root = rig.show("Findings { width: 1000; height: 3000 }");
    QVERIFY(root);
    QCOMPARE(texts(root, "total"), QStringList{fmt(6'500'000)});
    QTRY_COMPARE(texts(root, "totalFigure").size(), 4);
    QStringList totals;
    for (QQuickItem* t : findAll(root, "totalFigure")) totals << t->property("text").toString();
    QCOMPARE(totals, (QStringList{fmt(5'000'000), fmt(1'500'000), "—", "—"}));
    QCOMPARE(texts(root, "countLine"), (QStringList{"2 items", "1 item", "0 items", fmt(0) + " selected"}));
}

void FindingsViewTest::numeralsFollowTheFixedTierPositions_data() {
    QTest::addColumn<QList<int>>("risks");
    QTest::addColumn<QStringList>("numerals");
    QTest::addRow("all three") << QList<int>{0, 1, 2} << QStringList{"01", "02", "03"};
    QTest::addRow("only caution") << QList<int>{2} << QStringList{"03"};
    QTest::addRow("safe and caution") << QList<int>{0, 2} << QStringList{"01", "03"};
}
void FindingsViewTest::numeralsFollowTheFixedTierPositions() {
    QFETCH(QList<int>, risks);
    QFETCH(QStringList, numerals);
    Rig rig;
    std::vector<CleanCategory> cats;
    for (int r : risks) cats.push_back(category("c" + std::to_string(r), Risk(r), {item("x", 5'000'000)}));
    rig.publish({cats, {}, false});
    QQuickItem* root = rig.show("Findings { width: 1000; height: 3000 }");
    QVERIFY(root);
    QCOMPARE(texts(root, "numeral"), numerals);
}

void FindingsViewTest::restartCalloutThreshold_data() {
    QTest::addColumn<qint64>("swap");
    QTest::addColumn<bool>("shown");
    QTest::addRow("exactly 4,000,000,000") << qint64(4'000'000'000) << true;
    QTest::addRow("one byte less") << qint64(3'999'999'999) << false;
    QTest::addRow("none") << qint64(0) << false;
    QTest::addRow("far above") << qint64(12'000'000'000) << true;
}
void FindingsViewTest::restartCalloutThreshold() {
    QFETCH(qint64, swap);
    QFETCH(bool, shown);
    Rig rig(swap);
    rig.publish({});
    QQuickItem* root = rig.show("Findings { width: 1000; height: 3000 }");
    QVERIFY(root);
    QCOMPARE(bool(find(root, "restartSection")), shown);
    if (shown) {
        QCOMPARE(texts(root, "calloutAmount"), QStringList{"≈ " + fmt(swap)});
        const QString explanation = texts(root, "calloutExplanation").value(0);
        QCOMPARE(explanation.count(fmt(swap)), 1);
        QVERIFY(explanation.startsWith("When apps need more memory than you have"));
    }
    // It follows the memory refresh while the page is open.
    rig.setSwap(shown ? 0 : 4'000'000'000);
    QTRY_COMPARE(bool(find(root, "restartSection")), !shown);
}

void FindingsViewTest::accessBannerOnlyWithTheFlag_data() {
    QTest::addColumn<bool>("flag");
    QTest::addRow("needed") << true;
    QTest::addRow("not needed") << false;
}
void FindingsViewTest::accessBannerOnlyWithTheFlag() {
    QFETCH(bool, flag);
    Rig rig;
    rig.publish({{category("caches", Risk::safe, {item("a", 2'000'000)})}, {}, flag});
    QQuickItem* root = rig.show("Findings { width: 1000; height: 3000 }");
    QVERIFY(root);
    QCOMPARE(bool(find(root, "accessSection")), flag);
    // Hidden, it leaves no gap: the first tier follows the header directly.
    auto* tier = find(root, "tierSection0");
    QVERIFY(tier);
    auto* header = find(root, "total");
    QVERIFY(header);
    const qreal gap = tier->mapToScene(QPointF()).y() - header->mapToScene(QPointF()).y();
    if (flag) {
        auto* banner = find(root, "accessSection");
        QVERIFY(gap > banner->height());
    } else {
        QVERIFY(gap < 200);
    }
}

void FindingsViewTest::tipGridColumns_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("columns");
    QTest::addColumn<double>("columnWidth");
    QTest::addRow("611") << 611 << 1 << 611.0;
    QTest::addRow("612") << 612 << 2 << 300.0;
    QTest::addRow("923") << 923 << 2 << 455.5;
    QTest::addRow("924") << 924 << 3 << 300.0;
    QTest::addRow("narrow") << 120 << 1 << 120.0;
}
void FindingsViewTest::tipGridColumns() {
    QFETCH(int, width);
    QFETCH(int, columns);
    QFETCH(double, columnWidth);
    Rig rig;
    rig.publish({{}, {tip("one"), tip("two"), tip("three"), tip("four")}, false});
    QQuickItem* root = rig.show("Item { property AppModel appModel; TipsSection { objectName: \"tips\"; width: "
                                + QByteArray::number(width) + "; tips: appModel.tips } }");
    QVERIFY(root);
    auto* section = find(root, "tips");
    QVERIFY(section);
    QCOMPARE(section->property("columns").toInt(), columns);
    QCOMPARE(section->property("columnWidth").toDouble(), columnWidth);
    auto* grid = find(root, "tipsGrid");
    QCOMPARE(grid->property("columns").toInt(), columns);
}

void FindingsViewTest::tipButtonsAndSizes() {
    Rig rig;
    rig.publish({{},
                 {tip("both", std::nullopt, "Open Storage Settings", "x-apple.systempreferences:com.apple.settings.Storage"),
                  tip("title only", 0, "Show in Finder"),
                  tip("target only", 1'234'000, std::nullopt, "file:///tmp"),
                  tip("none")},
                 false});
    QQuickItem* root = rig.show("Item { property AppModel appModel; TipsSection { width: 700; tips: appModel.tips } }");
    QVERIFY(root);
    QCOMPARE(texts(root, "tipAction"), QStringList{"Open Storage Settings"});
    // A present size is shown, zero included; an absent one is not.
    QCOMPARE(texts(root, "tipBytes"), (QStringList{fmt(0), fmt(1'234'000)}));
    // Cards are at least 150 high, with the button at the bottom.
    auto* button = find(root, "tipAction");
    auto* card = button->parentItem();
    QVERIFY(card->height() >= 150);
    QCOMPARE(button->y() + button->height(), card->height() - 16);
}

void FindingsViewTest::checkBoxStates() {
    Rig rig;
    rig.publish({{category("mixed", Risk::safe, {item("a", 2'000'000, true), item("b", 3'000'000, false)}),
                  category("blocked", Risk::safe, {item("c", 2'000'000, true, true), item("d", 2'000'000, true, true)}),
                  category("empty", Risk::review, {}),
                  category("on", Risk::caution, {item("e", 5'000'000, true)})},
                 {},
                 false});
    QQuickItem* root = rig.show("Findings { width: 1000; height: 3000 }");
    QVERIFY(root);
    const auto boxes = findAll(root, "categoryCheck");
    QCOMPARE(boxes.size(), 4);
    QList<int> states;
    QList<bool> enabled;
    for (QQuickItem* b : boxes) {
        states << b->property("checkState").toInt();
        enabled << b->isEnabled();
    }
    QCOMPARE(states, (QList<int>{1, 0, 0, 2}));
    QCOMPARE(enabled, (QList<bool>{true, false, false, true}));
    // Clicking a disabled box changes nothing; clicking the mixed one selects all.
    rig.click(boxes[1]);
    QCOMPARE(rig.model->checkState("blocked"), 0);
    rig.click(boxes[0]);
    QTRY_COMPARE(boxes[0]->property("checkState").toInt(), 2);
    // The mixed glyph is a minus, the on glyph a check mark.
    rig.click(boxes[0]);
    QTRY_COMPARE(boxes[0]->property("checkState").toInt(), 0);
    QCOMPARE(texts(root, "countLine").value(0), "2 items");
    QCOMPARE(texts(root, "countLine").value(3), fmt(5'000'000) + " selected");
}

void FindingsViewTest::itemRows() {
    Rig rig;
    const std::string longName(200, 'n');
    rig.publish({{category("caches", Risk::safe,
                           {item("plain", 2'000'000, true, false, "file:///tmp/plain"),
                            item("blocked", 3'000'000, true, true, "file:///tmp/blocked"),
                            item("zero", 0, false),
                            item(longName + "-end", 1'000'000, false),
                            item("trash", 9'000'000, true, false, "file:///tmp/t", CleanAction::emptyTrash())})},
                 {},
                 false});
    rig.model->toggleExpanded("caches");
    QQuickItem* root = rig.show("Findings { width: 1000; height: 3000 }");
    QVERIFY(root);
    QTRY_COMPARE(findAll(root, "itemCheck").size(), 5);
    const auto checks = findAll(root, "itemCheck");
    QList<int> states;
    QList<bool> enabled;
    for (QQuickItem* b : checks) {
        states << b->property("checkState").toInt();
        enabled << b->isEnabled();
    }
    // A selected but blocked item shows off and disabled.
    QCOMPARE(states, (QList<int>{2, 0, 0, 0, 2}));
    QCOMPARE(enabled, (QList<bool>{true, false, true, true, true}));
    QCOMPARE(texts(root, "itemSize"),
             (QStringList{fmt(2'000'000), fmt(3'000'000), "—", fmt(1'000'000), fmt(9'000'000)}));
    const QStringList details = texts(root, "itemDetail");
    QCOMPARE(details.value(1), "Editor is open — quit it to include this");
    // Reveal buttons: only with a URL, never for emptying the Trash.
    QCOMPARE(findAll(root, "revealButton").size(), 2);
    // Long names are cut in the middle.
    auto* longText = findAll(root, "itemName").value(3);
    QCOMPARE(longText->property("elide").toInt(), int(Qt::ElideMiddle));
    QVERIFY(longText->width() < 1000);
    // Dividers between rows, none after the last.
    QCOMPARE(findAll(root, "itemDivider").size(), 4);
    // Clicking a row toggles it; clicking a blocked row does nothing.
    rig.click(findAll(root, "itemName").value(2));
    QTRY_COMPARE(findAll(root, "itemCheck").value(2)->property("checkState").toInt(), 2);
    rig.click(findAll(root, "itemName").value(1));
    QTest::qWait(50);
    QCOMPARE(findAll(root, "itemCheck").value(1)->property("checkState").toInt(), 0);
}

void FindingsViewTest::window() {
    Rig rig;
    rig.hold();
    QQmlComponent component(rig.view.engine());
    component.setData("import Velmora\nMain {}", QUrl(QStringLiteral("qrc:/test/Window.qml")));
    std::unique_ptr<QObject> object(
        component.createWithInitialProperties({{"appModel", QVariant::fromValue(rig.model.get())}}));
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    QVERIFY(window);
    QCOMPARE(window->title(), QString("Velmora"));
    QCOMPARE(window->size(), QSize(1220, 820));
    QCOMPARE(window->minimumSize(), QSize(1080, 740));
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window));
    // The root view started the first scan; while it runs, Ctrl+R does nothing.
    QTRY_COMPARE(rig.scans.load(), 1);
    QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
    QTest::qWait(100);
    QCOMPARE(rig.scans.load(), 1);
    QSignalSpy published(rig.model.get(), &AppModel::findingsPublished);
    rig.release();
    QVERIFY(published.wait(10000));
    QCOMPARE(rig.model->phase(), int(AppModel::Ready));
    // Ready: one press starts exactly one scan.
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTRY_VERIFY(window->property("canScan").toBool());
    QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
    // The key press may already have run the event loop past the publish.
    QTRY_COMPARE_WITH_TIMEOUT(published.count(), 2, 10000);
    QCOMPARE(rig.scans.load(), 2);
    QTest::qWait(100);
    QCOMPARE(rig.scans.load(), 2);
}

void FindingsViewTest::sheetFollowsShowConfirm() {
    Rig rig;
    rig.publish({{category("caches", Risk::safe, {item("a", 2'000'000)})}, {}, false});
    QQuickItem* root = rig.show("ContentView { width: 1220; height: 1000 }");
    QVERIFY(root);
    QVERIFY(!find(root, "sheetLoader"));
    // Set from anywhere, the sheet shows; the model clearing it closes it.
    rig.model->setShowConfirm(true);
    QTRY_VERIFY(find(root, "sheetLoader"));
    QTRY_VERIFY(find(root, "sheetLoader")->property("item").value<QObject*>());
    rig.model->setShowConfirm(false);
    QTRY_VERIFY(!find(root, "sheetLoader"));
    // Escape closes it, and showConfirm follows.
    rig.view.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&rig.view));
    rig.model->setShowConfirm(true);
    QTRY_VERIFY(find(root, "sheetLoader"));
    QTest::keyClick(&rig.view, Qt::Key_Escape);
    QTRY_VERIFY(!rig.model->showConfirm());
    QTRY_VERIFY(!find(root, "sheetLoader"));
}

// Not a check: with VELMORA_VIEW_SHOTS=DIR it saves pictures of the whole
// window on fixture findings, for looking at the views beside their design.
void FindingsViewTest::pictures() {
    const QString dir = qEnvironmentVariable("VELMORA_VIEW_SHOTS");
    if (dir.isEmpty()) QSKIP("set VELMORA_VIEW_SHOTS=DIR to save pictures");
    Rig rig(6'200'000'000);
    auto caches = category("caches", Risk::safe,
                           {item("com.example.Editor", 1'240'000'000, true, true, "file:///tmp/a"),
                            item("org.mozilla.firefox", 412'000'000, true, false, "file:///tmp/b"),
                            item("pip", 96'400'000, true, false, "file:///tmp/c")});
    caches.title = "App caches";
    caches.summary = "Temporary files apps rebuild on their own";
    caches.outcome = "The folders' contents are deleted; apps rebuild them as they need them.";
    auto logs = category("logs", Risk::safe, {item("DiagnosticReports", 38'000'000, true)});
    logs.title = "Logs & crash reports";
    logs.symbol = "doc.text.magnifyingglass";
    auto large = category("large", Risk::review,
                          {item("ubuntu-24.04-desktop-amd64.iso", 6'114'000'000, false, false, "file:///tmp/d"),
                           item("recording.mov", 812'000'000, false, false, "file:///tmp/e")});
    large.title = "Very large files";
    large.symbol = "square.stack.3d.up";
    large.summary = "Files over 500 MB anywhere in your home folder";
    large.outcome = "Moved to the Trash, so you can still drag them back.";
    large.warning = "These are your own files. Look at each one before you clear it.";
    auto trash = category("trash", Risk::caution, {});
    trash.title = "Empty the Trash";
    trash.symbol = "trash";
    trash.note = "Velmora can't read the Trash without Full Disk Access";
    rig.publish({{caches, logs, large, trash},
                 {tip("Apple's own storage tools", std::nullopt, "Open Storage Settings", "x-apple.systempreferences:x"),
                  tip("Dropbox & cloud folders", 2'400'000'000, "Show in Finder", "file:///tmp"),
                  tip("Claude's workspace", 9'800'000'000)},
                 true});
    rig.model->toggleExpanded("caches");
    rig.model->toggleExpanded("large");
    rig.model->toggleItem("large", QString::fromStdString(large.items[0].id.toString()));
    rig.view.resize(1220, 1700);
    QQuickItem* root = rig.show("ContentView { width: 1220; height: 1700 }");
    QVERIFY(root);
    QTest::qWait(3000);
    QVERIFY(rig.view.grabWindow().save(dir + "/findings.png"));
    warnings.clear();
}

QTEST_MAIN(FindingsViewTest)
#include "findings_view_test.moc"
