// Every byte of the home folder accounted for: the one walk of the scan sizes
// each folder as deleting it frees it and as du counts it, the map keeps the
// big folders and folds the rest, and a clean frees what the sizes said.
#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "cleaner/cleaner.h"
#include "cleaner/safety.h"
#include "platform/linux_platform.h"
#include "scanner/builders.h"
#include "scanner/home_index.h"
#include "scanner/measure.h"
#include "scanner/scanner.h"
#include "scanner/usage_map.h"
#include "support/commands.h"
#include "support/fake_platform.h"
#include "support/fixture_home.h"
#include "support/namespaces.h"

namespace velmora::scanner {
namespace {

namespace fs = std::filesystem;
using testing::allocated;
using testing::FixtureHome;

HomeIndex indexOf(const LayoutProfile& profile, const std::string& home) {
    testing::FakePlatform platform(home);
    Walker walker(2, nullptr, Walker::Growth::whenWaitingOnDisk, MeasureRules{profile.countsOwnBlocks});
    const cleaner::SafetyCheck safety(platform, profile);
    return indexHome(walker, platform, profile, safety);
}

// The fixture every test here starts from: hard links inside one folder and
// across two, a sparse file, a preallocated one, links, and folders deep enough
// for their own blocks to show.
struct Fixture {
    FixtureHome home;
    Fixture() {
        home.reserve(".cache/app/a", 400'000);
        ::link(home.at(".cache/app/a").c_str(), home.at(".cache/app/twin").c_str());
        home.reserve(".local/share/pnpm/store/v3/x", 300'000);
        home.write("Projects/site/package.json", "{}");
        home.dir("Projects/site/node_modules/lib");
        ::link(home.at(".local/share/pnpm/store/v3/x").c_str(), home.at("Projects/site/node_modules/lib/x").c_str());
        home.reserve("Projects/site/node_modules/lib/own.js", 200'000);
        home.sparse("Videos/sparse.img", 50'000'000);
        home.reserve("Videos/preallocated.img", 2'000'000);
        home.symlink("Videos/link", std::string(120, 'x'));
        home.symlink("Videos/short", "s");
        for (int i = 0; i < 300; ++i) home.file("Documents/many/n" + std::to_string(i) + "-" + std::string(40, 'n'), 0);
    }
    std::string at(const std::string& relative) const { return home.at(relative); }
};

TEST(HomeIndex, SizesSayWhatDeletingFreesAndTheTotalIsDus) {
    Fixture f;
    const HomeIndex linux = indexOf(linuxProfile(), f.home.path());
    auto folder = [&](const HomeIndex& index, const char* relative) { return index.at(*index.find(f.at(relative))); };

    // Two links inside one folder: counted once, with the folder's own blocks.
    const auto& app = folder(linux, ".cache/app");
    EXPECT_EQ(app.freedBytes, allocated(f.at(".cache/app/a")) + allocated(f.at(".cache/app")));
    EXPECT_EQ(app.shared, 0);
    // A file linked from another folder adds nothing to either; each shares it.
    const std::int64_t x = allocated(f.at(".local/share/pnpm/store/v3/x"));
    const auto& store = folder(linux, ".local/share/pnpm/store");
    EXPECT_EQ(store.freedBytes, allocated(f.at(".local/share/pnpm/store")) + allocated(f.at(".local/share/pnpm/store/v3")));
    EXPECT_EQ(store.shared, x);
    const auto& modules = folder(linux, "Projects/site/node_modules");
    EXPECT_EQ(modules.freedBytes, allocated(f.at("Projects/site/node_modules")) +
                                 allocated(f.at("Projects/site/node_modules/lib")) +
                                 allocated(f.at("Projects/site/node_modules/lib/own.js")));
    EXPECT_EQ(modules.shared, x);
    // Both in one folder above them: there it counts, once.
    EXPECT_EQ(linux.at(0).shared, 0);
    // Sparse and preallocated files take what they take; links their own block.
    const auto& videos = folder(linux, "Videos");
    EXPECT_EQ(videos.freedBytes, allocated(f.at("Videos")) + allocated(f.at("Videos/sparse.img")) +
                                allocated(f.at("Videos/preallocated.img")) + allocated(f.at("Videos/link")) +
                                allocated(f.at("Videos/short")));
    // The whole home folder, to the byte, as du counts it.
    EXPECT_EQ(linux.at(0).duBytes, testing::duBytes({f.home.path()}).value_or(-1));
    EXPECT_EQ(linux.at(0).freedBytes, linux.at(0).duBytes);

    // The Mac's rule: only regular files add anything.
    const HomeIndex mac = indexOf(macosProfile(), f.home.path());
    EXPECT_EQ(folder(mac, ".cache/app").freedBytes, allocated(f.at(".cache/app/a")));
    EXPECT_EQ(folder(mac, "Videos").freedBytes,
              allocated(f.at("Videos/sparse.img")) + allocated(f.at("Videos/preallocated.img")));
    EXPECT_EQ(folder(mac, ".local/share/pnpm/store").freedBytes, 0);
    EXPECT_EQ(folder(mac, ".local/share/pnpm/store").shared, x);
}

// The same answers for a folder measured on its own and read off the index.
TEST(HomeIndex, AFolderMeasuredAloneMatchesTheIndex) {
    Fixture f;
    for (const LayoutProfile* profile : {&macosProfile(), &linuxProfile()}) {
        const HomeIndex index = indexOf(*profile, f.home.path());
        Walker alone(1, nullptr, Walker::Growth::whenWaitingOnDisk, MeasureRules{profile->countsOwnBlocks});
        for (const char* relative :
             {".cache/app", ".local/share/pnpm/store", "Projects/site/node_modules", "Videos", "Documents", ""}) {
            const auto& folder = index.at(*index.find(f.at(relative)));
            const Measured measured = measure(alone, f.at(relative));
            EXPECT_EQ(measured.bytes, folder.freedBytes) << relative;
            EXPECT_EQ(measured.shared, folder.shared) << relative;
        }
    }
}

TEST(UsageMap, KeepsTheBiggestFoldersAndCountsTheRestAbove) {
    FixtureHome home;
    for (int i = 0; i < 5; ++i) home.reserve("big/sub" + std::to_string(i) + "/f", (i + 1) * 400'000);
    home.reserve("big/own", 100'000);
    home.reserve("tiny/f", 4096);
    testing::FakePlatform platform(home.path());
    // Deleted files of one program, inside the home folder and outside it:
    // each counted once, on its own side.
    platform.heldDeleted = {{"Firefox", 1'000'000, true}, {"Firefox", 200'000, false}, {"Firefox", 50'000, true}};
    const HomeIndex index = indexOf(linuxProfile(), home.path());

    CleanCategory caches;
    CleanItem item;
    item.url = home.at("big/sub4");
    item.bytes = 2'000'000;
    caches.items.push_back(item);
    item.url = home.at("big/sub1/f");  // a file: its folder holds it
    item.bytes = 800'000;
    caches.items.push_back(item);

    MapLimits limits;
    limits.subfolders = 3;
    limits.smallestShare = 0.01;
    const auto held = platform.heldDeletedSpace(index.root());
    const UsageMap map = usageMap(index, {caches}, held, false, std::nullopt, {}, limits);
    ASSERT_FALSE(map.folders.empty());
    EXPECT_EQ(map.totalBytes, testing::duBytes({home.path()}).value_or(-1));
    EXPECT_EQ(map.homeBytes, map.totalBytes);
    EXPECT_EQ(map.findingBytes, 2'800'000);
    EXPECT_EQ(map.folderCount, static_cast<std::int64_t>(index.folders().size()));
    ASSERT_EQ(map.held.size(), 1u);
    EXPECT_EQ(map.held[0].program, "Firefox");
    EXPECT_EQ(map.held[0].bytes, 1'050'000);
    ASSERT_EQ(map.heldOutside.size(), 1u);
    EXPECT_EQ(map.heldOutside[0].bytes, 200'000);

    // The home folder shows "big" (tiny is below a hundredth of the whole).
    const UsageFolder& top = map.folders[0];
    ASSERT_EQ(top.children.size(), 1u);
    const UsageFolder& big = map.folders[top.children[0]];
    EXPECT_EQ(big.name, "big");
    EXPECT_EQ(pathOf(map, top.children[0]), home.at("big"));
    EXPECT_EQ(map.folders[top.children[0]].parent, 0u);
    EXPECT_EQ(top.otherBytes, top.bytes - big.bytes);
    // Its three biggest subfolders, biggest first; the other two in "everything else".
    std::vector<std::string> names;
    std::int64_t shown = 0;
    for (std::uint32_t child : big.children) {
        names.push_back(map.folders[child].name);
        shown += map.folders[child].bytes;
    }
    EXPECT_EQ(names, (std::vector<std::string>{"sub4", "sub3", "sub2"}));
    EXPECT_EQ(big.otherBytes, big.bytes - shown);
    EXPECT_EQ(big.findingBytes, 2'800'000);
    EXPECT_EQ(map.folders[big.children[0]].findingBytes, 2'000'000);

    // From a folder inside: its own shares and total.
    const UsageMap inside = usageMap(index, {caches}, held, false, std::nullopt, home.at("big"), limits);
    ASSERT_FALSE(inside.folders.empty());
    EXPECT_EQ(inside.rootPath, home.at("big"));
    EXPECT_EQ(pathOf(inside, 0), home.at("big"));
    EXPECT_EQ(inside.totalBytes, big.bytes);
    EXPECT_EQ(inside.homeBytes, map.totalBytes);
    EXPECT_TRUE(usageMap(index, {caches}, held, false, std::nullopt, home.at("nowhere"), limits).folders.empty());
}

// Another drive mounted inside is never entered, nor measured at its own place.
TEST(UsageMap, MountPointsAreListedAndNotMeasured) {
    Fixture f;
    f.home.dir("mnt/usb");
    f.home.dir(".cache/ram");
    f.home.reserve("../outside/data/big", 5'000'000);
    const std::int64_t before =
        testing::duBytes({f.home.path()}).value_or(-1) - allocated(f.at("mnt/usb")) - allocated(f.at(".cache/ram"));
    auto failure = testing::inMountNamespace([&]() -> std::string {
        if (!testing::bindMount(f.home.outside() + "/data", f.at("mnt/usb")) || !testing::mountTmpfs(f.at(".cache/ram")))
            return "the kernel refused a mount";
        std::ofstream(f.at(".cache/ram/cached")) << std::string(40'000, 'x');
        const HomeIndex index = indexOf(linuxProfile(), f.home.path());
        if (index.at(0).duBytes != before)
            return "measured " + std::to_string(index.at(0).duBytes) + " instead of " + std::to_string(before);
        if (index.mountPoints() != std::vector<std::string>{f.at(".cache/ram"), f.at("mnt/usb")})
            return "mount points: " + std::to_string(index.mountPoints().size());
        if (index.measure(f.at("mnt/usb")).bytes != 0 || index.measure(f.at(".cache/ram")).bytes != 0)
            return "a mount point measured something";
        return {};
    });
    if (!failure) GTEST_SKIP() << "this kernel or sandbox allows no user and mount namespaces here";
    EXPECT_EQ(*failure, "");
}

TEST(UsageMap, AFolderThatCannotBeReadIsCountedAndTheWalkGoesOn) {
    Fixture f;
    f.home.file("locked/inside/secret", 1000);
    ::chmod(f.at("locked").c_str(), 0);
    f.home.letOthersIn();
    ::chmod(f.home.path().c_str(), 0755);
    for (const auto& e : fs::recursive_directory_iterator(f.home.path(), fs::directory_options::skip_permission_denied))
        if (e.is_directory() && e.path() != f.at("locked")) ::chmod(e.path().c_str(), 0755);
    auto failure = testing::withoutPrivileges([&]() -> std::string {
        const HomeIndex index = indexOf(linuxProfile(), f.home.path());
        if (index.unreadableFolders() != 1) return "unreadable: " + std::to_string(index.unreadableFolders());
        if (!index.find(f.at("Documents/many"))) return "the walk stopped at the locked folder";
        return {};
    });
    if (!failure) GTEST_SKIP() << "root could not give its privileges up here";
    EXPECT_EQ(*failure, "");
}

// A program that keeps a deleted file open keeps its space: the map says so,
// and a clean that deletes a file a program holds does not count it as freed.
TEST(HeldSpace, DeletedFilesAProgramHoldsAreNamedAndNotCountedAsFreed) {
    FixtureHome home;
    const std::string gone = home.reserve("Library/Caches/app/held.log", 3'000'000);
    home.reserve("Library/Caches/app/free.log", 1'000'000);
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(gone.c_str(), O_RDONLY);
        (void)fd;
        ::pause();
        ::_exit(0);
    }
    // Until the child holds it.
    for (int i = 0; i < 500; ++i) {
        std::error_code ec;
        bool held = false;
        for (const auto& e : fs::directory_iterator("/proc/" + std::to_string(child) + "/fd", ec))
            if (fs::read_symlink(e.path(), ec) == gone) held = true;
        if (held) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    platform::LinuxPlatform platform(platform::LinuxPlatformOptions{home.path(), {}, std::vector<std::string>{}});
    const std::int64_t heldBytes = allocated(gone);
    const std::int64_t freeBytes = allocated(home.at("Library/Caches/app/free.log"));

    // The Mac's layout does not block by what programs hold: the clean goes on.
    CleanItem item;
    item.id = Uuid::random();
    item.name = "app";
    item.url = home.at("Library/Caches/app");
    item.bytes = heldBytes + freeBytes;
    item.action = CleanAction::removeContents();
    item.selected = true;
    const CleanResult result = cleaner::run(platform, {item}, macosProfile());
    EXPECT_TRUE(result.failures.empty());
    EXPECT_EQ(result.removedBytes, freeBytes);

    // Other programs on this machine may hold deleted files on the same file
    // system: the child's own is found by its process.
    const auto files = platform.heldDeletedFiles(home.path());
    const auto held = platform.heldDeletedSpace(home.path());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    const auto mine = std::find_if(files.begin(), files.end(), [&](const platform::HeldPath& h) { return h.pid == child; });
    ASSERT_NE(mine, files.end());
    EXPECT_EQ(mine->bytes, heldBytes);
    EXPECT_FALSE(mine->program.empty());
    const auto named = std::find_if(held.begin(), held.end(),
                                    [&](const platform::HeldSpace& h) { return h.program == mine->program; });
    ASSERT_NE(named, held.end());
    EXPECT_GE(named->bytes, heldBytes);
}

// What the scan offers is what a clean of it frees, to the byte: du's figure
// for the home folder drops by exactly what the result reports, never by less
// than the items' sizes promised.
TEST(ScanAndClean, FreeWhatTheSizesSay) {
    Fixture f;
    f.home.reserve(".cache/browser/blob", 1'500'000);
    f.home.reserve(".local/share/pnpm/store/v3/big", 1'200'000);
    f.home.reserve("Projects/site/node_modules/lib/big.js", 1'200'000);
    platform::LinuxPlatform platform(platform::LinuxPlatformOptions{f.home.path(), {}, std::vector<std::string>{}});
    ScanOutput out = scan(platform, linuxProfile(), {}, {});
    std::vector<CleanItem> items;
    std::int64_t promised = 0;
    for (auto& category : out.categories) {
        if (category.id == "trash") continue;
        for (auto& item : category.items) {
            item.selected = true;
            promised += item.bytes;
            items.push_back(item);
        }
    }
    ASSERT_GE(items.size(), 3u);
    // The store shares a file with the project: its detail says so.
    bool saysShared = false;
    for (const auto& item : items)
        if (item.url == f.at(".local/share/pnpm/store"))
            saysShared = item.detail.find(" of it is also linked from other folders and stays") != std::string::npos &&
                         item.sharedBytes > 0;
    EXPECT_TRUE(saysShared);
    ASSERT_TRUE(out.usage);
    EXPECT_EQ(out.usage->totalBytes, testing::duBytes({f.home.path()}).value_or(-1));

    const std::int64_t shared = allocated(f.at("Projects/site/node_modules/lib/x"));
    const std::int64_t before = testing::duBytes({f.home.path()}).value_or(-1);
    const CleanResult result = cleaner::run(platform, items, linuxProfile());
    EXPECT_TRUE(result.failures.empty()) << result.failures.front();
    EXPECT_EQ(before - testing::duBytes({f.home.path()}).value_or(-1), result.removedBytes);
    // Deleting both places that share a file frees it too, which neither promised.
    EXPECT_EQ(result.removedBytes, promised + shared);
}

}  // namespace
}  // namespace velmora::scanner
