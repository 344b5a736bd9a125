// The sidebar and the confirmation sheet as the user sees them: each view is
// loaded from the Velmora module into a QQuickView with a real AppModel whose
// scan and clean runners are fakes.
#include <QAccessible>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <cmath>
#include <limits>

#include "bridge/dial_math.h"
#include "layouts/profile.h"
#include "model/format.h"
#include "model/language.h"
#include "views/support/data_text.h"
#include "views/support/view_rig.h"

// The views sit in a QML module linked as a static plugin. A static plugin has to be imported by
// name in the executable, or the module's types cannot be found when the rig loads a view.
Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using namespace velmora;
using velmora::testing::DataText;
using velmora::testing::DataTexts;
using velmora::testing::findObject;
using velmora::testing::ImageServer;
using velmora::testing::notPlain;
using velmora::testing::textOf;
using velmora::testing::ViewRig;

namespace {

// Builds one finding with the fields the views read. Selected and blocked are separate flags, so
// an item can be both; a test that wants a blocked item must also spell out selected, because it
// comes first in the argument list. The id is random, so a test that needs it has to read it back.
CleanItem item(std::string name, std::int64_t bytes, CleanAction action, bool selected = true, bool blocked = false) {
    CleanItem i;
    i.id = Uuid::random();
    i.name = std::move(name);
    // Reads i.name, not name: the parameter was moved from on the line before and its content is
    // no longer specified.
    i.detail = "~/" + i.name;
    i.bytes = bytes;
    i.action = std::move(action);
    i.selected = selected;
    // A blocked item is one that carries a reason; there is no separate flag. The three escaped
    // bytes are the UTF-8 form of a long dash, and the space after them ends the last hex escape.
    if (blocked) i.blockedReason = "Editor is open \xE2\x80\x94 quit it to include this";
    return i;
}

// Builds a category whose title follows from its id, so "large" becomes "Title of large"; the
// acknowledgement test compares against exactly that wording. Without a warning argument the
// category has none, which is a case of its own on the sheet.
CleanCategory category(std::string id, Risk risk, std::vector<CleanItem> items,
                       std::optional<std::string> warning = std::nullopt) {
    CleanCategory c;
    c.id = std::move(id);
    c.title = "Title of " + c.id;
    c.symbol = "shippingbox";
    c.risk = risk;
    c.summary = "summary";
    c.outcome = "outcome";
    c.warning = std::move(warning);
    c.items = std::move(items);
    return c;
}

// Expected sizes go through formatBytes instead of being written out, so the tests check which
// number a view shows and stay valid if the format of sizes changes.
QString fmt(std::int64_t bytes) { return QString::fromStdString(formatBytes(bytes)); }

// These tests look at hidden items too.
QList<QQuickItem*> findAll(QObject* root, const QString& name) { return testing::findAll(root, name, false); }
// Because hidden items are found too, a result that is not null says nothing about what the user
// sees. Tests that care ask isVisible() or the item's own shown property as well.
QQuickItem* find(QObject* root, const QString& name) { return testing::find(root, name, false); }

// The colours are compared exactly with what the views report, apart from a small tolerance on
// alpha in the dial test. A change of palette in the views has to be repeated here.
const QColor kMint("#7CF2C4");
const QColor kAmber("#F2B84B");
const QColor kCoral("#FF6B5A");

}  // namespace

// Qt Test runs the private slots in the order declared, calls init() before each test function and
// each data row, and pairs a slot with the one of the same name ending in _data. The class holds
// no members: a test that needs a view builds its own ViewRig, so no selection, phase or result
// carries over from one test to the next.
class SidebarViewTest : public QObject {
    Q_OBJECT

private slots:
    // Any warning from a view file fails the test that caused it.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("\\.qml"))); }

    void arcFractions_data();
    void arcFractions();
    void dialReadsTheModel();
    void dialCentreText_data();
    void dialCentreText();

    void confirmGroupsInOrder();
    void confirmOnlyTrash();
    void confirmSaysWhatComesBack();
    void acknowledgementForCautionSelections();
    void noAcknowledgementWhenCautionItemsAreBlocked();
    void escapeClosesWithoutCleaning();
    void reopeningClearsTheAcknowledgement();
    void sheetListsArePlainText();

    void cleanButtonWithNothingSelected();
    void cleanButtonWhileScanning();
    void cleanButtonWhileCleaning();
    void cleanButtonWithZeroByteItem();

    void resultNote_data();
    void resultNote();
    void failureLinesArePlainText();

    void memoryCardState_data();
    void memoryCardState();
    void memoryCardSwap_data();
    void memoryCardSwap();

    void sidebarIsWhole_data();
    void sidebarIsWhole();
};

// ---- Disk dial ------------------------------------------------------------

void SidebarViewTest::arcFractions_data() {
    // The rows give the three inputs first and the three expected fractions after them. In every
    // row kept plus reclaim equals used, and used stays between 0 and 1, whatever the input; a new
    // row should keep to that.
    QTest::addColumn<double>("total");
    QTest::addColumn<double>("free");
    QTest::addColumn<double>("selected");
    QTest::addColumn<double>("kept");
    QTest::addColumn<double>("reclaim");
    QTest::addColumn<double>("used");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::addRow("failed snapshot: full in-use ring") << 1.0 << 0.0 << 0.0 << 1.0 << 0.0 << 1.0;
    // Used is (1000 - 250) / 1000 = 0.75, reclaim is 100 / 1000 = 0.1, and kept is the rest, 0.65.
    QTest::addRow("plain") << 1000.0 << 250.0 << 100.0 << 0.65 << 0.1 << 0.75;
    QTest::addRow("no selection") << 1000.0 << 250.0 << 0.0 << 0.75 << 0.0 << 0.75;
    QTest::addRow("free above total: nothing") << 100.0 << 200.0 << 50.0 << 0.0 << 0.0 << 0.0;
    // Only 100 - 40 = 60 is in use, so a selection of 90 counts as 60: reclaim takes the whole 0.6
    // and nothing is kept.
    QTest::addRow("selection above used fills it") << 100.0 << 40.0 << 90.0 << 0.0 << 0.6 << 0.6;
    QTest::addRow("selection equal to used") << 100.0 << 40.0 << 60.0 << 0.0 << 0.6 << 0.6;
    QTest::addRow("zero total divides by one") << 0.0 << 0.0 << 0.0 << 0.0 << 0.0 << 0.0;
    QTest::addRow("negative total") << -50.0 << 0.0 << 10.0 << 0.0 << 0.0 << 0.0;
    // Used would come to 150 / 100, so it is held at 1 and the ring is full, not overlapping
    // itself.
    QTest::addRow("negative free") << 100.0 << -50.0 << 0.0 << 1.0 << 0.0 << 1.0;
    QTest::addRow("negative selection reclaims nothing") << 100.0 << 40.0 << -30.0 << 0.6 << 0.0 << 0.6;
    // A NaN total or a NaN free leaves nothing to draw, so all three are 0. A NaN selection spoils
    // only itself: it counts as nothing selected and the used arc stays at 0.6. An infinite
    // selection is merely a very large one and fills the used part.
    QTest::addRow("NaN total") << nan << 0.0 << 0.0 << 0.0 << 0.0 << 0.0;
    QTest::addRow("NaN free") << 100.0 << nan << 10.0 << 0.0 << 0.0 << 0.0;
    QTest::addRow("NaN selection") << 100.0 << 40.0 << nan << 0.6 << 0.0 << 0.6;
    QTest::addRow("infinite selection") << 100.0 << 40.0 << inf << 0.0 << 0.6 << 0.6;
}

