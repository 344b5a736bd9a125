/*
 * Runs whole scans over fixture home folders with a fake platform and checks what comes back:
 * category ids and their order, items, tips, status lines and the disk access flag. Most tests
 * first lay out files in a FixtureHome, then call runScan or scan, and compare the result by id or
 * item name. Two tests take a ScanContext from a Rig instead, to call single builders or read the
 * tool limits directly. The homes are real folders on disk, so permissions, links, pipes and
 * timestamps behave as the operating system makes them.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fcntl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>

#include "builder_rig.h"
#include "scanner/scanner.h"
#include "support/namespaces.h"

namespace velmora::scanner::test {
namespace {

// Keeps the order of the categories, so comparing the result checks stage order as well as
// presence.
std::vector<std::string> idsOf(const ScanOutput& out) {
    std::vector<std::string> ids;
    for (const auto& c : out.categories) ids.push_back(c.id);
    return ids;
}

// The result of a scan together with the status lines its reporter received, in the order they
// came.
struct Scan {
    ScanOutput out;
    std::vector<std::string> lines;
};

// Uses the macOS profile throughout; a test that needs another profile or no reporter calls scan
// itself. The reporter appends to s.lines while scan is running, and s.out is filled when it
// returns.
Scan runScan(const platform::Platform& platform, const std::vector<RunningApp>& apps = {}) {
    Scan s;
    s.out = scan(platform, macosProfile(), apps, [&](const std::string& line) { s.lines.push_back(line); });
    return s;
}

TEST(ScanPipeline, AnEmptyHomeGivesTheStatusLinesInOrderAndTwoTips) {
    testing::FixtureHome home;
    testing::FakePlatform platform(home.path());
    auto s = runScan(platform);
    // Stages report even when they find nothing, so an empty home still gives all eleven lines.
    // Other tests here check just the count, so a new stage changes those numbers too.
    EXPECT_EQ(s.lines, (std::vector<std::string>{
                           "Reading app caches", "Reading logs", "Checking Xcode build files",
                           "Checking developer caches", "Looking at Downloads", "Checking device support files",
                           "Checking simulators", "Finding very large files", "Checking iPhone backups",
                           "Checking the Trash", "Gathering tips"}));
    EXPECT_TRUE(s.out.categories.empty());
    EXPECT_FALSE(s.out.needsFullDiskAccess);
    ASSERT_EQ(s.out.tips.size(), 2u);
    EXPECT_EQ(s.out.tips[0].title, "Apple's own storage tools");
    EXPECT_EQ(s.out.tips[1].title, "\"System Data\" shrinks itself");
}

TEST(ScanPipeline, AMissingHomeFolderIsAnEmptyResult) {
    testing::FixtureHome home;
    // This folder is never created. The scan still goes through its stages and reports eleven
    // lines and two tips, as it does for an empty home.
    testing::FakePlatform platform(home.at("does/not/exist"));
    auto s = runScan(platform);
    EXPECT_TRUE(s.out.categories.empty());
    EXPECT_FALSE(s.out.needsFullDiskAccess);
    EXPECT_EQ(s.out.tips.size(), 2u);
    EXPECT_EQ(s.lines.size(), 11u);
    // No reporter at all is fine too.
    EXPECT_TRUE(scan(platform, macosProfile(), {}, nullptr).categories.empty());
}

TEST(ScanPipeline, UnreadablePlacesKeepTheirCategoryAndRaiseTheFlag) {
    struct Row {
        const char* label;
        bool backups;
        bool trash;
        std::vector<std::string> ids;
    };
    // The ids are listed in stage order: when both places are blocked, backups comes before trash.
    const Row rows[] = {
        {"backups", true, false, {"backups"}},
        {"trash", false, true, {"trash"}},
        {"both", true, true, {"backups", "trash"}},
    };
    for (const auto& row : rows) {
        // A fresh home for each row, so a place blocked in one row cannot raise the flag in the
        // next.
        testing::FixtureHome home;
        testing::FakePlatform platform(home.path());
        // A file where the folder should be cannot be listed, whoever runs the test.
        if (row.backups) home.file("Library/Application Support/MobileSync/Backup", 10);
        if (row.trash) home.file(platform.trashRelative() + "/files", 10);
        auto s = runScan(platform);
        EXPECT_EQ(idsOf(s.out), row.ids) << row.label;
        EXPECT_TRUE(s.out.needsFullDiskAccess) << row.label;
        // Backups comes first in the expected ids whenever it is present, hence index 0. The
        // category is kept with no items and a note in their place.
        if (row.backups) {
            EXPECT_TRUE(s.out.categories[0].items.empty());
            EXPECT_EQ(s.out.categories[0].note, "Needs Full Disk Access to check for backups.");
        }
    }
}

TEST(ScanPipeline, UnreadableBackupFolderByPermissions) {
    testing::FixtureHome home;
    testing::FakePlatform platform(home.path());
    home.dir("Library/Application Support/MobileSync/Backup");
    ::chmod(home.at("Library/Application Support/MobileSync/Backup").c_str(), 0);
    home.letOthersIn();
    // Permissions do not stop root, so the scan runs as another user.
    auto seen = testing::withoutPrivileges([&] {
        auto s = runScan(platform);
        std::string text;
        // Folds ids and flag into one string: a single backups category with the flag raised gives
        // "backups needs access".
        for (const auto& id : idsOf(s.out)) text += id + " ";
        return text + (s.out.needsFullDiskAccess ? "needs access" : "no access needed");
    });
    // An empty result means the scan never ran as another user, so there is nothing to judge and
    // the test is skipped.
    if (!seen) GTEST_SKIP() << "root cannot give up its privileges here";
    EXPECT_EQ(*seen, "backups needs access");
}

TEST(ScanPipeline, KeepsCategoriesWithItemsInStageOrder) {
    testing::FixtureHome home;
    testing::FakePlatform platform(home.path());
    // The places are filled in the reverse of the expected order, trash first and caches last, so
    // the order checked below cannot come from the order of creation.
    home.file(platform.trashRelative() + "/files/old-note.txt", 100'000);
    // An empty archive folder is enough for the archives category to appear.
    home.dir("Library/Developer/Xcode/Archives/2024-01-02/App.xcarchive");
    home.file("Downloads/Setup.dmg", 10);
    home.file("Library/Logs/Thing/log.txt", 300'000);
    home.file("Library/Caches/com.sample.browser/data", 2'000'000);
    home.file("Library/Caches/tiny/data", 10);
    home.dir("Library/CloudStorage");
    auto s = runScan(platform);
    EXPECT_EQ(idsOf(s.out), (std::vector<std::string>{"caches", "logs", "installers", "archives", "trash"}));
    EXPECT_FALSE(s.out.needsFullDiskAccess);
    // One more than the two tips an empty home gives.
    EXPECT_EQ(s.out.tips.size(), 3u);
    // Index 4 is the trash, the last of the five ids above.
    EXPECT_EQ(s.out.categories[4].items[0].detail, "1 item");
}

TEST(ScanPipeline, ACategoryOfBlockedItemsStays) {
    testing::FixtureHome home;
    testing::FakePlatform platform(home.path());
    home.file("Library/Caches/com.sample.notes/data", 2'000'000);
    // With the apps from notesApp() running, the cache item is blocked. It still counts as
    // content, so the category is not dropped as empty, but the item carries a reason and is not
    // preselected.
    auto s = runScan(platform, notesApp());
    ASSERT_EQ(idsOf(s.out), std::vector<std::string>{"caches"});
    EXPECT_TRUE(s.out.categories[0].items[0].blockedReason);
    EXPECT_FALSE(s.out.categories[0].items[0].selected);
}

TEST(ScanPipeline, SurvivesAHostileHome) {
    testing::FixtureHome home;
    testing::FakePlatform platform(home.path());
    // Not valid UTF-8: C3 opens a two-byte sequence that 28 cannot continue, and FF never occurs
    // in UTF-8. The newline would also split the name in any output read line by line.
    const std::string odd = "n\xC3\x28\xFF\nline";
    for (const char* place : {"Library/Caches", "Library/Logs", "Downloads", "Desktop", ".cache",
                              "Library/Developer/Xcode/DerivedData", "Library/Developer/Xcode/Archives",
                              "Library/Application Support/MobileSync/Backup"}) {
        // Each place gets a named pipe, which blocks whoever opens it for reading until a writer
        // comes, so a scan that opened it would hang. Its .dmg ending makes it look like an
        // installer.
        const std::string p = home.dir(place);
        ::mkfifo((p + "/fifo.dmg").c_str(), 0644);
        home.file(std::string(place) + "/" + odd + "/x", 1'100'000);
        // A link that points to itself; following it fails with an error instead of reaching a
        // file.
        home.symlink(std::string(place) + "/loop", p + "/loop");
        home.symlink(std::string(place) + "/dangling", home.at("gone"));
        // The content has to exist before the folder is set to mode 0, since an ordinary user
        // could not create anything inside it afterwards.
        home.file(std::string(place) + "/locked/inner/x", 1'100'000);
        ::chmod((p + "/locked").c_str(), 0);
    }
    home.file(platform.trashRelative() + "/files/" + odd, 10'000);
    ::mkfifo(home.at(platform.trashRelative() + "/files/fifo").c_str(), 0644);
    // The property list breaks off inside an open key, so a parser reaches the end of the input
    // early.
    home.write("Library/Application Support/MobileSync/Backup/" + odd + "/Info.plist", "<plist><dict><key>");
    std::string deep = "Documents";
    // 300 nested folders strain a walk that recurses or keeps a folder open per level, while the
    // path grows by just 600 characters.
    for (int i = 0; i < 300; ++i) deep += "/d";
    home.file(deep + "/leaf", 10);

    auto s = runScan(platform);
    EXPECT_EQ(s.lines.size(), 11u);
    bool sawOdd = false;
    // The name must arrive byte for byte; a repaired or escaped version would not compare equal.
    for (const auto& c : s.out.categories)
        for (const auto& item : c.items) sawOdd = sawOdd || item.name == odd;
    EXPECT_TRUE(sawOdd);
}

// What a builder lists may be gone by the time it looks: the walk that
// measured it came first. Nothing that is gone is offered.
TEST(ScanPipeline, EntriesVanishingAfterTheWalk) {
    Rig rig;
    for (const char* name : {"a", "b", "c", "d"}) {
        rig.home.file(std::string("Library/Caches/") + name + "/x", 1'500'000);
        rig.home.file(std::string("Downloads/") + name + ".zip", 10);
        rig.home.file(std::string("Library/Application Support/MobileSync/Backup/") + name + "/Info.plist", 0);
    }
    // Must be taken before the removal below. Built afterwards, the context would describe a home
    // that is already reduced, and nothing would vanish between the walk and the builders.
    const ScanContext ctx = rig.ctx();
    std::error_code ec;
    for (const char* place : {"Library/Caches", "Downloads", "Library/Application Support/MobileSync/Backup"}) {
        for (const auto& e : std::filesystem::directory_iterator(rig.home.at(place), ec))
            if (e.path().filename() != "a" && e.path().filename() != "a.zip") std::filesystem::remove_all(e.path(), ec);
    }
    // The surviving entry is still offered, so the builder skips what is gone without giving up on
    // the rest.
    EXPECT_EQ(namesOf(scanAppCaches(ctx, {})), std::vector<std::string>{"a"});
    EXPECT_TRUE(scanOldDownloads(ctx).items.empty());
    // Only backup "a" is left, and its Info.plist is empty. Listing it or leaving it out are both
    // accepted; listing a removed one as well is not.
    EXPECT_LE(scanBackups(ctx).category.items.size(), 1u);
    EXPECT_TRUE(scanTrash(ctx).category.items.empty());
}

// The access times of these paths in nanoseconds, read without listing a
// folder (which would itself set them).
std::map<std::string, std::int64_t> accessTimes(const std::vector<std::string>& paths) {
    std::map<std::string, std::int64_t> out;
    for (const auto& path : paths) {
        struct stat st;
        // The LL constant keeps the product in 64 bits: 2 s and 5 ns become 2'000'000'005. A path
        // that cannot be read is left out of the map, so a vanished file also makes two maps
        // differ. lstat looks at a link itself, not its target.
        if (::lstat(path.c_str(), &st) == 0) out[path] = st.st_atim.tv_sec * 1'000'000'000LL + st.st_atim.tv_nsec;
    }
    return out;
}

// A scan reads every folder it measures; the folders must not look used
// afterwards, or an old download would be listed once and then never again.
TEST(ScanPipeline, LeavesEveryAccessTimeAsItWas) {
    testing::FixtureHome home;
    home.file("Downloads/Old project/archive.bin", 6'000'000);
    home.file("Downloads/Old project/notes/readme.txt", 100);
    home.file("Library/Caches/com.example.app/blob", 1'100'000);
    home.file("Documents/letter.txt", 100);
    testing::FakePlatform platform(home.path());
    const auto longAgo = std::chrono::system_clock::now() - std::chrono::hours(24 * 200);
    // utimensat below sets access and modification times only, so the date added is supplied
    // through the platform.
    platform.addedDate = longAgo;
    const timespec old{std::chrono::duration_cast<std::chrono::seconds>(longAgo.time_since_epoch()).count(), 0};
    // Access time first, then modification time. With both equal and 200 days old, even a Linux
    // mount using relatime updates the access time on a read, so an unprotected read would show.
    const timespec both[2] = {old, old};
    std::vector<std::string> paths;
    // All paths are collected before any is stamped, because listing the folders would set their
    // access times again.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path())) paths.push_back(entry.path());
    for (const auto& path : paths) ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), both, AT_SYMLINK_NOFOLLOW), 0);
    // Read back from disk rather than taken from the stamp, so the comparison uses what the file
    // system really stored.
    const auto before = accessTimes(paths);

    // The second round proves the effect: had the first scan left the folder looking used, "Old
    // project" would be missing now.
    for (int round = 1; round <= 2; ++round) {
        auto s = runScan(platform);
        EXPECT_EQ(accessTimes(paths), before) << "scan " << round;
        auto it = std::find_if(s.out.categories.begin(), s.out.categories.end(),
                               [](const CleanCategory& c) { return c.id == "olddownloads"; });
        ASSERT_NE(it, s.out.categories.end()) << "scan " << round;
        ASSERT_EQ(it->items.size(), 1u);
        EXPECT_EQ(it->items[0].name, "Old project");
    }
}

// Returns a pointer into out, valid only while that result lives, or null when the category is
// absent. Callers assert it is not null before using it.
const CleanCategory* categoryWithId(const ScanOutput& out, const std::string& id) {
    for (const auto& c : out.categories)
        if (c.id == id) return &c;
    return nullptr;
}

// A big installer and big old downloads in Downloads are offered once, by
// their own categories; very large files offers only what nobody else did.
// Both ways of finding large files: a search tool and the built-in walk.
TEST(ScanPipeline, AFileIsOfferedByOneCategoryOnly) {
    for (const bool withSearchTool : {true, false}) {
        testing::FixtureHome home;
        testing::FakePlatform platform(home.path());
        const platform::TimePoint now{std::chrono::seconds(1'750'000'000)};
        // 200 days are 17'280'000 seconds, so old is 1'732'720'000 on the fixed clock.
        const platform::TimePoint old = now - std::chrono::hours(24 * 200);
        platform.clock = now;
        // Reserved, not written: gigabytes in an instant.
        const std::string iso = home.reserve("Downloads/Distro.iso", 600'000'000);
        const std::string video = home.reserve("Downloads/old-video.mkv", 600'000'000);
        const std::string inFolder = home.reserve("Downloads/Old Project/render.mov", 650'000'000);
        const std::string film = home.reserve("Movies/film.mov", 700'000'000);
        // The folder gets old dates, not render.mov inside it. The folder is offered as a whole by
        // old downloads, and its 650 MB file must then not appear again under large files.
        for (const std::string& p : {video, home.at("Downloads/Old Project")}) platform.dates[p] = {old, old, old};
        if (withSearchTool) {
            std::string lines;
            // The film is listed twice, and the next line adds the installer under a second
            // spelling with a double slash. Neither may lead to a second offer.
            for (const std::string& p : {iso, video, inFolder, film, film}) lines += p + "\n";
            lines += home.path() + "/Downloads//Distro.iso\n";
            // Kept outside the home so the scan does not come across the list or the tool. The
            // temporary stream closes at the end of the statement, so the content is on disk
            // before the tool runs.
            std::ofstream(home.outside() + "/found") << lines;
            const std::string tool = home.outside() + "/mdfind";
            std::ofstream(tool) << "#!/bin/sh\ncat '" << home.outside() << "/found'\n";
            ::chmod(tool.c_str(), 0755);
            platform.tools[platform::Tool::mdfind] = tool;
        }
        const ScanOutput out = scan(platform, macosProfile(), {}, nullptr);
        const std::string label = withSearchTool ? "search tool" : "built-in finder";
        ASSERT_NE(categoryWithId(out, "installers"), nullptr) << label;
        EXPECT_EQ(namesOf(*categoryWithId(out, "installers")), std::vector<std::string>{"Distro.iso"}) << label;
        ASSERT_NE(categoryWithId(out, "olddownloads"), nullptr) << label;
        EXPECT_EQ(namesOf(*categoryWithId(out, "olddownloads")),
                  (std::vector<std::string>{"Old Project", "old-video.mkv"}))
            << label;
        ASSERT_NE(categoryWithId(out, "large"), nullptr) << label;
        EXPECT_EQ(namesOf(*categoryWithId(out, "large")), std::vector<std::string>{"film.mov"}) << label;
    }
}

// A builder may find what the clean would refuse: a package in Downloads
// whose name holds a place the safety check keeps (files received over
// Bluetooth). The scan never offers it; the rest of the category stays.
TEST(ScanPipeline, NothingTheSafetyCheckRefusesIsOffered) {
    testing::FixtureHome home;
    // Both packages have the same size and ending, so only the name can decide which one is left
    // out.
    home.file("Downloads/obexd-5.66.deb", 6'000);
    home.file("Downloads/tool-1.0.deb", 6'000);
    testing::FakePlatform platform(home.path());
    const ScanOutput out = scan(platform, linuxProfile(), {}, nullptr);
    const CleanCategory* installers = categoryWithId(out, "installers");
    ASSERT_NE(installers, nullptr);
    EXPECT_EQ(namesOf(*installers), std::vector<std::string>{"tool-1.0.deb"});
}

// A hard-linked installer frees nothing where its other link lies elsewhere:
// it is listed at nothing, and what stays is said.
TEST(ScanPipeline, AHardLinkedInstallerFreesNothing) {
    testing::FixtureHome home;
    const std::string kept = home.reserve("Documents/backups/system-2.1.iso", 6'000'000);
    // link does not create missing parent folders, so Downloads has to exist first.
    home.dir("Downloads");
    ASSERT_EQ(::link(kept.c_str(), home.at("Downloads/system-2.1.iso").c_str()), 0);
    testing::FakePlatform platform(home.path());
    for (const LayoutProfile* profile : {&macosProfile(), &linuxProfile()}) {
        const ScanOutput out = scan(platform, *profile, {}, nullptr);
        const CleanCategory* installers = categoryWithId(out, "installers");
        ASSERT_NE(installers, nullptr);
        ASSERT_EQ(installers->items.size(), 1u);
        EXPECT_EQ(installers->items[0].bytes, 0);
        // Compared with the space the file occupies on disk, not with the 6'000'000 bytes
        // reserved, since file systems allocate in whole blocks.
        EXPECT_EQ(installers->items[0].sharedBytes, testing::allocated(kept));
    }
}

// The two search tools of a scan share one deadline: when the first hangs
// until it is stopped, the second gets what is left, not a deadline of its own.
TEST(ScanPipeline, SearchToolsShareOneDeadline) {
    Rig rig;
    rig.platform.limits[platform::ToolTask::listing] = platform::ToolLimits{std::chrono::seconds(60), 1 << 20};
    ScanContext ctx = rig.ctx();
    // No shared deadline is set yet, so the configured 60 seconds apply in full.
    EXPECT_EQ(ctx.listingLimits().deadline, std::chrono::seconds(60));
    ctx.toolDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    EXPECT_LE(ctx.listingLimits().deadline, std::chrono::seconds(20));
    // About 20 seconds are left, so the limit falls from 60 to at most 20. The lower bound leaves
    // ten seconds of slack for a slow machine.
    EXPECT_GT(ctx.listingLimits().deadline, std::chrono::seconds(10));
    EXPECT_EQ(ctx.listingLimits().maximumOutput, std::size_t{1} << 20);
    // A deadline one second in the past gives zero, not a negative duration.
    ctx.toolDeadline = std::chrono::steady_clock::now() - std::chrono::seconds(1);
    EXPECT_EQ(ctx.listingLimits().deadline, std::chrono::milliseconds(0));
}

}  // namespace
}  // namespace velmora::scanner::test
