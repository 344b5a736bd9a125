// The findings column as the user sees it: views are loaded from the Velmora
// module into a QQuickView with a real AppModel whose scan runner hands back
// fixture findings. Any QML warning fails the test that caused it.
#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include "present/plan.h"
#include "layouts/profile.h"
#include "model/format.h"
#include "views/support/data_text.h"
#include "views/support/view_rig.h"

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using namespace velmora;
using namespace velmora::testing;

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

QStringList sorted(QStringList list) {
    list.sort();
    return list;
}

QString accessible(QQuickItem* item, QAccessible::Text what) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(item);
    return iface ? iface->text(what) : QStringLiteral("<none>");
}

// Visible texts below `root` that still hold what only the raw form has: a
// line break, a C1 control, a direction override or a decoding's mark for
// bytes that were not UTF-8.
QStringList rawLeftovers(QObject* root) {
    static const QRegularExpression raw(QStringLiteral("[\\n\\x{9B}\\x{202E}\\x{FFFD}]"));
    QStringList out;
    for (QObject* o : everything(root)) {
        auto* item = qobject_cast<QQuickItem*>(o);
        if (!item || !item->isVisible() || !o->inherits("QQuickText")) continue;
        const QString text = o->property("text").toString();
        if (raw.match(text).hasMatch()) out << text;
    }
    return out;
}

// The rig of these tests: scans say what they measure, and the memory card
// and restart callout follow a quick memory refresh.
ViewRig::Options findingsRig(std::int64_t swap = 0) {
    ViewRig::Options o;
    o.memory.swap = swap;
    o.memoryInterval = std::chrono::milliseconds(50);
    o.scanStatus = "Measuring app caches";
    return o;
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
    void wordsOfTheLayout();
    void sheetFollowsShowConfirm();
    void dataIsShownAsPlainText();
    void statusLineIsPlainText();
    void everySymbolHasAGlyph();
};

void FindingsViewTest::scanningStateThenFindings() {
    ViewRig rig(findingsRig());
    rig.scanGate.close();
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
    rig.scanGate.open();
    QVERIFY(published.wait(10000));
    // A scan that found nothing ends on the findings page, with the zero total.
    QTRY_VERIFY(!find(root, "scanningLoader"));
    QVERIFY(find(root, "findingsLoader"));
    QCOMPARE(texts(root, "total"), QStringList{fmt(0)});
    // The next scan starts with no categories, so the scanning state returns.
    rig.scanGate.close();
    rig.model->scan();
    QTRY_VERIFY(find(root, "scanningLoader"));
    rig.scanGate.open();
    QTRY_VERIFY(!find(root, "scanningLoader"));
    // A later scan keeps the findings page when there are categories.
    rig.publish({{category("caches", Risk::safe, {item("a", 2'000'000)})}, {}, false});
    QTRY_VERIFY(!find(root, "scanningLoader"));
    rig.scanGate.close();
    // The views follow the phase as it changes, so once they have heard of
    // the scan the column has made its choice.
    QSignalSpy phases(rig.model.get(), &AppModel::phaseChanged);
    rig.model->scan();
    QCOMPARE(phases.count(), 1);
    QCOMPARE(rig.model->phase(), AppModel::Scanning);
    QVERIFY(!find(root, "scanningLoader"));
    QVERIFY(find(root, "findingsLoader"));
    rig.scanGate.open();
}

