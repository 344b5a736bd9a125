// The walk's consumers, fed by a scripted listing source in orders a disk
// rarely gives: the links of one file listed on different threads, a
// folder that cannot be read in the middle of the tree, a mount point, a
// folder listed only after folders numbered after it, and a place holding
// the home folder measured after the home's walk counted what lies in it.
// The figures are those the tests on real trees (measure_test.cpp,
// outside_test.cpp) check against du.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/home_index.h"
#include "scanner/outside.h"
#include "support/fake_platform.h"
#include "support/fixture_home.h"
#include "support/scripted_listings.h"

namespace velmora::scanner {
namespace {

using testing::extentOf;
using testing::FixtureHome;
using testing::linkOf;
using testing::ScriptedFolder;
using testing::ScriptedListings;
using Step = ScriptedListings::Step;

constexpr std::int64_t kFolder = 4096;  // a folder's own blocks

// A folder holding `files` bytes of files with one link beside its own blocks.
ScriptedFolder folderOf(std::int64_t files, std::vector<std::string> subfolders = {},
                        std::vector<LinkedFile> linked = {}) {
    ScriptedFolder folder;
    folder.ownBytes = kFolder + files;
    folder.folderBytes = kFolder;
    folder.subfolders = std::move(subfolders);
    folder.linked = std::move(linked);
    return folder;
}

// A home folder:
//   a/          10,000 bytes of files, a link of F
//     x/        links of F and G, a reference to the shared extent E
//     y/        2,000 bytes, a link of F, another reference to E
//     locked/   cannot be read: its own blocks alone
//   b/          links of G and H, a mount point "media"
//     deep/     3,000 bytes, a link of H
// F has three links, all in a; G two, one in a/x and one in b; H three, two
// of them here.
const LinkedFile kF = linkOf(11, 8192, 3);
const LinkedFile kG = linkOf(12, 40960, 2);
const LinkedFile kH = linkOf(13, 16384, 3);
constexpr std::uint64_t kE = std::uint64_t{1} << 20;  // where E lies on the disk

std::map<std::string, ScriptedFolder> homeTree() {
    std::map<std::string, ScriptedFolder> tree;
    tree[""] = folderOf(0, {"a", "b"});
    tree["a"] = folderOf(10'000, {"locked", "x", "y"}, {kF});
    tree["a/x"] = folderOf(0, {}, {kF, kG});
    tree["a/x"].extents = {extentOf(21, kE, 65536)};
    tree["a/y"] = folderOf(2'000, {}, {kF});
    tree["a/y"].extents = {extentOf(22, kE, 65536)};
    tree["a/locked"] = folderOf(0);
    tree["a/locked"].unreadable = true;
    tree["b"] = folderOf(0, {"deep"}, {kG, kH});
    tree["b"].mountPoints = {"media"};
    tree["b/deep"] = folderOf(3'000, {}, {kH});
    return tree;
}

// Every file, every block and every folder counts once, in the smallest
// folder holding all its links: F and E in a, G in the home folder, H
// (whose third link lies elsewhere) in b as du counts it but freed nowhere;
// what holds some links of them shares them. The folder that cannot be read
// counts its own blocks and is named; the mount point is neither entered
// nor counted. Whatever the order and the threads.
TEST(ListingOrders, TheHomeIndexCountsEachFileOnceWhereAllItsLinksLie) {
    struct Order {
        const char* label;
        std::vector<Step> steps;
    };
    const std::vector<Order> orders = {
        {"one thread, as asked", {}},
        {"the links of F on three threads, E's on two",
         {{"", 0}, {"a", 0}, {"b", 1}, {"a/x", 1}, {"a/y", 2}, {"a/locked", 0}, {"b/deep", 2}}},
        {"a listed after all of b below it, a/x last",
         {{"", 2}, {"b", 2}, {"b/deep", 2}, {"a", 1}, {"a/locked", 1}, {"a/y", 0}, {"a/x", 1}}},
    };
    struct Row {
        const char* folder;
        std::int64_t freed;
        std::int64_t shared;
        std::int64_t du;
        bool sharesBlocks;
    };
    const std::int64_t a = kFolder + 10'000 + kF.bytes + 65536 + kFolder + (kFolder + 2'000) + kFolder;
    const std::int64_t b = kFolder + kFolder + 3'000;
    const std::vector<Row> rows = {
        {"", kFolder + kG.bytes + a + b, kH.bytes, kFolder + kG.bytes + a + b + kH.bytes, false},
        {"a", a, kG.bytes, a, false},
        {"a/x", kFolder, kF.bytes + kG.bytes + 65536, kFolder, true},
        {"a/y", kFolder + 2'000, kF.bytes + 65536, kFolder + 2'000, true},
        {"a/locked", kFolder, 0, kFolder, false},
        {"b", b, kG.bytes + kH.bytes, b + kH.bytes, false},
        {"b/deep", kFolder + 3'000, kH.bytes, kFolder + 3'000, false},
    };

    FixtureHome fx;
    // The folders on the disk too, empty: the index measures a path as the scan asks it.
    for (const char* folder : {"a/x", "a/y", "a/locked", "b/deep", "b/media"}) fx.dir(folder);
    for (const Order& order : orders) {
        SCOPED_TRACE(order.label);
        ScriptedListings source(3);
        source.tree(fx.path(), homeTree());
        source.order(fx.path(), order.steps);
        const HomeIndex index = HomeIndex::walk(source, fx.path(), HomeSearch{});
        ASSERT_FALSE(index.empty());
        EXPECT_EQ(source.listed().size(), 7u);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.folder);
            const std::string path = *row.folder ? fx.at(row.folder) : fx.path();
            const Measured m = index.measure(path);
            EXPECT_EQ(m.bytes, row.freed);
            EXPECT_EQ(m.shared, row.shared);
            EXPECT_EQ(m.sharesBlocks, row.sharesBlocks);
            const auto id = index.find(path);
            ASSERT_TRUE(id);
            EXPECT_EQ(index.at(*id).duBytes, row.du);
            EXPECT_EQ(index.at(*id).unreadable, std::string_view(row.folder) == "a/locked");
        }
        EXPECT_EQ(index.unreadableFolders(), 1u);
        EXPECT_EQ(index.unreadablePaths(10), std::vector<std::string>{fx.at("a/locked")});
        EXPECT_EQ(index.mountPoints(), std::vector<std::string>{fx.at("b/media")});
        EXPECT_FALSE(index.find(fx.at("b/media")));
        EXPECT_EQ(index.measure(fx.at("b/media")).bytes, 0);
        // What walks elsewhere on the disk may meet again.
        for (const LinkedFile& file : {kF, kG, kH}) EXPECT_TRUE(index.counted()->hasFile(file.device, file.inode));
        EXPECT_TRUE(index.counted()->hasBlocks(1, kE, kE + 1));
    }
}

// A part as a few lines, its places from the system's root.
std::string describe(const std::vector<OutsidePart>& parts, const std::string& root) {
    std::string text;
    for (const auto& part : parts) {
        text += part.id + "\n";
        for (const auto& place : part.places) text += "  place " + place.substr(root.size()) + "\n";
        for (const auto& command : part.commands) text += "  command " + command + "\n";
        text += "  bytes " + (part.bytes ? std::to_string(*part.bytes) : std::string("unknown")) + "\n";
        if (part.unfinished) text += "  unfinished\n";
        if (part.partial) text += "  partial\n";
    }
    return text;
}

// The disk outside a home folder, scripted:
//   var/log        the logs: a link of L; apt/ holds L's other link, one of
//                  T (whose other lies in var/tmp) and one of M (whose
//                  other lies in the home folder); journal/, which the
//                  logs' command empties, holds J's two links in abc/ and
//                  def/; private/ cannot be read; remote/ is a mount point
//   var/tmp        the temporary files: T's other link, U's two links (the
//                  second in cache/), a reference to the block range S the
//                  home folder shares, and two to R, which only they share
//   home           the homes: ann/ with a link of N (the other lies in the
//                  home folder), and the home folder me/, walked before
//   mnt            another drive mounted: no place of any part
// Each file and block counts once across the disk: where the home's walk
// met it, else in the first part that meets it. A part read in part is
// at least what could be read. Whatever the order and the threads.
TEST(ListingOrders, EachPartOutsideTheHomeCountsWhatNoWalkBeforeItCounted) {
    const LinkedFile l = linkOf(31, 8192, 2), j = linkOf(32, 20'000, 2), t = linkOf(33, 12'288, 2),
                     m = linkOf(34, 50'000, 2), u = linkOf(35, 4096, 2), n = linkOf(36, 8192, 2);
    constexpr std::uint64_t kS = std::uint64_t{1} << 30, kR = std::uint64_t{2} << 30;

    FixtureHome fx;
    const std::string root = fx.outside() + "/system";
    auto at = [&](std::string_view relative) { return root + "/" + std::string(relative); };
    for (const char* folder : {"var/log", "var/tmp", "home/me", "home/ann", "mnt"}) {
        std::filesystem::create_directories(at(folder));
    }
    const std::string home = at("home/me");

    std::map<std::string, ScriptedFolder> logs;
    logs[""] = folderOf(0, {"apt", "journal", "private"}, {l});
    logs[""].mountPoints = {"remote"};
    logs["apt"] = folderOf(5'000, {}, {l, t, m});
    logs["journal"] = folderOf(0, {"abc", "def"});
    logs["journal/abc"] = folderOf(100'000, {}, {j});
    logs["journal/def"] = folderOf(0, {}, {j});
    logs["private"] = folderOf(0);
    logs["private"].unreadable = true;
    std::map<std::string, ScriptedFolder> temp;
    temp[""] = folderOf(1'000, {"cache"}, {t, u});
    temp[""].extents = {extentOf(41, kS, 65536), extentOf(42, kR, 32768)};
    temp["cache"] = folderOf(0, {}, {u});
    temp["cache"].extents = {extentOf(43, kR, 32768)};
    std::map<std::string, ScriptedFolder> homes;
    homes[""] = folderOf(0, {"ann", "me"});
    homes["ann"] = folderOf(70'000, {}, {n});
    homes["me"] = folderOf(1'000'000);  // the home's walk counts it, never this one
    std::map<std::string, ScriptedFolder> mine;
    mine[""] = folderOf(3'000, {}, {m, n});
    mine[""].extents = {extentOf(40, kS, 65536)};

    const std::int64_t journal = kFolder + (kFolder + 100'000) + kFolder + j.bytes;
    const std::int64_t logBytes = kFolder + (kFolder + 5'000) + journal + kFolder + l.bytes + t.bytes;
    const std::int64_t tempBytes = (kFolder + 1'000) + kFolder + u.bytes + 32768;
    const std::int64_t homeBytes = kFolder + (kFolder + 70'000);
    const std::string vacuum = "sudo journalctl --vacuum-size=200M";

    struct Case {
        const char* label;
        std::map<std::string, std::vector<Step>> steps;  // by place
        std::int64_t journalKeeps;  // what the logs' command leaves of the journal
        bool command;
    };
    const std::map<std::string, std::vector<Step>> split = {
        {"var/log", {{"", 0}, {"journal", 1}, {"apt", 2}, {"journal/def", 1}, {"private", 0}, {"journal/abc", 2}}},
        {"var/tmp", {{"", 1}, {"cache", 0}}},
        {"home", {{"", 2}, {"ann", 1}}},
    };
    const std::vector<Case> cases = {
        {"one thread, as asked", {}, journal - 1, true},
        {"one thread; a journal of just what its command keeps", {}, journal, false},
        {"links and blocks split across threads", split, journal - 1, true},
        {"split across threads; a journal of just what its command keeps", split, journal, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ScriptedListings source(3);
        source.tree(home, mine);
        source.tree(at("var/log"), logs);
        source.tree(at("var/tmp"), temp);
        source.tree(at("home"), homes);
        source.tree(at("mnt"), {{"", folderOf(999'999)}});
        source.mountAt(at("mnt"));
        for (const auto& [place, steps] : c.steps) source.order(at(place), steps);

        testing::FakePlatform platform(home);
        platform.parts = {
            {"logs", {at("var/log")}, {vacuum}, false, false,
             platform::SystemPart::CommandsWhen{at("var/log/journal"), c.journalKeeps}},
            {"media", {at("mnt")}, {}},
            {"temp", {at("var/tmp")}, {}},
            {"homes", {at("home")}, {}},
        };
        const HomeIndex index = HomeIndex::walk(source, home, HomeSearch{});
        ASSERT_FALSE(index.empty());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::hours(1);
        const auto parts = measureOutside(platform, source, home, {}, deadline, nullptr, nullptr, index.counted().get());
        EXPECT_EQ(describe(parts, root),
                  "logs\n  place /var/log\n" + (c.command ? "  command " + vacuum + "\n" : std::string()) +
                      "  bytes " + std::to_string(logBytes) + "\n  partial\n" +
                      "temp\n  place /var/tmp\n  bytes " + std::to_string(tempBytes) + "\n" +
                      "homes\n  place /home\n  bytes " + std::to_string(homeBytes) + "\n");
    }
}

}  // namespace
}  // namespace velmora::scanner
