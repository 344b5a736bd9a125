// The map of the home folder in the findings column: shown after a scan of a
// fixture home, the rows that explain the rest of the disk, the header's link
// down to it, and its rows with the keyboard alone and as screen readers read
// them. Any QML warning fails the test that caused it.
#include <QAccessible>
#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QFontMetricsF>
#include <QTextLayout>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

#include "model/format.h"
#include "scanner/scanner.h"
#include "views/support/data_text.h"
#include "views/support/view_rig.h"

Q_IMPORT_QML_PLUGIN(VelmoraPlugin)

using namespace velmora;
using namespace velmora::testing;

namespace {

constexpr std::int64_t GB = 1'000'000'000;

QString fmt(std::int64_t bytes) { return QString::fromStdString(formatBytes(bytes)); }

QRectF sceneRect(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

QAccessibleInterface* accessible(QQuickItem* item) { return item ? QAccessible::queryAccessibleInterface(item) : nullptr; }

QString nameOf(QQuickItem* item) {
    QAccessibleInterface* iface = accessible(item);
    return iface ? iface->text(QAccessible::Name) : QString();
}

// What a text shows, less the invisible characters that keep a command's
// characters on one line.
QString plain(QString text) { return text.remove(QChar(0x2060)).remove(QChar(0x200C)); }
QStringList plainTexts(QObject* root, const QString& name) {
    QStringList out;
    for (const QString& t : texts(root, name)) out << plain(t);
    return out;
}

// The lines `text` is laid out in at `width`, as a Text item that wraps at
// word boundaries (or anywhere, where a word is wider than a line) lays it out.
QStringList linesOf(const QString& text, const QFont& font, double width) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        lines << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    return lines;
}

// A small home folder scanned by the engine in the layout under test:
// Projects (an app with its packages and sources) the biggest, then Documents
// and a cache; a program that still holds deleted files, and snapshots.
struct ScannedHome {
    FixtureHome home;
    ScanOutput output;

