#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "cleaner/removal.h"
#include "cleaner/trash.h"
#include "layout_places.h"
#include "support/fake_platform.h"
#include "support/fixture_home.h"
#include "support/commands.h"
#include "support/home_walk.h"
#include "support/namespaces.h"
#include "scanner/builders.h"
#include "support_tools.h"

namespace fs = std::filesystem;

namespace velmora::cleaner {
namespace {

using testing::FixtureHome;
using testplaces::LayoutPlaces;
using testplaces::layouts;

// A file that cannot be opened reads as an empty string, so comparing with non-empty text also
// proves that the file exists.
std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream buf;
    buf << in.rdbuf();
    return buf.str();
}

platform::TimePoint fixedClock() {
    // 2024-03-05 14:07:09 in local time, whatever the zone.
    std::tm local{};
    // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 mean March 2024, while tm_mday
    // counts from 1.
    local.tm_year = 124;
    local.tm_mon = 2;
    local.tm_mday = 5;
    local.tm_hour = 14;
    local.tm_min = 7;
    local.tm_sec = 9;
    // A negative value lets mktime work out whether summer time applies. With 0, a zone that has
    // summer time on this date would give 15:07:09 and the expected texts below would not match.
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}

TEST(Trash, RecordTextRoundTrips) {
    // Holds one case of each kind that needs escaping: a two-byte character, spaces, and the signs
    // %, # and ?.
    const std::string path = "/home/zo\xC3\xAB/My Files/50% off#1?.pdf";
    const std::string text = trash::infoText(path, fixedClock());
    // Escaping goes byte by byte: the bytes C3 AB become %C3%AB, a space %20, % itself %25, # %23
    // and ? %3F. Slashes stay as they are, so the path keeps its shape.
    EXPECT_EQ(text,
              "[Trash Info]\nPath=/home/zo%C3%AB/My%20Files/50%25%20off%231%3F.pdf\n"
              "DeletionDate=2024-03-05T14:07:09\n");
    auto info = trash::parseInfo(text);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->path, path);
    EXPECT_EQ(info->deletionDate, "2024-03-05T14:07:09");
    // Each of these three records has its own fault: no header line, an escape with one digit
    // after the %, and no Path line. A reader that guessed a path here could name the wrong place
    // for an item.
    EXPECT_FALSE(trash::parseInfo("Path=/a\nDeletionDate=x\n"));
    EXPECT_FALSE(trash::parseInfo("[Trash Info]\nPath=/a%2\nDeletionDate=x\n"));
    EXPECT_FALSE(trash::parseInfo("[Trash Info]\nDeletionDate=x\n"));
}

TEST(Trash, CandidateNamesStayWithinAFileName) {
    // The first candidate is the name itself; from the second on, the number is added after the
    // extension.
    EXPECT_EQ(trash::candidateName("a.txt", 1), "a.txt");
    EXPECT_EQ(trash::candidateName("a.txt", 2), "a.txt.2");
    EXPECT_EQ(trash::candidateName("a.txt", 13), "a.txt.13");
    std::string longName;
    for (int i = 0; i < 120; ++i) longName += "\xC3\xA9";  // 240 bytes of "é"
    std::string name = trash::candidateName(longName, 7);
    // The record's file name is the longer of the two, so the limit of 255 bytes has to cover its
    // ending as well: the 10 bytes of .trashinfo leave 245 for the candidate name.
    EXPECT_LE(name.size() + std::string(".trashinfo").size(), 255u);
    EXPECT_TRUE(name.ends_with(".7"));
    // Cut between characters, never inside one.
    EXPECT_EQ((name.size() - 2) % 2, 0u);
}

// Moving to the home trash and emptying it, once per layout.
class HomeTrash : public ::testing::TestWithParam<LayoutPlaces> {
protected:
    const LayoutPlaces& places() const { return GetParam(); }
    // The profile is held by pointer and used without a check, so each entry of layouts() has to
    // set it.
    const LayoutProfile& profile() const { return *GetParam().profile; }
};

