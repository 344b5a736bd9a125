/*
 * Checks the disk walk against real files: what a Walker adds up as allocated bytes, which long
 * files its search finds, and what its progress counter records. Tests build a tree in a
 * FixtureHome, work out the expected sum separately from st_blocks, then run measureBytes or
 * findFiles on it, often with several thread counts, since the answer must not depend on them.
 * Cases that need fewer privileges or private mounts run inside a callback that hands its result
 * back as a string, and are skipped when no result comes back. DeepTree and the helpers taking a
 * folder descriptor serve trees that are too deep or too crowded to build comfortably by path.
 */
#include "scanner/measure.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "platform/files.h"
#include "scanner/home_index.h"
#include "support/fixture_home.h"
#include "support/namespaces.h"

namespace velmora::scanner {
namespace {

using velmora::testing::allocated;
using velmora::testing::allocatedTree;
using velmora::testing::FixtureHome;
using velmora::testing::openDescriptorCount;
namespace fs = std::filesystem;

std::int64_t measureBytes(Walker& walker, const std::string& path) { return measure(walker, path).bytes; }

// Regular files longer than `longerThan` below `root`, as the walk of the
// home folder searches: only in the folders `enter` lets it into.
std::vector<std::string> findFiles(Walker& walker, const std::string& root, std::int64_t longerThan,
                                   std::function<bool(std::string_view, int)> enter) {
    const HomeSearch search{longerThan, std::move(enter), nullptr, {}};
    return HomeIndex::walk(walker, root, search).found().files;
}

// Gives 0 for a missing entry and looks at a link itself, not its target. st_blocks counts units
// of 512 bytes whatever the file system's block size, so 8 blocks are 4,096 bytes.
std::int64_t allocatedAt(int dirfd, const char* name) {
    struct stat st;
    if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
    return static_cast<std::int64_t>(st.st_blocks) * 512;
}

// Creates a file below an open folder; returns its allocated size.
std::int64_t makeFileAt(int dirfd, const char* name, std::size_t size) {
    int fd = ::openat(dirfd, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create a fixture file");
    std::string data(size, 'm');
    if (size > 0 && ::write(fd, data.data(), size) != static_cast<ssize_t>(size)) throw std::runtime_error("short write");
    // Written out now, as the fixture home writes its files: a file ext4 is
    // writing out when it is measured may miss a block for a moment.
    if (size > 0)
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WAIT_BEFORE | SYNC_FILE_RANGE_WRITE | SYNC_FILE_RANGE_WAIT_AFTER);
    ::close(fd);
    // Read after the sync above, so the returned size includes blocks that are allocated only at
    // write-out.
    return allocatedAt(dirfd, name);
}

// The caller owns the descriptor and must close it. A link in the last part of the name makes the
// open fail, so fixtures cannot wander out of their tree.
int openDir(int dirfd, const char* name) {
    int fd = ::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open a fixture folder");
    return fd;
}

int openFolder(const std::string& path) { return openDir(AT_FDCWD, path.c_str()); }

// A chain of `depth` folders "d/d/d/...", each also holding a folder "x" (with
// a file every tenth level), so that every level has two subfolders. Built and
// torn down through descriptors: its paths are far longer than PATH_MAX.
class DeepTree {
public:
    // Goes down holding the current folder's descriptor and naming only its direct children. At
    // 3,000 levels the path would be about 6,000 characters, past Linux's PATH_MAX of 4,096, so no
    // call could take it whole.
    DeepTree(const std::string& top, int depth) : top_(top) {
        int fd = openFolder(top);
        for (int level = 0; level < depth; ++level) {
            if (::mkdirat(fd, "d", 0755) != 0 || ::mkdirat(fd, "x", 0755) != 0)
                throw std::runtime_error("mkdirat failed");
            // Levels 0, 10, 20 and so on get a file: 300 of them for a depth of 3,000, plus the
            // one at the bottom.
            if (level % 10 == 0) {
                int x = openDir(fd, "x");
                expected_ += makeFileAt(x, "f", 5000);
                ::close(x);
            }
            int next = openDir(fd, "d");
            ::close(fd);
            // The child is opened before its parent is closed, because it can be reached only
            // through the parent. At most three descriptors are open at a time here, however deep
            // the chain.
            fd = next;
        }
        expected_ += makeFileAt(fd, "bottom", 9000);
        ::close(fd);
    }