void FindingsViewTest::figuresAndCountLines() {
    ViewRig rig(findingsRig());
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
    ViewRig rig(findingsRig());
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
    ViewRig rig(findingsRig(swap));
    rig.publish(ScanOutput{});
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
    rig.setMemory({16'000'000'000, 6'000'000'000, 0, shown ? 0 : 4'000'000'000, 1});
    QTRY_COMPARE(bool(find(root, "restartSection")), !shown);
}

void FindingsViewTest::accessBannerOnlyWithTheFlag_data() {
    QTest::addColumn<bool>("flag");
    QTest::addRow("needed") << true;
    QTest::addRow("not needed") << false;
}
void FindingsViewTest::accessBannerOnlyWithTheFlag() {
    QFETCH(bool, flag);
    ViewRig rig(findingsRig());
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
    ViewRig rig(findingsRig());
    rig.publish({{}, {tip("one"), tip("two"), tip("three"), tip("four")}, false});
    QQuickItem* root = rig.show("Item { property AppModel appModel; TipsSection { objectName: \"tips\"; width: "
                                + QByteArray::number(width) + "; tips: appModel.tips; words: appModel.words } }");
    QVERIFY(root);
    auto* section = find(root, "tips");
    QVERIFY(section);
    QCOMPARE(section->property("columns").toInt(), columns);
    QCOMPARE(section->property("columnWidth").toDouble(), columnWidth);
    auto* grid = find(root, "tipsGrid");
    QCOMPARE(grid->property("columns").toInt(), columns);
}

void FindingsViewTest::tipButtonsAndSizes() {
    ViewRig rig(findingsRig());
    rig.publish({{},
                 {tip("both", std::nullopt, "Open Storage Settings", "x-apple.systempreferences:com.apple.settings.Storage"),
                  tip("title only", 0, "Show in Finder"),
                  tip("target only", 1'234'000, std::nullopt, "file:///tmp"),
                  tip("none")},
                 false});
    QQuickItem* root =
        rig.show("Item { property AppModel appModel; TipsSection { width: 700; tips: appModel.tips; words: appModel.words } }");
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
    ViewRig rig(findingsRig());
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
    QCOMPARE(rig.model->categoryValues()[1].checkState(), CheckState::off);
    QCOMPARE(boxes[1]->property("checkState").toInt(), 0);
    rig.click(boxes[0]);
    QTRY_COMPARE(boxes[0]->property("checkState").toInt(), 2);
    // The mixed glyph is a minus, the on glyph a check mark.
    rig.click(boxes[0]);
    QTRY_COMPARE(boxes[0]->property("checkState").toInt(), 0);
    QCOMPARE(texts(root, "countLine").value(0), "2 items");
    QCOMPARE(texts(root, "countLine").value(3), fmt(5'000'000) + " selected");
}

void FindingsViewTest::itemRows() {
    ViewRig rig(findingsRig());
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
    // The blocked row hears the click and the model refuses it.
    QSignalSpy blockedClicks(findAll(root, "rowArea").value(1), SIGNAL(clicked(QQuickMouseEvent*)));
    QSignalSpy selection(rig.model.get(), &AppModel::selectionChanged);
    rig.click(findAll(root, "itemName").value(1));
    QCOMPARE(blockedClicks.count(), 1);
    QCOMPARE(selection.count(), 0);
    QCOMPARE(findAll(root, "itemCheck").value(1)->property("checkState").toInt(), 0);
}

void FindingsViewTest::window() {
    ViewRig rig(findingsRig());
    rig.scanGate.close();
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
    // Keys reach the shortcut as they are sent, so a scan it started would
    // have been announced by the time the key click returns.
    QTRY_COMPARE(rig.scans.load(), 1);
    QSignalSpy started(rig.model.get(), &AppModel::scanStarted);
    QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(started.count(), 0);
    QSignalSpy published(rig.model.get(), &AppModel::findingsPublished);
    rig.scanGate.open();
    QVERIFY(published.wait(10000));
    QCOMPARE(rig.model->phase(), AppModel::Ready);
    QCOMPARE(rig.scans.load(), 1);
    // Ready: one press starts exactly one scan.
    window->requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(window));
    QTRY_VERIFY(window->property("canScan").toBool());
    QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(started.count(), 1);
    // The key press may already have run the event loop past the publish.
    QTRY_COMPARE_WITH_TIMEOUT(published.count(), 2, 10000);
    QCOMPARE(rig.scans.load(), 2);
    // With the confirmation sheet open the selection it shows must stay: no scan.
    QTRY_VERIFY(window->property("canScan").toBool());
    rig.model->setShowConfirm(true);
    QVERIFY(!window->property("canScan").toBool());
    QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
    QCOMPARE(started.count(), 1);
    rig.model->setShowConfirm(false);
    QVERIFY(window->property("canScan").toBool());
}

// Everything the window shows in words comes from its layout: a Linux window
// never names the Mac, the Finder or its privacy settings, and a Mac window
// says what the Mac layout says.
void FindingsViewTest::wordsOfTheLayout() {
    ViewRig rig(findingsRig(5'000'000'000));
    rig.publish({{category("caches", Risk::safe, {item("a", 2'000'000, true, false, "/home/u/.cache/a")}),
                  category("large", Risk::review, {item("b", 600'000'000, false, false, "/home/u/b", CleanAction::trash())}),
                  category("trash", Risk::caution, {item("c", 3'000, false, false, std::nullopt, CleanAction::emptyTrash())})},
                 {tip("one")},
                 true});
    rig.model->toggleExpanded("caches");
    rig.model->toggleCategory("trash");
    QQmlComponent component(rig.view.engine());
    component.setData("import Velmora\nMain {}", QUrl(QStringLiteral("qrc:/test/Window.qml")));
    std::unique_ptr<QObject> object(
        component.createWithInitialProperties({{"appModel", QVariant::fromValue(rig.model.get())}}));
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    QVERIFY(window);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    rig.model->setShowConfirm(true);
    QTRY_VERIFY(find(window->contentItem(), "sheetLoader"));

    const QVariantMap words = rig.model->words();
    QStringList shown;
    QList<QQuickItem*> pending{window->contentItem()};
    while (!pending.isEmpty()) {
        QQuickItem* item = pending.takeLast();
        if (!item->isVisible()) continue;
        const QVariant text = item->property("text");
        if (text.isValid() && !text.toString().isEmpty()) shown << text.toString();
        pending.append(item->childItems());
    }
    for (const char* key : {"tagline", "findingsIntro", "restartTitle", "accessTitle", "accessText", "safeDescription",
                            "sheetFootnote"})
        QVERIFY2(shown.contains(words[key].toString()), key);
    // A settings button only where the layout has a settings page to open.
    QCOMPARE(bool(find(window->contentItem(), "openSettings")), !words["accessButton"].toString().isEmpty());
    if (testLayout() == Layout::linux) {
        const QRegularExpression other(
            QStringLiteral(R"(macOS|\bMac\b|Finder|iCloud|Apple|Xcode|iPhone|Time Machine|System Settings|Full Disk Access)"));
        for (const QString& text : shown) QVERIFY2(!other.match(text).hasMatch(), qPrintable(text));
    }
}

void FindingsViewTest::sheetFollowsShowConfirm() {
    ViewRig rig(findingsRig());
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

// Names, details, reasons, notes and tips come from the disk, desktop entries
// and processes. Whatever they hold, each is one line of plain text, drawn and
// read to screen readers alike, and no picture it names is fetched or drawn.
void FindingsViewTest::dataIsShownAsPlainText() {
    ImageServer server;
    const DataTexts data(server);
    ViewRig rig(findingsRig());
    std::vector<CleanCategory> categories;
    std::vector<Tip> tips;
    QStringList shownTwice;
    QStringList shownOnce;
    for (std::size_t i = 0; i < data.cases().size(); ++i) {
        const DataText& text = data.cases()[i];
        CleanItem plain = item(text.raw, 2'000'000, false);
        plain.detail = text.raw;
        CleanItem blocked = item(text.raw, 1'000'000, true, true, "/tmp/x");
        blocked.blockedReason = text.raw;
        CleanCategory c = category("c" + std::to_string(i), Risk(i % 3), {plain, blocked});
        c.title = c.summary = c.outcome = text.raw;
        c.note = c.warning = text.raw;
        categories.push_back(c);
        Tip t = tip(text.raw, 1'000, text.raw, "file:///tmp");
        t.detail = text.raw;
        tips.push_back(t);
        shownOnce << text.shown;
        shownTwice << text.shown << text.shown;
    }
    rig.publish({categories, tips, false});
    for (const CleanCategory& c : categories) rig.model->toggleExpanded(QString::fromStdString(c.id));
    QQuickItem* root = rig.show("Findings { width: 1000; height: 9000 }");
    QVERIFY(root);
    QTRY_COMPARE(findAll(root, "itemName").size(), shownTwice.size());
    QTRY_COMPARE(findAll(root, "tipAction").size(), shownOnce.size());

    QCOMPARE(sorted(texts(root, "itemName")), sorted(shownTwice));
    QCOMPARE(sorted(texts(root, "itemDetail")), sorted(shownTwice));
    QCOMPARE(sorted(texts(root, "secondLine")), sorted(shownOnce));
    QCOMPARE(sorted(texts(root, "tipAction")), sorted(shownOnce));
    for (const char* name : {"itemName", "itemDetail", "secondLine"})
        for (QQuickItem* line : findAll(root, name)) QCOMPARE(line->property("lineCount").toInt(), 1);
    QCOMPARE(rawLeftovers(root), QStringList{});
    QCOMPARE(notPlain(root), QStringList{});

    // Screen readers get the same text.
    QStringList names;
    QStringList descriptions;
    for (QQuickItem* check : findAll(root, "itemCheck")) {
        names << accessible(check, QAccessible::Name);
        descriptions << accessible(check, QAccessible::Description);
    }
    QCOMPARE(sorted(names), sorted(shownTwice));
    QCOMPARE(sorted(descriptions), sorted(shownTwice));
    names.clear();
    for (QQuickItem* check : findAll(root, "categoryCheck")) names << accessible(check, QAccessible::Name);
    QCOMPARE(sorted(names), sorted(shownOnce));

    QCOMPARE(server.connectionsAfterSettling(), 0);
}

// The status line repeats what the scan is reading, which may be a name.
void FindingsViewTest::statusLineIsPlainText() {
    ImageServer server;
    const DataTexts data(server);
    const DataText status = data.joined();
    ViewRig::Options options = findingsRig();
    options.scanStatus = status.raw;
    ViewRig rig(options);
    rig.scanGate.close();
    QQuickItem* root = rig.show("ContentView { width: 1220; height: 820 }");
    QVERIFY(root);
    QTRY_COMPARE(texts(root, "statusText"), QStringList{status.shown});
    QQuickItem* line = find(root, "statusText");
    QCOMPARE(line->property("lineCount").toInt(), 1);
    QCOMPARE(accessible(line, QAccessible::Name), status.shown);
    QCOMPARE(notPlain(root), QStringList{});
    QCOMPARE(server.connectionsAfterSettling(), 0);
    rig.scanGate.open();
}

QTEST_MAIN(FindingsViewTest)
// Every symbol a layout names (its categories, its tips, the sheet's groups)
// is drawn by a glyph of the icon font, never the neutral dot of an unknown
// name: "wrench.and.screwdriver" for old versions of developer tools,
// "archivebox" for leftovers of removed apps among them.
void FindingsViewTest::everySymbolHasAGlyph() {
    ViewRig rig(findingsRig());
    QQuickItem* root = rig.showAlone("Item { function glyphOf(name) { return Theme.glyph(name) } }");
    QVERIFY(root);
    QStringList symbols;
    for (const LayoutProfile* profile : {&linuxProfile(), &macosProfile()}) {
        for (const auto& entry : profile->catalogue) symbols << entry.symbol;
        for (const auto& tip : profile->tips) symbols << tip.symbol;
    }
    for (const auto& family : present::planFamilies()) symbols << family.symbol;
    QVERIFY(symbols.contains("wrench.and.screwdriver"));
    QVERIFY(symbols.contains("archivebox"));
    for (const QString& symbol : symbols) {
        QVariant glyph;
        QVERIFY(QMetaObject::invokeMethod(root, "glyphOf", Q_RETURN_ARG(QVariant, glyph), Q_ARG(QVariant, symbol)));
        QVERIFY2(glyph.toString() != "circle", qPrintable(symbol));
    }
}

#include "findings_view_test.moc"
