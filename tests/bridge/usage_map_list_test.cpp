// The map's rows: the home folder's folders biggest first, each open folder
// followed by its own and one "everything else in it" row, to any depth,
// open folders kept by path across scans, and the names, shares and spoken
// names the views show.
#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include "bridge/usage_map_list.h"
#include "layouts/profile.h"
#include "tests.h"

using namespace velmora;

namespace {

constexpr std::int64_t GB = 1'000'000'000;
const std::string kHome = "/home/someone";

// A map built by hand: each folder added below its parent, children in the
// order added (biggest first, as the engine gives them), what is left over
// counted as everything else.
class MapBuilder {
public:
    MapBuilder(std::int64_t bytes, std::int64_t covered) {
        map_.folders.push_back(UsageFolder{"", 0, bytes, covered, 0, bytes, {}});
        map_.rootPath = map_.homePath = kHome;
        map_.homeBytes = map_.totalBytes = bytes;
        map_.findingBytes = covered;
        map_.folderCount = 41'203;
    }
    // Adds a folder below the one at `parent`; returns its index.
    std::uint32_t add(std::uint32_t parent, const std::string& name, std::int64_t bytes, std::int64_t covered = 0) {
        const auto at = static_cast<std::uint32_t>(map_.folders.size());
        map_.folders.push_back(UsageFolder{name, parent, bytes, covered, 0, bytes, {}});
        map_.folders[parent].children.push_back(at);
        map_.folders[parent].otherBytes -= bytes;
        return at;
    }
    UsageMap map() const { return map_; }

private:
    UsageMap map_;
};

// home 100 GB, 9 GB of it in findings:
//   Videos 40 (Family 30), Documents 18, Projects 15 (app 4 with node_modules 3
//   with .pnpm 2.5, src 0.5; eleven more of 0.9 each), .cache 10 (3 covered).
UsageMap homeMap() {
    MapBuilder b(100 * GB, 9 * GB);
    const auto videos = b.add(0, "Videos", 40 * GB);
    b.add(0, "Documents", 18 * GB);
    const auto projects = b.add(0, "Projects", 15 * GB, 2'500'000'000);
    b.add(0, ".cache", 10 * GB, 3 * GB);
    b.add(videos, "Family", 30 * GB);
    const auto app = b.add(projects, "app", 4 * GB, 2 * GB);
    for (int i = 1; i <= 11; ++i) b.add(projects, "p" + std::to_string(i), 900'000'000);
    const auto modules = b.add(app, "node_modules", 3 * GB, 2 * GB);
    b.add(app, "src", 500'000'000);
    b.add(modules, ".pnpm", 2'500'000'000, 2 * GB);
    return b.map();
}

QVariant role(const UsageMapList& list, int row, const char* name) {
    return list.index(row).data(list.roleNames().key(name));
}

// Each row as "depth name", open folders with a "-" before the name, closed
// ones that can open with a "+".
QStringList outline(const UsageMapList& list) {
    QStringList out;
    for (int r = 0; r < list.count(); ++r) {
        const QString mark = role(list, r, "expanded").toBool()     ? "-"
                             : role(list, r, "expandable").toBool() ? "+"
                                                                    : "";
        out << QString::number(role(list, r, "depth").toInt()) + " " + mark + role(list, r, "name").toString();
    }
    return out;
}

int rowNamed(const UsageMapList& list, const QString& path) {
    for (int r = 0; r < list.count(); ++r)
        if (role(list, r, "path").toString() == QString::fromStdString(fileUrlFromPath(kHome + "/" + path.toStdString())))
            return r;
    return -1;
}

const QString kElse = "Everything else in it";

}  // namespace

class UsageMapListTest : public QObject {
    Q_OBJECT

private slots:
    void topRowsBiggestFirst() {
        const velmora::present::Presenter presenter(macosProfile().words);
        UsageMapList list(presenter);
        QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(list.count(), 0);
        QSignalSpy counts(&list, &UsageMapList::countChanged);
        list.replace(homeMap());
        QCOMPARE(counts.count(), 1);
        QCOMPARE(outline(list), (QStringList{"0 +Videos", "0 Documents", "0 +Projects", "0 .cache", "0 " + kElse}));

        struct Expect {
            QString place, path, kind, shareText, coveredText;
            double bytes, share, coveredShare;
        };
        const QList<Expect> rows{
            {"~/Videos", "file:///home/someone/Videos", "folder", "40 %", "", 40e9, 0.40, 0},
            {"~/Documents", "file:///home/someone/Documents", "folder", "18 %", "", 18e9, 0.18, 0},
            {"~/Projects", "file:///home/someone/Projects", "folder", "15 %", "2.5 GB in findings", 15e9, 0.15, 0.025},
            {"~/.cache", "file:///home/someone/.cache", "folder", "10 %", "3 GB in findings", 10e9, 0.10, 0.03},
            // The home folder's own files and small folders: 17 GB, of which the
            // findings not in a listed folder cover 9 - 2.5 - 3 = 3.5 GB.
            {"", "", "other", "17 %", "3.5 GB in findings", 17e9, 0.17, 0.035},
        };
        for (int r = 0; r < rows.size(); ++r) {
            const Expect& e = rows[r];
            QCOMPARE(role(list, r, "place").toString(), e.place);
            QCOMPARE(role(list, r, "path").toString(), e.path);
            QCOMPARE(role(list, r, "kind").toString(), e.kind);
            QCOMPARE(role(list, r, "shareText").toString(), e.shareText);
            QCOMPARE(role(list, r, "coveredText").toString(), e.coveredText);
            QCOMPARE(role(list, r, "bytes").toDouble(), e.bytes);
            QVERIFY(qFuzzyCompare(1 + role(list, r, "share").toDouble(), 1 + e.share));
            QVERIFY(qFuzzyCompare(1 + role(list, r, "coveredShare").toDouble(), 1 + e.coveredShare));
            QVERIFY(!role(list, r, "expanded").toBool());
        }
        // How a screen reader names and describes a row.
        QCOMPARE(role(list, 1, "spoken").toString(), QString("Documents, 18 GB, 18 % of your home folder"));
        QCOMPARE(role(list, 1, "detail").toString(), QString("~/Documents"));
        QCOMPARE(role(list, 2, "detail").toString(), QString("~/Projects \u00B7 2.5 GB in findings"));
        QCOMPARE(role(list, 4, "spoken").toString(), kElse + ", 17 GB, 17 % of your home folder");
        QCOMPARE(role(list, 4, "detail").toString(), QString("3.5 GB in findings"));
        // No map: no rows.
        list.replace(std::nullopt);
        QCOMPARE(list.count(), 0);
        QCOMPARE(counts.count(), 2);
    }

    // A sliver of the home folder is not 0 %, and what the findings cover
    // never reaches past the folder's own bar.
    void smallSharesAndCoverage() {
        MapBuilder b(100 * GB, 100 * GB);
        b.add(0, "big", 99 * GB, 50 * GB);
        b.add(0, "sliver", 1'000'000);
        b.add(0, "over", 1'000'000, 5 * GB);  // more covered than it takes: drawn as all of it
        const velmora::present::Presenter presenter(linuxProfile().words);
        UsageMapList list(presenter);
        list.replace(b.map());
        QCOMPARE(role(list, 1, "shareText").toString(), QString("<1 %"));
        QCOMPARE(role(list, 1, "spoken").toString(), QString("sliver, 1 MB, <1 % of your home folder"));
        QCOMPARE(role(list, 2, "coveredShare").toDouble(), role(list, 2, "share").toDouble());
        QCOMPARE(role(list, 2, "coveredText").toString(), QString("1 MB in findings"));
        QCOMPARE(role(list, 0, "coveredShare").toDouble(), 0.5);
    }

    void toggleOpensTwelveAndEverythingElse() {
        const velmora::present::Presenter presenter(macosProfile().words);
        UsageMapList list(presenter);
        list.replace(homeMap());
        QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy inserted(&list, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&list, &QAbstractItemModel::dataChanged);
        QSignalSpy resets(&list, &QAbstractItemModel::modelReset);

        list.toggle(2);  // Projects
        QCOMPARE(inserted.count(), 1);
        QCOMPARE(inserted[0][1].toInt(), 3);
        QCOMPARE(inserted[0][2].toInt(), 15);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed[0][0].toModelIndex().row(), 2);
        QStringList expected{"0 +Videos", "0 Documents", "0 -Projects", "1 +app"};
        for (int i = 1; i <= 11; ++i) expected << "1 p" + QString::number(i);
        expected << "1 " + kElse << "0 .cache" << "0 " + kElse;
        QCOMPARE(outline(list), expected);
        // Everything in Projects not in its twelve: 15 - 4 - 11 x 0.9 GB.
        QCOMPARE(role(list, 15, "bytes").toDouble(), 1'100'000'000.0);
        QCOMPARE(role(list, 15, "kind").toString(), QString("other"));
        QCOMPARE(role(list, 15, "path").toString(), QString());
        // Findings in Projects beyond app's: 2.5 - 2 GB.
        QCOMPARE(role(list, 15, "coveredText").toString(), QString("500 MB in findings"));
        QCOMPARE(role(list, 3, "place").toString(), QString("~/Projects/app"));

        // A folder with nothing to open and an "everything else" row stay as they are.
        QSignalSpy any(&list, &QAbstractItemModel::rowsAboutToBeInserted);
        list.toggle(1);
        list.toggle(15);
        list.toggle(-1);
        list.toggle(list.count());
        QCOMPARE(any.count(), 0);
        QCOMPARE(outline(list), expected);
    }

    // A map that lists more than twelve folders in one shows its twelve
    // biggest; the others count in its "everything else" row, with what the
    // findings cover in them.
    void pastTwelveFoldersCountAsEverythingElse() {
        MapBuilder b(200 * GB, 4 * GB);
        for (int i = 1; i <= 15; ++i) b.add(0, "f" + std::to_string(i), (20 - i) * GB, i == 14 ? 4 * GB : 0);
        const velmora::present::Presenter presenter(linuxProfile().words);
        UsageMapList list(presenter);
        list.replace(b.map());
        QStringList expected;
        for (int i = 1; i <= 12; ++i) expected << "0 f" + QString::number(i);
        expected << "0 " + kElse;
        QCOMPARE(outline(list), expected);
        // 200 GB less the 180 GB of f1 to f15 (19 down to 5 GB), and f13 to f15's 7 + 6 + 5 GB.
        QCOMPARE(role(list, 12, "bytes").toDouble(), 38e9);
        QCOMPARE(role(list, 12, "shareText").toString(), QString("19 %"));
        QCOMPARE(role(list, 12, "coveredText").toString(), QString("4 GB in findings"));
    }

    void nestedFoldersOpenAndCloseWithTheirParent() {
        const velmora::present::Presenter presenter(macosProfile().words);
        UsageMapList list(presenter);
        list.replace(homeMap());
        QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
        list.toggle(rowNamed(list, "Projects"));
        list.toggle(rowNamed(list, "Projects/app"));
        list.toggle(rowNamed(list, "Projects/app/node_modules"));
        const QStringList open{"0 +Videos",  "0 Documents",          "0 -Projects", "1 -app", "2 -node_modules",
                               "3 .pnpm",    "3 " + kElse,           "2 src",       "2 " + kElse};
        QCOMPARE(outline(list).mid(0, open.size()), open);
        QCOMPARE(role(list, 5, "place").toString(), QString("~/Projects/app/node_modules/.pnpm"));
        QCOMPARE(role(list, 5, "spoken").toString(), QString(".pnpm, 2.5 GB, 3 % of your home folder"));

        // Closing Projects takes every row below it away in one go.
        QSignalSpy removed(&list, &QAbstractItemModel::rowsRemoved);
        list.toggle(2);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(outline(list), (QStringList{"0 +Videos", "0 Documents", "0 +Projects", "0 .cache", "0 " + kElse}));
        // Opened again, its open folders are open again.
        list.toggle(2);
        QCOMPARE(outline(list).mid(0, open.size()), open);
        // Closing one in the middle leaves the rest.
        list.toggle(rowNamed(list, "Projects/app"));
        QCOMPARE(outline(list).mid(2, 3), (QStringList{"0 -Projects", "1 +app", "1 p1"}));
    }

    void openPathOpensItsAncestors() {
        const velmora::present::Presenter presenter(macosProfile().words);
        UsageMapList list(presenter);
        list.replace(homeMap());
        QVERIFY(list.open("Projects/app/node_modules"));
        QCOMPARE(outline(list).mid(2, 4), (QStringList{"0 -Projects", "1 -app", "2 -node_modules", "3 .pnpm"}));
        QVERIFY(list.open("/home/someone/Videos/"));
        QCOMPARE(outline(list).mid(0, 2), (QStringList{"0 -Videos", "1 Family"}));
        QVERIFY(list.open("~/Documents"));  // a folder with nothing inside to show: no change
        QVERIFY(!list.open("Projects/nowhere"));
        QVERIFY(!list.open("/elsewhere/Projects"));
        QCOMPARE(list.expanded(),
                 (std::set<std::string>{kHome + "/Videos", kHome + "/Documents", kHome + "/Projects",
                                        kHome + "/Projects/app", kHome + "/Projects/app/node_modules"}));
    }

    // A new scan's map keeps open whatever is still there; what is gone is
    // forgotten, and stays closed should it come back.
    void rescanKeepsOpenFoldersWhereTheyStillAre() {
        const velmora::present::Presenter presenter(macosProfile().words);
        UsageMapList list(presenter);
        list.replace(homeMap());
        QAbstractItemModelTester tester(&list, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QVERIFY(list.open("Projects/app/node_modules"));
        QVERIFY(list.open("Videos"));

        // app is gone: Projects holds only "site" now, which holds what app held.
        MapBuilder b(100 * GB, 0);
        b.add(0, "Videos", 40 * GB);
        const auto projects = b.add(0, "Projects", 15 * GB);
        const auto site = b.add(projects, "site", 4 * GB);
        b.add(site, "node_modules", 3 * GB);
        list.replace(b.map());
        QCOMPARE(outline(list), (QStringList{"0 Videos", "0 -Projects", "1 +site", "1 " + kElse, "0 " + kElse}));
        // Videos, with nothing listed inside it now, stays remembered but shows closed.
        QCOMPARE(list.expanded(), (std::set<std::string>{kHome + "/Videos", kHome + "/Projects"}));

        list.replace(homeMap());
        QCOMPARE(outline(list).mid(0, 5), (QStringList{"0 -Videos", "1 Family", "1 " + kElse, "0 Documents",
                                                       "0 -Projects"}));
        QCOMPARE(outline(list).value(5), QString("1 +app"));
    }

    // Names come from the disk: one line of plain text, whatever bytes they
    // hold; the path handed to the file manager stays exact.
    void namesArePrintable() {
        const std::string raw = "a\nb\xC2\x9B" "c\xE2\x80\xAE" "d\xFF<b>e</b>";
        const QString shown = "a?b?c?d?<b>e</b>";
        MapBuilder b(10 * GB, 0);
        const auto odd = b.add(0, raw, 6 * GB);
        b.add(odd, "inner\t\xE2\x81\xA6x", 1 * GB);
        const velmora::present::Presenter presenter(linuxProfile().words);
        UsageMapList list(presenter);
        list.replace(b.map());
        QCOMPARE(role(list, 0, "name").toString(), shown);
        QCOMPARE(list.index(0).data(Qt::DisplayRole).toString(), shown);
        QCOMPARE(role(list, 0, "place").toString(), "~/" + shown);
        QCOMPARE(role(list, 0, "spoken").toString(), shown + ", 6 GB, 60 % of your home folder");
        // A file URL that keeps every byte, as the item rows hand them to the file manager.
        QCOMPARE(role(list, 0, "path").toString(), QString::fromStdString(fileUrlFromPath(kHome + "/" + raw)));
        list.toggle(0);
        QCOMPARE(role(list, 1, "name").toString(), QString("inner??x"));
        QCOMPARE(role(list, 1, "place").toString(), "~/" + shown + "/inner??x");
    }
};

static RegisterTest<UsageMapListTest> registerUsageMapList;
#include "usage_map_list_test.moc"
