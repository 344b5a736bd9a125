// The removal under a file system that changes while it works: at every step
// of every operation a folder is swapped for a link to the outside, a file, a
// FIFO, another folder of the home or a bind mount of one, on both ways of
// reaching the target. Nothing outside the home folder may change, another
// folder put in the target's place once it was seen is never touched, and
// the item must be reported as not done.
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

// What takes a folder's place at a step: a link to the outside, a file, a
// FIFO, another folder of the home (holding the same names, so that a removal
// that went on into it would find what to delete), an empty folder, or
// another folder bind-mounted over it.
enum class SwapKind { link, file, fifo, folder, emptyFolder, bindMount };

const char* kindName(SwapKind k) {
    switch (k) {
        case SwapKind::link: return "link";
        case SwapKind::file: return "file";
        case SwapKind::fifo: return "fifo";
        case SwapKind::folder: return "folder";
        case SwapKind::emptyFolder: return "emptyFolder";
        case SwapKind::bindMount: return "bindMount";
    }
    return "";
}

bool isFolderKind(SwapKind k) { return k == SwapKind::folder || k == SwapKind::emptyFolder || k == SwapKind::bindMount; }

// Another folder of the home shaped like `where`: the same names, another content.
std::string makeDecoy(const FixtureHome& home, const std::string& where) {
    const std::string decoy = home.at("Documents/decoy");
    fs::remove_all(decoy);
    fs::create_directories(fs::path(decoy).parent_path());
    fs::copy(where, decoy, fs::copy_options::recursive);
    for (const auto& entry : fs::recursive_directory_iterator(decoy))
        if (entry.is_regular_file()) std::ofstream(entry.path()) << "decoy";
    std::ofstream(decoy + "/precious.txt") << "decoy";
    return decoy;
}

// Moves the folder aside and puts something else in its place. Returns
// where the other folder now is, for the folder kinds.
std::string swapFolder(const FixtureHome& home, const std::string& where, SwapKind kind) {
    if (kind == SwapKind::bindMount) {
        const std::string decoy = makeDecoy(home, where);
        EXPECT_TRUE(testing::bindMount(decoy, where)) << where;
        return decoy;
    }
    const std::string decoy = kind == SwapKind::folder ? makeDecoy(home, where) : std::string();
    EXPECT_EQ(::rename(where.c_str(), (where + ".aside").c_str()), 0) << where;
    const std::string mirror = home.outside() + where.substr(home.path().size());
    switch (kind) {
        case SwapKind::link: EXPECT_EQ(::symlink(mirror.c_str(), where.c_str()), 0); break;
        case SwapKind::file: std::ofstream(where) << "swapped"; break;
        case SwapKind::fifo: EXPECT_EQ(::mkfifo(where.c_str(), 0600), 0); break;
        case SwapKind::folder: EXPECT_EQ(::rename(decoy.c_str(), where.c_str()), 0); break;
        case SwapKind::emptyFolder: EXPECT_EQ(::mkdir(where.c_str(), 0700), 0); break;
        case SwapKind::bindMount: break;
    }
    return isFolderKind(kind) ? where : std::string();
}

enum class Operation { remove, trash, removeContents, removeNamed };

// Pairs an operation with the step at which the hook makes its swap.
struct RaceCase {
    Operation operation;
    RemovalStep step;
};

const char* operationName(Operation o) {
    switch (o) {
        case Operation::remove: return "remove";
        case Operation::trash: return "trash";
        case Operation::removeContents: return "removeContents";
        case Operation::removeNamed: return "removeNamed";
    }
    return "";
}

std::string caseName(const RaceCase& c, SwapKind kind, bool fallback, const LayoutPlaces& layout) {
    return std::string(operationName(c.operation)) + "_" + stepName(c.step) + "_" + kindName(kind) +
           (fallback ? "_walk" : "_openat2") + "_" + layout.name;
}

// Steps before the target has been looked at: what takes the place of a
// folder on the way is what the path names then, and may go in its stead.
bool beforeTheTargetIsSeen(RemovalStep step) {
    return step == RemovalStep::reachingParent || step == RemovalStep::walkingComponent;
}

