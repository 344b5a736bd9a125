// The removal under a file system that changes while it works: at every step
// a folder is swapped for a link to the outside, a file or a FIFO, on both ways
// of reaching the target. Nothing outside the home folder may change and the
// item must be reported as not done.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include <gtest/gtest.h>

#include "cleaner/removal.h"
#include "cleaner/trash.h"
#include "layout_places.h"
#include "support/fake_platform.h"
#include "support/fixture_home.h"
#include "support/namespaces.h"

namespace fs = std::filesystem;

namespace velmora::cleaner {
namespace {

using testing::FixtureHome;
using testplaces::at;
using testplaces::LayoutPlaces;
using testplaces::layouts;

// Runs HomeAccess on real folder trees in a FixtureHome, then checks both the returned error and
// what is left on disk. An operation returns an empty optional on success, so EXPECT_FALSE around
// a call asserts that it worked. The race tests install a hook that HomeAccess calls between its
// steps; it alters the tree once, and a snapshot of the outside folder taken beforehand is
// compared with a later one. The other tests cover links, very deep trees, entries the safety
// check refuses, and mounts, which need a mount namespace and are skipped where none can be had.
std::map<std::string, std::string> snapshot(const std::string& root) { return testing::snapshotTree(root); }

// The same little tree inside and outside the home folder, so that a removal
// that followed a link would find names to delete outside.
void buildTrees(const FixtureHome& home) {
    for (const std::string& base : {home.path(), home.outside()}) {
        auto put = [&](const std::string& rel, const std::string& content) {
            // An ofstream creates the file but not its parent folders, so these must exist first.
            fs::create_directories(fs::path(base + "/" + rel).parent_path());
            std::ofstream(base + "/" + rel) << content;
        };
        put("Downloads/box/stuff/a.txt", "a");
        put("Downloads/box/stuff/sub/b.txt", "b");
        put("Downloads/box/stuff/sub/deeper/c.txt", "c");
        put("Downloads/box/stuff/sub2/d.txt", "d");
        // Lies beside the target "stuff", not in it, so it must survive every removal of that
        // folder.
        put("Downloads/box/keep.txt", "keep");
    }
}

// A link could lead the removal elsewhere, while a file or FIFO makes the path stop being a
// folder. A FIFO also makes a plain blocking open for reading wait for a writer, so a careless
// open would show up as a hang.
enum class SwapKind { link, file, fifo };

const char* kindName(SwapKind k) {
    switch (k) {
        case SwapKind::link: return "link";
        case SwapKind::file: return "file";
        case SwapKind::fifo: return "fifo";
    }
    return "";
}

// Moves the folder aside and puts something else in its place.
void swapFolder(const FixtureHome& home, const std::string& where, SwapKind kind) {
    // Renaming keeps the real folder and its contents under ".aside", and descriptors already open
    // on it stay valid. A failed ASSERT leaves only this function, not the test that called it.
    ASSERT_EQ(::rename(where.c_str(), (where + ".aside").c_str()), 0) << where;
    // Swaps the home prefix for the outside one, so <home>/Downloads/box becomes
    // <outside>/Downloads/box, which buildTrees filled with the same names. The path must
    // therefore lie below the home folder; the hook that calls this skips anything not longer than
    // the home path.
    const std::string mirror = home.outside() + where.substr(home.path().size());
    switch (kind) {
        case SwapKind::link: ASSERT_EQ(::symlink(mirror.c_str(), where.c_str()), 0); break;
        case SwapKind::file: std::ofstream(where) << "swapped"; break;
        case SwapKind::fifo: ASSERT_EQ(::mkfifo(where.c_str(), 0600), 0); break;
    }
}

enum class Operation { remove, trash, removeContents };

// Pairs an operation with the step at which the hook makes its swap.
struct RaceCase {
    Operation operation;
    RemovalStep step;
};

std::string caseName(const RaceCase& c, SwapKind kind, bool fallback, const LayoutPlaces& layout) {
    const char* op = c.operation == Operation::remove ? "remove" : c.operation == Operation::trash ? "trash" : "removeContents";
    return std::string(op) + "_" + stepName(c.step) + "_" + kindName(kind) + (fallback ? "_walk" : "_openat2") + "_" +
           layout.name;
}

class Race : public ::testing::TestWithParam<std::tuple<RaceCase, SwapKind, bool, LayoutPlaces>> {};

TEST_P(Race, SwappedFolderIsNeverFollowedAndTheItemFails) {
    const auto& [c, kind, fallback, layout] = GetParam();
    const LayoutProfile& profile = *layout.profile;
    FixtureHome home;
    buildTrees(home);
    testing::FakePlatform platform(home.path());
    // Taken after buildTrees and before the hook can run, so any later difference comes from the
    // removal.
    const auto outsideBefore = snapshot(home.outside());

    // Limits the hook to a single swap, since a step can be reported more than once during one
    // removal.
    bool swapped = false;
    RemovalHooks hooks;
    hooks.forceFallbackWalk = fallback;
    hooks.between = [&](RemovalStep s, const std::string& where) {
        if (swapped || s != c.step) return;
        struct stat st;
        // Passes over the home folder itself and anything that is not a real folder, and waits for
        // a later call of the same step. lstat is needed here because stat would take a link to a
        // folder for the folder.
        if (where.size() <= home.path().size() || ::lstat(where.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
        swapped = true;
        swapFolder(home, where, kind);
    };

    const std::string target = home.at("Downloads/box/stuff");
    std::optional<CleanError> error;
    {
        // The inner block destroys the access object before the trees are compared.
        HomeAccess access(platform, hooks, profile);
        switch (c.operation) {
            case Operation::remove: error = access.removePath(target); break;
            case Operation::trash: error = access.moveToTrash(target); break;
            case Operation::removeContents: error = access.removeContents(target); break;
        }
    }

    // Guards against an empty pass: if the hook never fired, the outside would be unchanged
    // without the race having been tested.
    EXPECT_TRUE(swapped) << "the step never came with a folder to swap";
    EXPECT_TRUE(error.has_value()) << "the item was reported as done";
    if (error) {
        EXPECT_FALSE(error->text(profile.words).empty());
    }
    EXPECT_EQ(snapshot(home.outside()), outsideBefore);
    // Which folder was swapped depends on the step. If it was "stuff", the file is where it was;
    // if it was "box" or "Downloads", the file moved along into the matching ".aside" folder.
    EXPECT_TRUE(testing::exists(home.at("Downloads/box/keep.txt")) || testing::exists(home.at("Downloads/box.aside/keep.txt")) ||
                testing::exists(home.at("Downloads.aside/box/keep.txt")));
}

// Each operation is listed with the steps to test it at. The steps for opening a folder and
// removing its entries appear only for remove, and the reserved Trash name only for trash.
const RaceCase kRaceCases[] = {
    {Operation::remove, RemovalStep::reachingParent},
    {Operation::remove, RemovalStep::walkingComponent},
    {Operation::remove, RemovalStep::checkedLeaf},
    {Operation::remove, RemovalStep::openedFolder},
    {Operation::remove, RemovalStep::removingEntry},
    {Operation::remove, RemovalStep::removingFolder},
    {Operation::trash, RemovalStep::reachingParent},
    {Operation::trash, RemovalStep::walkingComponent},
    {Operation::trash, RemovalStep::checkedLeaf},
    {Operation::trash, RemovalStep::reservedTrashName},
    {Operation::removeContents, RemovalStep::reachingParent},
    {Operation::removeContents, RemovalStep::walkingComponent},
    {Operation::removeContents, RemovalStep::checkedLeaf},
};

// Built by loops instead of Combine because one combination has to be left out. Per layout, 13
// rows times 3 kinds times 2 walks make 78 cases; the 3 walkingComponent rows lose their 3 kinds
// without the fallback, which leaves 69.
std::vector<std::tuple<RaceCase, SwapKind, bool, LayoutPlaces>> raceCases() {
    std::vector<std::tuple<RaceCase, SwapKind, bool, LayoutPlaces>> out;
    for (const auto& layout : layouts()) {
        for (const auto& c : kRaceCases) {
            for (SwapKind kind : {SwapKind::link, SwapKind::file, SwapKind::fifo}) {
                for (bool fallback : {false, true}) {
                    // The component walk only happens on the fallback.
                    if (c.step == RemovalStep::walkingComponent && !fallback) continue;
                    out.emplace_back(c, kind, fallback, layout);
                }
            }
        }
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(EveryStep, Race, ::testing::ValuesIn(raceCases()), [](const auto& info) {
    return caseName(std::get<0>(info.param), std::get<1>(info.param), std::get<2>(info.param),
                    std::get<3>(info.param));
});

class BothWalks : public ::testing::TestWithParam<std::tuple<bool, LayoutPlaces>> {};

TEST_P(BothWalks, RemovesFilesLinksAndTreesButNotThroughLinks) {
    const auto& [fallback, layout] = GetParam();
    const LayoutProfile& profile = *layout.profile;
    FixtureHome home;
    buildTrees(home);
    testing::FakePlatform platform(home.path());
    // Points at a folder that has files in it, so following the link while removing "stuff" would
    // change the outside snapshot.
    home.symlink("Downloads/box/stuff/to-outside", home.outside() + "/Downloads");
    // Leads to a place inside the home folder, so the refusals below come from the link itself and
    // not from where it ends.
    home.symlink("Downloads/link-to-box", home.at("Downloads/box"));
    const auto outsideBefore = snapshot(home.outside());
    RemovalHooks hooks;
    hooks.forceFallbackWalk = fallback;
    HomeAccess access(platform, hooks, profile);

    // A link as the target is refused; a link on the way is refused too.
    auto e = access.removePath(home.at("Downloads/link-to-box"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, CleanError::Kind::refused);
    e = access.removePath(home.at("Downloads/link-to-box/keep.txt"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->kind, CleanError::Kind::refused);
    EXPECT_TRUE(testing::exists(home.at("Downloads/box/keep.txt")));

    EXPECT_FALSE(access.removePath(home.at("Downloads/box/keep.txt")));
    EXPECT_FALSE(testing::exists(home.at("Downloads/box/keep.txt")));
    // The tree goes, with the link inside it removed as a link.
    EXPECT_FALSE(access.removePath(home.at("Downloads/box/stuff")));
    EXPECT_FALSE(testing::exists(home.at("Downloads/box/stuff")));
    EXPECT_EQ(snapshot(home.outside()), outsideBefore);

    // A missing target is an error, not a success with nothing to do. The expected text is the C
    // library's English message for ENOENT.
    e = access.removePath(home.at("Downloads/box/missing"));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text(profile.words), "No such file or directory");
}

INSTANTIATE_TEST_SUITE_P(Walks, BothWalks,
                         ::testing::Combine(::testing::Values(false, true), ::testing::ValuesIn(layouts())),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "walk" : "openat2") + "_" +
                                    std::get<1>(info.param).name;
                         });

// Creates a chain of `depth` nested folders below `base` through descriptors
// (the full path is longer than a path may be).
void makeDeepChain(const std::string& base, int depth) {
    fs::create_directories(base);
    int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < depth; ++i) {
        // At least 48 characters per level. Even 100 levels add up to 4990 bytes with their
        // slashes, beyond Linux's PATH_MAX of 4096, which is why the loop works relative to a
        // descriptor.
        const std::string name = "level-" + std::to_string(i) + "-with-a-rather-long-name-to-pass-path-max";
        ASSERT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
        // Gives each folder on the way a file beside its subfolder, so the removal meets both
        // kinds of entry at each level. The deepest folder stays empty.
        int file = ::openat(fd, "f", O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(file, 0);
        ::close(file);
        // The child is opened before its parent is closed, because openat needs the parent's
        // descriptor. No more than two descriptors are open at once.
        int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ASSERT_GE(next, 0);
        ::close(fd);
        fd = next;
    }
    ::close(fd);
}

// The removal's other rules, once per layout.
class Removal : public ::testing::TestWithParam<LayoutPlaces> {
protected:
    const LayoutPlaces& places() const { return GetParam(); }
    const LayoutProfile& profile() const { return *GetParam().profile; }
};

INSTANTIATE_TEST_SUITE_P(Layouts, Removal, ::testing::ValuesIn(layouts()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(Removal, DeepTreesNeedNeitherRecursionNorOneDescriptorPerLevel) {
    FixtureHome home;
    testing::FakePlatform platform(home.path());
    // With one descriptor held per level, 3000 levels would exceed the common limit of 1024 open
    // files per process.
    makeDeepChain(home.at("Downloads/deep"), 3000);
    HomeAccess access(platform, {}, profile());
    EXPECT_FALSE(access.removePath(home.at("Downloads/deep")));
    EXPECT_FALSE(testing::exists(home.at("Downloads/deep")));
}

TEST_P(Removal, ClimbingBackNeverLeavesTheTree) {
    FixtureHome home;
    testing::FakePlatform platform(home.path());
    makeDeepChain(home.at("Downloads/deep"), 100);
    home.write("Downloads/victim-sibling.txt", "keep");
    // Sits in the folder that becomes the parent of the moved tree. A climb through ".." that did
    // not check where it arrived would end up next to this file.
    std::ofstream(home.outside() + "/victim.txt") << "keep";

    // When the deepest folder is about to go, move a folder near the top (whose
    // descriptor was given up long ago) out of the home folder.
    bool moved = false;
    RemovalHooks hooks;
    hooks.between = [&](RemovalStep s, const std::string&) {
        // A folder can only be removed once it is empty, so the first call of this step comes for
        // the deepest one.
        if (moved || s != RemovalStep::removingFolder) return;
        moved = true;
        // Moving level 0 takes all levels below it along, including the one being worked on, while
        // "deep" itself stays in the home folder.
        const std::string from = home.at("Downloads/deep/level-0-with-a-rather-long-name-to-pass-path-max");
        ASSERT_EQ(::rename(from.c_str(), (home.outside() + "/moved").c_str()), 0);
    };
    HomeAccess access(platform, hooks, profile());
    auto e = access.removePath(home.at("Downloads/deep"));
    // Checked first, since without the move an ordinary successful removal would be reported as a
    // missing error.
    ASSERT_TRUE(moved);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text(profile().words), profile().words.changedWhileRemoved);
    EXPECT_TRUE(testing::exists(home.outside() + "/victim.txt"));
    EXPECT_TRUE(testing::exists(home.outside()));
    EXPECT_TRUE(testing::exists(home.at("Downloads/victim-sibling.txt")));
}

TEST_P(Removal, ContentsGoEntryByEntryThroughTheSafetyCheck) {
    FixtureHome home;
    testing::FakePlatform platform(home.path());
    // The cache folder's relative path differs between layouts, so the paths below are built from
    // it with at().
    const char* caches = places().caches;
    home.file(at(caches, "app/a"), 10);
    home.file(at(caches, "app/sub/b"), 10);
    home.file(at(caches, ".hidden"), 10);  // allowed: below an allowed place
    home.file(at(caches, ".ssh/id"), 10);  // refused by the safety check: stays
    // A link among the entries must go as a link; its target, with victim.txt in it, has to stay.
    home.symlink(at(caches, "link"), home.outside());
    std::ofstream(home.outside() + "/victim.txt") << "keep";
    HomeAccess access(platform, {}, profile());
    // Counts as success although ".ssh" is left behind: an entry the safety check refuses does not
    // make the whole operation fail.
    EXPECT_FALSE(access.removeContents(home.at(caches)));
    EXPECT_TRUE(testing::exists(home.at(caches)));
    EXPECT_FALSE(testing::exists(home.at(at(caches, "app"))));
    EXPECT_FALSE(testing::exists(home.at(at(caches, ".hidden"))));
    EXPECT_FALSE(testing::exists(home.at(at(caches, "link"))));
    EXPECT_TRUE(testing::exists(home.at(at(caches, ".ssh/id"))));
    EXPECT_TRUE(testing::exists(home.outside() + "/victim.txt"));

    auto e = access.removeContents(home.at(at(caches, "missing")));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text(profile().words), "No such file or directory");
    // A file in place of a folder gives the message for ENOTDIR and not a removal of the file.
    home.file(at(caches, "plain"), 1);
    e = access.removeContents(home.at(at(caches, "plain")));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text(profile().words), "Not a directory");
}

constexpr const char* kNoNamespaces = "this kernel or sandbox allows no user and mount namespaces here";

TEST_P(Removal, NeverDescendsIntoAnotherFileSystem) {
    const Words& words = profile().words;
    FixtureHome home;
    testing::FakePlatform platform(home.path());
    // Lies beside the mount point, to show that the rest of the tree still goes when the mount
    // stops the removal of the whole.
    home.file("Downloads/stuff/a.txt", 1);
    const std::string mnt = home.dir("Downloads/stuff/mnt");
    // The result has three outcomes: no value means no namespace could be made and the test is
    // skipped, an empty string means success, and other text names the check that failed. The
    // lambda therefore returns text where other tests use EXPECT.
    auto failure = testing::inMountNamespace([&]() -> std::string {
        if (!testing::mountTmpfs(mnt)) return "tmpfs refused";
        std::ofstream(mnt + "/on-other-drive.txt") << "keep";
        HomeAccess access(platform, {}, profile());
        auto e = access.removePath(home.at("Downloads/stuff"));
        // The removal is expected to be partial: it reports the mount as an error, yet a.txt must
        // be gone and the file on the tmpfs still there.
        if (!e || e->text(words) != words.mountedInside) return "removing the tree: " + (e ? e->text(words) : "done");
        if (!testing::exists(mnt + "/on-other-drive.txt")) return "the other drive was emptied";
        if (testing::exists(home.at("Downloads/stuff/a.txt"))) return "the rest of the tree stayed";
        // The mount point itself as a target.
        e = access.removePath(mnt);
        // A mount point given as the target has a message of its own, different from the one for a
        // mount met inside a tree.
        if (!e || e->text(words) != words.mountPoint)
            return "removing the mount point: " + (e ? e->text(words) : "done");
        return {};
    });
    if (!failure) GTEST_SKIP() << kNoNamespaces;
    EXPECT_EQ(*failure, "");
}

TEST_P(Removal, MoveAcrossFileSystemsLeavesTheItemWhereItWas) {
    const Words& words = profile().words;
    FixtureHome home;
    testing::FakePlatform platform(home.path());
    const std::string mnt = home.dir("Downloads/usb");
    // Created up front because is_empty with an error code returns false for a missing folder,
    // which the last check would take for something having reached the Trash.
    home.dir(".local/share/Trash/files");
    auto failure = testing::inMountNamespace([&]() -> std::string {
        if (!testing::mountTmpfs(mnt)) return "tmpfs refused";
        std::ofstream(mnt + "/movie.mkv") << "data";
        HomeAccess access(platform, {}, profile());
        // The file lies on the tmpfs and the Trash on the home's file system, where a plain rename
        // cannot take it. The move must be refused and not replaced by a copy and a delete.
        auto e = access.moveToTrash(mnt + "/movie.mkv");
        if (!e || e->text(words) != words.insideMount) return "moving: " + (e ? e->text(words) : "done");
        if (!testing::exists(mnt + "/movie.mkv")) return "the file left the other drive";
        std::error_code ec;
        // The info folder may not exist at all, which is fine; if it does, it must be empty, since
        // a record without a moved file would describe an item that is not in the Trash.
        if (testing::exists(home.at(".local/share/Trash/info")) && !fs::is_empty(home.at(".local/share/Trash/info"), ec))
            return "a record was written";
        if (!fs::is_empty(home.at(".local/share/Trash/files"), ec)) return "something reached the Trash";
        return {};
    });
    if (!failure) GTEST_SKIP() << kNoNamespaces;
    EXPECT_EQ(*failure, "");
}

}  // namespace
}  // namespace velmora::cleaner
