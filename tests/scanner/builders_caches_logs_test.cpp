/*
 * Checks which entries of Library/Caches and Library/Logs the two builders offer for cleaning, and
 * in what state. The tests plant entries in a fixture home, scan it with scanAppCaches or
 * scanLogs, and compare the listed names, order, actions and selection. Both builders pass over
 * protected and hidden names, links and small entries, but the size limit is lower for logs, and
 * only the cache builder is told which apps are running.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include "builder_rig.h"

namespace velmora::scanner::test {
namespace {

enum class Kind { folder, file, link };

// One entry to plant. `listed` says whether the builder should offer it, and `bytes` is the size
// of what a link leads to when the entry is one.
struct EntryRow {
    const char* name;
    Kind kind;
    std::int64_t bytes;
    bool listed;
};

// Builds the rows inside `place` and returns the expected listed names.
std::set<std::string> plant(Rig& rig, const std::string& place, const std::vector<EntryRow>& rows) {
    std::set<std::string> expected;
    for (const auto& row : rows) {
        const std::string rel = place + "/" + row.name;
        switch (row.kind) {
            case Kind::folder: rig.dirWith(rel, row.bytes); break;
            case Kind::file: rig.fileWith(rel, row.bytes); break;
            case Kind::link: {
                // The link leads to a folder of that size elsewhere.
                std::string target = rig.home.outside() + "/target-" + row.name;
                // reserve() takes a path relative to the home, so it climbs out with ".." to reach
                // the same folder that `target` names absolutely.
                rig.home.reserve("../outside/target-" + std::string(row.name) + "/big", row.bytes);
                rig.home.symlink(rel, target);
                break;
            }
        }
        // Items carry display names, so this comparison works only for names that no app lookup
        // changes, as in these tables.
        if (row.listed) expected.insert(row.name);
    }
    return expected;
}

// With 4,096-byte blocks, 1'003'520 is exactly 245 blocks, while 244 blocks are 999'424 bytes and
// miss the million. The unlisted 50 MB rows are far over the limit, so only their name or kind can
// be what keeps them out.
TEST(AppCachesBuilder, KeepsOnlyWhatTheRulesAllow) {
    // Allocation is in whole blocks, so the million bytes cannot be met
    // exactly: one folder fills the first block past it, one stops blocks short.
    const std::vector<EntryRow> rows = {
        {"com.example.over", Kind::folder, 1'003'520, true},
        {"com.example.short", Kind::folder, 990'000, false},
        {"loose.bin", Kind::file, 3'000'000, true},
        {"com.apple.Safari", Kind::folder, 50'000'000, false},
        {"my.dropbox.helper", Kind::folder, 50'000'000, false},
        {"claude-code", Kind::folder, 50'000'000, false},
        {"velmora", Kind::folder, 50'000'000, false},
        {"box sync", Kind::folder, 50'000'000, false},
        {".hidden", Kind::folder, 50'000'000, false},
        {"linked", Kind::link, 50'000'000, false},
        {"bigger", Kind::folder, 7'000'000, true},
    };
    Rig rig;
    auto expected = plant(rig, "Library/Caches", rows);
    // The empty list means no app is running, so nothing here may be blocked.
    auto c = scanAppCaches(rig.ctx(), {});
    EXPECT_EQ(nameSet(c), expected);
    EXPECT_EQ(c.id, "caches");
    EXPECT_EQ(c.title, "App caches");
    EXPECT_EQ(c.risk, Risk::safe);
    EXPECT_FALSE(c.warning);
    EXPECT_FALSE(c.note);

    // Largest first; a file is removed, a folder emptied; all pre-selected.
    EXPECT_EQ(namesOf(c), (std::vector<std::string>{"bigger", "loose.bin", "com.example.over"}));
    EXPECT_EQ(itemNamed(c, "loose.bin")->action, CleanAction::remove());
    EXPECT_EQ(itemNamed(c, "bigger")->action, CleanAction::removeContents());
    for (const auto& item : c.items) {
        EXPECT_TRUE(item.selected);
        EXPECT_FALSE(item.blockedReason);
        EXPECT_EQ(item.detail, "~/Library/Caches/" + item.name);
        EXPECT_EQ(item.url, rig.home.at("Library/Caches/" + item.name));
    }
}

// The limit for logs is 200'000 bytes: 49 blocks of 4,096 are 200'704 and pass, 48 are 196'608 and
// do not.
TEST(LogsBuilder, KeepsOnlyWhatTheRulesAllow) {
    // The first block past 200,000 bytes, and blocks short of it.
    const std::vector<EntryRow> rows = {
        {"Over", Kind::folder, 200'704, true},
        {"Short", Kind::folder, 190'000, false},
        {"crash.log", Kind::file, 300'000, true},
        {"com.apple.xpc", Kind::folder, 5'000'000, false},
        {"icloud-sync", Kind::folder, 5'000'000, false},
        {"anthropic", Kind::folder, 5'000'000, false},
        {".old", Kind::folder, 5'000'000, false},
        {"linked", Kind::link, 5'000'000, false},
    };
    Rig rig;
    auto expected = plant(rig, "Library/Logs", rows);
    auto c = scanLogs(rig.ctx());
    EXPECT_EQ(nameSet(c), expected);
    EXPECT_EQ(c.id, "logs");
    EXPECT_EQ(c.title, "Logs & crash reports");
    EXPECT_EQ(itemNamed(c, "crash.log")->action, CleanAction::remove());
    EXPECT_EQ(itemNamed(c, "Over")->action, CleanAction::removeContents());
    // Largest first here too: 300'000 bytes come before the 200'704 of "Over".
    EXPECT_EQ(namesOf(c).front(), "crash.log");
}

// A protected word also counts inside a longer name, as in "VELMORA.cache". At 90 MB an entry
// cannot drop out for its size, so an empty result comes from the names alone.
TEST(AppCachesBuilder, ProtectedNamesMatchInAnyLetterCase) {
    Rig rig;
    for (const char* name : {"COM.APPLE.Music", "MyDropBox", "iCloudDrive", "Claude", "VELMORA.cache", "OneDrive"}) {
        rig.dirWith(std::string("Library/Caches/") + name, 90'000'000);
        rig.dirWith(std::string("Library/Logs/") + name, 90'000'000);
    }
    EXPECT_TRUE(scanAppCaches(rig.ctx(), {}).items.empty());
    EXPECT_TRUE(scanLogs(rig.ctx()).items.empty());
}

// The sort by size has to be stable, or equal entries could change places from one scan to the
// next.
TEST(AppCachesBuilder, EqualSizesKeepListingOrder) {
    Rig rig;
    rig.dirWith("Library/Caches/first", 2'000'000);
    rig.dirWith("Library/Caches/second", 2'000'000);
    rig.dirWith("Library/Caches/third", 2'000'000);
    // The file system decides the order of a listing, which need not be by name or by creation, so
    // the expected order is read from the folder itself.
    auto listing = *platform::listChildren(rig.home.at("Library/Caches"));
    std::vector<std::string> order;
    for (const auto& p : listing) order.push_back(lastComponent(p));
    EXPECT_EQ(namesOf(scanAppCaches(rig.ctx(), {})), order);
}

// A name is looked up when it has the shape of an identifier with three filled parts, like
// "com.vendor.Editor". "vendor.Editor" has two parts and "a..b" an empty one; the fake platform
// has answers for both, so a wrong lookup would show.
TEST(FolderDisplayName, AsksOnlyForIdentifierShapedNames) {
    Rig rig;
    rig.platform.appNames = {
        {"com.vendor.Editor", "Editor.app"},
        {"com.vendor.Suite", "Suite.app Helper.app"},
        {"vendor.Editor", "Should Not Be Asked"},
        {"a..b", "Should Not Be Asked"},
    };
    // The ".app" ending goes from each app in the answer, so "Suite.app Helper.app" becomes "Suite
    // Helper". Without an answer the folder's own name stays.
    const std::pair<const char*, const char*> rows[] = {
        {"com.vendor.Editor", "Editor"},
        {"com.vendor.Suite", "Suite Helper"},
        {"com.vendor.Unknown", "com.vendor.Unknown"},
        {"vendor.Editor", "vendor.Editor"},
        {"a..b", "a..b"},
        {"Plain", "Plain"},
    };
    for (const auto& [name, shown] : rows) EXPECT_EQ(folderDisplayName(rig.ctx(), name), shown) << name;

    rig.dirWith("Library/Caches/com.vendor.Editor", 3'000'000);
    rig.dirWith("Library/Logs/com.vendor.Editor", 300'000);
    EXPECT_EQ(namesOf(scanAppCaches(rig.ctx(), {})), std::vector<std::string>{"Editor"});
    EXPECT_EQ(namesOf(scanLogs(rig.ctx())), std::vector<std::string>{"Editor"});
}

// The running app's identifier equals the folder name "com.sample.notes", which is what ties the
// two together. The blocked cache is still listed, with a reason and unselected, and at 5 MB it
// sorts before the 4 MB one.
TEST(AppCachesBuilder, AnOpenAppsCacheIsBlockedButItsLogsAreNot) {
    Rig rig;
    rig.dirWith("Library/Caches/com.sample.notes", 5'000'000);
    rig.dirWith("Library/Caches/com.sample.other", 4'000'000);
    rig.dirWith("Library/Logs/com.sample.notes", 500'000);
    auto caches = scanAppCaches(rig.ctx(), notesApp());
    ASSERT_EQ(caches.items.size(), 2u);
    const auto& blocked = caches.items[0];
    EXPECT_EQ(blocked.blockedReason, "Notes Pro is open \xE2\x80\x94 quit it to include this");
    EXPECT_FALSE(blocked.selected);
    EXPECT_TRUE(caches.items[1].selected);
    EXPECT_FALSE(caches.items[1].blockedReason);
    // scanLogs takes no list of running apps, so it has nothing to block an entry with.
    auto logs = scanLogs(rig.ctx());
    ASSERT_EQ(logs.items.size(), 1u);
    EXPECT_TRUE(logs.items[0].selected);
    EXPECT_FALSE(logs.items[0].blockedReason);
}

// The size has to include the file in the subfolder, and is compared with a separate measurement
// of the same tree. The 1000-byte app stays under the limit.
TEST(AppCachesBuilder, MeasuresRealFilesInAllocatedBytes) {
    Rig rig;
    rig.home.file("Library/Caches/com.real.app/a", 1'500'000);
    rig.home.file("Library/Caches/com.real.app/sub/b", 600'000);
    rig.home.file("Library/Caches/com.tiny.app/a", 1000);
    auto c = scanAppCaches(rig.ctx(), {});
    ASSERT_EQ(namesOf(c), std::vector<std::string>{"com.real.app"});
    EXPECT_EQ(c.items[0].bytes, testing::allocatedTree(rig.home.at("Library/Caches/com.real.app")));
}

TEST(AppCachesBuilder, SurvivesOddEntries) {
    Rig rig;
    const std::string caches = rig.home.dir("Library/Caches");
    ASSERT_EQ(::mkfifo((caches + "/a-fifo").c_str(), 0644), 0);
    // Binding creates the socket's file, which stays in the folder after the descriptor is closed.
    int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sock = caches + "/a-socket";
    // sun_path holds only about a hundred bytes. Under a longer fixture path no socket is made,
    // and the other entries are still tested.
    if (sock.size() < sizeof addr.sun_path) {
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sock.c_str());
        (void)::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    }
    ::close(s);
    // Two bytes that are not valid UTF-8 and a line break, all of which a file name may contain on
    // file systems that take raw bytes.
    const std::string oddName = std::string("bad\xFF\xFEname\nwith line");
    rig.home.file("Library/Caches/" + oddName + "/blob", 1'200'000);
    rig.home.file("Library/Logs/" + oddName, 250'000);
    rig.home.dir("Library/Caches/locked");
    rig.home.file("Library/Caches/locked/inner/x", 2'000'000);
    ::chmod(rig.home.at("Library/Caches/locked/inner").c_str(), 0);

    auto c = scanAppCaches(rig.ctx(), {});
    ASSERT_NE(itemNamed(c, oddName), nullptr);
    // The path has to keep the exact bytes, or cleaning would look for a folder that does not
    // exist.
    EXPECT_EQ(itemNamed(c, oddName)->url, caches + "/" + oddName);
    EXPECT_EQ(itemNamed(c, "a-fifo"), nullptr);
    EXPECT_EQ(itemNamed(c, "a-socket"), nullptr);
    // As root the locked folder is read anyway; otherwise it measures what it can (nothing).
    EXPECT_EQ(itemNamed(c, "locked") != nullptr, runningAsRoot());
    auto logs = scanLogs(rig.ctx());
    EXPECT_EQ(namesOf(logs), std::vector<std::string>{oddName});
}

// Covers both places twice on one rig, first absent and then taken by a file.
TEST(AppCachesBuilder, MissingOrUnreadablePlacesGiveNoItems) {
    Rig rig;
    EXPECT_TRUE(scanAppCaches(rig.ctx(), {}).items.empty());
    EXPECT_TRUE(scanLogs(rig.ctx()).items.empty());
    // A file where the folder should be cannot be listed, even by root.
    rig.home.file("Library/Caches", 5'000'000);
    // Five million bytes are above both limits, so a file wrongly taken for an entry would be
    // listed.
    rig.home.file("Library/Logs", 5'000'000);
    EXPECT_TRUE(scanAppCaches(rig.ctx(), {}).items.empty());
    EXPECT_TRUE(scanLogs(rig.ctx()).items.empty());
}

}  // namespace
}  // namespace velmora::scanner::test
