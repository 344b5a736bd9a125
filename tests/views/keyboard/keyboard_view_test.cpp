// The window with the keyboard alone, as screen readers see it, and on small
// screens: the focus chain, the keys that act on what has focus, what the
// accessible interfaces of the controls say, and that everything can be
// reached at every window size the window allows. Accessible roles, names and
// states are read through QAccessible::queryAccessibleInterface, as the
// desktop's accessibility bridge reads them.
#include <QAccessible>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include <memory>

#include "model/format.h"
#include "views/support/view_rig.h"

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using namespace velmora;
using namespace velmora::testing;

namespace {

CleanItem item(std::string name, std::int64_t bytes, bool selected, CleanAction action = CleanAction::remove(),
               std::optional<std::string> url = std::nullopt, bool blocked = false) {
    CleanItem i;
    i.id = Uuid::random();
    i.name = std::move(name);
    i.detail = "~/.cache/" + i.name;
    i.bytes = bytes;
    i.selected = selected;
    i.action = std::move(action);
    i.url = std::move(url);
    if (blocked) i.blockedReason = "Editor is open \xE2\x80\x94 quit it to include this";
    return i;
}

CleanCategory category(std::string id, std::string title, Risk risk, std::vector<CleanItem> items,
                       std::optional<std::string> warning = std::nullopt) {
    CleanCategory c;
    c.id = std::move(id);
    c.title = std::move(title);
    c.symbol = "shippingbox";
    c.risk = risk;
    c.summary = "summary of " + c.title;
    c.outcome = "outcome";
    c.warning = std::move(warning);
    c.items = std::move(items);
    return c;
}

Tip tip(std::string title, std::optional<std::string> actionTitle, std::optional<std::string> target) {
    Tip t;
    t.id = Uuid::random();
    t.title = std::move(title);
    t.symbol = "cpu";
    t.detail = "detail";
    t.actionTitle = std::move(actionTitle);
    t.target = std::move(target);
    return t;
}

QString fmt(std::int64_t bytes) { return QString::fromStdString(formatBytes(bytes)); }

// Two safe categories (one partly selected, one not), one whose only item is
// blocked, one caution category, a tip with a button and one without, and the
// banner of a place that could not be read.
ScanOutput fixtureFindings() {
    return {{category("caches", "Caches", Risk::safe,
                      {item("Browser cache", 412'000'000, true, CleanAction::removeContents(), "/home/u/.cache/browser"),
                       item("Editor cache", 96'400'000, true)}),
             category("logs", "Logs", Risk::safe, {item("Old logs", 38'000'000, false)}),
             category("blocked", "Blocked", Risk::review,
                      {item("Open project", 1'000'000'000, true, CleanAction::remove(), std::nullopt, true)}),
             category("large", "Large files", Risk::caution,
                      {item("movie.mov", 6'000'000'000, false, CleanAction::trash(), "/home/u/movie.mov")},
                      "Your own files. Look at each before you clear it.")},
            {tip("Cloud folders", std::string("Show the folder"), std::string("file:///home/u/Cloud")),
             tip("Games", std::nullopt, std::nullopt)},
            true};
}

struct Stop {
    QAccessible::Role role;
    QString name;
};

QString describe(QObject* o) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(o);
    if (!iface) return QStringLiteral("%1 (no accessible interface)").arg(o ? o->metaObject()->className() : "null");
    return QStringLiteral("%1 role %2 \"%3\"").arg(o->objectName()).arg(iface->role()).arg(iface->text(QAccessible::Name));
}

bool inside(QQuickItem* item, QQuickItem* ancestor) {
    for (QQuickItem* p = item; p; p = p->parentItem())
        if (p == ancestor) return true;
    return false;
}

QString nameOf(QQuickItem* item) {
    QAccessibleInterface* iface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    return iface ? iface->text(QAccessible::Name) : QString();
}

QRectF sceneRect(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

// Whether every open card has finished opening (its details spring to their height).
bool cardsSettled(QQuickItem* root) {
    for (QQuickItem* details : findAll(root, "details", false)) {
        const QList<QQuickItem*> children = details->childItems();
        const double target = children.isEmpty() ? 0 : children.first()->implicitHeight();
        if (details->height() != 0 && details->height() != target) return false;
    }
    return true;
}

// The window as the application opens it.
class Window {
public:
    Window(ViewRig& rig, QSize area = {}) {
        QQmlComponent component(rig.view.engine());
        component.setData("import Velmora\nMain {}", QUrl(QStringLiteral("qrc:/test/Window.qml")));
        QVariantMap properties{{"appModel", QVariant::fromValue(rig.model.get())}};
        if (area.isValid()) properties.insert("availableArea", QSizeF(area));
        object_.reset(component.createWithInitialProperties(properties));
        window = qobject_cast<QQuickWindow*>(object_.get());
    }

    // Shown and active, with the first scan (started by the window) published.
    bool open(ViewRig& rig) {
        if (!window) return false;
        QSignalSpy published(rig.model.get(), &AppModel::findingsPublished);
        window->show();
        if (!QTest::qWaitForWindowExposed(window)) return false;
        if (rig.model->phase() != AppModel::Ready && !published.wait(10000)) return false;
        window->requestActivate();
        return QTest::qWaitForWindowActive(window);
    }

    QQuickItem* focus() const { return window->activeFocusItem(); }

    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(window, key, modifiers); }

    // Tab from where the focus is until it comes back to the first stop.
    QList<QQuickItem*> walk(Qt::KeyboardModifiers modifiers = {}) {
        QList<QQuickItem*> stops;
        for (int i = 0; i < 60; ++i) {
            key(Qt::Key_Tab, modifiers);
            QQuickItem* now = focus();
            if (!stops.isEmpty() && now == stops.first()) break;
            stops << now;
        }
        return stops;
    }

    QQuickItem* content() const { return window->contentItem(); }

    QQuickWindow* window = nullptr;

private:
    std::unique_ptr<QObject> object_;
};

QList<Stop> readyChain(const ViewRig& rig) {
    const QVariantMap words = rig.model->words();
    QList<Stop> stops{{QAccessible::Button, "Review & clean, 2 items, " + fmt(508'400'000)},
                      {QAccessible::Button, words["scanAgain"].toString()}};
    // Only a layout with a settings page to open has a button in the banner.
    if (!words["accessButton"].toString().isEmpty()) stops << Stop{QAccessible::Button, words["accessButton"].toString()};
    stops << Stop{QAccessible::CheckBox, "Caches"} << Stop{QAccessible::Button, "Caches"}
          << Stop{QAccessible::CheckBox, "Browser cache"} << Stop{QAccessible::Button, words["reveal"].toString()}
          << Stop{QAccessible::CheckBox, "Editor cache"}  // no place to show, so no reveal button
          << Stop{QAccessible::CheckBox, "Logs"} << Stop{QAccessible::Button, "Logs"}
          // The blocked category's box is disabled: Tab passes it by.
          << Stop{QAccessible::Button, "Blocked"}
          << Stop{QAccessible::CheckBox, "Large files"} << Stop{QAccessible::Button, "Large files"}
          << Stop{QAccessible::Button, "Show the folder"};
    return stops;
}

QList<Stop> accessibleStops(const QList<QQuickItem*>& items) {
    QList<Stop> out;
    for (QQuickItem* i : items) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(i);
        out << (iface ? Stop{iface->role(), iface->text(QAccessible::Name)} : Stop{QAccessible::NoRole, QString()});
    }
    return out;
}

QString show(const QList<Stop>& stops) {
    QStringList parts;
    for (const Stop& s : stops) parts << QStringLiteral("%1 \"%2\"").arg(s.role).arg(s.name);
    return parts.join(QStringLiteral(", "));
}

// The most the sheet can list: every group, and several caution categories
// with long warnings.
ScanOutput largestSelection() {
    const std::string longWarning =
        "A local backup may be the only copy of that device's messages, photos and settings; once it is gone, "
        "nothing here can bring it back, and the device will need a full new backup the next time it is connected.";
    std::vector<CleanCategory> cats{
        category("caches", "Caches", Risk::safe,
                 {item("a", 100'000'000, true, CleanAction::removeContents()), item("b", 20'000'000, true)}),
        category("downloads", "Downloads", Risk::review, {item("d", 300'000'000, true, CleanAction::trash())}),
        category("simulators", "Simulators", Risk::review, {item("s", 0, true, CleanAction::resetSimulator("U1"))}),
        category("trash", "Trash", Risk::caution, {item("t", 5'000'000, true, CleanAction::emptyTrash())}, longWarning)};
    for (int i = 0; i < 4; ++i)
        cats.push_back(category("backup" + std::to_string(i), "Backup " + std::to_string(i), Risk::caution,
                                {item("phone", 9'000'000'000, true)}, longWarning));
    return {cats, {}, false};
}

}  // namespace

class KeyboardViewTest : public QObject {
    Q_OBJECT

private slots:
    // Any warning from a view file fails the test that caused it.
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("\\.qml"))); }

    void focusChainOfTheReadyWindow();
    void focusChainOfTheSheet();
    void focusRingOnlyFromTheKeyboard();
    void focusedControlScrollsIntoView();
    void pageKeysScroll();
    void spaceTogglesTheFocusedCheckBox();
    void returnOnACardHeaderOpensAndClosesIt();
    void returnOnTheCleanButtonOpensTheSheet();
    void keyboardAloneFromStartToClean();
    void checkBoxesForScreenReaders();
    void textsAreStaticText();
    void statusLineIsAnnouncedAsItChanges();
    void clickOnADisabledCheckBoxDoesNothing();
    void titleBlockAndFiguresAre40Apart();
    void windowFitsTheScreen_data();
    void windowFitsTheScreen();
    void sheetButtonsInsideTheSmallestWindow();
    void memoryCardReachableAfterAClean_data();
    void memoryCardReachableAfterAClean();
    void findingsScrollToTheirEnd();
};

void KeyboardViewTest::focusChainOfTheReadyWindow() {
    ViewRig rig;
    rig.publish(fixtureFindings());
    rig.model->toggleExpanded("caches");
    Window w(rig);
    QVERIFY(w.open(rig));

    const QList<QQuickItem*> forward = w.walk();
    const QList<Stop> expected = readyChain(rig);
    QCOMPARE(show(accessibleStops(forward)), show(expected));
    for (QQuickItem* stop : forward) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(stop);
        QVERIFY2(iface && !iface->text(QAccessible::Name).isEmpty(), qPrintable(describe(stop)));
        QVERIFY2(iface->state().focusable && !iface->state().disabled, qPrintable(describe(stop)));
        // A screen reader finds it from its parent.
        QAccessibleInterface* parent = iface->parent();
        QVERIFY2(parent && parent->indexOfChild(iface) >= 0, qPrintable(describe(stop)));
    }
    // Shift+Tab goes the same way back.
    QList<QQuickItem*> backward = w.walk(Qt::ShiftModifier);
    std::reverse(backward.begin(), backward.end());
    QCOMPARE(backward, forward);
}

void KeyboardViewTest::focusChainOfTheSheet() {
    ViewRig rig;
    rig.publish(fixtureFindings());
    Window w(rig);
    QVERIFY(w.open(rig));
    rig.model->toggleCategory("large");  // asks for the acknowledgement
    rig.model->setShowConfirm(true);
    QTRY_VERIFY(find(w.content(), "sheetLoader"));
    QQuickItem* sheet = find(w.content(), "sheetLoader");
    const QVariantMap words = rig.model->words();

    // The focus starts on Cancel.
    QTRY_COMPARE(w.focus(), find(sheet, "cancelButton"));
    // Clean is disabled until the box is ticked, so Tab goes round Cancel and the box.
    QCOMPARE(show(accessibleStops(w.walk())), show({{QAccessible::CheckBox, words["sheetUnderstand"].toString()},
                                                   {QAccessible::Button, words["cancel"].toString()}}));
    // The walk ended where it began, on the box.
    QCOMPARE(w.focus(), find(sheet, "understoodBox"));
    w.key(Qt::Key_Space);
    QTRY_VERIFY(find(sheet, "confirmButton")->isEnabled());
    // Now Tab stays inside the sheet through all three.
    const QList<QQuickItem*> stops = w.walk();
    const QString clean = words["cleanAmount"].toString().arg(fmt(rig.model->selectedByteCount()));
    QCOMPARE(show(accessibleStops(stops)), show({{QAccessible::Button, words["cancel"].toString()},
                                                {QAccessible::Button, clean},
                                                {QAccessible::CheckBox, words["sheetUnderstand"].toString()}}));
    for (QQuickItem* stop : stops) QVERIFY2(inside(stop, sheet), qPrintable(describe(stop)));
    // Escape still closes it, and the model hears of it.
    w.key(Qt::Key_Escape);
    QTRY_VERIFY(!rig.model->showConfirm());
    QCOMPARE(rig.cleanCalls(), 0);
}

void KeyboardViewTest::focusRingOnlyFromTheKeyboard() {
    ViewRig rig;
    rig.publish(fixtureFindings());
    Window w(rig);
    QVERIFY(w.open(rig));
    QQuickItem* scanAgain = find(w.content(), "scanAgainButton");
    QQuickItem* disclosure = find(w.content(), "disclosure");
    QVERIFY(scanAgain && disclosure);
    // A click acts but takes no focus and shows no ring.
    QTest::mouseClick(w.window, Qt::LeftButton, {}, sceneRect(disclosure).center().toPoint());
    QTRY_VERIFY(rig.model->expanded().contains("caches"));
    QVERIFY(!disclosure->property("visualFocus").toBool());
    QVERIFY(!disclosure->hasActiveFocus());
    // From the keyboard, the focused control shows the ring.
    w.key(Qt::Key_Tab);
    w.key(Qt::Key_Tab);
    QCOMPARE(w.focus(), scanAgain);
    QVERIFY(scanAgain->property("visualFocus").toBool());
    QList<QQuickItem*> rings;
    for (QQuickItem* child : scanAgain->childItems())
        if (QString(child->metaObject()->className()).startsWith("FocusRing")) rings << child;
    QCOMPARE(rings.size(), 1);
    QVERIFY(rings.first()->isVisible());
    QCOMPARE(rings.first()->property("border").value<QObject*>()->property("width").toDouble(), 2.0);
    // Outside the control: it starts beyond its edge.
    QVERIFY(rings.first()->x() < 0 && rings.first()->width() > scanAgain->width());
}

void KeyboardViewTest::focusedControlScrollsIntoView() {
    ViewRig rig;
    rig.publish(fixtureFindings());
    rig.model->toggleExpanded("caches");
    rig.model->toggleExpanded("large");
    Window w(rig, QSize(1080, 740));
    QVERIFY(w.open(rig));
    QTRY_VERIFY(cardsSettled(w.content()));
    // Every stop, both ways round, is in view once the keyboard is on it.
    const QRectF window(0, 0, 1080, 740);
    for (Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers{}, Qt::KeyboardModifiers{Qt::ShiftModifier}}) {
        // More presses than stops, so the chain wraps round once.
        for (int i = 0; i < 20; ++i) {
            w.key(Qt::Key_Tab, modifiers);
            const QRectF r = sceneRect(w.focus());
            QVERIFY2(window.contains(r), qPrintable(describe(w.focus()) + QStringLiteral(" at %1,%2").arg(r.x()).arg(r.y())));
            // ...and a screen reader is told where on the screen.
            const QRect onScreen = QAccessible::queryAccessibleInterface(w.focus())->rect();
            QCOMPARE(onScreen, QRect(w.window->mapToGlobal(r.topLeft().toPoint()), r.size().toSize()));
        }
    }
}

void KeyboardViewTest::pageKeysScroll() {
    ViewRig rig;
    rig.publish(fixtureFindings());
    Window w(rig, QSize(1080, 740));
    QVERIFY(w.open(rig));
    QQuickItem* page = find(w.content(), "findingsLoader")->property("item").value<QQuickItem*>();
    QVERIFY(page);
    const double most = page->property("contentHeight").toDouble() - page->height();
    QVERIFY(most > 0);
    // Wherever the focus is (here nowhere yet, then on a button), the page keys move the findings.
    w.key(Qt::Key_PageDown);
    QVERIFY(page->property("contentY").toDouble() > 0);
    w.key(Qt::Key_Tab);
    w.key(Qt::Key_End);
    QCOMPARE(page->property("contentY").toDouble(), most);
    w.key(Qt::Key_Up);
    QCOMPARE(page->property("contentY").toDouble(), most - 40);
    w.key(Qt::Key_Home);
    QCOMPARE(page->property("contentY").toDouble(), 0.0);
}

void KeyboardViewTest::spaceTogglesTheFocusedCheckBox() {
    ViewRig rig;
    rig.publish(fixtureFindings());
    Window w(rig);
    QVERIFY(w.open(rig));
    // To the Logs category's box: nothing of it is selected yet.
    const QString logs = "Logs";
    const auto onLogsBox = [&] {
        QAccessibleInterface* i = QAccessible::queryAccessibleInterface(w.focus());
        return i && i->role() == QAccessible::CheckBox && i->text(QAccessible::Name) == logs;
    };
    for (int i = 0; i < 20 && !onLogsBox(); ++i) w.key(Qt::Key_Tab);
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(w.focus());
    QVERIFY(box);
    QCOMPARE(box->role(), QAccessible::CheckBox);
    QCOMPARE(box->text(QAccessible::Name), logs);
    QVERIFY(!box->state().checked);
    const auto logsState = [&] { return rig.model->categoryValues()[1].checkState(); };
    QCOMPARE(logsState(), CheckState::off);
    w.key(Qt::Key_Space);
    QCOMPARE(logsState(), CheckState::on);
    QVERIFY(box->state().checked);
    w.key(Qt::Key_Space);
    QCOMPARE(logsState(), CheckState::off);
}

void KeyboardViewTest::returnOnACardHeaderOpensAndClosesIt() {
    ViewRig rig;
    rig.publish(fixtureFindings());
    Window w(rig);
    QVERIFY(w.open(rig));
    for (int i = 0; i < 20 && w.focus()->objectName() != "disclosure"; ++i) w.key(Qt::Key_Tab);
    QAccessibleInterface* header = QAccessible::queryAccessibleInterface(w.focus());
    QCOMPARE(header->text(QAccessible::Name), QString("Caches"));
    QVERIFY(header->state().expandable && header->state().collapsed && !header->state().expanded);
    w.key(Qt::Key_Return);
    QVERIFY(rig.model->expanded().contains("caches"));
    QVERIFY(header->state().expanded && !header->state().collapsed);
    // The item rows of the open card come next.
    w.key(Qt::Key_Tab);
    QCOMPARE(nameOf(w.focus()), QString("Browser cache"));
    w.key(Qt::Key_Tab, Qt::ShiftModifier);
    w.key(Qt::Key_Enter);
    QVERIFY(!rig.model->expanded().contains("caches"));
}

void KeyboardViewTest::returnOnTheCleanButtonOpensTheSheet() {
    ViewRig rig;
    rig.publish(fixtureFindings());
    Window w(rig);
    QVERIFY(w.open(rig));
    w.key(Qt::Key_Tab);
    QCOMPARE(w.focus()->objectName(), QString("cleanButton"));
    w.key(Qt::Key_Return);
    QVERIFY(rig.model->showConfirm());
    QTRY_VERIFY(find(w.content(), "cancelButton"));
    // Opened from the keyboard, the sheet shows where the keyboard is.
    QTRY_COMPARE(w.focus(), find(w.content(), "cancelButton"));
    QVERIFY(w.focus()->property("visualFocus").toBool());
    // Space presses a focused button too; closed, the focus is back on the clean button.
    w.key(Qt::Key_Space);
    QTRY_VERIFY(!rig.model->showConfirm());
    QTRY_COMPARE(w.focus()->objectName(), QString("cleanButton"));
}

void KeyboardViewTest::keyboardAloneFromStartToClean() {
    ViewRig rig;
    rig.publish(fixtureFindings());
    Window w(rig);
    QVERIFY(w.open(rig));
    // Select the logs as well: Tab to its box, Space.
    for (int i = 0; i < 20 && nameOf(w.focus()) != "Logs"; ++i) w.key(Qt::Key_Tab);
    w.key(Qt::Key_Space);
    QCOMPARE(rig.model->selectedCount(), 3);
    // Back to the clean button the short way round, and open the sheet.
    for (int i = 0; i < 20 && w.focus()->objectName() != "cleanButton"; ++i) w.key(Qt::Key_Tab, Qt::ShiftModifier);
    w.key(Qt::Key_Return);
    QTRY_COMPARE(w.focus(), find(w.content(), "cancelButton"));
    // Cancel, then Clean; Return confirms.
    w.key(Qt::Key_Tab);
    QCOMPARE(w.focus(), find(w.content(), "confirmButton"));
    QSignalSpy finished(rig.model.get(), &AppModel::cleanFinished);
    w.key(Qt::Key_Return);
    // The key press may already have run the event loop past the follow-up scan.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QCOMPARE(rig.cleanCalls(), 1);
    QTRY_VERIFY(find(w.content(), "resultNote"));
    // And the keyboard carries on from the top of the window.
    w.key(Qt::Key_Tab);
    QVERIFY(w.focus() && w.focus()->objectName() == "cleanButton");
}

void KeyboardViewTest::checkBoxesForScreenReaders() {
    ViewRig rig;
    rig.publish(fixtureFindings());
    rig.model->toggleItem("caches", QString::fromStdString(rig.model->categoryValues()[0].items[1].id.toString()));
    rig.model->toggleExpanded("caches");
    rig.model->toggleExpanded("blocked");
    QQuickItem* root = rig.show("Findings { width: 1000; height: 3000 }");
    QVERIFY(root);
    QTRY_COMPARE(findAll(root, "itemCheck").size(), 3);
    // As when a screen reader starts: Qt Quick's controls then reset their
    // accessible roles, which must not turn the boxes into push buttons.
    QAccessible::setActive(true);

    struct Expect {
        QString name;
        bool checked, mixed, disabled;
        QString description;
    };
    const QString reason = "Editor is open — quit it to include this";
    const QList<Expect> table{
        {"Caches", false, true, false, fmt(412'000'000) + " selected"},  // one of two selected
        {"Browser cache", true, false, false, "~/.cache/Browser cache"},
        {"Editor cache", false, false, false, "~/.cache/Editor cache"},
        {"Logs", false, false, false, "1 item"},
        {"Blocked", false, false, true, {}},      // its only item is blocked
        {"Open project", false, false, true, reason},  // selected, but blocked: shown off
        {"Large files", false, false, false, {}},
    };
    QList<QQuickItem*> boxes = findAll(root, "categoryCheck") + findAll(root, "itemCheck");
    std::stable_sort(boxes.begin(), boxes.end(),
                     [](QQuickItem* a, QQuickItem* b) { return sceneRect(a).y() < sceneRect(b).y(); });
    QCOMPARE(boxes.size(), table.size());
    for (int i = 0; i < boxes.size(); ++i) {
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(boxes[i]);
        QVERIFY(iface);
        const Expect& e = table[i];
        QCOMPARE(iface->role(), QAccessible::CheckBox);
        QCOMPARE(iface->text(QAccessible::Name), e.name);
        const QAccessible::State s = iface->state();
        QVERIFY2(s.checkable, qPrintable(e.name));
        QVERIFY2(s.checked == e.checked, qPrintable(e.name));
        QVERIFY2(s.checkStateMixed == e.mixed, qPrintable(e.name));
        QVERIFY2(s.disabled == e.disabled, qPrintable(e.name));
        QVERIFY2(s.focusable, qPrintable(e.name));
        if (!e.description.isEmpty()) QCOMPARE(iface->text(QAccessible::Description), e.description);
        QVERIFY(iface->actionInterface());
        QCOMPARE(iface->actionInterface()->actionNames(), QStringList{QAccessibleActionInterface::toggleAction()});
    }
    // The screen reader's toggle acts as a click; on a blocked item it does nothing.
    QAccessible::queryAccessibleInterface(boxes[3])->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QCOMPARE(rig.model->categoryValues()[1].checkState(), CheckState::on);
    QSignalSpy selection(rig.model.get(), &AppModel::selectionChanged);
    QAccessible::queryAccessibleInterface(boxes[5])->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    QCOMPARE(selection.count(), 0);
    // The reveal button is named by the layout's word and says which item it shows.
    QAccessibleInterface* reveal = QAccessible::queryAccessibleInterface(find(root, "revealButton", false));
    QCOMPARE(reveal->role(), QAccessible::Button);
    QCOMPARE(reveal->text(QAccessible::Name), rig.model->words()["reveal"].toString());
    QCOMPARE(reveal->text(QAccessible::Description), QString("Browser cache"));
}

void KeyboardViewTest::textsAreStaticText() {
    ViewRig rig;
    rig.publish(fixtureFindings());
    QQuickItem* root = rig.show("ContentView { width: 1220; height: 1000 }");
    QVERIFY(root);
    CleanResult result;
    result.removedBytes = 508'400'000;
    rig.cleanWith(result);
    // Headers, tier titles, figures, the result note and the memory card's status.
    for (const char* name : {"total", "tierTitle", "totalFigure", "countLine", "freeText", "totalText", "clearedText",
                             "stateTitle", "usedText", "detailText"}) {
        QQuickItem* text = find(root, name);
        QVERIFY2(text, name);
        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(text);
        QVERIFY2(iface, name);
        QCOMPARE(iface->role(), QAccessible::StaticText);
        QCOMPARE(iface->text(QAccessible::Name), text->property("text").toString());
        QVERIFY2(!iface->text(QAccessible::Name).isEmpty(), name);
    }
    // The clean button names itself with its count and size.
    QAccessibleInterface* clean = QAccessible::queryAccessibleInterface(find(root, "cleanButton"));
    QCOMPARE(clean->role(), QAccessible::Button);
    QVERIFY(rig.model->selectedCount() > 1);
    QCOMPARE(clean->text(QAccessible::Name), QString("Review & clean, %1 items, %2")
                                                  .arg(rig.model->selectedCount())
                                                  .arg(fmt(rig.model->selectedByteCount())));
}

void KeyboardViewTest::statusLineIsAnnouncedAsItChanges() {
    ViewRig rig;
    rig.scanGate.close();
    QQuickItem* root = rig.show("ContentView { width: 1220; height: 820 }");
    QVERIFY(root);
    QQuickItem* status = find(root, "statusText");
    QVERIFY(status);
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(status);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::StatusBar);
    // Each new line changes the accessible name; that change is what Qt sends
    // the screen reader (a name-change event of the status region).
    QObject* attached = nullptr;
    for (QObject* child : status->children())
        if (child->inherits("QQuickAccessibleAttached")) attached = child;
    QVERIFY(attached);
    QSignalSpy named(attached, SIGNAL(nameChanged()));
    for (const QString& line : {QStringLiteral("Measuring app caches"), QStringLiteral("Looking for build folders")}) {
        rig.model->reportStatus(line);
        QTRY_COMPARE(iface->text(QAccessible::Name), line);
    }
    QCOMPARE(named.count(), 2);
    rig.scanGate.open();
}

void KeyboardViewTest::clickOnADisabledCheckBoxDoesNothing() {
    ViewRig rig;
    rig.publish(fixtureFindings());
    QQuickItem* root = rig.show("Findings { width: 1000; height: 3000 }");
    QVERIFY(root);
    QQuickItem* box = findAll(root, "categoryCheck").value(2);
    QVERIFY(box && !box->isEnabled());
    QSignalSpy expanded(rig.model.get(), &AppModel::expandedChanged);
    QSignalSpy selection(rig.model.get(), &AppModel::selectionChanged);
    rig.click(box);
    QCOMPARE(expanded.count(), 0);
    QCOMPARE(selection.count(), 0);
    QVERIFY(rig.model->expanded().isEmpty());
    // Beside it, the header still opens the card.
    rig.click(find(root, "titleBlock"));
    QCOMPARE(rig.model->expanded(), QStringList{"caches"});
}

void KeyboardViewTest::titleBlockAndFiguresAre40Apart() {
    ViewRig rig;
    rig.publish(fixtureFindings());
    QQuickItem* root = rig.show("Findings { width: 1000; height: 3000 }");
    QVERIFY(root);
    const QRectF title = sceneRect(find(root, "titleBlock"));
    const QRectF figures = sceneRect(find(root, "figures"));
    QCOMPARE(figures.left() - title.right(), 40.0);
}

void KeyboardViewTest::windowFitsTheScreen_data() {
    QTest::addColumn<QSize>("area");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("minimum");
    QTest::addRow("1920x1080: the default size") << QSize(1920, 1080) << QSize(1220, 820) << QSize(1080, 740);
    QTest::addRow("1366x768") << QSize(1366, 768) << QSize(1220, 768) << QSize(1080, 740);
    QTest::addRow("1280x720 (2560x1440 at 200%%)") << QSize(1280, 720) << QSize(1220, 720) << QSize(1080, 720);
    QTest::addRow("1024x600") << QSize(1024, 600) << QSize(1024, 600) << QSize(1024, 600);
}

void KeyboardViewTest::windowFitsTheScreen() {
    QFETCH(QSize, area);
    QFETCH(QSize, size);
    QFETCH(QSize, minimum);
    ViewRig rig;
    rig.publish(fixtureFindings());
    Window w(rig, area);
    QVERIFY(w.window);
    QCOMPARE(w.window->size(), size);
    QCOMPARE(w.window->minimumSize(), minimum);
    QVERIFY(w.window->width() <= area.width() && w.window->height() <= area.height());
    QVERIFY(w.open(rig));
    QCOMPARE(w.window->size(), size);
    // Everything in the sidebar can still be reached: its last piece scrolls into view.
    auto* sidebar = qobject_cast<QQuickItem*>(find(w.content(), "sidebarScroll"));
    QVERIFY(sidebar);
    sidebar->setProperty("contentY", std::max(0.0, sidebar->property("contentHeight").toDouble() - sidebar->height()));
    const QRectF card = sceneRect(find(w.content(), "memoryCard"));
    QVERIFY2(card.top() >= 0 && card.bottom() <= size.height(), qPrintable(QString::number(card.bottom())));
}

void KeyboardViewTest::sheetButtonsInsideTheSmallestWindow() {
    ViewRig rig;
    rig.publish(largestSelection());
    Window w(rig, QSize(1080, 740));
    QVERIFY(w.open(rig));
    QCOMPARE(w.window->size(), QSize(1080, 740));
    rig.model->setShowConfirm(true);
    QTRY_VERIFY(find(w.content(), "confirmButton"));
    QQuickItem* content = w.content();
    QCOMPARE(findAll(content, "riskyLine").size(), 5);
    const QRectF window(0, 0, 1080, 740);
    for (const char* name : {"confirmButton", "cancelButton", "sheetFoot"}) {
        const QRectF r = sceneRect(find(content, name));
        QVERIFY2(window.contains(r), name);
    }
    // The summary scrolls instead; its end, with the box to tick, can be reached.
    auto* summary = qobject_cast<QQuickItem*>(find(content, "summaryArea"));
    QVERIFY(summary->property("contentHeight").toDouble() > summary->height());
    QVERIFY(summary->height() > 100);
    QQuickItem* sheet = summary->parentItem();
    QVERIFY(sheet->height() <= 740 - 64);
    // Tab reaches the box at the end of the summary, which scrolls it into view.
    QTRY_COMPARE(w.focus(), find(content, "cancelButton"));
    w.key(Qt::Key_Tab, Qt::ShiftModifier);
    QQuickItem* box = find(content, "understoodBox");
    QCOMPARE(w.focus(), box);
    QVERIFY(sceneRect(summary).contains(sceneRect(box)));
    w.key(Qt::Key_Space);
    QTRY_VERIFY(find(content, "confirmButton")->isEnabled());
    QSignalSpy finished(rig.model.get(), &AppModel::cleanFinished);
    QTest::mouseClick(w.window, Qt::LeftButton, {}, sceneRect(find(content, "confirmButton")).center().toPoint());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 10000);
    QCOMPARE(rig.cleanCalls(), 1);
}