void SidebarViewTest::arcFractions() {
    QFETCH(double, total);
    QFETCH(double, free);
    QFETCH(double, selected);
    QFETCH(double, kept);
    QFETCH(double, reclaim);
    QFETCH(double, used);

    const auto f = ui::arcFractions(total, free, selected);
    // An absolute bound, since 0.75 - 0.1 is not exactly 0.65 in binary and since a relative
    // comparison leaves no room at all around an expected 0. A NaN result fails here too, because
    // no comparison with NaN is true.
    QVERIFY2(std::abs(f.kept - kept) < 1e-12, qPrintable(QString::number(f.kept)));
    QVERIFY2(std::abs(f.reclaim - reclaim) < 1e-12, qPrintable(QString::number(f.reclaim)));
    QVERIFY2(std::abs(f.used - used) < 1e-12, qPrintable(QString::number(f.used)));

    // The singleton the dial calls gives the same three numbers.
    const QVariantMap m = DialMath().arcFractions(total, free, selected);
    QCOMPARE(m.value("kept").toDouble(), f.kept);
    QCOMPARE(m.value("reclaim").toDouble(), f.reclaim);
    QCOMPARE(m.value("used").toDouble(), f.used);
}

// Checks the path from the model to the dial: disk numbers come from the rig's options, the
// selection from the published findings, and the dial must follow when the selection changes
// later.
void SidebarViewTest::dialReadsTheModel() {
    ViewRig::Options options;
    options.memory = {16'000'000'000, 6'000'000'000, 0, 0, 1};
    options.disk = {1'000'000, 400'000};
    ViewRig rig(options);
    rig.publish({category("caches", Risk::safe, {item("a", 150'000, CleanAction::removeContents())})});
    QQuickItem* sidebar = rig.show("Sidebar { height: 1000 }");
    QVERIFY(sidebar);
    QQuickItem* dial = find(sidebar, "diskDial");
    QVERIFY(dial);
    const QVariantMap f = dial->property("fractions").toMap();
    // With 1,000,000 in total and 400,000 free, used is 0.6. The one selected item of 150,000
    // gives a reclaim of 0.15, which leaves 0.45 kept.
    QCOMPARE(f.value("used").toDouble(), 0.6);
    QCOMPARE(f.value("reclaim").toDouble(), 0.15);
    QVERIFY(std::abs(f.value("kept").toDouble() - 0.45) < 1e-12);
    QCOMPARE(textOf(find(dial, "totalText")), "of " + fmt(1'000'000));

    // Unticking the only item takes the reclaim arc away.
    const auto& c = rig.model->categoryValues().front();
    // The id was drawn at random in item(), so it is taken from the model's own copy. With nothing
    // selected, the kept arc grows from 0.45 back to the full 0.6, and it does so at once, without
    // waiting for the event loop.
    rig.model->toggleItem("caches", QString::fromStdString(c.items.front().id.toString()));
    QCOMPARE(dial->property("fractions").toMap().value("reclaim").toDouble(), 0.0);
    QCOMPARE(dial->property("fractions").toMap().value("kept").toDouble(), 0.6);
}

void SidebarViewTest::dialCentreText_data() {
    QTest::addColumn<double>("total");
    QTest::addColumn<double>("free");
    QTest::addColumn<double>("selected");
    QTest::addColumn<QColor>("eyebrow");
    QTest::addColumn<bool>("afterShown");

    // The quiet colour of the label: a light tone at 32 percent opacity. It is the expected colour
    // whenever free space is not low.
    const QColor faint = QColor::fromRgbF(239 / 255.0, 232 / 255.0, 218 / 255.0, 0.32);
    QTest::addRow("failed snapshot") << 1.0 << 0.0 << 0.0 << kCoral << false;
    // The percent sign is doubled because addRow takes a printf format. The limit lies between
    // this row and the next: 49 of 1000 is under 5 percent and turns the label coral, 50 of 1000
    // is exactly 5 percent and does not.
    QTest::addRow("4.9%% free") << 1000.0 << 49.0 << 0.0 << kCoral << false;
    QTest::addRow("exactly 5%% free") << 1000.0 << 50.0 << 0.0 << faint << false;
    QTest::addRow("one byte selected") << 1000.0 << 500.0 << 1.0 << faint << true;
}

void SidebarViewTest::dialCentreText() {
    QFETCH(double, total);
    QFETCH(double, free);
    QFETCH(double, selected);
    QFETCH(QColor, eyebrow);
    QFETCH(bool, afterShown);

    ViewRig rig;
    // The dial is created alone from QML source, with its numbers and labels written into the
    // text. Seventeen significant digits are enough for a double to be read back as the same
    // value, so rows right at a limit are not shifted by printing them.
    QQuickItem* dial = rig.showAlone("DiskDial { total: " + QByteArray::number(total, 'g', 17) +
                                    "; free: " + QByteArray::number(free, 'g', 17) +
                                    "; selected: " + QByteArray::number(selected, 'g', 17) +
                                    "; texts: ({ freeLabel: \"Free now\", ofTotal: \"of 1 TB\", afterClean: \"" +
                                    (afterShown ? QByteArray("→ 9 GB after") : QByteArray()) + "\" }) }");
    QVERIFY(dial);
    const QColor shown = find(dial, "freeEyebrow")->property("color").value<QColor>();
    // Alpha is compared with a tolerance because colour channels are stored in steps: 0.32 may
    // come back as 82 / 255, about 0.3216. rgb() leaves alpha out, so the second half compares
    // only red, green and blue, exactly.
    QVERIFY2(std::abs(shown.alphaF() - eyebrow.alphaF()) < 0.01 && shown.rgb() == eyebrow.rgb(),
             qPrintable(shown.name(QColor::HexArgb)));
    QCOMPARE(textOf(find(dial, "freeText")), fmt(static_cast<std::int64_t>(free)));
    QCOMPARE(find(dial, "afterRow")->property("shown").toBool(), afterShown);
    if (afterShown) QCOMPARE(textOf(find(dial, "afterText")), QString("→ 9 GB after"));
}

// ---- Confirmation sheet ---------------------------------------------------

void SidebarViewTest::confirmGroupsInOrder() {
    // One category for each way of cleaning, with decoys among them: c3 and d3 are selected but
    // blocked, d2 is free but not selected. Their sizes are far larger than the others, so
    // counting one by mistake would change the amounts visibly.
    ViewRig rig;
    rig.publish({
        category("caches", Risk::safe,
                 {item("c1", 100'000'000, CleanAction::removeContents()),
                  item("c2", 20'000'000, CleanAction::remove()),
                  // Blocked though selected: it never counts.
                  item("c3", 5'000'000'000, CleanAction::removeContents(), true, true)}),
        category("olddownloads", Risk::review,
                 {item("d1", 300'000'000, CleanAction::trash()),
                  item("d2", 7'000'000'000, CleanAction::trash(), false),
                  item("d3", 9'000'000'000, CleanAction::trash(), true, true)}),
        category("simulators", Risk::review,
                 {item("s1", 0, CleanAction::resetSimulator("U1")), item("s2", 0, CleanAction::resetSimulator("U2"))}),
        category("trash", Risk::review, {item("t1", 0, CleanAction::emptyTrash())}),
    });
    QQuickItem* sheet = rig.show("ConfirmSheet {}");
    QVERIFY(sheet);

    QStringList titles, amounts;
    // The rows are collected by name in a fixed order, so the lists below check titles and
    // amounts, not the order on screen. A missing group makes the lists shorter and fails the
    // comparison.
    for (QQuickItem* row : findAll(sheet, "group_regen") + findAll(sheet, "group_trash") +
                               findAll(sheet, "group_sims") + findAll(sheet, "group_empty")) {
        titles << row->property("groupTitle").toString();
        amounts << row->property("amount").toString();
    }
    QCOMPARE(titles, (QStringList{"Cleared for good", "Moved to the Trash", "Simulators reset", "Trash emptied"}));
    // Cleared for good is 100 + 20 million from two different actions, removeContents and remove.
    // The Trash group is d1 alone. Simulators and the emptied Trash have items of 0 bytes here and
    // show a count, with the singular for one.
    QCOMPARE(amounts, (QStringList{fmt(120'000'000), fmt(300'000'000), "2 items", "1 item"}));

    // And they are drawn top to bottom in that order.
    QList<qreal> ys;
    for (const char* id : {"group_regen", "group_trash", "group_sims", "group_empty"})
        ys << find(sheet, id)->mapToScene(QPointF()).y();
    // is_sorted accepts equal values, so four rows drawn on top of each other would pass it. The
    // next line rules that out.
    QVERIFY(std::is_sorted(ys.begin(), ys.end()));
    QVERIFY(ys.first() < ys.last());

    // The button sums the groups: 120 + 300 million. No category here has the caution risk, so
    // there is nothing to acknowledge and the button is enabled from the start.
    QCOMPARE(textOf(find(sheet, "confirmButton")), "Clean " + fmt(420'000'000));
    QCOMPARE(find(sheet, "acknowledgement")->isVisible(), false);
    QCOMPARE(find(sheet, "confirmButton")->isEnabled(), true);
}

void SidebarViewTest::confirmOnlyTrash() {
    ViewRig rig;
    rig.publish({category("olddownloads", Risk::review,
                          {item("d1", 300'000'000, CleanAction::trash()), item("d2", 2'000'000, CleanAction::trash())})});
    QQuickItem* sheet = rig.show("ConfirmSheet {}");
    QVERIFY(sheet);
    const QVariantList groups = sheet->property("groups").toList();
    // Groups without items are left out of the sheet's list altogether, not just hidden, so the
    // count is 1.
    QCOMPARE(groups.size(), 1);
    QQuickItem* row = find(sheet, "group_trash");
    QVERIFY(row);
    QCOMPARE(row->property("groupTitle").toString(), "Moved to the Trash");
    QCOMPARE(row->property("amount").toString(), fmt(302'000'000));
    QCOMPARE(find(row, "groupAmount")->property("color").value<QColor>(), kAmber);
    QVERIFY(!find(sheet, "acknowledgement")->isVisible());
}

// What is deleted for good comes back by itself on a Mac; on Linux build
// folders, virtual environments and old versions come back only with the
// next build or install, and the sheet says so.
void SidebarViewTest::confirmSaysWhatComesBack() {
    ViewRig rig;
    // One item of each action that deletes directly, removeContents and remove. Both fall into the
    // same group, so its single line has to speak for caches and build folders alike.
    rig.publish({category("caches", Risk::safe, {item("c1", 100'000'000, CleanAction::removeContents())}),
                 category("buildfolders", Risk::review, {item("b1", 10'000'000, CleanAction::remove())})});
    QQuickItem* sheet = rig.show("ConfirmSheet {}");
    QVERIFY(sheet);
    QQuickItem* row = find(sheet, "group_regen");
    QVERIFY(row);
    const QString line =
        testing::testLayout() == Layout::linux
            ? "Caches, logs, build output and old versions. They're deleted directly \u2014 that's what actually "
              "frees the space. Caches come back on their own; build folders and versions come back when you next "
              "build or install."
            : "Caches, logs and build files. They rebuild themselves, so they're deleted directly \u2014 that's what "
              "actually frees the space.";
    // Collects every visible text below the row and looks for the sentence among them, so the test
    // does not depend on which item holds it. contains() on a list compares whole entries: the
    // sentence must be there complete, not as part of a longer one.
    QStringList shown;
    for (QObject* o : testing::everything(row))
        if (auto* text = qobject_cast<QQuickItem*>(o); text && text->isVisible() && o->property("text").isValid())
            shown << o->property("text").toString();
    QVERIFY2(shown.contains(line), qPrintable(shown.join(" | ")));
}

void SidebarViewTest::acknowledgementForCautionSelections() {
    ViewRig rig;
    // Of the three caution categories, archives has only a blocked item and must not be named. The
    // safe one is never named as risky. That leaves large and backups, in the order published.
    rig.publish({
        category("caches", Risk::safe, {item("c1", 10, CleanAction::removeContents())}),
        category("large", Risk::caution, {item("l1", 1000, CleanAction::trash())}, "Gone for good."),
        category("archives", Risk::caution, {item("a1", 1000, CleanAction::remove(), true, true)}, "Blocked."),
        category("backups", Risk::caution, {item("b1", 2000, CleanAction::remove())}),
    });
    QQuickItem* sheet = rig.show("ConfirmSheet {}");
    QVERIFY(sheet);
    rig.model->setShowConfirm(true);
    QQuickItem* ack = find(sheet, "acknowledgement");
    QVERIFY(ack && ack->isVisible());

    QStringList lines;
    for (QQuickItem* line : findAll(sheet, "riskyLine"))
        if (line->isVisible()) lines << textOf(line);
    // Backups has no warning, so its line ends right after the colon and the space; that space
    // belongs to the expected text.
    QCOMPARE(lines, (QStringList{"• Title of large: Gone for good.", "• Title of backups: "}));

    QQuickItem* confirm = find(sheet, "confirmButton");
    QCOMPARE(confirm->isEnabled(), false);
    QCOMPARE(confirm->opacity(), 0.4);
    // A real click on the disabled button, besides the property check: the clean runner must not
    // have been called.
    rig.click(confirm);
    QCOMPARE(rig.cleanCalls(), 0);

    QQuickItem* box = find(sheet, "understoodBox");
    rig.click(box);
    QCOMPARE(sheet->property("understood").toBool(), true);
    QCOMPARE(confirm->isEnabled(), true);
    QCOMPARE(confirm->opacity(), 1.0);
    // The box toggles. One click ticks it, this one takes the tick back and must disable the
    // button again, and the third leaves it ticked for the clean that follows.
    rig.click(box);
    QCOMPARE(confirm->isEnabled(), false);
    rig.click(box);
    QVERIFY(confirm->isEnabled());

    // Made before the click, because a spy counts only signals sent after it exists. The sheet
    // closes as soon as the button is clicked, while the end of the clean arrives later through
    // the event loop that wait() runs.
    QSignalSpy finished(rig.model.get(), &AppModel::cleanFinished);
    rig.click(confirm);
    QCOMPARE(rig.model->showConfirm(), false);
    QVERIFY(finished.wait(10000));
    QCOMPARE(rig.cleanCalls(), 1);
}

void SidebarViewTest::noAcknowledgementWhenCautionItemsAreBlocked() {
    ViewRig rig;
    rig.publish({
        category("caches", Risk::safe, {item("c1", 10, CleanAction::removeContents())}),
        category("archives", Risk::caution, {item("a1", 1000, CleanAction::remove(), true, true)}, "Blocked."),
        // Unselected caution items do not ask either.
        category("large", Risk::caution, {item("l1", 1000, CleanAction::trash(), false)}, "Gone."),
    });
    QQuickItem* sheet = rig.show("ConfirmSheet {}");
    QVERIFY(sheet);
    // Risk alone does not ask for the tick: a caution category counts only if it has an item that
    // is selected and not blocked. Here one category fails on the second condition and the other
    // on the first.
    QVERIFY(!find(sheet, "acknowledgement")->isVisible());
    QVERIFY(find(sheet, "confirmButton")->isEnabled());
    // Just c1 counts. The blocked 1000 bytes and the unselected 1000 bytes are both left out of
    // the figure on the button.
    QCOMPARE(textOf(find(sheet, "confirmButton")), "Clean " + fmt(10));
}

void SidebarViewTest::escapeClosesWithoutCleaning() {
    ViewRig rig;
    rig.publish({category("caches", Risk::safe, {item("c1", 10, CleanAction::removeContents())})});
    QQuickItem* sheet = rig.show("ConfirmSheet {}");
    QVERIFY(sheet);
    rig.model->setShowConfirm(true);
    // A key press goes to the focused item of the active window, so the window must be active
    // before Escape is sent.
    rig.view.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&rig.view));
    // The sheet's one way out: it clears showConfirm, once.
    QSignalSpy confirmChanges(rig.model.get(), &AppModel::showConfirmChanged);
    // The spy was made after the sheet was opened, so the one change it counts is the closing. The
    // checks after it cover three sides of the same thing: the phase never left Ready, the runner
    // was not called and no result was stored.
    QTest::keyClick(&rig.view, Qt::Key_Escape);
    QCOMPARE(confirmChanges.count(), 1);
    QCOMPARE(rig.model->showConfirm(), false);
    QCOMPARE(rig.model->phase(), AppModel::Ready);
    QCOMPARE(rig.cleanCalls(), 0);
    QVERIFY(!rig.model->hasLastResult());
}

void SidebarViewTest::reopeningClearsTheAcknowledgement() {
    ViewRig rig;
    rig.publish({category("large", Risk::caution, {item("l1", 1000, CleanAction::trash())}, "Gone.")});
    QQuickItem* sheet = rig.show("ConfirmSheet {}");
    QVERIFY(sheet);
    rig.model->setShowConfirm(true);
    rig.click(find(sheet, "understoodBox"));
    QVERIFY(sheet->property("understood").toBool());
    rig.click(find(sheet, "cancelButton"));
    QCOMPARE(rig.model->showConfirm(), false);
    rig.model->setShowConfirm(true);
    // The same sheet object lives on through closing and opening, so its tick does not vanish by
    // itself. If it were kept, the next confirmation would start with its button already enabled,
    // for a selection the user may have changed since.
    QCOMPARE(sheet->property("understood").toBool(), false);
    QVERIFY(!find(sheet, "confirmButton")->isEnabled());
}

// The sheet's lines name the categories and say their warnings: plain text,
// one line for each, whatever they hold.
void SidebarViewTest::sheetListsArePlainText() {
    // The server comes first because the texts are built from it, and it is destroyed last, after
    // the rig. It is therefore listening for as long as a view could ask for a picture.
    ImageServer server;
    const DataTexts data(server);
    ViewRig rig;
    std::vector<CleanCategory> categories;
    QStringList shown;
    for (std::size_t i = 0; i < data.cases().size(); ++i) {
        const DataText& text = data.cases()[i];
        // The same raw text serves as item name, warning and, below, title, so each place where
        // the sheet could show it is covered at once. The two items have different actions and
        // therefore land in different groups.
        CleanCategory c = category("c" + std::to_string(i), Risk::caution,
                                   {item(text.raw, 1000, CleanAction::trash()), item(text.raw, 10, CleanAction::remove())},
                                   text.raw);
        c.title = text.raw;
        categories.push_back(c);
        // A line holds the title, a colon and the warning. As both are the same text here, the
        // shown form appears twice.
        shown << "\u2022 " + text.shown + ": " + text.shown;
    }
    rig.publish(categories);
    QQuickItem* sheet = rig.show("ConfirmSheet { height: 4000 }");
    QVERIFY(sheet);
    rig.model->setShowConfirm(true);
    QVERIFY(find(sheet, "acknowledgement")->isVisible());
    QStringList lines;
    for (QQuickItem* line : findAll(sheet, "riskyLine")) lines << textOf(line);
    QCOMPARE(lines, shown);
    QCOMPARE(notPlain(sheet), QStringList{});
    QCOMPARE(server.connectionsAfterSettling(), 0);
}

// ---- Clean button ---------------------------------------------------------

void SidebarViewTest::cleanButtonWithNothingSelected() {
    ViewRig rig;
    rig.publish({category("large", Risk::caution, {item("l1", 1000, CleanAction::trash(), false)})});
    QQuickItem* block = rig.show("CleanButton {}");
    QVERIFY(block);
    QQuickItem* button = find(block, "cleanButton");
    // The dimming sits on the button's parent, not on the button, so that is where opacity has to
    // be read.
    QCOMPARE(button->parentItem()->opacity(), 0.45);
    QCOMPARE(button->isEnabled(), false);
    QCOMPARE(textOf(find(block, "cleanTitle")), "Review & clean");
    QCOMPARE(textOf(find(block, "cleanSubtitle")), "0 items · " + fmt(0));
    // The tolerance is about half a step of an 8-bit channel, 1 / 510 or 0.00196. A stored 0.18
    // becomes 46 / 255, about 0.1804, and passes; the next step in either direction does not.
    QVERIFY(std::abs(find(block, "cleanShadow")->property("color").value<QColor>().alphaF() - 0.18) < 0.002);
    rig.click(button);
    QCOMPARE(rig.model->showConfirm(), false);
    QVERIFY(find(block, "scanAgainButton")->isEnabled());
}

void SidebarViewTest::cleanButtonWhileScanning() {
    ViewRig rig;
    rig.publish({category("caches", Risk::safe, {item("c1", 10, CleanAction::removeContents(), false)})});
    QQuickItem* block = rig.show("CleanButton {}");
    QVERIFY(block);
    // The gate is closed before the click so that the fake scan stays under way until the test
    // opens it. Otherwise it could finish before the scanning state is looked at.
    rig.scanGate.close();
    rig.click(find(block, "scanAgainButton"));
    QCOMPARE(rig.model->phase(), AppModel::Scanning);
    rig.model->reportStatus("Looking at caches");
    QTRY_COMPARE(rig.model->status(), QString("Looking at caches"));

    QQuickItem* button = find(block, "cleanButton");
    // Nothing is selected here either, yet the block is not dimmed: while a scan runs it shows
    // progress at full strength, although the button takes no click.
    QCOMPARE(button->parentItem()->opacity(), 1.0);
    QCOMPARE(button->isEnabled(), false);
    QCOMPARE(textOf(find(block, "cleanTitle")), "Scanning…");
    QCOMPARE(textOf(find(block, "cleanSubtitle")), "Looking at caches");
    QVERIFY(find(block, "cleanSpinner")->isVisible());
    QVERIFY(!find(block, "cleanArrow")->isVisible());
    QVERIFY(!find(block, "scanAgainButton")->isEnabled());
    rig.click(button);
    QCOMPARE(rig.model->showConfirm(), false);

    // Made before the gate opens, so the signal cannot slip past between the two. After it, the
    // same block must be back to its normal title without being loaded again.
    QSignalSpy published(rig.model.get(), &AppModel::findingsPublished);
    rig.scanGate.open();
    QVERIFY(published.wait(10000));
    QVERIFY(find(block, "scanAgainButton")->isEnabled());
    QCOMPARE(textOf(find(block, "cleanTitle")), "Review & clean");
}

void SidebarViewTest::cleanButtonWhileCleaning() {
    ViewRig rig;
    rig.publish({category("caches", Risk::safe, {item("c1", 10, CleanAction::removeContents())})});
    QQuickItem* block = rig.show("CleanButton {}");
    QVERIFY(block);
    rig.cleanGate.close();
    // Starts the clean on the model directly, without the sheet. The titles are read straight
    // after, so the change to the cleaning phase must reach the view before clean() returns; the
    // closed gate keeps it there.
    rig.model->clean();
    QCOMPARE(textOf(find(block, "cleanTitle")), "Cleaning…");
    QCOMPARE(textOf(find(block, "cleanSubtitle")), "Cleaning");
    QVERIFY(!find(block, "cleanButton")->isEnabled());
    QVERIFY(!find(block, "scanAgainButton")->isEnabled());
    QSignalSpy finished(rig.model.get(), &AppModel::cleanFinished);
    rig.cleanGate.open();
    QVERIFY(finished.wait(10000));
    QVERIFY(find(block, "scanAgainButton")->isEnabled());
}

void SidebarViewTest::cleanButtonWithZeroByteItem() {
    ViewRig rig;
    rig.publish({category("trash", Risk::caution, {item("t1", 0, CleanAction::emptyTrash())})});
    QQuickItem* block = rig.show("CleanButton {}");
    QVERIFY(block);
    QQuickItem* button = find(block, "cleanButton");
    // The Trash is listed with 0 bytes but is still an item to clean. The button goes by the
    // number of selected items, not by their size, so it is enabled and opens the sheet.
    QCOMPARE(textOf(find(block, "cleanSubtitle")), "1 item · " + fmt(0));
    QCOMPARE(button->parentItem()->opacity(), 1.0);
    QVERIFY(button->isEnabled());
    rig.click(button);
    QCOMPARE(rig.model->showConfirm(), true);
}

// ---- Result note ----------------------------------------------------------

void SidebarViewTest::resultNote_data() {
    // The values are wrapped in qint64 because Qt Test requires the streamed type to match the
    // column's type exactly; a plain 0 is an int and would be refused.
    QTest::addColumn<qint64>("removed");
    QTest::addColumn<qint64>("trashed");
    QTest::addColumn<QStringList>("failures");
    QTest::addColumn<bool>("trashRow");
    QTest::addColumn<QString>("skipped");

    // The note appears even if a clean removed nothing; only its Trash row and its link depend on
    // the result. An empty text for skipped stands for no link at all.
    QTest::addRow("nothing at all") << qint64(0) << qint64(0) << QStringList{} << false << QString();
    QTest::addRow("one byte to the Trash") << qint64(0) << qint64(1) << QStringList{} << true << QString();
    QTest::addRow("one failure") << qint64(5'000'000) << qint64(0)
                                 << QStringList{"Old.dmg: skipped by the safety check"} << false << "1 skipped";
    QTest::addRow("two failures") << qint64(5'000'000) << qint64(2'000'000)
                                  << QStringList{"A: skipped by the safety check", "B: Finder could not empty the Trash"}
                                  << true << "2 skipped";
}

void SidebarViewTest::resultNote() {
    QFETCH(qint64, removed);
    QFETCH(qint64, trashed);
    QFETCH(QStringList, failures);
    QFETCH(bool, trashRow);
    QFETCH(QString, skipped);

    ViewRig rig;
    rig.publish({category("caches", Risk::safe, {item("c1", 10, CleanAction::removeContents(), false)})});
    QQuickItem* sidebar = rig.show("Sidebar { height: 1000 }");
    QVERIFY(sidebar);
    QQuickItem* note = find(sidebar, "resultNote");
    QVERIFY(note);
    QVERIFY(!note->isVisible());  // no clean yet

    CleanResult result;
    result.removedBytes = removed;
    result.trashedBytes = trashed;
    for (const QString& f : failures) result.failures.push_back(f.toStdString());
    rig.cleanWith(result);

    QVERIFY(note->isVisible());
    QCOMPARE(textOf(find(note, "clearedText")), "Cleared " + fmt(removed));
    QCOMPARE(find(note, "trashText")->isVisible(), trashRow);
    if (trashRow)
        QCOMPARE(textOf(find(note, "trashText")), fmt(trashed) + " moved to the Trash. Empty it to free that space too.");
    QQuickItem* link = find(note, "skippedButton");
    QCOMPARE(link->isVisible(), !skipped.isEmpty());
    // The rest concerns the list of failures, which has no link to open it when there were none.
    if (skipped.isEmpty()) return;

    QCOMPARE(textOf(link), skipped);
    // The popover is looked up as a plain object because a Qt Quick popup is not itself an item;
    // find() returns only items.
    QObject* popover = findObject(note, "failuresPopover");
    QVERIFY(popover);
    QCOMPARE(popover->property("visible").toBool(), false);
    rig.click(link);
    // opened turns true only once the popup has finished appearing, so it is polled.
    QTRY_VERIFY(popover->property("opened").toBool());
    QStringList lines;
    for (QQuickItem* line : findAll(popover, "failureLine")) lines << textOf(line);
    QCOMPARE(lines, failures);
    QVERIFY(popover->property("width").toDouble() <= 380);

    // A click elsewhere dismisses it.
    QTest::mouseClick(&rig.view, Qt::LeftButton, {}, QPoint(1000, 900));
    // Dismissing the popup must also clear the note's own flag. If the flag stayed set, the note
    // would still believe the list is open.
    QTRY_COMPARE(note->property("showFailures").toBool(), false);
}

// A failure line names what was skipped, which may hold anything a file name
// can: each is one line of plain text, and no picture it names is fetched.
void SidebarViewTest::failureLinesArePlainText() {
    ImageServer server;
    const DataTexts data(server);
    ViewRig rig;
    rig.publish({category("caches", Risk::safe, {item("c1", 10, CleanAction::removeContents(), false)})});
    QQuickItem* sidebar = rig.show("Sidebar { height: 1000 }");
    QVERIFY(sidebar);
    CleanResult result;
    QStringList shown;
    for (const DataText& text : data.cases()) {
        // The failure carries the raw text as a runner would report it, and the expectation has
        // the shown form. The fixed ending is the same in both.
        result.failures.push_back(text.raw + ": skipped by the safety check");
        shown << text.shown + ": skipped by the safety check";
    }
    rig.cleanWith(result);
    QQuickItem* note = find(sidebar, "resultNote");
    QObject* popover = findObject(note, "failuresPopover");
    QVERIFY(popover);
    rig.click(find(note, "skippedButton"));
    QTRY_VERIFY(popover->property("opened").toBool());

    QStringList lines;
    for (QQuickItem* line : findAll(popover, "failureLine")) {
        lines << textOf(line);
        // What a screen reader is told must be the same plain line that is drawn, so the
        // accessible name is compared with the text of the item.
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(line);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), textOf(line));
    }
    QCOMPARE(lines, shown);
    QCOMPARE(notPlain(sidebar), QStringList{});
    QCOMPARE(server.connectionsAfterSettling(), 0);
}

// ---- Memory card ----------------------------------------------------------

void SidebarViewTest::memoryCardState_data() {
    QTest::addColumn<int>("pressure");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QColor>("color");

    // Only 2 and 4 change the card. The values 0 and 3 have rows to fix that anything else reads
    // as healthy instead of leaving the title blank.
    QTest::addRow("0 reads healthy") << 0 << "Healthy" << kMint;
    QTest::addRow("1 normal") << 1 << "Healthy" << kMint;
    QTest::addRow("2 warning") << 2 << "Getting busy" << kAmber;
    QTest::addRow("3 reads healthy") << 3 << "Healthy" << kMint;
    QTest::addRow("4 critical") << 4 << "Under strain" << kCoral;
}

void SidebarViewTest::memoryCardState() {
    QFETCH(int, pressure);
    QFETCH(QString, title);
    QFETCH(QColor, color);

    ViewRig::Options options;
    // Used is larger than the total, 10 of 8 billion, or 1.25 of the bar. The bar has to stop at
    // its full width, while the text below still gives both numbers as they are.
    options.memory = {8'000'000'000, 10'000'000'000, 0, 0, pressure};
    ViewRig rig(options);
    QQuickItem* card = rig.show("MemoryCard { width: 292 }");
    QVERIFY(card);
    QCOMPARE(textOf(find(card, "stateTitle")), title);
    QCOMPARE(find(card, "stateTitle")->property("color").value<QColor>(), color);
    // Used above total fills the bar completely.
    QCOMPARE(find(card, "usageFill")->width(), find(card, "usageBar")->width());
    QCOMPARE(textOf(find(card, "usedText")), fmt(10'000'000'000) + " of " + fmt(8'000'000'000));
}

void SidebarViewTest::memoryCardSwap_data() {
    QTest::addColumn<qint64>("swap");
    QTest::addColumn<bool>("figure");
    QTest::addColumn<bool>("warning");

    QTest::addRow("none") << qint64(0) << false << false;
    QTest::addRow("one byte") << qint64(1) << true << false;
    // The figure appears from the first byte of swap, the warning from four billion bytes, counted
    // in decimal. This row and the next lie one byte apart on either side of that limit.
    QTest::addRow("just under four gigabytes") << qint64(3'999'999'999) << true << false;
    QTest::addRow("four gigabytes") << qint64(4'000'000'000) << true << true;
}

void SidebarViewTest::memoryCardSwap() {
    QFETCH(qint64, swap);
    QFETCH(bool, figure);
    QFETCH(bool, warning);

    ViewRig::Options options;
    options.memory = {16'000'000'000, 4'000'000'000, 0, swap, 1};
    ViewRig rig(options);
    QQuickItem* card = rig.show("MemoryCard { width: 292 }");
    QVERIFY(card);
    QCOMPARE(find(card, "swapText")->isVisible(), figure);
    QCOMPARE(find(card, "swapWarning")->isVisible(), warning);
    if (figure) QCOMPARE(textOf(find(card, "swapText")), "swap " + fmt(swap));
    if (warning)
        QCOMPARE(textOf(find(card, "swapWarning")),
                 "Swap is holding " + fmt(swap) + " of disk. Restart to get it back.");
    // 4 of 16 billion used is a quarter of the bar, whatever the swap is: swap has no part in the
    // fill.
    QCOMPARE(find(card, "usageFill")->width(), find(card, "usageBar")->width() * 0.25);
}

// ---- The sidebar as a whole ------------------------------------------------

namespace {

// Gives an item's rectangle in the coordinates of another item. Rectangles are comparable only if
// they are all mapped to the same one.
QRectF rectIn(QQuickItem* item, QQuickItem* in) { return item->mapRectToItem(in, QRectF(0, 0, item->width(), item->height())); }

// isVisible() already takes hidden parents into account but not opacity. Opacity multiplies down
// the tree, so one parent at 0 makes the item invisible; that is why the whole chain is walked.
bool shown(QQuickItem* item) {
    if (!item->isVisible()) return false;
    for (QQuickItem* p = item; p; p = p->parentItem())
        if (p->opacity() <= 0) return false;
    return true;
}

// A type written in QML gets a class name with a suffix added by the engine, so only the start of
// the name can be compared.
bool isRolling(QQuickItem* item) { return QByteArray(item->metaObject()->className()).startsWith("RollingText"); }

// Every text the sidebar draws: its Text items, and a rolling figure as one.
void textsBelow(QQuickItem* item, QList<QQuickItem*>& out) {
    if (!shown(item)) return;
    // The walk stops at a rolling figure, so the texts it is made of are not checked against each
    // other; they may well overlap while rolling. An empty Text is not listed, but its children
    // are still searched.
    if (isRolling(item) || (item->inherits("QQuickText") && !item->property("text").toString().isEmpty())) {
        out << item;
        return;
    }
    for (QQuickItem* child : item->childItems()) textsBelow(child, out);
}

// Names a text in a failure message by its object name or, if it has none, by the nearest named
// parent. Both arguments go to arg() in one call, so a percent sign and digit inside the text are
// not taken for a placeholder.
QString describe(QQuickItem* item) {
    QString name = item->objectName();
    for (QQuickItem* p = item->parentItem(); name.isEmpty() && p; p = p->parentItem()) name = p->objectName();
    return QStringLiteral("\"%1\" (%2)").arg(item->property("text").toString(), name);
}

}  // namespace

void SidebarViewTest::sidebarIsWhole_data() {
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("state");
    // The smallest window, and the window on a 1366x768 screen.
    for (const auto& [name, size] : {std::pair{"1080x740", QSize(1080, 740)}, std::pair{"1366x768 screen", QSize(1220, 768)}})
        for (const char* state : {"scanning", "ready", "cleaned", "banner"})
            QTest::addRow("%s, %s", name, state) << size << QString(state);
}

// At the smallest window and on a 1366x768 screen, in every state, nothing
// in the sidebar is cut: each text lies whole inside its part of the column,
// none runs past the column's edge or over another, and each is in the part
// of the column that scrolls into view. Where the column is taller than the
// window, it shows that it scrolls (its scroll bar, and a fade at each edge
// with more beyond), the wheel scrolls it, and the keyboard's focus brings
// each control it reaches clear into view. Run in each language
// (VELMORA_TEST_LANGUAGE).
void SidebarViewTest::sidebarIsWhole() {
    // Items are found by object name, and the one wording compared, the scan status, is translated
    // first. That lets this test run in any language, which is where longer words make texts run
    // over.
    QFETCH(QSize, size);
    QFETCH(QString, state);

    ViewRig::Options options;
    // The tallest memory card: under strain, with swap large enough to warn about.
    options.memory = {16'000'000'000, 15'200'000'000, 0, 6'200'000'000, 4};
    options.disk = {1'000'000'000'000, 250'000'000'000, 700'000'000'000, 50'000'000'000};
    // The longest status line of a scan in this layout.
    for (const Stage& stage : profileFor(testing::testLayout()).stages)
        if (std::strlen(translated(stage.status)) > options.scanStatus.size()) options.scanStatus = translated(stage.status);
    ViewRig rig(options);
    ScanOutput out{{category("caches", Risk::safe,
                             {item("Browser cache", 412'000'000, CleanAction::removeContents()),
                              item("Editor cache", 96'400'000, CleanAction::remove())}),
                    category("large", Risk::review, {item("movie.mov", 6'000'000'000, CleanAction::trash())})},
                   {},
                   state == "banner"};
    // While scanning, nothing is published and the gate holds the scan from before the view is
    // loaded. In the other states the findings are there first.
    if (state == "scanning") rig.scanGate.close();
    else rig.publish(out);
    rig.view.resize(size);
    QQuickItem* root = rig.show("ContentView { width: " + QByteArray::number(size.width()) +
                                "; height: " + QByteArray::number(size.height()) + " }");
    QVERIFY(root);
    if (state == "scanning") {
        QTRY_COMPARE(rig.model->status(), QString::fromStdString(options.scanStatus));
        QVERIFY(find(root, "scanningLoader")->isVisible());
    } else {
        QTRY_COMPARE(rig.model->phase(), AppModel::Ready);
    }
    if (state == "cleaned") {
        CleanResult result;
        result.removedBytes = 758'400'000;
        result.trashedBytes = 6'110'000'000;
        result.failures = {"movie.mov: skipped by the safety check", "Old logs: skipped by the safety check"};
        rig.cleanWith(result);
        QTRY_COMPARE(rig.model->phase(), AppModel::Ready);
        QVERIFY(find(root, "resultNote")->isVisible());
    }
    // Springs and rolling figures settle.
    QTest::qWait(1500);

    auto* scroller = find(root, "sidebarScroll");
    QVERIFY(scroller);
    // The item that moves when the list scrolls. Rectangles mapped into it do not depend on the
    // scroll position, so texts below the window's edge can be checked without scrolling to them.
    auto* content = scroller->property("contentItem").value<QQuickItem*>();
    QQuickItem* column = find(root, "sidebarColumn");
    QVERIFY(content && column);
    const double height = scroller->height();
    const double contentHeight = scroller->property("contentHeight").toDouble();
    const QRectF columnRect = rectIn(column, content);

    QList<QQuickItem*> all;
    for (QQuickItem* block : column->childItems()) {
        if (!shown(block)) continue;
        QList<QQuickItem*> inBlock;
        textsBelow(block, inBlock);
        // Half a pixel of slack on each side absorbs the rounding of the layout.
        const QRectF blockRect = rectIn(block, content).adjusted(-0.5, -0.5, 0.5, 0.5);
        for (QQuickItem* text : inBlock) {
            const QRectF r = rectIn(text, content);
            QVERIFY2(!text->property("truncated").toBool(), qPrintable(describe(text) + " is cut short"));
            // A wrap mode of 0 means no wrapping. A wrapped text is not marked as truncated when a
            // single long word is wider than its box, so its content width is checked separately.
            if (text->inherits("QQuickText") && text->property("wrapMode").toInt() != 0)
                QVERIFY2(text->property("contentWidth").toDouble() <= text->width() + 0.5,
                         qPrintable(describe(text) + " is wider than its box"));
            QVERIFY2(blockRect.contains(r), qPrintable(QStringLiteral("%1 at %2,%3 %4x%5 lies outside its part of the column")
                                                           .arg(describe(text)).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height())));
            QVERIFY2(r.left() >= columnRect.left() - 0.5 && r.right() <= columnRect.right() + 0.5,
                     qPrintable(describe(text) + " runs past the column's edge"));
            QVERIFY2(r.top() >= -0.5 && r.bottom() <= contentHeight + 0.5,
                     qPrintable(describe(text) + " lies beyond what scrolls into view"));
        }
        all << inBlock;
    }
    // Without this, a walk that found no texts would pass the loop above and the one below with
    // nothing checked.
    QVERIFY(all.size() > 10);
    for (int i = 0; i < all.size(); ++i)
        for (int j = i + 1; j < all.size(); ++j) {
            // Compares each pair once. Up to one square pixel is allowed, so neighbours may touch:
            // an overlap of 10 by 0.1 passes, 10 by 0.5 does not. Rectangles that do not meet give
            // an area of 0.
            const QRectF overlap = rectIn(all[i], content).intersected(rectIn(all[j], content));
            QVERIFY2(overlap.width() * overlap.height() <= 1,
                     qPrintable(describe(all[i]) + " runs over " + describe(all[j])));
        }
    QQuickItem* card = find(root, "memoryCard");
    QVERIFY(card && card->isVisible());

    QObject* indicator = findObject(root, "sidebarScrollIndicator");
    QQuickItem* fadeTop = find(root, "sidebarFadeTop");
    QQuickItem* fadeBottom = find(root, "sidebarFadeBottom");
    QVERIFY(indicator && fadeTop && fadeBottom);
    // Both are needed, as an item faded out to opacity 0 still counts as visible.
    auto visibleNow = [](QObject* o) { return o->property("visible").toBool() && o->property("opacity").toDouble() > 0; };
    // The scroll position at the end of the column: content 900 high in a view of 740 would give
    // 160. It is 0 if everything fits.
    const double most = std::max(0.0, contentHeight - height);
    // What of the column is clear in view: not under a fade.
    auto clearArea = [&] {
        // Computed anew at each call, since scrolling changes both the position and the fades.
        // With a position of 100, a height of 740 and only a top fade of 20, the clear part runs
        // from 120 to 840 in the content's coordinates.
        const double y = scroller->property("contentY").toDouble();
        const double top = visibleNow(fadeTop) ? fadeTop->height() : 0;
        const double bottom = visibleNow(fadeBottom) ? fadeBottom->height() : 0;
        return QRectF(0, y + top, scroller->width(), height - top - bottom);
    };
    // The test splits here. A column that fits is checked for the absence of all scrolling signs
    // and the test ends; the wheel and keyboard steps below run only where there is something to
    // scroll.
    if (contentHeight <= height + 0.5) {
        // It fits: nothing to scroll, nothing faded, the card 28 above the bottom.
        QVERIFY(!visibleNow(indicator));
        QVERIFY(!visibleNow(fadeTop) && !visibleNow(fadeBottom));
        QVERIFY(rectIn(card, content).bottom() <= height - 28 + 0.5);
        return;
    }
    // It scrolls, and says so: the bar shows at rest, the edge with more beyond it fades.
    QCOMPARE(scroller->property("contentY").toDouble(), 0.0);
    QVERIFY(scroller->property("interactive").toBool());
    QTRY_VERIFY2(visibleNow(indicator), "no scroll bar on a column taller than the window");
    QTRY_VERIFY(visibleNow(fadeBottom));
    QVERIFY(!visibleNow(fadeTop));
    // The wheel over the column scrolls it.
    const QPointF over = scroller->mapToScene(QPointF(scroller->width() / 2, height / 2));
    // One notch of a wheel is 120, so this is ten notches down in a single event. It is sent to
    // the window, which finds the item under the pointer as it would for a real wheel.
    QWheelEvent wheel(over, over, QPoint(), QPoint(0, -120 * 10), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QGuiApplication::sendEvent(&rig.view, &wheel);
    QTRY_VERIFY(scroller->property("contentY").toDouble() > 0);
    // Jumps to the very end, where the fades must trade places: more lies above now and nothing
    // below.
    scroller->setProperty("contentY", most);
    QTRY_VERIFY(visibleNow(fadeTop));
    QTRY_VERIFY(!visibleNow(fadeBottom));
    // At its end, the card is whole and clear of the fade above.
    QVERIFY(clearArea().contains(rectIn(card, content)));

    // The keyboard: each control of the column, reached by Tab from the top
    // with the column scrolled to its end, and by Shift+Tab from the findings
    // with it back at its start, comes clear into view.
    rig.view.requestActivate();
    QVERIFY(QTest::qWaitForWindowActive(&rig.view));
    auto inColumn = [&](QQuickItem* item) {
        for (QQuickItem* p = item; p; p = p->parentItem())
            if (p == column) return true;
        return false;
    };
    QStringList reached;
    // Focus starts at the root, so the first Tab reaches the first control. The column is still at
    // its end from the step before, so a control near the top comes into view only if focus itself
    // scrolls the column.
    root->forceActiveFocus();
    for (int i = 0; i < 6; ++i) {
        QTest::keyClick(&rig.view, Qt::Key_Tab);
        QQuickItem* focus = rig.view.activeFocusItem();
        // Ends the round when focus leaves the column, leaving it on the item that follows; the
        // way back with Shift+Tab starts from there. The limit of six keeps a closed focus cycle
        // from running on.
        if (!focus || !inColumn(focus)) break;
        reached << focus->objectName();
        QTRY_VERIFY2(clearArea().contains(rectIn(focus, content)), qPrintable(focus->objectName() + " is not in view"));
    }
    if (state == "scanning") {
        QVERIFY(reached.isEmpty());  // nothing there takes a click while it scans
        return;
    }
    QVERIFY(reached.contains("cleanButton"));
    if (state == "cleaned") QVERIFY(reached.contains("skippedButton"));
    scroller->setProperty("contentY", 0.0);
    QQuickItem* last = nullptr;
    // A few steps back are allowed, since focus may pass other items outside the column first. The
    // first control reached inside it must be the last one reached on the way forward.
    for (int i = 0; i < 4 && !last; ++i) {
        QTest::keyClick(&rig.view, Qt::Key_Tab, Qt::ShiftModifier);
        if (rig.view.activeFocusItem() && inColumn(rig.view.activeFocusItem())) last = rig.view.activeFocusItem();
    }
    QVERIFY(last);
    QCOMPARE(last->objectName(), reached.last());
    QTRY_VERIFY2(clearArea().contains(rectIn(last, content)), qPrintable(last->objectName() + " is not in view"));
    if (state != "cleaned") return;

    // What was skipped opens beside its link, whole inside the window.
    QQuickItem* link = find(root, "skippedButton");
    link->forceActiveFocus(Qt::TabFocusReason);
    // Space on the focused link opens the list, so the keyboard path is tested here; the result
    // note test uses the mouse.
    QTest::keyClick(&rig.view, Qt::Key_Space);
    QObject* popover = findObject(root, "failuresPopover");
    QTRY_VERIFY(popover->property("opened").toBool());
    auto* box = popover->property("background").value<QQuickItem*>();
    QVERIFY(box);
    // Sized to its longest line once that is laid out.
    QTRY_VERIFY(box->width() > 200);
    QTest::qWait(100);
    // The popup's background is its drawn box. Box and link are both mapped to the scene, whose
    // origin is the window's corner, so they can be compared with the window's size and with each
    // other.
    const QRectF boxRect = box->mapRectToScene(QRectF(0, 0, box->width(), box->height()));
    const QRectF linkRect = link->mapRectToScene(QRectF(0, 0, link->width(), link->height()));
    QVERIFY2(QRectF(QPointF(0, 0), QSizeF(size)).contains(boxRect),
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(boxRect.x()).arg(boxRect.y()).arg(boxRect.width()).arg(boxRect.height())));
    QVERIFY(!boxRect.intersects(linkRect));
    // Its lines whole inside it.
    const auto* lines = popover->property("contentItem").value<QQuickItem*>();
    // The height the lines ask for plus the padding must fit the box. If it did not, the last
    // lines would spill over its edge even though the box itself is inside the window.
    QVERIFY(lines->implicitHeight() + popover->property("topPadding").toDouble() +
                popover->property("bottomPadding").toDouble() <= box->height() + 0.5);
    QCOMPARE(findAll(popover, "failureLine").size(), 2);
}

// The views speak the language a run asks for (VELMORA_TEST_LANGUAGE), as the
// window does from the environment; English otherwise.
int main(int argc, char* argv[]) {
    // The language is settled before the application and the first view exist, so every text is
    // made in it from the start. LANGUAGE must be set before speakUserLanguage() is called, as
    // that is where the choice is made.
    const QByteArray language = qgetenv("VELMORA_TEST_LANGUAGE");
    if (!language.isEmpty()) {
        qputenv("LANGUAGE", language);
        velmora::speakUserLanguage();
    }
    QGuiApplication app(argc, argv);
    SidebarViewTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "sidebar_view_test.moc"