    ScannedHome() {
        home.write("Projects/app/package.json", "{}");
        home.file("Projects/app/node_modules/lib/index.js", 3'000'000);
        home.file("Projects/app/src/main.js", 1'000'000);
        home.file("Documents/letter.txt", 2'000'000);
        home.file(".cache/app/blob", 1'000'000);
        FakePlatform platform(home.path());
        platform.heldDeleted = {{"Editor", 1'240'000'000}};
        platform.snapshots = true;
        // 750 GB in use on a disk of 1 TB, as the scan reads it.
        platform.capacity = platform::VolumeCapacity{1'000 * GB, 250 * GB, 250 * GB, 250 * GB, {}};
        output = scanner::scan(platform, profileFor(testLayout()), {}, {});
        // A tip with a button, so the map's place in the focus chain shows.
        Tip tip;
        tip.id = Uuid::random();
        tip.title = "Cloud folders";
        tip.symbol = "cpu";
        tip.detail = "detail";
        tip.actionTitle = "Show the folder";
        tip.target = "file:///tmp";
        output.tips.push_back(tip);
    }
    const UsageMap& map() const { return *output.usage; }
};

// A map made by hand, with whatever explains the rest of the disk.
UsageMap handMap(std::int64_t home) {
    UsageMap m;
    m.folders = {UsageFolder{"", 0, home, 0, 0, home - GB, {1}}, UsageFolder{"Documents", 0, GB, 0, 0, GB, {}}};
    m.rootPath = m.homePath = "/home/u";
    // 750 GB in use on a disk of 1 TB.
    m.disk = DiskFigures{1'000 * GB, 750 * GB, 0, 250 * GB};
    m.homeBytes = m.totalBytes = home;
    m.folderCount = 1'204;
    return m;
}

// The findings page alone, at a size where the map is below the fold.
QQuickItem* showPage(ViewRig& rig, int height = 700) {
    rig.view.resize(1000, height);
    return rig.show("Findings { width: 1000; height: " + QByteArray::number(height) + " }");
}

bool activate(ViewRig& rig) {
    rig.view.requestActivate();
    return QTest::qWaitForWindowActive(&rig.view);
}

QQuickItem* focused(ViewRig& rig) { return rig.view.activeFocusItem(); }

// Tab until the focus is on an item of that name; null when it never gets there.
QQuickItem* tabTo(ViewRig& rig, const QString& name, QQuickItem** before = nullptr) {
    for (int i = 0; i < 80; ++i) {
        QQuickItem* was = focused(rig);
        QTest::keyClick(&rig.view, Qt::Key_Tab);
        if (focused(rig) && focused(rig)->objectName() == name) {
            if (before) *before = was;
            return focused(rig);
        }
    }
    return nullptr;
}

}  // namespace

class MapViewTest : public QObject {
    Q_OBJECT

private slots:
    void init() { QTest::failOnWarning(QRegularExpression(QStringLiteral("\\.qml"))); }

    void mapAfterAScanOfAFixtureHome();
    void explanationsOnlyWhenThereIsSomething_data();
    void explanationsOnlyWhenThereIsSomething();
    void headerLinkLeadsToTheMap();
    void keyboardOpensAFolder();
    void noMapNoSectionNoLink();
    void diskTextIsPlainText();
    void outsideRowOpensOntoItsParts();
    void commandsBreakOnlyAtTheirSpaces();
    void openingOutsideShowsItFromItsHeading_data();
    void openingOutsideShowsItFromItsHeading();
};

void MapViewTest::mapAfterAScanOfAFixtureHome() {
    ScannedHome scanned;
    QVERIFY(scanned.output.usage);
    const UsageMap& map = scanned.map();
    ViewRig rig;
    rig.publish(scanned.output);
    QQuickItem* root = showPage(rig, 3000);
    QVERIFY(root);
    const QVariantMap words = rig.model->words();

    QVERIFY(find(root, "mapSection"));
    QCOMPARE(texts(root, "mapTitle"), QStringList{words["mapTitle"].toString()});
    // The home folder's size and every folder the walk saw, then the snapshots' sentence.
    QCOMPARE(texts(root, "mapCaption"),
             QStringList{fmt(map.homeBytes) + " in 9 folders. What the findings above cover is marked; nothing here is "
                                               "selected or cleared \u2014 open a folder to decide. " +
                         words["mapSnapshots"].toString()});
    QCOMPARE(map.folderCount, 9);  // the home folder and the eight below it
    // The numeral follows the tiers'.
    QCOMPARE(texts(find(root, "mapSection"), "numeral"), QStringList{"04"});

    // Biggest first, with their places, shares and sizes.
    const QStringList names = texts(root, "mapRowName");
    QCOMPARE(names.mid(0, 3), (QStringList{"Projects", "Documents", ".cache"}));
    QCOMPARE(texts(root, "mapRowPlace").mid(0, 3), (QStringList{"~/Projects", "~/Documents", "~/.cache"}));
    const UsageFolder& projects = map.folders[map.folders[0].children[0]];
    QCOMPARE(texts(root, "mapRowSize").value(0), fmt(projects.bytes));
    QCOMPARE(texts(root, "mapRowShare").value(0),
             QString::number(std::lround(100.0 * double(projects.bytes) / double(map.totalBytes))) + " %");
    // What the findings cover is said, and drawn, where they are.
    QStringList covered;
    for (std::uint32_t child : map.folders[0].children)
        if (map.folders[child].findingBytes > 0)
            covered << words["mapCovered"].toString().arg(fmt(map.folders[child].findingBytes));
    QVERIFY(!covered.isEmpty());
    QCOMPARE(texts(root, "mapRowCovered").mid(0, covered.size()), covered);
    QCOMPARE(findAll(root, "mapBarCovered").size(), texts(root, "mapRowCovered").size());
    // Opening Projects shows what is in it, one step in.
    rig.click(findAll(root, "mapRowButton").value(0));
    QTRY_COMPARE(texts(root, "mapRowName").mid(0, 2), (QStringList{"Projects", "app"}));
    QTRY_VERIFY(std::abs(find(root, "mapChevron")->property("rotation").toDouble()) < 1);
    QTRY_VERIFY(findAll(root, "mapRowPlace").value(1)->mapToScene(QPointF()).x() >
                findAll(root, "mapRowPlace").value(0)->mapToScene(QPointF()).x());
    QCOMPARE(texts(root, "mapRowPlace").value(1), QString("~/Projects/app"));

    // What explains the rest of the disk: what lies outside the home folder
    // (from the dial's disk) and the program holding deleted files.
    QCOMPARE(texts(find(root, "mapOutside"), "explanationFigure"),
             QStringList{fmt(750 * GB - map.homeBytes - 1'240'000'000)});
    QCOMPARE(texts(find(root, "mapHeld"), "explanationLine"),
             QStringList{words["mapHeldLine"].toString().arg("Editor", fmt(1'240'000'000))});
    QVERIFY(!find(root, "mapMounts"));
    // The line under the header, its link where the line's "%2" is.
    const QString line = words["mapHeaderLine"].toString();
    const qsizetype link = line.indexOf("%2");
    QVERIFY(link > 0);
    QCOMPARE(texts(root, "mapHeaderLead"), QStringList{line.left(link).arg(fmt(map.homeBytes)).trimmed()});
    QCOMPARE(texts(root, "mapLink"), QStringList{words["mapHeaderLink"].toString()});
    QCOMPARE(texts(root, "mapHeaderEnd"), QStringList{line.mid(link + 2)});
}

void MapViewTest::explanationsOnlyWhenThereIsSomething_data() {
    QTest::addColumn<qint64>("home");
    QTest::addColumn<QStringList>("held");
    QTest::addColumn<QStringList>("mounts");
    QTest::addColumn<qint64>("unreadable");
    QTest::addColumn<QStringList>("shown");
    // The rig's disk has 750 GB in use.
    QTest::addRow("only outside") << qint64(182 * GB) << QStringList{} << QStringList{} << qint64(0)
                                  << QStringList{"mapOutside"};
    QTest::addRow("home fills the disk") << qint64(750 * GB) << QStringList{} << QStringList{} << qint64(0)
                                         << QStringList{};
    QTest::addRow("every one") << qint64(900 * GB) << QStringList{"Editor", "player"}
                               << QStringList{"/home/u/mnt/photos"} << qint64(1)
                               << QStringList{"mapHeld", "mapMounts", "mapUnreadable"};
    QTest::addRow("unreadable") << qint64(750 * GB) << QStringList{} << QStringList{} << qint64(2)
                                << QStringList{"mapUnreadable"};
}

void MapViewTest::explanationsOnlyWhenThereIsSomething() {
    QFETCH(qint64, home);
    QFETCH(QStringList, held);
    QFETCH(QStringList, mounts);
    QFETCH(qint64, unreadable);
    QFETCH(QStringList, shown);
    UsageMap map = handMap(home);
    for (const QString& program : held) map.held.push_back({program.toStdString(), 2 * GB});
    for (const QString& point : mounts) map.mounts.push_back(point.toStdString());
    map.unreadableFolders = unreadable;
    ScanOutput out;
    out.usage = map;
    ViewRig rig;
    rig.publish(out);
    QQuickItem* root = showPage(rig, 3000);
    QVERIFY(root);
    QStringList visible;
    for (const char* name : {"mapOutside", "mapHeld", "mapMounts", "mapUnreadable"})
        if (find(root, name)) visible << name;
    QCOMPARE(visible, shown);
    QCOMPARE(bool(find(root, "mapExplanations")), !shown.isEmpty());
    const QVariantMap words = rig.model->words();
    if (shown.contains("mapHeld"))
        QCOMPARE(texts(find(root, "mapHeld"), "explanationLine").size(), held.size());
    if (shown.contains("mapMounts"))
        QCOMPARE(texts(find(root, "mapMounts"), "explanationPath"), QStringList{"~/mnt/photos"});
    if (unreadable == 1)
        QCOMPARE(texts(find(root, "mapUnreadable"), "explanationLine"), QStringList{"1 folder, its size unknown"});
    if (unreadable == 2)
        QCOMPARE(texts(find(root, "mapUnreadable"), "explanationLine"), QStringList{"2 folders, their size unknown"});
}

// The header's link brings the map into view and puts the focus on its
// first folder, with the ring only when the keyboard pressed it.
void MapViewTest::headerLinkLeadsToTheMap() {
    ScannedHome scanned;
    ViewRig rig;
    rig.publish(scanned.output);
    for (const CleanCategory& c : scanned.output.categories) rig.model->toggleExpanded(QString::fromStdString(c.id));
    QQuickItem* page = showPage(rig);
    QVERIFY(page);
    // The open cards grow with a spring as their rows load: the map is
    // looked for once they have stopped.
    double before = -1;
    for (int i = 0; i < 100; ++i) {
        const double height = page->property("contentHeight").toDouble();
        if (height == before) break;
        before = height;
        QTest::qWait(300);
    }
    QQuickItem* title = find(page, "mapTitle");
    QVERIFY(title);
    const QRectF view(0, 0, 1000, 700);
    QVERIFY(!view.intersects(sceneRect(title)));
    QCOMPARE(page->property("contentY").toDouble(), 0.0);

    QVERIFY(activate(rig));
    rig.click(find(page, "mapLink"));
    QTRY_VERIFY(view.contains(sceneRect(title)));
    // At its top, or as far as the page goes.
    const double contentY = page->property("contentY").toDouble();
    QVERIFY(sceneRect(title).top() < 200 ||
            contentY == page->property("contentHeight").toDouble() - page->height());
    QVERIFY(contentY > 0);
    QQuickItem* first = findAll(page, "mapRowButton").value(0);
    QTRY_COMPARE(focused(rig), first);
    QVERIFY(!first->property("visualFocus").toBool());

    // From the keyboard: back to the top, Tab to the link, Return.
    page->setProperty("contentY", 0.0);
    QTest::keyClick(&rig.view, Qt::Key_Tab, Qt::ShiftModifier);
    QQuickItem* link = focused(rig);
    for (int i = 0; i < 80 && link && link->objectName() != "mapLink"; ++i) {
        QTest::keyClick(&rig.view, Qt::Key_Tab, Qt::ShiftModifier);
        link = focused(rig);
    }
    QVERIFY(link && link->objectName() == "mapLink");
    QTRY_VERIFY(view.contains(sceneRect(link)));
    QAccessibleInterface* iface = accessible(link);
    QCOMPARE(iface->role(), QAccessible::Button);
    QCOMPARE(iface->text(QAccessible::Name), rig.model->words()["mapHeaderLink"].toString());
    QTest::keyClick(&rig.view, Qt::Key_Return);
    QTRY_COMPARE(focused(rig), first);
    QVERIFY(first->property("visualFocus").toBool());
    QVERIFY(view.contains(sceneRect(title)));
    QVERIFY(view.contains(sceneRect(first)));
}

void MapViewTest::keyboardOpensAFolder() {
    ScannedHome scanned;
    ViewRig rig;
    rig.publish(scanned.output);
    QQuickItem* page = showPage(rig);
    QVERIFY(page);
    QVERIFY(activate(rig));
    QAccessible::setActive(true);

    // The folders come after the tips' buttons and the row of what lies outside the home folder.
    QQuickItem* before = nullptr;
    QQuickItem* row = tabTo(rig, "mapRowButton", &before);
    QVERIFY(row);
    QVERIFY(before);
    QCOMPARE(before->objectName(), QString("outsideButton"));
    // The page followed the focus.
    QTRY_VERIFY(QRectF(0, 0, 1000, 700).contains(sceneRect(row)));
    QVERIFY(row->property("visualFocus").toBool());

    const UsageMap& map = scanned.map();
    const UsageFolder& projects = map.folders[map.folders[0].children[0]];
    const QString share = QString::number(std::lround(100.0 * double(projects.bytes) / double(map.totalBytes)));
    QAccessibleInterface* iface = accessible(row);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::Button);
    QCOMPARE(iface->text(QAccessible::Name), "Projects, " + fmt(projects.bytes) + ", " + share + " % of your home folder");
    QVERIFY(iface->text(QAccessible::Description).startsWith("~/Projects"));
    QVERIFY(iface->state().focusable && iface->state().focused);
    QVERIFY(iface->state().expandable && iface->state().collapsed && !iface->state().expanded);

    // Return opens it: its folders follow it, one step in.
    const int before_rows = rig.model->map()->count();
    QTest::keyClick(&rig.view, Qt::Key_Return);
    QTRY_COMPARE(texts(page, "mapRowName").value(1), QString("app"));
    QVERIFY(rig.model->map()->count() > before_rows);
    QCOMPARE(focused(rig), row);
    QVERIFY(iface->state().expanded && !iface->state().collapsed);
    // Its reveal button, then the new row.
    QTest::keyClick(&rig.view, Qt::Key_Tab);
    QCOMPARE(focused(rig)->objectName(), QString("mapRevealButton"));
    QCOMPARE(nameOf(focused(rig)), rig.model->words()["reveal"].toString());
    QTest::keyClick(&rig.view, Qt::Key_Tab);
    QVERIFY(nameOf(focused(rig)).startsWith("app, "));
    // Space opens the next level.
    QTest::keyClick(&rig.view, Qt::Key_Space);
    QTRY_COMPARE(texts(page, "mapRowName").value(2), QString("node_modules"));
    // Return on the top row closes it and everything under it.
    for (int i = 0; i < 6 && focused(rig) != row; ++i) QTest::keyClick(&rig.view, Qt::Key_Tab, Qt::ShiftModifier);
    QCOMPARE(focused(rig), row);
    QTest::keyClick(&rig.view, Qt::Key_Return);
    QTRY_COMPARE(rig.model->map()->count(), before_rows);
    QVERIFY(iface->state().collapsed);

    // A folder with nothing inside to show is a button that opens nothing.
    QQuickItem* documents = nullptr;
    for (QQuickItem* button : findAll(page, "mapRowButton"))
        if (nameOf(button).startsWith("Documents, ")) documents = button;
    QVERIFY(documents);
    QVERIFY(!accessible(documents)->state().expandable);
    QAccessible::setActive(false);
}

void MapViewTest::noMapNoSectionNoLink() {
    ViewRig rig;
    rig.publish(ScanOutput{});
    QQuickItem* page = showPage(rig);
    QVERIFY(page);
    QVERIFY(!find(page, "mapSection"));
    QVERIFY(!find(page, "mapHeaderLine"));
    QVERIFY(!find(page, "mapLink"));
    // A map comes with the next scan, and goes with the one after.
    ScanOutput out;
    out.usage = handMap(100 * GB);
    rig.publish(out);
    QTRY_VERIFY(find(page, "mapSection"));
    QVERIFY(find(page, "mapLink"));
    rig.publish(ScanOutput{});
    QTRY_VERIFY(!find(page, "mapSection"));
    QVERIFY(!find(page, "mapLink"));
}

// Folder names, paths and program names come from the disk and the process
// table: each is one line of plain text in the rows, the explanations and
// what screen readers hear, and no picture one names is fetched.
void MapViewTest::diskTextIsPlainText() {
    ImageServer server;
    const DataTexts data(server);
    UsageMap map = handMap(400 * GB);
    map.folders.front().children.clear();
    map.folders.resize(1);
    QStringList names, places, held, mounts;
    ViewRig rig;
    const QVariantMap words = rig.model->words();
    // And a name far longer than a row: still one line.
    std::vector<DataText> cases = data.cases();
    const std::string longName = "long " + std::string(400, 'x');
    cases.push_back({longName, QString::fromStdString(longName)});
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const DataText& text = cases[i];
        const std::int64_t bytes = static_cast<std::int64_t>(30 - i) * GB;
        UsageFolder f{text.raw, 0, bytes, 0, 0, bytes, {}};
        map.folders.front().children.push_back(static_cast<std::uint32_t>(map.folders.size()));
        map.folders.front().otherBytes -= bytes;
        map.folders.push_back(f);
        map.held.push_back({text.raw, GB});
        map.mounts.push_back("/home/u/" + text.raw);
        names << text.shown;
        places << "~/" + text.shown;
        held << words["mapHeldLine"].toString().arg(text.shown, fmt(GB));
        mounts << "~/" + text.shown;
    }
    ScanOutput out;
    out.usage = map;
    rig.publish(out);
    QQuickItem* root = showPage(rig, 4000);
    QVERIFY(root);
    QTRY_COMPARE(texts(root, "mapRowName").mid(0, names.size()), names);
    // A place longer than a row can lay out keeps its beginning and its end.
    const QStringList shownPlaces = texts(root, "mapRowPlace");
    QCOMPARE(shownPlaces.mid(0, places.size() - 1), places.mid(0, places.size() - 1));
    QVERIFY(shownPlaces.last().startsWith("~/long xxx") && shownPlaces.last().contains(QChar(0x2026)));
    QVERIFY(shownPlaces.last().size() < places.last().size());
    QCOMPARE(texts(find(root, "mapHeld"), "explanationLine"), held);
    QCOMPARE(texts(find(root, "mapMounts"), "explanationPath"), mounts);
    for (const char* name : {"mapRowName", "mapRowPlace", "explanationLine", "explanationPath"})
        for (QQuickItem* line : findAll(root, name)) QCOMPARE(line->property("lineCount").toInt(), 1);
    QCOMPARE(notPlain(root), QStringList{});
    QStringList buttons;
    for (QQuickItem* button : findAll(root, "mapRowButton")) buttons << nameOf(button);
    QCOMPARE(buttons.size(), names.size());
    for (int i = 0; i < names.size(); ++i) QVERIFY2(buttons[i].startsWith(names[i] + ", "), qPrintable(buttons[i]));
    QCOMPARE(server.connectionsAfterSettling(), 0);
}

// What lies outside the home folder, measured after the scan: its row opens
// from the keyboard onto the parts, biggest first, each command copied to
// the clipboard by its own button; the tip about the system's cleanup names
// the largest and leads there.
void MapViewTest::outsideRowOpensOntoItsParts() {
    ScannedHome scanned;
    ViewRig::Options options;
    options.outside = {
        {"packages", {"/var/cache/apt/archives"}, {"sudo apt clean"}, 20 * GB, false, {}},
        {"logs", {"/var/log"}, {"sudo journalctl --vacuum-size=200M"}, std::nullopt, false, {}},
        {"swap", {"/swapfile"}, {}, 4 * GB, false, {}},
    };
    ViewRig rig(options);
    QSignalSpy measured(rig.model.get(), &AppModel::outsideMeasured);
    rig.publish(scanned.output);
    QVERIFY(measured.count() > 0 || measured.wait(10000));
    QQuickItem* page = showPage(rig);
    QVERIFY(page);
    QVERIFY(activate(rig));
    QAccessible::setActive(true);

    QQuickItem* outside = tabTo(rig, "outsideButton");
    QVERIFY(outside);
    const QString figure = fmt(750 * GB - scanned.map().homeBytes - 1'240'000'000);
    QCOMPARE(nameOf(outside), "Outside your home folder, " + figure);
    QVERIFY(!rig.model->outsideOpen());
    QVERIFY(findAll(page, "outsidePartName").isEmpty());
    QTest::keyClick(&rig.view, Qt::Key_Return);
    QTRY_VERIFY(rig.model->outsideOpen());
    // The system itself (what no part explains, and so what could not be
    // read) is the biggest here; what could not be read comes last, saying why.
    QTRY_COMPARE(texts(page, "outsidePartName"), (QStringList{"Programs, the system and what couldn't be read",
                                                              "Package caches", "Swap file", "System logs"}));
    QCOMPARE(texts(page, "outsidePartUnknown"),
             QStringList{"size unknown \u2014 reading it needs administrator rights"});
    QCOMPARE(plainTexts(page, "outsidePartCommand"),
             (QStringList{"sudo apt clean", "sudo journalctl --vacuum-size=200M"}));
    QCOMPARE(texts(page, "outsidePartDetail"), QStringList{"Used as memory by the system"});
    // A part as a screen reader names and describes it: name and size, then
    // where it is, what it is and the command.
    QStringList spoken;
    for (QQuickItem* name : findAll(page, "outsidePartName"))
        spoken << nameOf(name) + " | " + accessible(name)->text(QAccessible::Description);
    QCOMPARE(spoken.last(), "System logs, size unknown \u2014 reading it needs administrator rights | "
                            "/var/log \u00B7 sudo journalctl --vacuum-size=200M");
    // Its copy buttons follow it, then the folders.
    QTest::keyClick(&rig.view, Qt::Key_Tab);
    QCOMPARE(focused(rig)->objectName(), QString("copyCommandButton"));
    QCOMPARE(nameOf(focused(rig)), QString("Copy the command that frees Package caches"));
    QTest::keyClick(&rig.view, Qt::Key_Space);
    QTRY_COMPARE(QGuiApplication::clipboard()->text(), QString("sudo apt clean"));
    QTest::keyClick(&rig.view, Qt::Key_Tab);
    QCOMPARE(nameOf(focused(rig)), QString("Copy the command that frees System logs"));
    QTest::keyClick(&rig.view, Qt::Key_Tab);
    QCOMPARE(focused(rig)->objectName(), QString("mapRowButton"));
    QCOMPARE(notPlain(page), QStringList{});

    // Closed, then opened again from the tip, where the layout has it.
    rig.model->setOutsideOpen(false);
    QTRY_VERIFY(findAll(page, "outsidePartName").isEmpty());
    QQuickItem* tip = nullptr;
    for (QQuickItem* action : findAll(page, "tipAction"))
        if (action->property("text").toString() == "Show in the map") tip = action;
    if (testLayout() != Layout::linux) {
        QVERIFY(!tip);
        return;
    }
    QVERIFY(tip);
    QVERIFY(plainTexts(page, "tipDetail").join("\n").contains("Package caches (20 GB) and Swap file (4 GB)"));
    tip->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(&rig.view, Qt::Key_Return);
    QTRY_VERIFY(rig.model->outsideOpen());
    QTRY_COMPARE(focused(rig), outside);
    QVERIFY(outside->property("visualFocus").toBool());
}

// A command, in the map's parts and in a tip, wraps only at its own spaces,
// whatever the width, as long as each of its words fits on a line: never
// inside an option, a path or a setting. The copy button copies the command
// with plain spaces and plain characters only.
void MapViewTest::commandsBreakOnlyAtTheirSpaces() {
    ScannedHome scanned;
    Tip tip;
    tip.id = Uuid::random();
    tip.title = "Your system's own cleanup";
    tip.symbol = "gearshape.2";
    tip.detail = "Your package manager clears them: sudo apt clean and sudo apt autoremove on Debian and Ubuntu, "
                 "sudo dnf clean all on Fedora. journalctl --vacuum-size=200M trims the system log.";
    scanned.output.tips.push_back(tip);
    ViewRig::Options options;
    options.outside = {
        {"logs", {"/var/log"}, {"sudo journalctl --vacuum-size=200M"}, 9 * GB, false, {}},
        {"crashes", {"/var/crash", "/var/lib/systemd/coredump"},
         {"sudo rm /var/crash/*", "sudo rm /var/lib/systemd/coredump/*"}, 8 * GB, false, {}},
        {"snaps", {"/var/lib/snapd/snaps"}, {"sudo snap set system refresh.retain=2"}, 7 * GB, false, {}},
        {"flatpak", {"/var/lib/flatpak"}, {"flatpak uninstall --unused"}, 6 * GB, false, {}},
    };
    const QStringList commands{"sudo journalctl --vacuum-size=200M",
                               "sudo rm /var/crash/*; sudo rm /var/lib/systemd/coredump/*",
                               "sudo snap set system refresh.retain=2", "flatpak uninstall --unused"};
    ViewRig rig(options);
    QSignalSpy measured(rig.model.get(), &AppModel::outsideMeasured);
    rig.publish(scanned.output);
    QVERIFY(measured.count() > 0 || measured.wait(10000));
    rig.model->setOutsideOpen(true);
    // Narrow, so that the commands and the tips wrap.
    rig.view.resize(460, 3000);
    QQuickItem* page = rig.show("Findings { width: 460; height: 3000 }");
    QVERIFY(page);
    QTRY_COMPARE(plainTexts(page, "outsidePartCommand"), commands);

    QList<QQuickItem*> shown = findAll(page, "outsidePartCommand");
    for (QQuickItem* detail : findAll(page, "tipDetail"))
        if (plain(textOf(detail)).contains("--vacuum-size")) shown << detail;
    QCOMPARE(shown.size(), commands.size() + 1);
    int wrapped = 0;
    for (QQuickItem* item : shown) {
        const QString text = textOf(item);
        const QFont font = item->property("font").value<QFont>();
        // As the view lays it out at its width.
        const QStringList lines = linesOf(text, font, item->width());
        QCOMPARE(item->property("lineCount").toInt(), lines.size());
        wrapped += lines.size() > 1;
        double widest = 0;
        for (const QString& word : text.split(' ')) widest = std::max(widest, QFontMetricsF(font).horizontalAdvance(word));
        for (double width = std::ceil(widest) + 1; width < item->width() + 240; width += 3) {
            const QStringList at = linesOf(text, font, width);
            for (int i = 1; i < at.size(); ++i)
                QVERIFY2(at[i - 1].endsWith(' '), qPrintable(QStringLiteral("at %1: \"%2\" | \"%3\"")
                                                                 .arg(width).arg(plain(at[i - 1]), plain(at[i]))));
        }
    }
    QVERIFY(wrapped >= 2);

    // What is copied: the command, plain.
    QList<QQuickItem*> copies = findAll(page, "copyCommandButton");
    QCOMPARE(copies.size(), commands.size());
    for (int i = 0; i < copies.size(); ++i) {
        QGuiApplication::clipboard()->clear();
        QMetaObject::invokeMethod(copies[i], "clicked");
        QTRY_COMPARE(QGuiApplication::clipboard()->text(), commands[i]);
        for (const QChar c : QGuiApplication::clipboard()->text())
            QVERIFY2(c.unicode() < 0x80, qPrintable(QString::number(c.unicode(), 16)));
    }
}

void MapViewTest::openingOutsideShowsItFromItsHeading_data() {
    QTest::addColumn<int>("height");
    QTest::addRow("500 high") << 500;
    QTest::addRow("740 high") << 740;
}

// Opening the row of what lies outside the home folder, from the tip that
// leads there or by the row's own button at the bottom of the page, scrolls
// the page so that the row's heading is in view with its first part below
// it; from the tip, the heading goes to the top, and the edge cuts no line
// of what comes before it in half.
void MapViewTest::openingOutsideShowsItFromItsHeading() {
    QFETCH(int, height);
    ScannedHome scanned;
    ViewRig::Options options;
    for (int i = 0; i < 8; ++i)
        options.outside.push_back({i % 2 ? "logs" : "packages", {"/var/part" + std::to_string(i)},
                                   {"sudo clean-part " + std::to_string(i)}, (9 - i) * GB, false, {}});
    ViewRig rig(options);
    QSignalSpy measured(rig.model.get(), &AppModel::outsideMeasured);
    rig.publish(scanned.output);
    QVERIFY(measured.count() > 0 || measured.wait(10000));
    QQuickItem* page = showPage(rig, height);
    QVERIFY(page);
    QVERIFY(activate(rig));
    const QRectF view(0, 0, 1000, height);
    auto heading = [&] { return sceneRect(find(find(page, "mapOutside"), "explanationTitle")); };
    auto firstPart = [&] { return sceneRect(find(page, "outsidePartName")); };
    auto settled = [&] {
        double before = -1;
        for (int i = 0; i < 50; ++i) {
            const double y = page->property("contentY").toDouble() + page->property("contentHeight").toDouble();
            if (y == before) return;
            before = y;
            QTest::qWait(100);
        }
    };
    // Text lines the top edge cuts through; the map's numeral is decoration.
    auto cutAtTheTop = [&] {
        QStringList cut;
        for (QObject* o : everything(page)) {
            auto* text = qobject_cast<QQuickItem*>(o);
            if (!text || !text->inherits("QQuickText") || !text->isVisible() || text->objectName() == "numeral" ||
                text->property("text").toString().isEmpty())
                continue;
            const QRectF r = sceneRect(text);
            if (r.top() < -0.5 && r.bottom() > 0.5 && r.left() < 1000 && r.right() > 0) cut << text->property("text").toString();
        }
        return cut;
    };

    // From the tip, with the page at its top.
    QVERIFY(!rig.model->outsideOpen());
    QMetaObject::invokeMethod(page, "showOutside", Q_ARG(QVariant, false));
    QTRY_VERIFY(rig.model->outsideOpen());
    settled();
    QVERIFY2(view.contains(heading()), qPrintable(QString::number(heading().top())));
    QVERIFY2(heading().top() < 60, qPrintable(QString::number(heading().top())));
    QVERIFY(view.contains(firstPart()));
    QVERIFY2(cutAtTheTop().isEmpty(), qPrintable(cutAtTheTop().join(" | ")));
    QCOMPARE(focused(rig), find(page, "outsideButton"));

    // Closed, with its heading at the bottom of the page, then opened by its button.
    rig.model->setOutsideOpen(false);
    QTRY_VERIFY(findAll(page, "outsidePartName").isEmpty());
    settled();
    QQuickItem* button = find(page, "outsideButton");
    const double contentTop = button->mapToItem(page->property("contentItem").value<QQuickItem*>(), QPointF()).y();
    page->setProperty("contentY", contentTop - (height - 80));
    QTRY_VERIFY(view.contains(sceneRect(button)));
    QVERIFY(sceneRect(button).top() > height - 100);
    button->forceActiveFocus(Qt::TabFocusReason);
    QTest::keyClick(&rig.view, Qt::Key_Return);
    QTRY_VERIFY(rig.model->outsideOpen());
    settled();
    QVERIFY2(view.contains(heading()), qPrintable(QString::number(heading().top())));
    QVERIFY2(view.contains(firstPart()), qPrintable(QString::number(firstPart().top())));
    QCOMPARE(focused(rig), button);
}

QTEST_MAIN(MapViewTest)
#include "map_view_test.moc"