void KeyboardViewTest::memoryCardReachableAfterAClean_data() {
    QTest::addColumn<QSize>("size");
    QTest::addRow("1220x820") << QSize(1220, 820);
    QTest::addRow("1080x740") << QSize(1080, 740);
}

void KeyboardViewTest::memoryCardReachableAfterAClean() {
    QFETCH(QSize, size);
    ViewRig rig;
    rig.publish(fixtureFindings());
    rig.view.resize(size);
    QQuickItem* root = rig.show("ContentView { width: " + QByteArray::number(size.width()) +
                                "; height: " + QByteArray::number(size.height()) + " }");
    QVERIFY(root);
    auto* scroller = find(root, "sidebarScroll");
    QQuickItem* card = find(root, "memoryCard");
    // Before a clean, at the default size, the card sits 28 above the bottom.
    if (size == QSize(1220, 820)) QCOMPARE(sceneRect(card).bottom(), 820.0 - 28);

    CleanResult result;
    result.removedBytes = 508'400'000;
    result.trashedBytes = 6'000'000'000;
    result.failures = {"movie.mov: skipped by the safety check", "Old logs: skipped by the safety check"};
    rig.cleanWith(result);
    QTRY_VERIFY(find(root, "resultNote"));
    const double most = scroller->property("contentHeight").toDouble() - scroller->height();
    scroller->setProperty("contentY", std::max(0.0, most));
    const QRectF r = sceneRect(card);
    QVERIFY2(r.top() >= 0 && r.bottom() <= size.height() - 28 + 0.5,
             qPrintable(QStringLiteral("card %1-%2 in %3").arg(r.top()).arg(r.bottom()).arg(size.height())));
    // Nothing overlaps it: the note ends above it.
    QVERIFY(sceneRect(find(root, "resultNote")).bottom() < r.top());
}

void KeyboardViewTest::findingsScrollToTheirEnd() {
    ViewRig rig;
    ScanOutput out = fixtureFindings();
    for (int i = 0; i < 4; ++i) out.tips.push_back(tip("Tip " + std::to_string(i), std::nullopt, std::nullopt));
    rig.publish(out);
    QQuickItem* page = rig.show("Findings { width: 900; height: 500 }");
    QVERIFY(page);
    page->setProperty("contentY", page->property("contentHeight").toDouble() - page->height());
    // At the end, the tips (the last section) are in view with their 60 below.
    QQuickItem* grid = find(page, "tipsGrid");
    QVERIFY(grid);
    QTRY_COMPARE(sceneRect(grid).bottom(), 500.0 - 60);
}

QTEST_MAIN(KeyboardViewTest)
#include "keyboard_view_test.moc"