    // Moves each level up beside the top so that ordinary removal can reach it.
    ~DeepTree() {
        // Each round opens one folder and moves its child "d" up beside the top. The first round
        // moves d/d to level0, the next moves level0/d to level1, and so on, so what is left is a
        // row of shallow folders. The bottom folder has no "d", so its renameat fails and ends the
        // loop.
        int topfd = ::open(top_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        // Gives up quietly, as a destructor must not throw.
        if (topfd < 0) return;
        std::string current = "d";
        for (int k = 0;; ++k) {
            int fd = ::openat(topfd, current.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) break;
            std::string next = "level" + std::to_string(k);
            bool moved = ::renameat(fd, "d", topfd, next.c_str()) == 0;
            ::close(fd);
            if (!moved) break;
            current = next;
        }
        ::close(topfd);
    }

    std::int64_t expected() const { return expected_; }

private:
    std::string top_;
    std::int64_t expected_ = 0;
};

TEST(DiskUsage, MeasuresAllocatedBytesOfEachKindOfPath) {
    FixtureHome home;
    home.file("big/a", 3'000'000);
    home.file("big/b", 200'000);
    home.symlink("linkToBig", home.at("big"));
    home.symlink("linkToFile", home.at("big/a"));
    home.symlink("dangling", home.at("nothing"));
    home.dir("empty");
    home.file("one/small.txt", 10);
    home.file("tiny", 10);
    home.sparse("sparse/file", 50'000'000);
    home.file(".hidden/.inner", 70'000);
    home.dir("onlyFolders/a/b/c");

    struct Row {
        const char* name;
        std::string path;
        std::int64_t expected;
    };
    // Expected sizes are read from the files just written, not spelled out, because the allocation
    // for a given length depends on the file system.
    const Row rows[] = {
        {"link to a big folder", home.at("linkToBig"), 0},
        {"link to a file", home.at("linkToFile"), 0},
        {"dangling link", home.at("dangling"), 0},
        {"missing path", home.at("missing"), 0},
        {"missing parent", home.at("missing/deeper"), 0},
        {"empty folder", home.at("empty"), 0},
        {"folder of empty folders", home.at("onlyFolders"), 0},
        {"one small file", home.at("one"), allocated(home.at("one/small.txt"))},
        {"a file itself", home.at("tiny"), allocated(home.at("tiny"))},
        {"sparse file counts allocation, not length", home.at("sparse"), allocated(home.at("sparse/file"))},
        {"hidden entries", home.at(".hidden"), allocated(home.at(".hidden/.inner"))},
        {"the big folder", home.at("big"), allocated(home.at("big/a")) + allocated(home.at("big/b"))},
        {"the whole home", home.path(), allocatedTree(home.path())},
    };
    Walker measurer;
    for (const auto& row : rows) EXPECT_EQ(measureBytes(measurer, row.path), row.expected) << row.name;

    // A small file takes a whole allocation block, not its byte length.
    EXPECT_GE(measureBytes(measurer, home.at("one")), 512);
    // Together with the row above, this shows that the 50,000,000 bytes of length are not what is
    // counted.
    EXPECT_LT(measureBytes(measurer, home.at("sparse")), 50'000'000);
    EXPECT_GT(measureBytes(measurer, home.path()), 3'000'000);
}

TEST(DiskUsage, PipesSocketsAndDevicesMeasureZeroAndAreNeverOpened) {
    FixtureHome home;
    home.file("special/plain", 4000);
    // A reader opening this pipe would block forever.
    ASSERT_EQ(::mkfifo(home.at("special/pipe").c_str(), 0644), 0);
    int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string sockPath = home.at("special/sock");
    // sun_path is a small fixed array. The strict comparison leaves room for the terminating zero
    // that strcpy writes.
    ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, sockPath.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    home.symlink("special/null", "/dev/null");

    Walker measurer;
    EXPECT_EQ(measureBytes(measurer, home.at("special")), allocated(home.at("special/plain")));
    EXPECT_EQ(measureBytes(measurer, home.at("special/pipe")), 0);
    EXPECT_EQ(measureBytes(measurer, home.at("special/sock")), 0);
    // Unlike the link in the folder above, this names the device directly, so the zero comes from
    // its kind and not from its being a link.
    EXPECT_EQ(measureBytes(measurer, "/dev/null"), 0);
    ::close(sock);
}

TEST(DiskUsage, SkipsAnUnreadableSubfolderAndGoesOn) {
    FixtureHome home;
    home.file("tree/a/readable", 20'000);
    home.file("tree/b/locked/hidden", 900'000);
    home.file("tree/c/readable", 30'000);
    home.file("tree/locked2/more", 10'000);
    ::chmod(home.at("tree/b/locked").c_str(), 0);
    ::chmod(home.at("tree/locked2").c_str(), 0);
    home.letOthersIn();
    // Only the two readable files count. Both locked folders hold data, so entering either would
    // raise the sum, and stopping at the first would lose a readable one.
    const std::int64_t expected = allocated(home.at("tree/a/readable")) + allocated(home.at("tree/c/readable"));

    // Root may list a folder of mode 0, so the check means something only without privileges. The
    // walker is made inside the callback so that any threads it starts run without them too.
    auto result = testing::withoutPrivileges([&] {
        Walker measurer(2);
        return std::to_string(measureBytes(measurer, home.at("tree")));
    });
    if (!result) GTEST_SKIP() << "cannot give up privileges here";
    EXPECT_EQ(*result, std::to_string(expected));
}

TEST(DiskUsage, HandlesAFolderOfOneHundredThousandEntries) {
    FixtureHome home;
    int fd = openFolder(home.dir("crowd"));
    std::int64_t expected = 0;
    for (int i = 0; i < 100'000; ++i) {
        std::string name = "entry-" + std::to_string(i);
        // Every thousandth file has 3,000 bytes, 100 in all. The others are empty and add only
        // entries to list.
        expected += makeFileAt(fd, name.c_str(), i % 1000 == 0 ? 3000 : 0);
    }
    for (int i = 0; i < 200; ++i) ::mkdirat(fd, ("sub-" + std::to_string(i)).c_str(), 0755);
    ::close(fd);

    Walker measurer;
    EXPECT_EQ(measureBytes(measurer, home.at("crowd")), expected);
    auto children = platform::listChildren(home.at("crowd"));
    ASSERT_TRUE(children.has_value());
    // 100,000 files and 200 folders. The folders are not in the expected sum above, which also
    // shows that an empty folder adds nothing.
    EXPECT_EQ(children->size(), 100'200u);
}

TEST(DiskUsage, WalksATreeThousandsOfLevelsDeepWithFewDescriptors) {
    FixtureHome home;
    home.dir("deep");
    // Declared after the home, so it is destroyed first: its destructor must flatten the chain
    // while the home folder still exists.
    DeepTree tree(home.at("deep"), 3000);

    // Every folder is closed by the time the walk returns, not when the pool goes.
    int before = openDescriptorCount();
    for (unsigned threads : {1u, 2u, 5u}) {
        Walker measurer(threads);
        EXPECT_EQ(measureBytes(measurer, home.at("deep")), tree.expected()) << threads << " threads";
        // Checked while the pool is still alive, so descriptors closed only by the Walker's
        // destructor would show up here.
        EXPECT_EQ(openDescriptorCount(), before) << threads << " threads";
    }
    {
        // Grown to its most threads in the middle of the walk.
        Walker measurer(0, nullptr, Walker::Growth::afterFirstFolder);
        EXPECT_EQ(measureBytes(measurer, home.at("deep")), tree.expected()) << "growing pool";
        EXPECT_EQ(openDescriptorCount(), before) << "growing pool";
    }
    EXPECT_EQ(openDescriptorCount(), before);
}

TEST(DiskUsage, KeepsNamesThatAreNotTextAsTheyAre) {
    FixtureHome home;
    // The bytes ff and fe never occur in valid UTF-8, while c3 a9 is a valid two-byte character.
    // "tab\there" is a tab followed by "here".
    const std::string odd[] = {"bad\xff\xfe", "line\nbreak", "tab\there", " leading space", "caf\xc3\xa9"};
    std::int64_t expected = 0;
    for (const auto& name : odd) expected += allocated(home.file("names/" + name, 6000));
    home.file("names/dir\xff/inner", 7000);
    expected += allocated(home.at("names/dir\xff/inner"));

    Walker measurer;
    EXPECT_EQ(measureBytes(measurer, home.at("names")), expected);

    auto children = platform::listChildren(home.at("names"));
    ASSERT_TRUE(children.has_value());
    std::vector<std::string> got = *children;
    std::vector<std::string> want;
    for (const auto& name : odd) want.push_back(home.at("names/" + name));
    // Only direct children are listed, so the folder itself appears and the file "inner" does not.
    want.push_back(home.at("names/dir\xff"));
    // A directory returns its entries in no set order, so both lists are sorted before they are
    // compared.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want);
}

// A tree of varied shape made from a fixed seed.
void buildVariedTree(const FixtureHome& home, const std::string& top) {
    // The state wraps modulo 2^32, which is well defined for unsigned numbers, so every run draws
    // the same sequence. The low eight bits are dropped because in such a generator they repeat
    // after short periods. The first draw makes the state 87,628,868 and returns 342,300.
    std::uint32_t state = 12345;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    std::vector<std::string> folders{top};
    for (int i = 0; i < 400; ++i) {
        // The list grows as folders are added, so a parent may be the top or any earlier folder,
        // which gives both wide and deep branches.
        std::string parent = folders[next() % folders.size()];
        std::string folder = parent + "/f" + std::to_string(i);
        home.dir(folder);
        folders.push_back(folder);
    }
    for (int i = 0; i < 3000; ++i) {
        std::string parent = folders[next() % folders.size()];
        // About one file in twenty may reach 299,999 bytes; the rest stay below 5,000, and empty
        // ones are possible. The condition takes one draw and the chosen size another, so an added
        // or removed draw changes every file after it.
        std::size_t size = (next() % 20 == 0) ? next() % 300'000 : next() % 5000;
        home.file(parent + "/file" + std::to_string(i), static_cast<std::int64_t>(size));
    }
    // With this seed f1 lies directly below the top: its draw is even and chooses between two
    // folders, the top and f0. Another seed could put it inside f0. Following this link would lead
    // back into the same tree.
    home.symlink(top + "/f1/loop", home.at(top));
    home.symlink(top + "/outside", home.outside());
    // Lies behind the "outside" link, so a walk that followed it would count a further 1,000,000
    // bytes or so.
    home.file("../outside/not-counted", 1'000'000);
}

TEST(DiskUsage, EveryThreadCountGivesTheSameSumAsASimpleWalk) {
    FixtureHome home;
    buildVariedTree(home, "varied");
    const std::int64_t expected = allocatedTree(home.at("varied"));
    ASSERT_GT(expected, 0);

    for (unsigned threads : {0u, 1u, 2u, 3u, 8u}) {
        Walker measurer(threads);
        if (threads == 0) {
            EXPECT_GE(measurer.threadCount(), 1u);
        }
        // The same pool serves call after call.
        for (int round = 0; round < 3; ++round)
            EXPECT_EQ(measureBytes(measurer, home.at("varied")), expected) << threads << " threads, round " << round;
        // A missing root must still return, with 0, from a pool that has already worked.
        EXPECT_EQ(measureBytes(measurer, home.at("varied/missing")), 0);
    }
    // A pool that takes on its most threads while the first walk runs.
    Walker growing(0, nullptr, Walker::Growth::afterFirstFolder);
    EXPECT_GE(growing.threadCount(), 16u);
    for (int round = 0; round < 3; ++round)
        EXPECT_EQ(measureBytes(growing, home.at("varied")), expected) << "growing pool, round " << round;
}

// What the progress counter adds up is what the walks listed: every folder
// and regular file below the root, and the same bytes the walks return.
TEST(MeasureProgress, CountsTheFoldersFilesAndBytesOfEveryWalk) {
    FixtureHome home;
    buildVariedTree(home, "varied");
    home.file("second/a/b/c", 30'000);
    std::int64_t folders = 0, files = 0;
    for (const char* tree : {"varied", "second"}) {
        folders += 1;  // the root
        for (auto it = fs::recursive_directory_iterator(home.at(tree)); it != fs::recursive_directory_iterator(); ++it) {
            // Must come first: is_directory() and is_regular_file() look through a link at its
            // target, so the "loop" link would otherwise count as a folder. The iterator itself
            // does not descend into linked folders by default.
            if (it->is_symlink()) continue;
            if (it->is_directory()) ++folders;
            else if (it->is_regular_file()) ++files;
        }
    }

    for (unsigned threads : {1u, 3u}) {
        // New for each thread count, so the totals start from zero, and declared before the walker
        // that is given its address, so it outlives it.
        MeasureProgress progress;
        Walker measurer(threads, &progress);
        const std::int64_t bytes = measureBytes(measurer, home.at("varied"));
        const auto found = findFiles(measurer, home.at("second"), 1, [](std::string_view, int) { return true; });
        EXPECT_EQ(found.size(), 1u);
        EXPECT_EQ(progress.folders.load(), static_cast<std::uint64_t>(folders)) << threads;
        EXPECT_EQ(progress.files.load(), static_cast<std::uint64_t>(files)) << threads;
        // The search returns paths but no bytes, so its share is worked out from the tree. Both
        // walks add to the same counter.
        EXPECT_EQ(progress.bytes.load(), bytes + allocatedTree(home.at("second"))) << threads;
    }
}

TEST(FindFiles, FindsLongFilesInTheFoldersItMayEnter) {
    FixtureHome home;
    home.sparse("a/big", 5000);
    home.sparse("a/b/c/big too", 9000);
    // Sits on the limit: the search below asks for files longer than 1,000 bytes, so one of
    // exactly 1,000 is left out.
    home.sparse("a/exactly", 1000);
    home.sparse("a/small", 10);
    home.sparse(".hidden/big", 5000);
    home.sparse("Library/big", 5000);
    home.sparse("deep/x/Library/big", 5000);
    home.sparse("Tool.app/big", 5000);
    home.sparse("na\xffme/big\nline", 5000);
    home.sparse("bigAtTop", 5000);
    home.symlink("linkToA", home.at("a"));
    home.symlink("linkToBig", home.at("a/big"));
    ASSERT_EQ(::mkfifo(home.at("a/pipe").c_str(), 0644), 0);

    // Depth 1 is a folder directly below the root. "Library" is refused there, yet deep/x/Library,
    // at depth 3, is entered; names with a leading dot or ending in ".app" are refused at any
    // depth.
    auto enter = [](std::string_view name, int depth) {
        if (name.starts_with(".")) return false;
        if (depth == 1 && name == "Library") return false;
        return !name.ends_with(".app");
    };
    // In byte order, with "a/b/c/big too" before "a/big" because '/' sorts before 'i'. The vectors
    // are compared as they come, so the search must return this order with any number of threads.
    const std::vector<std::string> expected{
        home.at("a/b/c/big too"), home.at("a/big"), home.at("bigAtTop"), home.at("deep/x/Library/big"),
        home.at("na\xffme/big\nline"),
    };
    for (unsigned threads : {1u, 3u}) {
        Walker measurer(threads);
        EXPECT_EQ(findFiles(measurer, home.path(), 1000, enter), expected) << threads << " threads";
        // A trailing slash on the root must not show up as a double slash in the paths found.
        EXPECT_EQ(findFiles(measurer, home.path() + "/", 1000, enter), expected) << threads << " threads";
        // The same pool still measures afterwards.
        EXPECT_EQ(measureBytes(measurer, home.at("a")), allocatedTree(home.at("a")));
        EXPECT_TRUE(findFiles(measurer, home.at("missing"), 0, enter).empty());
        // The root here is itself a long regular file, but the search reports only what lies below
        // a folder.
        EXPECT_TRUE(findFiles(measurer, home.at("bigAtTop"), 0, enter).empty());
        // A root reached through a link is walked (a home folder may be); nothing below one is.
        EXPECT_EQ(findFiles(measurer, home.at("linkToA"), 0, enter).size(), findFiles(measurer, home.at("a"), 0, enter).size());
    }
}

// What a walk must not see: another file system, a bind mount of data outside,
// and a bind mount of a folder into itself (a loop that would count the same
// files over and over).
TEST(Mounts, AreNeverEntered) {
    FixtureHome home;
    home.file(".cache/app/blob", 70'000);
    home.file(".cache/app/sub/more", 30'000);
    home.dir(".cache/app/loop");
    home.dir(".cache/app/bound");
    home.dir(".cache/app/ram");
    home.sparse("Videos/big.mkv", 5000);
    home.dir("Videos/usb");
    home.sparse("../outside/data/elsewhere.mkv", 5000);
    home.file("../outside/data/payload", 500'000);
    // Taken before anything is mounted, from the only two files that belong to the folder.
    const std::int64_t own = allocated(home.at(".cache/app/blob")) + allocated(home.at(".cache/app/sub/more"));
    auto enter = [](std::string_view, int) { return true; };

    auto failure = testing::inMountNamespace([&]() -> std::string {
        // A bind mount within one file system keeps the same device number, so comparing st_dev
        // alone would not reveal the loop.
        if (!testing::bindMount(home.at(".cache/app"), home.at(".cache/app/loop")) ||
            !testing::bindMount(home.outside() + "/data", home.at(".cache/app/bound")) ||
            !testing::bindMount(home.outside() + "/data", home.at("Videos/usb")) ||
            !testing::mountTmpfs(home.at(".cache/app/ram")))
            return "the kernel refused a mount";
        // Written after the tmpfs is mounted, so the file lands on it and not in the folder
        // underneath. The temporary stream closes at the end of the statement, so the data is
        // there before the walk.
        std::ofstream(home.at(".cache/app/ram/cached")) << std::string(40'000, 'x');
        for (unsigned threads : {1u, 3u}) {
            Walker measurer(threads);
            if (auto got = measureBytes(measurer, home.at(".cache/app")); got != own)
                return "measured " + std::to_string(got) + " instead of " + std::to_string(own);
            // A mount point itself is another drive: nothing of it is the home folder's.
            for (const char* point : {".cache/app/bound", ".cache/app/ram", "Videos/usb"})
                if (auto got = measureBytes(measurer, home.at(point)); got != 0)
                    return std::string(point) + " measured " + std::to_string(got);
            auto found = findFiles(measurer, home.path(), 1000, enter);
            // Were the mounts entered, blob and more would appear again below loop, and
            // elsewhere.mkv and payload below bound and usb.
            const std::vector<std::string> expected{home.at(".cache/app/blob"), home.at(".cache/app/sub/more"),
                                                    home.at("Videos/big.mkv")};
            if (found != expected) {
                std::string list;
                for (const auto& f : found) list += " " + f.substr(home.path().size());
                return "found" + list;
            }
        }
        return {};
    });
    // No value means the namespaces could not be set up; an empty string means every check passed,
    // and any other text tells what went wrong.
    if (!failure) GTEST_SKIP() << "this kernel or sandbox allows no user and mount namespaces here";
    EXPECT_EQ(*failure, "");
}

}  // namespace
}  // namespace velmora::scanner