// The layout's name becomes part of the test's name, so it has to be unique and made of letters,
// digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Layouts, HomeTrash, ::testing::ValuesIn(layouts()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(HomeTrash, MovesWithAValidRecordAndPrivateFolders) {
    FixtureHome home;
    testing::FakePlatform platform(home.path());
    platform.clock = fixedClock();
    home.file("Downloads/big movie \xC3\xA9.mkv", 100);
    home.file("Downloads/folder/inside.txt", 10);
    HomeAccess access(platform, {}, profile());

    // The test makes no trash folders itself; they have to be in place once these two moves have
    // succeeded.
    EXPECT_FALSE(access.moveToTrash(home.at("Downloads/big movie \xC3\xA9.mkv")));
    EXPECT_FALSE(access.moveToTrash(home.at("Downloads/folder")));

    const std::string trashDir = home.at(".local/share/Trash");
    for (const char* sub : {"/files", "/info"}) {
        struct stat st;
        // Stops the test on failure, because st would otherwise be read without having been filled
        // in.
        ASSERT_EQ(::stat((trashDir + sub).c_str(), &st), 0);
        // The mask drops the file type bits and leaves the permissions: full access for the owner,
        // none for group or others.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << sub;
    }
    EXPECT_FALSE(testing::exists(home.at("Downloads/big movie \xC3\xA9.mkv")));
    EXPECT_TRUE(testing::exists(trashDir + "/files/big movie \xC3\xA9.mkv"));
    EXPECT_TRUE(testing::exists(trashDir + "/files/folder/inside.txt"));

    // The record's own file name keeps the raw bytes of the item's name; the escaping applies to
    // the Path value inside, which parseInfo turns back.
    auto info = trash::parseInfo(readAll(trashDir + "/info/big movie \xC3\xA9.mkv.trashinfo"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->path, home.at("Downloads/big movie \xC3\xA9.mkv"));
    EXPECT_EQ(info->deletionDate, "2024-03-05T14:07:09");
    // A folder moves as one entry with one record; the file inside it gets none of its own.
    info = trash::parseInfo(readAll(trashDir + "/info/folder.trashinfo"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->path, home.at("Downloads/folder"));
}

TEST_P(HomeTrash, NameCollisionsGetTheNextFreeName) {
    FixtureHome home;
    testing::FakePlatform platform(home.path());
    home.write("Downloads/a/report.pdf", "first");
    home.write("Downloads/b/report.pdf", "second");
    home.write("Downloads/c/report.pdf", "third");
    // An entry without a record also holds its name.
    home.write(".local/share/Trash/files/report.pdf.2", "stray");
    HomeAccess access(platform, {}, profile());
    EXPECT_FALSE(access.moveToTrash(home.at("Downloads/a/report.pdf")));
    EXPECT_FALSE(access.moveToTrash(home.at("Downloads/b/report.pdf")));
    EXPECT_FALSE(access.moveToTrash(home.at("Downloads/c/report.pdf")));

    const std::string t = home.at(".local/share/Trash");
    EXPECT_EQ(readAll(t + "/files/report.pdf"), "first");
    EXPECT_EQ(readAll(t + "/files/report.pdf.2"), "stray");
    EXPECT_EQ(readAll(t + "/files/report.pdf.3"), "second");
    EXPECT_EQ(readAll(t + "/files/report.pdf.4"), "third");
    EXPECT_FALSE(testing::exists(t + "/info/report.pdf.2.trashinfo"));
    auto info = trash::parseInfo(readAll(t + "/info/report.pdf.4.trashinfo"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->path, home.at("Downloads/c/report.pdf"));
    // The first one's record still says where it came from: a name is
    // reserved only where no record holds it yet.
    info = trash::parseInfo(readAll(t + "/info/report.pdf.trashinfo"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->path, home.at("Downloads/a/report.pdf"));

    // A record left by an earlier move, its item since taken out of files/
    // by hand: the name stays its record's, and the next item takes another.
    home.write(".local/share/Trash/info/notes.txt.trashinfo",
               "[Trash Info]\nPath=/elsewhere/notes.txt\nDeletionDate=2024-01-01T00:00:00\n");
    home.write("Downloads/notes.txt", "new");
    std::string name;
    EXPECT_FALSE(access.moveToTrash(home.at("Downloads/notes.txt"), &name));
    EXPECT_EQ(name, "notes.txt.2");
    info = trash::parseInfo(readAll(t + "/info/notes.txt.trashinfo"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->path, "/elsewhere/notes.txt");
    EXPECT_EQ(info->deletionDate, "2024-01-01T00:00:00");
}

TEST_P(HomeTrash, AnotherDriveLeavesTheItemAndNoRecord) {
    FixtureHome home;
    testing::FakePlatform platform(home.path());
    home.write("Downloads/movie.mkv", "data");
    RemovalHooks hooks;
    // EXDEV is what a rename across file systems reports; the hook produces it without a second
    // drive.
    hooks.failTrashMoveWith = EXDEV;
    HomeAccess access(platform, hooks, profile());
    auto e = access.moveToTrash(home.at("Downloads/movie.mkv"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text(profile().words), profile().words.otherDrive);
    EXPECT_EQ(readAll(home.at("Downloads/movie.mkv")), "data");
    // is_empty throws for a missing path, so these two lines also require that both folders exist
    // after the failed move.
    EXPECT_TRUE(fs::is_empty(home.at(".local/share/Trash/info")));
    EXPECT_TRUE(fs::is_empty(home.at(".local/share/Trash/files")));
}

TEST_P(HomeTrash, LinksAreRefusedAndTheTrashIsNotReachedThroughOne) {
    FixtureHome home;
    testing::FakePlatform platform(home.path());
    home.write("Downloads/file", "x");
    home.symlink("Downloads/link", home.outside());
    HomeAccess access(platform, {}, profile());
    auto e = access.moveToTrash(home.at("Downloads/link"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, CleanError::Kind::refused);

    // A link anywhere on the way to the trash, or as one of its folders: the
    // trash is not used, neither to move into nor to empty, and the reason says so.
    for (const char* linked : {".local", ".local/share", ".local/share/Trash", ".local/share/Trash/info",
                               ".local/share/Trash/files"}) {
        FixtureHome other;
        testing::FakePlatform platform2(other.path());
        other.write("Downloads/file", "x");
        other.dir(".local/share/Trash/files");
        other.dir(".local/share/Trash/info");
        // The real folder has to go first, since a link cannot be created where something already
        // exists.
        fs::remove_all(other.at(linked));
        // These folders give a followed link somewhere to lead. With .local/share linked, the
        // trash path ends in target/Trash; with .local linked, it ends in target/share/Trash.
        fs::create_directories(other.outside() + "/target/Trash/files");
        fs::create_directories(other.outside() + "/target/share/Trash/files");
        std::ofstream(other.outside() + "/target/victim") << "keep";
        other.symlink(linked, other.outside() + "/target");
        // Taken once everything is set up, so the comparison at the end of the round shows what
        // the move or the emptying changed outside the home.
        const auto before = testing::snapshotTree(other.outside());
        HomeAccess access2(platform2, {}, profile());
        e = access2.moveToTrash(other.at("Downloads/file"));
        ASSERT_TRUE(e) << linked;
        EXPECT_EQ(e->text(profile().words), profile().words.trashUnsafe) << linked;
        EXPECT_TRUE(testing::exists(other.at("Downloads/file"))) << linked;
        e = purgeTrashWith(access2);
        ASSERT_TRUE(e) << linked;
        EXPECT_EQ(e->text(profile().words), profile().words.trashUnsafe) << linked;
        EXPECT_EQ(testing::snapshotTree(other.outside()), before) << linked;
    }
}

TEST_P(HomeTrash, PurgeRemovesEntriesRecordsAndTheSizeCache) {
    FixtureHome home;
    testing::FakePlatform platform(home.path());
    const std::string t = ".local/share/Trash/";
    home.file(t + "files/old.dmg", 100);
    // With a header and no Path, parseInfo would reject this record, so emptying has to work
    // without a readable one.
    home.write(t + "info/old.dmg.trashinfo", "[Trash Info]\n");
    home.file(t + "files/folder/deep/x", 100);
    home.write(t + "info/folder.trashinfo", "[Trash Info]\n");
    // The link itself must go while the folder it points to stays whole, which the victim file
    // shows.
    home.symlink(t + "files/link", home.outside());
    home.file(t + "files/.ssh/id", 10);  // refused by the safety check: stays with its record
    home.write(t + "info/.ssh.trashinfo", "[Trash Info]\n");
    home.write(t + "directorysizes", "cache");
    std::ofstream(home.outside() + "/victim") << "keep";

    // The refused .ssh entry stays behind, yet the call reports no error.
    EXPECT_FALSE(purgeTrash(platform, profile()));
    EXPECT_EQ(fs::directory_iterator(home.at(t + "files"))->path().filename(), ".ssh");
    EXPECT_EQ(fs::directory_iterator(home.at(t + "info"))->path().filename(), ".ssh.trashinfo");
    EXPECT_FALSE(testing::exists(home.at(t + "directorysizes")));
    EXPECT_TRUE(testing::exists(home.outside() + "/victim"));
}

TEST_P(HomeTrash, MissingTrashIsEmpty) {
    FixtureHome home;
    testing::FakePlatform platform(home.path());
    // First there is no trash folder at all, then one without files or info; both count as already
    // empty.
    EXPECT_FALSE(purgeTrash(platform, profile()));
    home.dir(".local/share/Trash");
    EXPECT_FALSE(purgeTrash(platform, profile()));
}

TEST_P(HomeTrash, UnlistableTrashAsksTheTrashTool) {
    FixtureHome home;
    testing::FakePlatform platform(home.path());
    // files/ that is not a folder cannot be listed (tests run as root, so
    // permissions alone would not stop a listing).
    home.write(".local/share/Trash/files", "not a folder");

    // No tool: the desktop declined.
    auto e = purgeTrash(platform, profile());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, CleanError::Kind::finder);
    EXPECT_EQ(e->text(profile().words), places().trashDeclined);

    const std::string log = home.outside() + "/gio.log";
    // A tool that says it emptied the Trash but left it as it was declined.
    platform.tools[platform::Tool::gio] =
        testtools::script(home.outside() + "/gio-idle", "echo \"$@\" > '" + log + "'\nexit 0");
    e = purgeTrash(platform, profile());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text(profile().words), places().trashDeclined);
    // The log proves that the tool really ran, and with which arguments, so the error above comes
    // from checking its result and not from skipping it.
    EXPECT_EQ(readAll(log), "trash --empty\n");
    EXPECT_TRUE(testing::exists(home.at(".local/share/Trash/files")));

    // A failing tool that prints nothing leaves no reason to pass on, so the layout's general
    // wording is used.
    platform.tools[platform::Tool::gio] = testtools::script(home.outside() + "/gio-quiet", "exit 2");
    e = purgeTrash(platform, profile());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text(profile().words), places().trashDeclined);

    platform.tools[platform::Tool::gio] =
        testtools::script(home.outside() + "/gio-says", "echo '  The Trash is busy  '\necho second\nexit 1");
    e = purgeTrash(platform, profile());
    ASSERT_TRUE(e);
    // The tool's first line of output becomes the reason, with the spaces around it removed; the
    // second line is dropped.
    EXPECT_EQ(e->text(profile().words), "The Trash is busy");

    // One that never answers is stopped at its deadline.
    platform.limits[platform::ToolTask::erasing] = platform::ToolLimits{std::chrono::milliseconds(300)};
    // The script sleeps far longer than the 300 milliseconds allowed, so the deadline is what ends
    // the wait.
    platform.tools[platform::Tool::gio] = testtools::script(home.outside() + "/gio-hangs", "sleep 60");
    e = purgeTrash(platform, profile());
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text(profile().words), profile().words.trashToolSilent);

    // One that really empties it succeeds.
    platform.tools[platform::Tool::gio] =
        testtools::script(home.outside() + "/gio-ok", "rm -f '" + home.at(".local/share/Trash/files") + "'\nexit 0");
    // The script deletes the plain file that blocked the listing, and a trash without files counts
    // as empty.
    EXPECT_FALSE(purgeTrash(platform, profile()));
}

TEST_P(HomeTrash, ReadableTrashNeverAsksTheTool) {
    FixtureHome home;
    testing::FakePlatform platform(home.path());
    const std::string marker = home.outside() + "/asked";
    // A call to this tool would show itself through the marker file, whatever the program made of
    // exit status 1.
    platform.tools[platform::Tool::gio] = testtools::script(home.outside() + "/gio", "touch '" + marker + "'\nexit 1");
    // The entry stays after the purge, but the folder could be listed, and that is what decides
    // whether the tool is asked.
    home.file(".local/share/Trash/files/.ssh/id", 1);  // cannot be deleted: refused
    EXPECT_FALSE(purgeTrash(platform, profile()));
    EXPECT_FALSE(testing::exists(marker));
}

// An app packaged as a snap keeps a Trash of its own. Emptying it empties
// that Trash alone, through the race-free removal, every path judged by the
// safety check; never the home Trash, and never through the desktop's tool,
// which empties the home Trash. What it frees is what the scan showed.
class AppTrash : public ::testing::Test {
protected:
    AppTrash() {
        platform.systemRoot = home.outside() + "/system";
        platform.tools[platform::Tool::gio] = testtools::script(home.outside() + "/gio", "touch '" + asked + "'\nexit 0");
        home.file(".local/share/Trash/files/keep.txt", 10'000);
        home.write(".local/share/Trash/info/keep.txt.trashinfo", "[Trash Info]\n");
        home.reserve(kTrash + "/files/photo.jpg", 3'000'000);
        home.reserve(kTrash + "/files/album/one.jpg", 1'000'000);
        home.file(kTrash + "/files/album/deeper/two.txt", 100);
        std::ofstream(home.outside() + "/victim") << "keep";
        home.symlink(kTrash + "/files/link", home.outside() + "/victim");
        home.file(kTrash + "/files/.ssh/id", 100);  // refused by the safety check: stays, with its record
        for (const char* record : {"photo.jpg", "album", "link", ".ssh", "gone-long-ago"})
            home.write(kTrash + "/info/" + record + ".trashinfo", "[Trash Info]\nPath=/x\n");
        home.write(kTrash + "/directorysizes", "4096 1704067200 album\n");
    }
    static CleanItem itemOf(const FixtureHome& in, const std::string& trash) {
        CleanItem item;
        item.name = "Trash of Firefox";
        item.url = in.at(trash);
        item.action = CleanAction::emptyTrash();
        item.selected = true;
        return item;
    }

    const std::string kTrash = "snap/firefox/4173/.local/share/Trash";
    FixtureHome home;
    testing::FakePlatform platform{home.path()};
    const std::string asked = home.outside() + "/gio-asked";
};

TEST_F(AppTrash, EmptyingItEmptiesThatTrashAloneAndFreesWhatTheScanShowed) {
    testing::WalkedHome walked(platform, linuxProfile());
    walked.walk();
    const auto found = scanner::scanTrash(walked.context()).category.items;
    const auto item = std::find_if(found.begin(), found.end(), [&](const CleanItem& i) { return i.url == home.at(kTrash); });
    ASSERT_NE(item, found.end());
    CleanItem chosen = *item;
    chosen.selected = true;
    const auto before = testing::duBytes({home.path()});

    const CleanResult result = run(platform, {chosen}, linuxProfile());
    EXPECT_TRUE(result.failures.empty()) << ::testing::PrintToString(result.failures);
    EXPECT_TRUE(result.emptiedTrash);
    const auto after = testing::duBytes({home.path()});
    ASSERT_TRUE(before && after);
    EXPECT_EQ(result.removedBytes, *before - *after);
    // What the safety check refuses stayed: the scan counted it, the clean could not free it.
    EXPECT_EQ(result.removedBytes, chosen.bytes - testing::allocated(home.at(kTrash + "/files/.ssh")) -
                                       testing::allocated(home.at(kTrash + "/files/.ssh/id")) -
                                       testing::allocated(home.at(kTrash + "/info/.ssh.trashinfo")));

    auto names = [&](const std::string& folder) {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(home.at(folder))) out.insert(e.path().filename().string());
        return out;
    };
    EXPECT_EQ(names(kTrash + "/files"), std::set<std::string>{".ssh"});
    EXPECT_EQ(names(kTrash + "/info"), std::set<std::string>{".ssh.trashinfo"});
    EXPECT_FALSE(testing::exists(home.at(kTrash + "/directorysizes")));
    EXPECT_EQ(readAll(home.outside() + "/victim"), "keep");
    // The home Trash is as it was, and the desktop was not asked.
    EXPECT_TRUE(testing::exists(home.at(".local/share/Trash/files/keep.txt")));
    EXPECT_TRUE(testing::exists(home.at(".local/share/Trash/info/keep.txt.trashinfo")));
    EXPECT_FALSE(testing::exists(asked));
}

// A link anywhere on the way to an app's Trash, or as one of its folders:
// nothing is emptied, nothing outside changes, and the reason says so; a
// files/ folder that cannot be listed is not handed to the desktop's tool.
TEST_F(AppTrash, IsNeverReachedThroughALink) {
    for (const std::string& linked : {std::string("snap"), std::string("snap/firefox"), std::string("snap/firefox/4173"),
                                     std::string("snap/firefox/4173/.local"), kTrash, kTrash + "/files",
                                     kTrash + "/info"}) {
        SCOPED_TRACE(linked);
        FixtureHome other;
        testing::FakePlatform otherPlatform(other.path());
        otherPlatform.tools[platform::Tool::gio] = platform.tools[platform::Tool::gio];
        other.file(kTrash + "/files/photo.jpg", 100);
        other.file(kTrash + "/info/photo.jpg.trashinfo", 10);
        const std::string target = other.outside() + "/target";
        fs::create_directories(target);
        fs::rename(other.at(linked), target + "/moved");
        other.symlink(linked, target + "/moved");
        const auto outside = testing::snapshotTree(other.outside());
        const CleanResult result = run(otherPlatform, {itemOf(other, kTrash)}, linuxProfile());
        EXPECT_EQ(result.failures, std::vector<std::string>{"Trash of Firefox: " + std::string(linuxProfile().words.trashUnsafe)});
        EXPECT_EQ(result.removedBytes, 0);
        EXPECT_FALSE(result.emptiedTrash);
        EXPECT_EQ(testing::snapshotTree(other.outside()), outside);
    }
    fs::remove_all(home.at(kTrash + "/files"));
    home.write(kTrash + "/files", "not a folder");
    const CleanResult result = run(platform, {itemOf(home, kTrash)}, linuxProfile());
    EXPECT_EQ(result.failures.size(), 1u);
    EXPECT_FALSE(testing::exists(asked));
    EXPECT_TRUE(testing::exists(home.at(".local/share/Trash/files/keep.txt")));
}

// A drive mounted at one of an app's Trash entries stays, and so does its
// record, so that it can still be put back; the rest goes with theirs.
TEST_F(AppTrash, AnEntryThatStaysKeepsItsRecord) {
    const std::string data = home.outside() + "/data";
    fs::create_directories(data + "/sub");
    std::ofstream(data + "/sub/precious.txt") << "precious";
    auto failure = testing::inMountNamespace([&]() -> std::string {
        if (!testing::bindMount(data, home.at(kTrash + "/files/album"))) return "bind mount refused";
        const auto outside = testing::snapshotTree(home.outside());
        const CleanResult result = run(platform, {itemOf(home, kTrash)}, linuxProfile());
        const std::vector<std::string> expected{"Trash of Firefox: " + std::string(linuxProfile().words.mountedInside)};
        if (result.failures != expected)
            return "failures: " + (result.failures.empty() ? std::string("none") : result.failures.front());
        if (testing::snapshotTree(home.outside()) != outside) return "the outside changed";
        std::string out;
        for (const char* kept : {"/files/album", "/info/album.trashinfo", "/files/.ssh", "/info/.ssh.trashinfo"})
            if (!testing::exists(home.at(kTrash + kept))) out += std::string(kept) + " went; ";
        for (const char* gone : {"/files/photo.jpg", "/info/photo.jpg.trashinfo", "/files/link", "/info/link.trashinfo",
                                 "/info/gone-long-ago.trashinfo"})
            if (testing::exists(home.at(kTrash + gone))) out += std::string(gone) + " stayed; ";
        return out;
    });
    if (!failure) GTEST_SKIP() << "this kernel or sandbox allows no user and mount namespaces here";
    EXPECT_EQ(*failure, "");
}

// An app's Trash one of whose folders the desktop's settings make the
// person's own (their pictures kept in it, say) is refused whole: neither
// what it holds nor its records go.
TEST_F(AppTrash, OneWhoseFolderIsTheUsersOwnIsRefused) {
    for (const std::string part : {"files", "info"}) {
        SCOPED_TRACE(part);
        FixtureHome other;
        other.file(kTrash + "/files/photo.jpg", 100);
        other.write(kTrash + "/info/photo.jpg.trashinfo", "[Trash Info]\nPath=/x\n");
        other.write(".config/user-dirs.dirs", "XDG_PICTURES_DIR=\"$HOME/" + kTrash + "/" + part + "\"\n");
        testing::FakePlatform otherPlatform(other.path());
        EXPECT_FALSE(SafetyCheck(otherPlatform, linuxProfile()).allowsItem(itemOf(other, kTrash)));
        const CleanResult result = run(otherPlatform, {itemOf(other, kTrash)}, linuxProfile());
        EXPECT_EQ(result.failures, std::vector<std::string>{"Trash of Firefox: skipped by the safety check"});
        EXPECT_FALSE(result.emptiedTrash);
        EXPECT_TRUE(testing::exists(other.at(kTrash + "/files/photo.jpg")));
        EXPECT_TRUE(testing::exists(other.at(kTrash + "/info/photo.jpg.trashinfo")));
    }
}

// Only a Trash where a snap keeps one is emptied alone; the safety check
// judges its files and records as places of the Linux layout.
TEST_F(AppTrash, OnlyASnapsTrashIsOne) {
    const SafetyCheck linux(platform, linuxProfile());
    EXPECT_TRUE(linux.isAppTrash(home.at(kTrash)));
    EXPECT_TRUE(linux.allowsItem(itemOf(home, kTrash)));
    for (const char* not_ : {"snap/firefox/.local/share/Trash", "snap/firefox/4173/.local/share/Trash/files",
                             "snap/firefox/4173/x/.local/share/Trash", "Projects/4173/.local/share/Trash",
                             ".local/share/Trash"})
        EXPECT_FALSE(linux.isAppTrash(home.at(not_))) << not_;
    EXPECT_FALSE(SafetyCheck(platform, macosProfile()).isAppTrash(home.at(kTrash)));
}

}  // namespace
}  // namespace velmora::cleaner