// One race: the operation on ~/Downloads/box/stuff (removeNamed: "stuff" in
// ~/Downloads/box), the swap at the first folder its step names. Empty when
// all holds, else what did not.
std::string raceRun(const RaceCase& c, SwapKind kind, bool fallback, const LayoutPlaces& layout) {
    const LayoutProfile& profile = *layout.profile;
    FixtureHome home;
    buildTrees(home);
    testing::FakePlatform platform(home.path());
    const auto outsideBefore = snapshot(home.outside());

    bool swapped = false;
    std::string other;  // where the other folder is after the swap
    std::map<std::string, std::string> otherBefore;
    std::string swappedAt;
    RemovalHooks hooks;
    hooks.forceFallbackWalk = fallback;
    hooks.between = [&](RemovalStep s, const std::string& where) {
        if (swapped || s != c.step) return;
        struct stat st;
        if (where.size() <= home.path().size() || ::lstat(where.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
        swapped = true;
        swappedAt = where;
        other = swapFolder(home, where, kind);
        if (!other.empty()) otherBefore = snapshot(other);
    };

    std::optional<CleanError> error;
    {
        HomeAccess access(platform, hooks, profile);
        switch (c.operation) {
            case Operation::remove: error = access.removePath(home.at("Downloads/box/stuff")); break;
            case Operation::trash: error = access.moveToTrash(home.at("Downloads/box/stuff")); break;
            case Operation::removeContents: error = access.removeContents(home.at("Downloads/box/stuff")); break;
            case Operation::removeNamed: error = access.removeNamed(home.at("Downloads/box"), {"stuff"}); break;
        }
    }

    if (!swapped) return "the step never came with a folder to swap";
    if (snapshot(home.outside()) != outsideBefore) return "the outside changed";
    if (!testing::exists(home.at("Downloads/box/keep.txt")) && !testing::exists(home.at("Downloads/box.aside/keep.txt")) &&
        !testing::exists(home.at("Downloads.aside/box/keep.txt")))
        return "keep.txt went";
    if (error && error->text(profile.words).empty()) return "a failure without a reason";
    const bool otherMayGo = beforeTheTargetIsSeen(c.step) && kind != SwapKind::bindMount;
    if (!isFolderKind(kind) || otherMayGo) {
        const bool passedOver = c.operation == Operation::removeContents && c.step != RemovalStep::checkedLeaf;
        if (!error && !otherMayGo && !passedOver) return "the item was reported as done";
        if (otherMayGo) {
            // The other folder stood where the path led: only what the item
            // names there may be gone, the folder moved aside is whole.
            for (const auto& [path, content] : otherBefore) {
                const bool named = path.find("/stuff") != std::string::npos;
                if (!named && !testing::exists(path)) return "the other folder lost " + path;
            }
            if (kind == SwapKind::folder && !testing::exists(swappedAt + ".aside/keep.txt") &&
                !testing::exists(swappedAt + ".aside/box/keep.txt"))
                return "the folder moved aside lost its keep.txt";
        }
        return {};
    }
    // Clearing a folder's contents passes over an entry it cannot remove,
    // as it passes over one the safety check refuses: the item is done.
    const bool entryOfContents = c.operation == Operation::removeContents && c.step != RemovalStep::checkedLeaf;
    if (!error && !entryOfContents) return "the item was reported as done";
    // Another folder in the target's place is never touched.
    if (kind == SwapKind::emptyFolder && !fs::is_directory(other)) return "the other folder was removed";
    if (snapshot(other) != otherBefore) return "the other folder changed";
    return {};
}

class Race : public ::testing::TestWithParam<std::tuple<RaceCase, SwapKind, bool, LayoutPlaces>> {};

constexpr const char* kNoNamespaces = "this kernel or sandbox allows no user and mount namespaces here";

TEST_P(Race, WhatTakesAFoldersPlaceIsNeverFollowedNorTouched) {
    const auto& [c, kind, fallback, layout] = GetParam();
    if (kind != SwapKind::bindMount) {
        EXPECT_EQ(raceRun(c, kind, fallback, layout), "");
        return;
    }
    auto failure = testing::inMountNamespace([&] { return raceRun(c, kind, fallback, layout); });
    if (!failure) GTEST_SKIP() << kNoNamespaces;
    EXPECT_EQ(*failure, "");
}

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
    {Operation::removeContents, RemovalStep::openedFolder},
    {Operation::removeContents, RemovalStep::removingEntry},
    {Operation::removeContents, RemovalStep::removingFolder},
    {Operation::removeNamed, RemovalStep::reachingParent},
    {Operation::removeNamed, RemovalStep::walkingComponent},
    {Operation::removeNamed, RemovalStep::checkedLeaf},
    {Operation::removeNamed, RemovalStep::openedFolder},
    {Operation::removeNamed, RemovalStep::removingEntry},
    {Operation::removeNamed, RemovalStep::removingFolder},
};

std::vector<std::tuple<RaceCase, SwapKind, bool, LayoutPlaces>> raceCases() {
    std::vector<std::tuple<RaceCase, SwapKind, bool, LayoutPlaces>> out;
    for (const auto& layout : layouts()) {
        for (const auto& c : kRaceCases) {
            for (SwapKind kind : {SwapKind::link, SwapKind::file, SwapKind::fifo, SwapKind::folder,
                                  SwapKind::emptyFolder, SwapKind::bindMount}) {
                for (bool fallback : {false, true}) {
                    // The component walk only happens on the fallback.
                    if (c.step == RemovalStep::walkingComponent && !fallback) continue;
                    // An empty folder can stand only where a folder is about to be removed empty.
                    if (kind == SwapKind::emptyFolder && c.step != RemovalStep::removingFolder) continue;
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

// The same move, but the folder keeps its name where it goes: the folder
// above it that the removal climbs back to through ".." is now one outside
// the home, which holds a folder of that very name. That folder is not the
// tree's, so nothing is removed from it, and the folder moved out stays.
TEST_P(Removal, ClimbingBackToAFolderMovedOutRemovesNothingThere) {
    FixtureHome home;
    testing::FakePlatform platform(home.path());
    const std::string top = "level-0-with-a-rather-long-name-to-pass-path-max";
    makeDeepChain(home.at("Downloads/deep"), 100);
    std::ofstream(home.outside() + "/victim.txt") << "keep";
    std::ofstream(home.outside() + "/f") << "keep";  // named like a file of the tree's top folder

    bool moved = false;
    RemovalHooks hooks;
    hooks.between = [&](RemovalStep s, const std::string&) {
        if (moved || s != RemovalStep::removingFolder) return;
        moved = true;
        ASSERT_EQ(::rename(home.at("Downloads/deep/" + top).c_str(), (home.outside() + "/" + top).c_str()), 0);
    };
    HomeAccess access(platform, hooks, profile());
    auto e = access.removePath(home.at("Downloads/deep"));
    ASSERT_TRUE(moved);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->text(profile().words), profile().words.changedWhileRemoved);
    EXPECT_TRUE(fs::is_directory(home.outside() + "/" + top));
    EXPECT_TRUE(testing::exists(home.outside() + "/victim.txt"));
    EXPECT_TRUE(testing::exists(home.outside() + "/f"));
    EXPECT_TRUE(fs::is_directory(home.at("Downloads/deep")));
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
