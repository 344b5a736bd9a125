/*
 * Runs the cleaner's executor on small throwaway homes and compares both the result it returns and
 * what is left on disk. One table covers single items: a row builds its files and its item, the
 * item goes through run(), and the row then looks at the fixture again. The table and most other
 * tests are repeated for each layout, because places, wording and the way sizes are counted come
 * from the layout's profile. The emulator tests use the Linux profile alone. Sizes are measured
 * before run() is called, since afterwards the files are gone. External tools are stood in for by
 * shell scripts registered on the fake platform.
 */
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "cleaner/cleaner.h"
#include "cleaner/removal.h"
#include "cleaner/trash.h"
#include "layout_places.h"
#include "support/fake_platform.h"
#include "support/fixture_home.h"
#include "support/namespaces.h"
#include "support/records.h"
#include "support_tools.h"

namespace fs = std::filesystem;

namespace velmora::cleaner {
namespace {

using testing::FixtureHome;
using testing::item;
using testplaces::at;
using testplaces::LayoutPlaces;
using testplaces::layouts;

// A file that can't be opened reads as an empty string, so a missing record or target shows up in
// the caller's next check and not here.
std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream buf;
    buf << in.rdbuf();
    return buf.str();
}

// A well-formed id: 36 characters, upper-case hex digits in groups of 8-4-4-4-12 with dashes
// between. The refused rows below break one part of that form at a time.
const std::string kUdid = "0A1B2C3D-4E5F-6789-ABCD-EF0123456789";

// One case of the table. rows() builds it with references to its layout's places, and OneItem runs
// it on a fixture of its own.
struct Row {
    // It becomes part of the gtest name, so it must be unique among the rows and hold only
    // letters, digits and underscores.
    const char* label;
    // Builds the fixture and returns the one item to run.
    std::function<CleanItem(const FixtureHome&)> make;
    // removedBytes may be kItemsSize here, because the real size is known only once make has built
    // the files. OneItem puts the item's own size in its place before comparing.
    CleanResult expected;
    // Checked afterwards on the fixture.
    std::function<void(const FixtureHome&)> check = [](const FixtureHome&) {};
    // Read when the tests are named and run, long after allRows() has returned, so the places it
    // points at must outlive the row.
    const LayoutPlaces* layout = nullptr;  // set by allRows()
};

// gtest finds this by argument-dependent lookup and prints it for a failing case. It reads
// row.layout, so it suits only rows that came through allRows().
void PrintTo(const Row& row, std::ostream* out) { *out << row.label << " in " << row.layout->name; }

// What a row expects removed: what its item's size says deleting it frees.
constexpr std::int64_t kItemsSize = -1;
// By position: bytes removed, bytes trashed, a count that stays 0 in this table, the flag that
// rows emptying the Trash expect to be true, and the failure lines.
CleanResult removed(std::int64_t b) { return CleanResult{b, 0, 0, false, {}}; }
// A failed item adds nothing to any total, whatever size it stated; its one line is the item's
// name, a colon and the reason.
CleanResult failed(std::string line) { return CleanResult{0, 0, 0, false, {std::move(line)}}; }

// The rows of one layout: its places are `p`'s.
std::vector<Row> rows(const LayoutPlaces& p) {
    // The lambdas hold p by reference and run only when the tests do, so a temporary LayoutPlaces
    // must not be passed in.
    return {
        {"remove_file",
         [&p](const FixtureHome& h) {
             // The file has to be on disk before its size is asked for. What is expected back is
             // what deleting it frees, which need not be the 10 bytes written.
             const std::string file = h.file("Downloads/Old.dmg", 10);
             return item("Old.dmg", CleanAction::remove(), file, testplaces::frees(p, file));
         },
         removed(kItemsSize), [](const FixtureHome& h) { EXPECT_FALSE(testing::exists(h.at("Downloads/Old.dmg"))); }},
        {"remove_tree",
         [&p](const FixtureHome& h) {
             // The item is a folder inside the build files' place and not that place itself, so
             // the whole tree may go.
             h.file(at(p.buildFiles, "App-x/Build/a.o"), 10);
             const std::string tree = h.at(at(p.buildFiles, "App-x"));
             return item("App", CleanAction::remove(), tree, testplaces::frees(p, tree));
         },
         removed(kItemsSize),
         [&p](const FixtureHome& h) { EXPECT_FALSE(testing::exists(h.at(at(p.buildFiles, "App-x")))); }},
        {"remove_without_url", [](const FixtureHome&) { return item("Old.dmg", CleanAction::remove(), std::nullopt, 7); },
         failed("Old.dmg: skipped by the safety check")},
        {"remove_refused_path",
         [&p](const FixtureHome& h) { return item("Keys", CleanAction::remove(), h.file(at(p.keys, "k.db"), 1), 7); },
         failed("Keys: skipped by the safety check"),
         [&p](const FixtureHome& h) { EXPECT_TRUE(testing::exists(h.at(at(p.keys, "k.db")))); }},
        {"remove_outside_home",
         [](const FixtureHome& h) { return item("Out", CleanAction::remove(), h.outside(), 7); },
         failed("Out: skipped by the safety check"), [](const FixtureHome& h) { EXPECT_TRUE(testing::exists(h.outside())); }},
        {"remove_link_into_allowed_place",
         [&p](const FixtureHome& h) {
             // The link and its target both lie in the caches, so the refusal can only come from
             // the item being a link, not from where it leads.
             h.file(at(p.caches, "real/x"), 1);
             return item("Link", CleanAction::remove(), h.symlink(at(p.caches, "link"), h.at(at(p.caches, "real"))), 7);
         },
         failed("Link: skipped by the safety check"),
         [&p](const FixtureHome& h) {
             EXPECT_TRUE(testing::exists(h.at(at(p.caches, "link"))));
             EXPECT_TRUE(testing::exists(h.at(at(p.caches, "real/x"))));
         }},
        {"remove_missing",
         [](const FixtureHome& h) { return item("Gone.zip", CleanAction::remove(), h.at("Downloads/Gone.zip"), 7); },
         failed("Gone.zip: No such file or directory")},
        {"trash_file",
         [](const FixtureHome& h) { return item("Setup.pkg", CleanAction::trash(), h.file("Downloads/Setup.pkg", 10), 9); },
         CleanResult{0, 9, 0, false, {}},
         [](const FixtureHome& h) {
             // Trashing is a move plus a record: the old name is gone, the file is in files/ and
             // its .trashinfo is in info/. The item said 9 for a file of 10 bytes, and the
             // expected 9 shows that trashedBytes takes the stated size.
             EXPECT_FALSE(testing::exists(h.at("Downloads/Setup.pkg")));
             EXPECT_TRUE(testing::exists(h.at(".local/share/Trash/files/Setup.pkg")));
             EXPECT_TRUE(testing::exists(h.at(".local/share/Trash/info/Setup.pkg.trashinfo")));
         }},
        {"trash_without_url", [](const FixtureHome&) { return item("Setup.pkg", CleanAction::trash(), std::nullopt, 9); },
         failed("Setup.pkg: skipped by the safety check")},
        {"trash_link",
         [](const FixtureHome& h) { return item("L", CleanAction::trash(), h.symlink("Downloads/L", h.outside()), 9); },
         failed("L: skipped by the safety check")},
        {"trash_missing",
         [](const FixtureHome& h) { return item("M", CleanAction::trash(), h.at("Downloads/M"), 9); },
         failed("M: No such file or directory"),
         [](const FixtureHome& h) {
             // A failed move must leave no record behind. The folder may not have been created at
             // all, and is_empty throws on a missing path, so existence is tested first.
             const std::string info = h.at(".local/share/Trash/info");
             EXPECT_TRUE(!testing::exists(info) || fs::is_empty(info));
         }},
        {"removeContents_folder_with_links",
         [&p](const FixtureHome& h) {
             // A file, a nested file and a link leading out of the home: the three kinds of entry
             // that emptying a folder has to deal with.
             h.file(at(p.caches, "com.app/a"), 10);
             h.file(at(p.caches, "com.app/sub/b"), 10);
             h.symlink(at(p.caches, "com.app/out"), h.outside());
             // Bait behind the link. If the removal followed the link instead of unlinking it,
             // this file would be gone.
             std::ofstream(h.outside() + "/victim") << "keep";
             const std::string folder = h.at(at(p.caches, "com.app"));
             // Only the contents go and the folder stays, so the size is that of what is inside
             // and leaves out the folder's own blocks.
             return item("App cache", CleanAction::removeContents(), folder, testplaces::freesInside(p, folder));
         },
         removed(kItemsSize),
         [&p](const FixtureHome& h) {
             // This also shows that the folder itself survived, since is_empty throws when the
             // path doesn't exist.
             EXPECT_TRUE(fs::is_empty(h.at(at(p.caches, "com.app"))));
             EXPECT_TRUE(testing::exists(h.outside() + "/victim"));
         }},
        {"removeContents_unlistable",
         [&p](const FixtureHome& h) {
             // A plain file where a folder is expected passes the safety check and fails only when
             // it is listed, so the reason is the system's text and not the refusal.
             return item("Logs", CleanAction::removeContents(), h.file(at(p.logs, "not-a-folder"), 1), 11);
         },
         failed("Logs: Not a directory")},
        {"removeContents_missing",
         [&p](const FixtureHome& h) {
             return item("Logs", CleanAction::removeContents(), h.at(at(p.logs, "none")), 11);
         },
         failed("Logs: No such file or directory")},
        {"removeContents_link",
         [&p](const FixtureHome& h) {
             h.dir(at(p.caches, "real"));
             // The link itself sits in an allowed place, but emptying it would empty the folder
             // outside the home that it leads to.
             return item("C", CleanAction::removeContents(), h.symlink(at(p.caches, "l"), h.outside()), 11);
         },
         failed("C: skipped by the safety check")},
        {"removeContents_refused_folder",
         [&p](const FixtureHome& h) { return item("Caches", CleanAction::removeContents(), h.dir(p.caches), 11); },
         failed("Caches: skipped by the safety check")},
        {"emptyTrash",
         [&p](const FixtureHome& h) {
             // The item carries no path: emptying the Trash finds its folder by itself, unlike
             // remove and trash, which refuse an item without one.
             const std::string entry = h.file(".local/share/Trash/files/a", 10);
             return item("Trash", CleanAction::emptyTrash(), std::nullopt, testplaces::frees(p, entry));
         },
         CleanResult{kItemsSize, 0, 0, true, {}},
         [](const FixtureHome& h) { EXPECT_TRUE(fs::is_empty(h.at(".local/share/Trash/files"))); }},
        {"emptyTrash_unlistable_without_tool",
         [](const FixtureHome& h) {
             // Writing files as a plain file makes it impossible to list, and the fake platform
             // has no trash tool registered to fall back on. The failure then uses the layout's
             // own wording, hence p.trashDeclined.
             h.write(".local/share/Trash/files", "x");
             return item("Trash", CleanAction::emptyTrash(), h.at("anything"), 13);
         },
         failed(std::string("Trash: ") + p.trashDeclined)},
        // Only the Mac's scan finds simulators, but the executor erases one
        // in any layout: the rules for its id are the same.
        {"resetSimulator_lower_case",
         [](const FixtureHome&) {
             // The same id as kUdid apart from the case of its letters: only upper-case hex digits
             // are accepted.
             return item("iPhone 15", CleanAction::resetSimulator("0a1b2c3d-4e5f-6789-abcd-ef0123456789"), std::nullopt, 3);
         },
         failed("iPhone 15: skipped by the safety check")},
        {"resetSimulator_35_characters",
         [](const FixtureHome&) {
             // Dropping the first character leaves 35, one short, and moves each dash one place to
             // the left.
             return item("iPhone 15", CleanAction::resetSimulator(kUdid.substr(1)), std::nullopt, 3);
         },
         failed("iPhone 15: skipped by the safety check")},
        {"resetSimulator_trailing_newline",
         [](const FixtureHome&) {
             // 35 characters and a newline make 36 again, so a test of the length alone would let
             // this through.
             return item("iPhone 15", CleanAction::resetSimulator(kUdid.substr(1) + "\n"), std::nullopt, 3);
         },
         failed("iPhone 15: skipped by the safety check")},
        {"resetSimulator_36_dashes",
         [](const FixtureHome&) {
             // The right length, with a dash in each place that needs one. It is refused because
             // the other places must hold digits.
             return item("iPhone 15", CleanAction::resetSimulator(std::string(36, '-')), std::nullopt, 3);
         },
         failed("iPhone 15: skipped by the safety check")},
        {"resetSimulator_36_digits_without_dashes",
         [](const FixtureHome&) {
             // The reverse case: 36 valid digits, but none of the four dashes.
             return item("iPhone 15", CleanAction::resetSimulator(std::string(36, 'A')), std::nullopt, 3);
         },
         failed("iPhone 15: skipped by the safety check")},
        {"resetSimulator_dashes_in_the_wrong_places",
         [](const FixtureHome&) {
             // Still 36 characters with four dashes and valid digits, but the first group has nine
             // digits and the second three. The first dash is at index 9, where index 8 is
             // required.
             return item("iPhone 15", CleanAction::resetSimulator("0A1B2C3D4-E5F-6789-ABCD-EF0123456789"), std::nullopt, 3);
         },
         failed("iPhone 15: skipped by the safety check")},
        {"resetSimulator_a_dash_for_a_digit",
         [](const FixtureHome&) {
             // The four dashes are where they belong, and a fifth stands in for the last digit, so
             // finding dashes in the right places is not enough.
             return item("iPhone 15", CleanAction::resetSimulator("0A1B2C3D-4E5F-6789-ABCD-EF012345678-"), std::nullopt, 3);
         },
         failed("iPhone 15: skipped by the safety check")},
        {"resetSimulator_letter_past_F",
         [](const FixtureHome&) {
             // G is the first letter after the hex digits; a test for any upper-case letter would
             // accept it.
             return item("iPhone 15", CleanAction::resetSimulator("0A1B2C3D-4E5F-6789-ABCD-EF012345678G"), std::nullopt, 3);
         },
         failed("iPhone 15: skipped by the safety check")},
        {"resetSimulator_tool_missing",
         [](const FixtureHome&) { return item("iPhone 15", CleanAction::resetSimulator(kUdid), std::nullopt, 3); },
         failed("iPhone 15: the simulator couldn't be reset (is it running?)")},
    };
}

// Every row, once per layout.
std::vector<Row> allRows() {
    std::vector<Row> out;
    for (const LayoutPlaces& p : layouts()) {
        // Taken by value, because the row is given its layout here and is then moved into the
        // list.
        for (Row row : rows(p)) {
            row.layout = &p;
            out.push_back(std::move(row));
        }
    }
    return out;
}

class ExecutorTable : public ::testing::TestWithParam<Row> {};

// A fresh home for each row keeps rows from seeing each other's files. The order matters: make
// builds the files and measures them, run() changes them, and check looks at what is left.
TEST_P(ExecutorTable, OneItem) {
    const Row& row = GetParam();
    FixtureHome home;
    testing::FakePlatform platform(home.path());
    CleanItem i = row.make(home);
    CleanResult expected = row.expected;
    // What the clean gives back is what the item's size said it would.
    if (expected.removedBytes == kItemsSize) expected.removedBytes = i.bytes;
    // The whole result is compared, so a wrong total, a wrong flag or an extra failure line fails
    // the row. EXPECT does not stop the test, so check still runs after a mismatch.
    EXPECT_EQ(run(platform, {i}, *row.layout->profile), expected);
    row.check(home);
}

// The label alone would occur once per layout, and gtest needs unique names, so the layout's name
// is added: remove_file becomes remove_file_ and that name.
INSTANTIATE_TEST_SUITE_P(Actions, ExecutorTable, ::testing::ValuesIn(allRows()), [](const auto& info) {
    return std::string(info.param.label) + "_" + info.param.layout->name;
});

// The executor's other rules, once per layout.
class Executor : public ::testing::TestWithParam<LayoutPlaces> {
protected:
    const LayoutPlaces& places() const { return GetParam(); }
    const LayoutProfile& profile() const { return *GetParam().profile; }
};

// These parameters also reach the tests defined further down, as gtest joins tests and parameters
// only when it sets up the run.
INSTANTIATE_TEST_SUITE_P(Layouts, Executor, ::testing::ValuesIn(layouts()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(Executor, EmptyListGivesAFreshResult) {
    FixtureHome home;
    testing::FakePlatform platform(home.path());
    EXPECT_EQ(run(platform, {}, profile()), CleanResult{});
}

TEST_P(Executor, UnselectedAndBlockedItemsAreSkippedSilently) {
    FixtureHome home;
    testing::FakePlatform platform(home.path());
    auto a = item("A", CleanAction::remove(), home.file("Downloads/a", 1), 5);
    a.selected = false;
    auto b = item("B", CleanAction::remove(), home.file("Downloads/b", 1), 5);
    // This item stays selected, as item() makes it, so the blocking reason alone has to hold it
    // back.
    b.blockedReason = "Xcode is open";
    // Without a path this item would fail the safety check if it were looked at. That no failure
    // is reported shows the selection is tested first.
    auto c = item("C", CleanAction::remove(), std::nullopt, 5);
    c.selected = false;
    EXPECT_EQ(run(platform, {a, b, c}, profile()), CleanResult{});
    EXPECT_TRUE(testing::exists(home.at("Downloads/a")));
    EXPECT_TRUE(testing::exists(home.at("Downloads/b")));
}

// Asked to stop while it removes an item (the program is ending), it
// finishes that item, and leaves the rest as they are; the result tells
// what went.
TEST_P(Executor, AskedToStopItFinishesTheItemItIsRemoving) {
    FixtureHome home;
    testing::FakePlatform platform(home.path());
    const std::string first = home.dir(at(places().caches, "First"));
    // Many entries, so that a stop taking effect between entries instead of between items would
    // leave some of them behind.
    for (int i = 0; i < 20; ++i) home.file(at(places().caches, "First/entry-" + std::to_string(i)), 1'000);
    const std::string second = home.file("Downloads/second.dmg", 1'000);
    const std::string third = home.file("Downloads/third.dmg", 1'000);
    const std::int64_t firstBytes = testplaces::freesInside(places(), first);
    // run() gets only a pointer to the flag, so the flag must live until run() returns. It is
    // atomic because a request to stop may come from another thread.
    std::atomic<bool> stop{false};
    RemovalHooks hooks;
    // The request comes with the first step of the first item.
    hooks.between = [&](RemovalStep, const std::string&) { stop.store(true); };
    const CleanResult r = run(platform,
                              {item("First", CleanAction::removeContents(), first, firstBytes),
                               item("Second", CleanAction::remove(), second, 1'000),
                               item("Third", CleanAction::trash(), third, 1'000)},
                              hooks, profile(), nullptr, &stop);
    // The items that were not reached add nothing to the totals and no failure line either: being
    // stopped is not a failure.
    EXPECT_EQ(r, (CleanResult{firstBytes, 0, 0, false, {}}));
    EXPECT_TRUE(std::filesystem::is_empty(first));
    EXPECT_TRUE(testing::exists(second));
    EXPECT_TRUE(testing::exists(third));
}

TEST_P(Executor, FailuresKeepProcessingOrderAndChangeNoTotal) {
    FixtureHome home;
    testing::FakePlatform platform(home.path());
    const std::string kept = home.file("Downloads/k", 1);
    // Failures and successes alternate. The failing items state 100 each, so a total that wrongly
    // counted one of them would be off by a clear amount.
    std::vector<CleanItem> items{
        item("First", CleanAction::remove(), std::nullopt, 100),
        item("Kept", CleanAction::remove(), kept, testplaces::frees(places(), kept)),
        item("Second", CleanAction::trash(), home.at("Downloads/none"), 100),
        item("Also", CleanAction::trash(), home.file("Downloads/t", 1), 6),
        item("Third", CleanAction::resetSimulator("bad"), std::nullopt, 100),
    };
    CleanResult r = run(platform, items, profile());
    EXPECT_EQ(r.removedBytes, items[1].bytes);
    EXPECT_EQ(r.trashedBytes, 6);
    // The lines follow the order of the list and not the kind of action or failure. The two items
    // that succeeded leave no line between them.
    EXPECT_EQ(r.failures, (std::vector<std::string>{"First: skipped by the safety check",
                                                    "Second: No such file or directory",
                                                    "Third: skipped by the safety check"}));
}

// Each empties what is in the Trash by then: the second finds it empty and
// frees nothing more, whatever its size said.
TEST_P(Executor, TwoEmptyTrashItemsEachCountWhatTheyFree) {
    FixtureHome home;
    testing::FakePlatform platform(home.path());
    const std::int64_t inside = testplaces::frees(places(), home.file(".local/share/Trash/files/a", 10));
    CleanResult r = run(platform, {item("T1", CleanAction::emptyTrash(), std::nullopt, inside),
                                   item("T2", CleanAction::emptyTrash(), std::nullopt, inside)}, profile());
    // If the entry frees 4096 bytes, the result is 4096 and not 8192: the first item finds the
    // entry, the second finds nothing. The flag is simply true, however many items emptied the
    // Trash.
    EXPECT_EQ(r, (CleanResult{inside, 0, 0, true, {}}));
}

// Emptying the Trash in the same clean that moved things there removes only
// what was in it before: what the clean just trashed can still be put back.
struct TrashThenEmptyRow {
    const char* label;
    // Builds the item to trash; returns its path.
    std::function<std::string(const FixtureHome&)> make;
    const char* nameInTrash;  // the name it is expected to get in files/
};

// The parameter is a pair, so each kind of trashed item is tried in each layout.
class TrashThenEmpty : public ::testing::TestWithParam<std::tuple<TrashThenEmptyRow, LayoutPlaces>> {};

TEST_P(TrashThenEmpty, KeepsWhatThisCleanTrashed) {
    const auto& [row, layout] = GetParam();
    const LayoutProfile& profile = *layout.profile;
    FixtureHome home;
    testing::FakePlatform platform(home.path());
    const std::string t = ".local/share/Trash/";
    // Already in the Trash before the clean, with records.
    home.file(t + "files/Setup.pkg", 10);
    // The records are written in the real format, so the older entries are complete Trash entries
    // and the purge has records to remove along with them.
    home.write(t + "info/Setup.pkg.trashinfo", trash::infoText(home.at("Downloads/Setup.pkg"), platform.now()));
    home.file(t + "files/older/deep/x", 10);
    home.write(t + "info/older.trashinfo", trash::infoText(home.at("older"), platform.now()));
    const std::string original = row.make(home);
    // Measured now, while the older entries still exist. The item about to be trashed is not part
    // of it, as it must survive the emptying.
    std::int64_t before =
        testplaces::frees(layout, home.at(t + "files/Setup.pkg")) + testplaces::frees(layout, home.at(t + "files/older"));
    // Their records go with them, and count where the layout shows them with the Trash.
    if (profile.trashCountsRecords)
        before += testing::allocated(home.at(t + "info/Setup.pkg.trashinfo")) +
                  testing::allocated(home.at(t + "info/older.trashinfo"));

    // The trash item has to come first: only then is there something from this clean that the
    // emptying must keep.
    CleanResult r = run(platform, {item("Installer", CleanAction::trash(), original, 9),
                                   item("Trash", CleanAction::emptyTrash(), std::nullopt, before)}, profile);
    EXPECT_EQ(r, (CleanResult{before, 9, 0, true, {}}));

    const std::string name = row.nameInTrash;
    EXPECT_FALSE(testing::exists(original));
    EXPECT_TRUE(testing::exists(home.at(t + "files/" + name)));
    auto info = trash::parseInfo(readText(home.at(t + "info/" + name + ".trashinfo")));
    // ASSERT and not EXPECT, because info is dereferenced on the next line.
    ASSERT_TRUE(info);
    // The record must lead back to where the item came from, even when its name in the Trash
    // differs, as with Setup.pkg.2.
    EXPECT_EQ(info->path, original);
    // Only the trashed item and its record are left.
    std::vector<std::string> files, records;
    for (const auto& e : fs::directory_iterator(home.at(t + "files"))) files.push_back(e.path().filename());
    for (const auto& e : fs::directory_iterator(home.at(t + "info"))) records.push_back(e.path().filename());
    // Comparing the whole list also shows that nothing else is left. With a single entry expected,
    // the unspecified order of directory_iterator doesn't matter.
    EXPECT_EQ(files, std::vector<std::string>{name});
    EXPECT_EQ(records, std::vector<std::string>{name + ".trashinfo"});

    // Emptying the Trash on its own still removes everything.
    EXPECT_FALSE(purgeTrash(platform, profile));
    EXPECT_TRUE(fs::is_empty(home.at(t + "files")));
    EXPECT_TRUE(fs::is_empty(home.at(t + "info")));
}

INSTANTIATE_TEST_SUITE_P(
    Executor, TrashThenEmpty,
    ::testing::Combine(::testing::Values(
        TrashThenEmptyRow{"file", [](const FixtureHome& h) { return h.file("Downloads/Other.dmg", 10); }, "Other.dmg"},
        // The name is taken by an older entry: the new one gets the next name,
        // and only the older one goes.
        TrashThenEmptyRow{"same_name_as_an_older_entry",
                          [](const FixtureHome& h) { return h.file("Downloads/Setup.pkg", 10); }, "Setup.pkg.2"},
        TrashThenEmptyRow{"folder",
                          [](const FixtureHome& h) {
                              // The file lies two levels down, but the path returned is that of
                              // the folder, which must arrive in the Trash as one entry named
                              // Backup.
                              h.file("Documents/Backup/a/b.txt", 10);
                              return h.at("Documents/Backup");
                          },
                          "Backup"}),
                       ::testing::ValuesIn(layouts())),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).label) + "_" + std::get<1>(info.param).name;
    });

TEST_P(Executor, EmptyingAfterTrashingNeverAsksTheTrashTool) {
    FixtureHome home;
    testing::FakePlatform platform(home.path());
    // The script creates this file when it runs, so its existence tells whether the tool was
    // asked. It lies outside the home, where the purge doesn't reach it.
    const std::string marker = home.outside() + "/asked";
    // Plays a tool that succeeds: it notes the call, removes files and exits with 0. A plain rm -f
    // is enough because files is not a folder in this test.
    platform.tools[platform::Tool::gio] = testtools::script(
        home.outside() + "/gio", "touch '" + marker + "'\nrm -f '" + home.at(".local/share/Trash/files") + "'\nexit 0");
    // files/ that is not a folder cannot be listed; the tool would empty
    // everything, so with something to keep it is not asked.
    home.write(".local/share/Trash/files", "not a folder");
    HomeAccess access(platform, {}, profile());
    // The list names what must be kept. The name isn't in the Trash here; that the list isn't
    // empty is enough to rule out the tool.
    auto e = purgeTrashWith(access, {"Setup.pkg"});
    ASSERT_TRUE(e);
    // The reason given is that of the failed listing, not the wording for a tool that declined.
    EXPECT_EQ(e->text(profile().words), "Not a directory");
    EXPECT_FALSE(testing::exists(marker));
    // With nothing to keep, the tool is still the way out.
    EXPECT_FALSE(purgeTrashWith(access));
    EXPECT_TRUE(testing::exists(marker));
}

// Unlinking one name of a file that has others frees nothing: only what was
// really freed is counted.
TEST_P(Executor, HardLinksCountOnlyWhatIsFreed) {
    FixtureHome home;
    testing::FakePlatform platform(home.path());
    const std::string shared = home.file("Downloads/shared.bin", 100'000);
    // What the file takes up on disk, which is what its item will claim although removing this one
    // name frees none of it.
    const std::int64_t block = testing::allocated(shared);
    // A second name outside the tree. With the one added in sub below, the file has three names,
    // and this one outlives the clean.
    ASSERT_EQ(::link(shared.c_str(), home.at("Documents.bin").c_str()), 0);
    home.file(".cache/tool/own.bin", 50'000);
    // Both names of this file are inside the tree, so removing the tree drops the last of them and
    // frees its blocks, once and not twice.
    ASSERT_EQ(::link(home.at(".cache/tool/own.bin").c_str(), home.at(".cache/tool/twin.bin").c_str()), 0);
    home.dir(".cache/tool/sub");
    ASSERT_EQ(::link(shared.c_str(), home.at(".cache/tool/sub/shared-too.bin").c_str()), 0);
    const std::int64_t own = testing::allocated(home.at(".cache/tool/own.bin"));
    // Where the layout counts them, the tree's folders go too.
    const std::int64_t folders = profile().countsOwnBlocks
                                     ? testing::allocated(home.at(".cache/tool")) + testing::allocated(home.at(".cache/tool/sub"))
                                     : 0;
    // As measured: the pair once, the name linked from outside not at all.
    const std::int64_t treeBytes = testplaces::frees(places(), home.at(".cache/tool"));
    EXPECT_EQ(treeBytes, own + folders);
    // Other names keep the data alive, so removing this one frees nothing.
    EXPECT_EQ(testplaces::frees(places(), shared), 0);

    // The first item states a whole file's blocks and must still count as 0. With 4096-byte
    // blocks, 100,000 bytes take 102,400 and 50,000 take 53,248: the result is 53,248 plus any
    // folders, not 155,648.
    CleanResult r = run(platform, {item("shared.bin", CleanAction::remove(), shared, block),
                                   item("tool", CleanAction::remove(), home.at(".cache/tool"), treeBytes)}, profile());
    EXPECT_TRUE(r.failures.empty());
    // shared.bin lives on as Documents.bin; the pair inside the tree goes
    // entirely, the name linked from outside does not.
    EXPECT_EQ(r.removedBytes, own + folders);
    EXPECT_TRUE(testing::exists(home.at("Documents.bin")));
    EXPECT_FALSE(testing::exists(home.at(".cache/tool")));
}

// Only the Mac's scan finds simulators; the executor erases them in any layout.
TEST_P(Executor, SimulatorsAreErasedThroughTheTool) {
    FixtureHome home;
    testing::FakePlatform platform(home.path());
    const std::string log = home.outside() + "/xcrun.log";
    // Well formed, so it passes the check of the id and reaches the tool; the script then fails
    // for this id alone.
    const std::string busy = "11111111-2222-3333-4444-555555555555";
    // The tool is called as simctl erase ID, so the id is the third argument. Each call is logged
    // before the exit code is chosen, so the failing one is in the log too.
    platform.tools[platform::Tool::xcrun] = testtools::script(
        home.outside() + "/xcrun",
        "echo \"$@\" >> '" + log + "'\n[ \"$3\" = '" + busy + "' ] && exit 149\nexit 0");
    home.file(at(places().buildFiles, "x/a"), 1);
    const std::string derived = home.at(at(places().buildFiles, "x"));
    const std::int64_t derivedBytes = testplaces::frees(places(), derived);
    CleanResult r = run(platform, {
        item("iPhone 15", CleanAction::resetSimulator(kUdid), std::nullopt, 3),
        item("iPad", CleanAction::resetSimulator("ABCDEF01-2345-6789-ABCD-EF0123456789"), std::nullopt, 4),
        item("Busy", CleanAction::resetSimulator(busy), std::nullopt, 50),
        item("DerivedData", CleanAction::remove(), derived, derivedBytes),
    }, profile());
    // 3 and 4 from the two simulators that were erased, plus the build folder. The 50 of the busy
    // one is left out, and its failure doesn't keep the last item from running.
    EXPECT_EQ(r.removedBytes, 7 + derivedBytes);
    EXPECT_EQ(r.simulatorsReset, 2);
    EXPECT_EQ(r.failures, (std::vector<std::string>{"Busy: the simulator couldn't be reset (is it running?)"}));
    std::ifstream in(log);
    std::stringstream buf;
    buf << in.rdbuf();
    // One call per simulator, in the order of the items, with each id passed on unchanged.
    EXPECT_EQ(buf.str(), "simctl erase " + kUdid + "\nsimctl erase ABCDEF01-2345-6789-ABCD-EF0123456789\nsimctl erase " + busy + "\n");
}

TEST_P(Executor, ASimulatorToolThatDoesNotAnswerIsStopped) {
    FixtureHome home;
    testing::FakePlatform platform(home.path());
    // Half a second is far below the scripts' 30-second sleeps, so the time limit is what ends
    // them and the test stays short.
    platform.limits[platform::ToolTask::erasing] = platform::ToolLimits{std::chrono::milliseconds(500), 1 << 20};
    // Three ways to hang. Waiting only for the output to end misses the second, where it ends
    // while the process lives on, and gets stuck on the third, where the process is gone but its
    // child still holds the output open.
    const std::pair<const char*, std::string> rows[] = {
        {"never exits", "sleep 30\nexit 0"},
        {"closes its output and sleeps", "exec >&-\nsleep 30\nexit 0"},
        {"leaves a child holding the output", "sleep 30 &\nexit 0"},
    };
    for (const auto& [label, body] : rows) {
        // Each round writes its script to the same path and registers it again, so only the body
        // differs between rounds.
        platform.tools[platform::Tool::xcrun] = testtools::script(home.outside() + "/xcrun", body);
        CleanResult r =
            run(platform, {item("iPhone 15", CleanAction::resetSimulator(kUdid), std::nullopt, 3)}, profile());
        EXPECT_EQ(r, failed("iPhone 15: the simulator tool didn't answer in time")) << label;
    }
    // A flood is not a silence: the erase may have half happened, and it says so.
    platform.tools[platform::Tool::xcrun] =
        testtools::script(home.outside() + "/xcrun", "yes | head -c 8000000\nexit 0");
    CleanResult r = run(platform, {item("iPhone 15", CleanAction::resetSimulator(kUdid), std::nullopt, 3)}, profile());
    // The script would end with 0, yet the 8,000,000 bytes it prints must make the reset fail, and
    // with the general wording instead of the one for a tool that didn't answer.
    EXPECT_EQ(r, failed("iPhone 15: the simulator couldn't be reset (is it running?)"));
}

TEST_P(Executor, CleanErrorTexts) {
    // An error holds a pointer to a member of Words, and the text is looked up in the layout's
    // words only when it is asked for. The same error can therefore read differently in each
    // layout.
    EXPECT_EQ(CleanError::of(CleanError::Kind::refused, &Words::refused).text(profile().words),
              "skipped by the safety check");
    EXPECT_EQ(CleanError::of(CleanError::Kind::command, &Words::resetFailed).text(profile().words),
              "the simulator couldn't be reset (is it running?)");
    // The one text compared with the layout's own places, because its wording depends on the
    // layout; the others must read the same everywhere.
    EXPECT_EQ(CleanError::of(CleanError::Kind::finder, &Words::trashDeclined).text(profile().words),
              places().trashDeclined);
    EXPECT_EQ(CleanError::of(CleanError::Kind::unanswered, &Words::resetUnanswered).text(profile().words),
              "the simulator tool didn't answer in time");
    EXPECT_EQ(systemError(EACCES).text(profile().words), "Permission denied");
}

// Resetting an Android emulator erases exactly its data: its settings, its
// SD card and its key stay, and a link named like its data is left alone
// with what it points at. Only an emulator's folder may be reset.
TEST(EmulatorReset, ErasesExactlyTheEmulatorsData) {
    FixtureHome home;
    testing::FakePlatform platform(home.path());
    const LayoutProfile& linux = linuxProfile();
    const std::string avd = ".android/avd/Pixel_8.avd";
    // These lie next to the data in the emulator's folder and must survive, so a reset can't
    // simply empty the folder.
    for (const char* kept : {"config.ini", "hardware-qemu.ini", "sdcard.img", "encryptionkey.img"})
        home.file(avd + "/" + kept, 5'000);
    home.file(avd + "/userdata-qemu.img", 40'000);
    home.file(avd + "/userdata-qemu.img.qcow2", 30'000);
    home.file(avd + "/cache.img", 20'000);
    home.file(avd + "/snapshots/default_boot/ram.bin", 10'000);
    // The link has the name of a data file but leads out of the home. Erasing it, or what it
    // points at, would go beyond the emulator's own data.
    const std::string target = home.outside() + "/cache.qcow2";
    std::ofstream(target) << "elsewhere";
    home.symlink(avd + "/cache.img.qcow2", target);
    std::int64_t erased = 0;
    scanner::Walker walker(1, nullptr, scanner::Walker::Growth::whenWaitingOnDisk,
                           scanner::MeasureRules{linux.countsOwnBlocks});
    // Only the four entries that must go are measured. The link is left out, so the comparison
    // with removedBytes below also shows that it added nothing.
    for (const char* name : {"userdata-qemu.img", "userdata-qemu.img.qcow2", "cache.img", "snapshots"})
        erased += scanner::measure(walker, home.at(avd + "/" + name)).bytes;

    const CleanResult r = run(platform, {item("Pixel 8", CleanAction::resetEmulator(), home.at(avd), erased)}, linux);
    // gtest evaluates the streamed part only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(r.failures.empty()) << r.failures.front();
    EXPECT_EQ(r.emulatorsReset, 1);
    EXPECT_EQ(r.removedBytes, erased);
    // A set, because directory_iterator gives entries in no particular order.
    std::set<std::string> left;
    for (const auto& entry : fs::directory_iterator(home.at(avd))) left.insert(entry.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"cache.img.qcow2", "config.ini", "encryptionkey.img", "hardware-qemu.ini",
                                           "sdcard.img"}));
    // The link is tested as a link and its target is read separately, so neither losing the link
    // nor writing through it would pass.
    EXPECT_TRUE(fs::is_symlink(home.at(avd + "/cache.img.qcow2")));
    EXPECT_EQ(readText(target), "elsewhere");

    // Anything but an emulator's folder in the emulators' folder is refused
    // whole, and so is an emulator's folder that is a link.
    home.file("Documents/phone.avd/userdata-qemu.img", 1'000);
    home.file(".android/avd/Notes/userdata-qemu.img", 1'000);
    const std::string realAvd = home.outside() + "/Real.avd";
    fs::create_directories(realAvd);
    std::ofstream(realAvd + "/userdata-qemu.img") << "data";
    home.symlink(".android/avd/Linked.avd", realAvd);
    // Each item breaks one condition: Docs has the right kind of name in the wrong folder, Notes
    // is in the right folder without .avd, and Linked has the right name and place but is a link.
    const CleanResult refused = run(platform,
                                    {item("Docs", CleanAction::resetEmulator(), home.at("Documents/phone.avd"), 1),
                                     item("Notes", CleanAction::resetEmulator(), home.at(".android/avd/Notes"), 1),
                                     item("Linked", CleanAction::resetEmulator(), home.at(".android/avd/Linked.avd"), 1)},
                                    linux);
    EXPECT_EQ(refused.emulatorsReset, 0);
    EXPECT_EQ(refused.removedBytes, 0);
    EXPECT_EQ(refused.failures, (std::vector<std::string>{"Docs: skipped by the safety check",
                                                          "Notes: skipped by the safety check",
                                                          "Linked: skipped by the safety check"}));
    // Each folder held a file with the name of real emulator data, so a refusal that came too late
    // would show here.
    EXPECT_TRUE(testing::exists(home.at("Documents/phone.avd/userdata-qemu.img")));
    EXPECT_TRUE(testing::exists(home.at(".android/avd/Notes/userdata-qemu.img")));
    EXPECT_TRUE(testing::exists(realAvd + "/userdata-qemu.img"));
}

// Only an emulator's own folder, directly in the emulators' folder and
// named NAME.avd, is one a reset may be asked for: the check says so before
// any entry of it is looked at.
TEST(EmulatorReset, OnlyAnEmulatorsFolderIsOne) {
    // The test creates nothing on disk; the answers come from the paths, seen from a home of
    // /home/u.
    testing::FakePlatform platform("/home/u");
    const SafetyCheck check(platform, linuxProfile());
    // A trailing slash makes no difference. The name needs at least one character before .avd, so
    // x.avd is accepted and .avd is not, and the folder must be a direct child of avd, neither
    // deeper nor beside it.
    const std::pair<const char*, bool> rows[] = {
        {"/home/u/.android/avd/Pixel_8.avd", true},
        {"/home/u/.android/avd/Pixel_8.avd/", true},
        {"/home/u/.android/avd/x.avd", true},
        {"/home/u/.android/avd/.avd", false},
        {"/home/u/.android/avd/old/Pixel_8.avd", false},
        {"/home/u/.android/avd/Pixel_8.avd/snapshots", false},
        {"/home/u/.android/avd/Pixel_8", false},
        {"/home/u/.android/avd", false},
        {"/home/u/.android/Pixel_8.avd", false},
        {"/home/u/Documents/phone.avd", false},
    };
    for (const auto& [path, emulator] : rows)
        EXPECT_EQ(check.allowsItem(item("x", CleanAction::resetEmulator(), path, 1)), emulator) << path;
}

// Each entry an emulator's reset erases is judged by the safety check on its
// own: a folder the desktop's settings make the user's (their music, kept
// where the emulator keeps its snapshots) stays, and the item says so.
TEST(EmulatorReset, AnEntryThatIsTheUsersOwnFolderStays) {
    FixtureHome home;
    const std::string avd = ".android/avd/Pixel_8.avd";
    // Written before the platform is made, so the setting is in place whenever it is read. The
    // $HOME stays in the file as text, as is usual in user-dirs.dirs, and is left for the reader
    // of the file to expand.
    home.write(".config/user-dirs.dirs", "XDG_MUSIC_DIR=\"$HOME/" + avd + "/snapshots\"\n");
    home.file(avd + "/snapshots/album/track.ogg", 10'000);
    home.file(avd + "/userdata-qemu.img", 40'000);
    home.file(avd + "/config.ini", 100);
    testing::FakePlatform platform(home.path());
    const LayoutProfile& linux = linuxProfile();
    const CleanResult r = run(platform, {item("Pixel 8", CleanAction::resetEmulator(), home.at(avd), 1)}, linux);
    // One refused entry gives the item its failure line, but the item isn't given up: the checks
    // below show the other data erased all the same.
    EXPECT_EQ(r.failures, std::vector<std::string>{"Pixel 8: skipped by the safety check"});
    EXPECT_TRUE(testing::exists(home.at(avd + "/snapshots/album/track.ogg")));
    EXPECT_FALSE(testing::exists(home.at(avd + "/userdata-qemu.img")));
    // Kept for another reason than the music: a reset doesn't count the settings among the
    // emulator's data.
    EXPECT_TRUE(testing::exists(home.at(avd + "/config.ini")));
}

// A drive mounted at one of the entries a reset erases is left alone, and
// the item says why: the entry itself is a mount point.
TEST(EmulatorReset, AMountAtAnEntryIsLeftWithItsReason) {
    FixtureHome home;
    const std::string avd = ".android/avd/Pixel_8.avd";
    // The folder must exist beforehand, as a bind mount needs something to be mounted on.
    home.dir(avd + "/snapshots");
    home.file(avd + "/cache.img", 20'000);
    const std::string data = home.outside() + "/data";
    fs::create_directories(data + "/sub");
    std::ofstream(data + "/sub/precious.txt") << "precious";
    testing::FakePlatform platform(home.path());
    const LayoutProfile& linux = linuxProfile();
    // The body reports by returning text, with an empty string for success, and the EXPECT is made
    // outside the namespace. No value at all means that no namespace could be set up.
    auto failure = testing::inMountNamespace([&]() -> std::string {
        if (!testing::bindMount(data, home.at(avd + "/snapshots"))) return "bind mount refused";
        const CleanResult r = run(platform, {item("Pixel 8", CleanAction::resetEmulator(), home.at(avd), 1)}, linux);
        // The reason must be the one for a mount point, not the general refusal, so the user
        // learns why the entry stayed.
        const std::vector<std::string> expected{std::string("Pixel 8: ") + linux.words.mountPoint};
        if (r.failures != expected) return "failures: " + (r.failures.empty() ? std::string("none") : r.failures.front());
        // Looked up through the source folder: a bind mount shows the same files, so anything
        // deleted through the mount would be missing here as well.
        if (!testing::exists(data + "/sub/precious.txt")) return "what is mounted there was removed";
        if (testing::exists(home.at(avd + "/cache.img"))) return "the other entries stayed";
        return {};
    });
    // Skipped rather than failed where namespaces aren't available. GTEST_SKIP returns from the
    // test, so the dereference below is reached only when there is a value.
    if (!failure) GTEST_SKIP() << "this kernel or sandbox allows no user and mount namespaces here";
    EXPECT_EQ(*failure, "");
}

}  // namespace
}  // namespace velmora::cleaner
