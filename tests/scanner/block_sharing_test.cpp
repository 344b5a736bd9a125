// Sizes on the file systems that share and compress blocks, against what a
// real clean frees there. Each file system is a sparse loop image in the
// test's own temporary folder, mounted in a private mount namespace (btrfs
// and XFS cannot be mounted in a user namespace, so this needs root); the
// scan and the clean run as the user nobody, who owns the fixture home, so
// the way without root is the one tested. What a clean frees is the change
// of statvfs's f_bavail once the file system has committed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "cleaner/cleaner.h"
#include "layouts/profile.h"
#include "platform/extents.h"
#include "platform/linux_platform.h"
#include "probes/probes.h"
#include "present/presenter.h"
#include "scanner/scanner.h"
#include "scanner/walker.h"
#include "support/namespaces.h"

namespace fs = std::filesystem;
using namespace velmora;
using velmora::scanner::ExtentGroup;
using velmora::scanner::SharedExtent;
using velmora::scanner::sharedExtentGroups;

namespace {

constexpr uid_t kNobody = 65534;

// Runs a command (no shell: the words as given); its exit status.
int run(const std::vector<std::string>& words, std::string* output = nullptr) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return -1;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 2);
        ::close(pipeFds[0]);
        std::vector<char*> argv;
        for (const auto& w : words) argv.push_back(const_cast<char*>(w.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (output) *output = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool hasTool(const std::string& name) { return run({"sh", "-c", "command -v " + name}) == 0; }

bool kernelHas(const std::string& type) {
    std::ifstream in("/proc/filesystems");
    std::string line;
    while (std::getline(in, line))
        if (line.size() >= type.size() && line.substr(line.size() - type.size()) == type) return true;
    return false;
}

// Why the table cannot run here, or nothing.
std::optional<std::string> whyNot() {
    if (::geteuid() != 0) return "needs root: btrfs and XFS images are mounted only by root";
    if (::access("/dev/loop-control", W_OK) != 0) return "no loop devices here";
    for (const char* type : {"btrfs", "xfs", "ext4"})
        if (!kernelHas(type)) return std::string("the kernel has no ") + type;
    for (const char* tool : {"mkfs.btrfs", "mkfs.xfs", "mkfs.ext4", "btrfs", "compsize", "mount"})
        if (!hasTool(tool)) return std::string("no ") + tool + " (btrfs-progs, xfsprogs, btrfs-compsize)";
    return std::nullopt;
}

void writeBytes(const std::string& path, const std::string& data) {
    std::ofstream out(path, std::ios::binary);
    out << data;
}

// Text such as caches hold: records of words and numbers.
std::string jsonText(std::size_t size, unsigned seed) {
    static const char* words[] = {"alpha", "beta", "gamma", "delta", "name", "value", "tags", "https://example.com/a",
                                  "true", "false", "description", "Lorem ipsum dolor sit amet"};
    std::mt19937 rng(seed);
    std::string out = "[";
    while (out.size() < size) {
        out += "{\"id\":" + std::to_string(rng()) + ",\"name\":\"" + words[rng() % 12] + std::to_string(rng() % 9999) +
               "\",\"score\":0." + std::to_string(rng() % 999999) + ",\"text\":\"" + words[rng() % 12] + " " +
               words[rng() % 12] + " " + words[rng() % 12] + "\"},";
    }
    return out + "{}]";
}

std::string randomBytes(std::size_t size, unsigned seed) {
    std::mt19937_64 rng(seed);
    std::string out(size, '\0');
    for (std::size_t i = 0; i + 8 <= size; i += 8) {
        const std::uint64_t v = rng();
        std::memcpy(out.data() + i, &v, 8);
    }
    return out;
}

// One file system to try.
struct FileSystem {
    std::string name;
    std::vector<std::string> mkfs;  // the image's path goes last
    std::string options;            // mount options
    bool btrfs = false;
    bool compresses = false;
    bool reflinks = true;
};

// One kind of content in a cache folder of its own, cleaned on its own.
struct Case {
    std::string name;  // the cache folder's
    // Fills the folder (and what lies outside it) as root.
    std::function<void(const std::string& folder, const std::string& home)> make;
    bool needsReflinks = false;
    // Shown and freed are expected to be nothing (shared outside, inline, snapshot).
    bool freesNothingOn(const FileSystem& f) const { return nothing && (!needsReflinks || f.reflinks) && (!inlineOnly || f.btrfs); }
    bool nothing = false;
    bool inlineOnly = false;  // nothing only where small files are kept inline
};

std::string reflink(const std::string& from, const std::string& to) {
    return run({"cp", "--reflink=always", from, to}) == 0 ? std::string() : "cp --reflink failed for " + to + "\n";
}

std::vector<Case> cases() {
    std::vector<Case> out;
    out.push_back({"json", [](const std::string& f, const std::string&) { writeBytes(f + "/data.json", jsonText(24'000'000, 1)); }});
    out.push_back({"textfiles", [](const std::string& f, const std::string&) {
                       // Many small real-looking files, as a package folder holds them.
                       for (int i = 0; i < 1500; ++i)
                           writeBytes(f + "/m" + std::to_string(i) + ".js", jsonText(3000 + (i * 7919) % 60000, i));
                   }});
    out.push_back({"random", [](const std::string& f, const std::string&) { writeBytes(f + "/blob", randomBytes(30'000'000, 2)); }});
    Case outside{"reflinkoutside", [](const std::string& f, const std::string& home) {
                     writeBytes(home + "/Documents/original.bin", randomBytes(20'000'000, 3));
                     reflink(home + "/Documents/original.bin", f + "/copy.bin");
                 }};
    outside.needsReflinks = outside.nothing = true;
    out.push_back(outside);
    Case inside{"reflinksinside", [](const std::string& f, const std::string&) {
                    writeBytes(f + "/one.bin", randomBytes(10 * 1024 * 1024, 4));
                    for (int i = 0; i < 4; ++i) reflink(f + "/one.bin", f + "/copy" + std::to_string(i) + ".bin");
                }};
    inside.needsReflinks = true;
    out.push_back(inside);
    Case small{"inline", [](const std::string& f, const std::string&) {
                   for (int i = 0; i < 600; ++i) writeBytes(f + "/s" + std::to_string(i), randomBytes(1500, 100 + i));
               }};
    small.nothing = small.inlineOnly = true;
    out.push_back(small);
    Case both{"linksandreflinks", [](const std::string& f, const std::string&) {
                  writeBytes(f + "/a.bin", randomBytes(8 * 1024 * 1024, 5));
                  ::link((f + "/a.bin").c_str(), (f + "/a-link.bin").c_str());
                  reflink(f + "/a.bin", f + "/b.bin");
              }};
    both.needsReflinks = true;
    out.push_back(both);
    return out;
}

struct Outcome {
    std::int64_t shown = 0;
    std::int64_t removed = 0;
    unsigned long long availableBefore = 0;
    std::string detail;
    std::string failure;  // what did not add up on the disk, or went wrong
};

std::string folderOf(const std::string& home, const std::string& name) { return home + "/.cache/" + name; }

// As nobody: scans the home folder, finds the case's item, checks the disk
// adds up, reads f_bavail, cleans the item. Returns the outcome as words.
std::string scanAndClean(const std::string& home, const std::string& name) {
    platform::LinuxPlatformOptions options;
    options.home = home;
    const platform::LinuxPlatform platform(options);
    const LayoutProfile& profile = linuxProfile();
    const ScanOutput out = scanner::scan(platform, profile, {}, {});
    const std::string folder = folderOf(home, name);
    std::ostringstream text;
    std::optional<CleanItem> found;
    for (const auto& category : out.categories)
        for (const auto& item : category.items)
            if (item.url && *item.url == folder) found = item;
    std::string failure;
    if (out.usage && out.usage->disk) {
        const UsageMap& map = *out.usage;
        const DiskFigures& d = *map.disk;
        const std::int64_t outside = present::Presenter::outsideHome(map);
        const std::int64_t sum = map.homeBytes + map.heldBytes() + outside + d.reserved + d.setAside + d.available;
        if (sum != d.total) failure += "the disk does not add up: " + std::to_string(sum) + " for " + std::to_string(d.total) + "; ";
        if (map.homeBytes + map.heldBytes() > d.used)
            failure += "the home folder " + std::to_string(map.homeBytes) + " is above what is used " + std::to_string(d.used) + "; ";
        if (d.reserved < 0 || d.setAside < 0 || d.available < 0 || outside < 0) failure += "a part of the disk is negative; ";
    } else {
        failure += "no reading of the disk; ";
    }
    CleanItem item;
    if (found) {
        item = *found;
    } else {
        // Too small to be offered: it is cleaned all the same, to see that it frees nothing.
        item.name = name;
        item.url = folder;
        item.action = CleanAction::remove();
    }
    item.selected = true;
    struct statvfs vfs;
    ::statvfs(home.c_str(), &vfs);
    const CleanResult result = cleaner::run(platform, {item}, profile);
    text << (found ? found->bytes : 0) << " " << result.removedBytes << " " << vfs.f_bavail << "\n"
         << (found ? found->detail : std::string("-")) << "\n"
         << failure << (result.failures.empty() ? "" : result.failures.front());
    return text.str();
}

Outcome parse(const std::string& text) {
    Outcome o;
    std::istringstream in(text);
    in >> o.shown >> o.removed >> o.availableBefore;
    std::string rest;
    std::getline(in, rest);
    std::getline(in, o.detail);
    std::getline(in, o.failure, '\0');
    return o;
}

// compsize's disk usage of a folder, as root; -1 where it says nothing.
std::int64_t compsize(const std::string& folder) {
    std::string out;
    if (run({"compsize", "-b", folder}, &out) != 0) return -1;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string first, percent;
        std::int64_t disk = 0;
        if (words >> first >> percent >> disk && first == "TOTAL") return disk;
    }
    return -1;
}

void commitAll(const FileSystem& f, const std::string& mount) {
    if (f.btrfs) run({"btrfs", "filesystem", "sync", mount});
    ::sync();
    // XFS frees a deleted file's blocks a moment later: until the free space stops changing.
    struct statvfs before, now;
    ::statvfs(mount.c_str(), &before);
    for (int i = 0; i < 50; ++i) {
        ::usleep(20'000);
        ::statvfs(mount.c_str(), &now);
        if (now.f_bavail == before.f_bavail && i >= 2) break;
        before = now;
    }
}

// Everything on one file system, in the private namespace, as root; the
// failures as lines, and the table's rows in `table`.
std::string tryFileSystem(const FileSystem& f, const std::string& work, std::string& table) {
    const std::string image = work + "/" + f.name + ".img";
    const std::string mount = work + "/" + f.name;
    {
        std::ofstream(image).close();
        if (::truncate(image.c_str(), 3LL << 30) != 0) return "no room for a sparse image\n";
    }
    std::vector<std::string> mkfs = f.mkfs;
    mkfs.push_back(image);
    if (run(mkfs) != 0) return f.name + ": mkfs failed\n";
    fs::create_directories(mount);
    std::vector<std::string> mountCommand{"mount", "-o", "loop" + (f.options.empty() ? "" : "," + f.options), image, mount};
    if (run(mountCommand) != 0) return f.name + ": mount failed\n";
    std::string failures;
    const std::string home = mount + "/home";
    if (f.btrfs)
        run({"btrfs", "subvolume", "create", home});
    else
        fs::create_directories(home);
    fs::create_directories(home + "/Documents");
    const std::vector<Case> all = cases();
    for (const Case& c : all) {
        if (c.needsReflinks && !f.reflinks) continue;
        fs::create_directories(folderOf(home, c.name));
        c.make(folderOf(home, c.name), home);
    }
    // A snapshot of the home folder, last: from then on nothing shared counts in any item.
    const std::string snapshotted = "snapshotted";
    if (f.btrfs) {
        fs::create_directories(folderOf(home, snapshotted));
        writeBytes(folderOf(home, snapshotted) + "/data.json", jsonText(8'000'000, 9));
    }
    run({"chown", "-R", std::to_string(kNobody) + ":" + std::to_string(kNobody), mount});
    ::chmod(mount.c_str(), 0755);
    commitAll(f, mount);

    auto tryCase = [&](const std::string& name, bool nothing) {
        const std::int64_t stored = f.btrfs ? compsize(folderOf(home, name)) : -1;
        const auto said = velmora::testing::withoutPrivileges([&] { return scanAndClean(home, name); });
        if (!said) {
            failures += "root could not become nobody\n";
            return;
        }
        const Outcome o = parse(*said);
        commitAll(f, mount);
        struct statvfs vfs;
        ::statvfs(mount.c_str(), &vfs);
        const std::int64_t freed =
            (static_cast<std::int64_t>(vfs.f_bavail) - static_cast<std::int64_t>(o.availableBefore)) *
            static_cast<std::int64_t>(vfs.f_frsize);
        char row[512];
        std::snprintf(row, sizeof row, "| %-22s | %-16s | %12lld | %12lld | %12lld | %12lld | %s\n", f.name.c_str(),
                      name.c_str(), static_cast<long long>(o.shown), static_cast<long long>(o.removed),
                      static_cast<long long>(freed), static_cast<long long>(stored), o.detail.c_str());
        table += row;
        const std::string where = f.name + ", " + name + ": ";
        if (!o.failure.empty() && o.failure != "\n") failures += where + o.failure + "\n";
        // Blocks counted per file system allocation unit: a clean frees whole ones.
        const std::int64_t slack = 64 * 1024;
        for (const auto& [what, figure] : {std::pair{"shown", o.shown}, std::pair{"reported freed", o.removed}}) {
            if (nothing) {
                if (figure > slack) failures += where + what + " " + std::to_string(figure) + ", yet it frees nothing\n";
                continue;
            }
            // Never more than a clean frees; where compressed, an estimate of at least 85 %.
            if (static_cast<double>(figure) > 1.05 * static_cast<double>(freed) + static_cast<double>(slack))
                failures += where + what + " " + std::to_string(figure) + " is above what the clean freed, " +
                            std::to_string(freed) + "\n";
            // A clean may free more than any size counts: XFS gives back its inodes' own blocks too.
            const double least = 0.85;
            if (static_cast<double>(figure) < least * static_cast<double>(freed) - static_cast<double>(slack))
                failures += where + what + " " + std::to_string(figure) + " is far below what the clean freed, " +
                            std::to_string(freed) + "\n";
        }
        if (nothing && freed > slack) failures += where + "the clean freed " + std::to_string(freed) + "\n";
    };
    for (const Case& c : all) {
        if (c.needsReflinks && !f.reflinks) continue;
        tryCase(c.name, c.freesNothingOn(f));
    }
    if (f.btrfs) {
        run({"btrfs", "subvolume", "snapshot", "-r", home, mount + "/home-snapshot"});
        commitAll(f, mount);
        tryCase(snapshotted, true);
        // Where the home holds shared blocks that a snapshot keeps, the map says what is outside.
        const auto said = velmora::testing::withoutPrivileges([&] {
            platform::LinuxPlatformOptions options;
            options.home = home;
            const platform::LinuxPlatform platform(options);
            const ScanOutput out = scanner::scan(platform, linuxProfile(), {}, {});
            if (!out.usage || !out.usage->blocksSharedOutside) return std::string("the map does not see the snapshot's blocks\n");
            const auto part = platform.snapshotPart(home, true);
            if (!part || part->commands.empty() || part->commands.front().rfind("sudo ", 0) != 0)
                return std::string("no snapshots part with its listing command\n");
            return std::string();
        });
        if (said) failures += *said;
    }
    run({"umount", mount});
    fs::remove(image);
    return failures;
}

}  // namespace

// The table: each kind of content on each file system, what Velmora shows
// and says it freed, against what the clean freed, with compsize beside it.
TEST(BlockSharing, ShownSizesAreWhatACleanFreesOnEveryFileSystem) {
    if (const auto reason = whyNot()) GTEST_SKIP() << *reason;
    const std::string templ = (fs::temp_directory_path() / "velmora-blocks-XXXXXX").string();
    std::vector<char> buffer(templ.begin(), templ.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) GTEST_SKIP() << "no temporary folder";
    const std::string work = buffer.data();
    ::chmod(work.c_str(), 0755);

    const std::vector<FileSystem> systems = {
        {"btrfs zstd:1", {"mkfs.btrfs", "-q", "-f"}, "compress=zstd:1", true, true, true},
        {"btrfs", {"mkfs.btrfs", "-q", "-f"}, "", true, false, true},
        {"xfs reflink=1", {"mkfs.xfs", "-q", "-f", "-m", "reflink=1"}, "", false, false, true},
        {"ext4", {"mkfs.ext4", "-q", "-F"}, "", false, false, false},
    };
    std::string table =
        "| file system            | content          |        shown | said freed   |        freed |     compsize | detail\n";
    std::string failures;
    for (const FileSystem& f : systems) {
        std::string rows;
        // Each file system in a child of its own, in a mount namespace of its own.
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::close(pipeFds[0]);
            std::string text;
            if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
                text = "no private mount namespace\n";
            } else {
                const std::string fail = tryFileSystem(f, work, rows);
                text = rows + "\x1e" + fail;
            }
            ::write(pipeFds[1], text.data(), text.size());
            ::_exit(0);
        }
        ::close(pipeFds[1]);
        std::string text;
        char chunk[4096];
        ssize_t n;
        while ((n = ::read(pipeFds[0], chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(n));
        ::close(pipeFds[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        const std::size_t split = text.find('\x1e');
        if (split == std::string::npos) {
            failures += f.name + ": " + text;
            continue;
        }
        table += text.substr(0, split);
        failures += text.substr(split + 1);
    }
    fs::remove_all(work);
    std::printf("%s", table.c_str());
    EXPECT_EQ(failures, "") << table;
}

// What the mount says it compresses with, as /proc/self/mountinfo writes its options.
TEST(BlockSharing, TheMountsCompressionIsReadFromItsOptions) {
    using platform::Compression;
    const struct {
        const char* options;
        Compression compression;
        int level;
    } rows[] = {
        {"rw,relatime,compress=zstd:1,ssd,space_cache=v2", Compression::zstd, 1},
        {"rw,compress-force=zstd:7", Compression::zstd, 7},
        {"rw,compress=zstd", Compression::zstd, 3},
        {"rw,compress=zlib", Compression::zlib, 3},
        {"rw,compress=zlib:9", Compression::zlib, 9},
        {"rw,compress=lzo", Compression::lzo, 0},
        {"rw,relatime,ssd,space_cache=v2", Compression::unknown, 0},
        {"rw,compress=no", Compression::unknown, 0},
    };
    for (const auto& row : rows) {
        const auto [compression, level] = platform::mountCompression(row.options);
        EXPECT_EQ(compression, row.compression) << row.options;
        EXPECT_EQ(level, row.level) << row.options;
    }
}

TEST(BlockSharing, ACompressedExtentTakesWholeBlocksAndNoMoreThanTheRoomBeforeTheNext) {
    using platform::Compression;
    const std::string zeros(128 * 1024, '\0');
    const std::string noise = randomBytes(128 * 1024, 7);
    for (Compression c : {Compression::zstd, Compression::zlib, Compression::lzo}) {
        EXPECT_EQ(*platform::compressedSize(c, 1, zeros), 4096) << static_cast<int>(c);
        // What does not compress is never said to take more than it holds.
        EXPECT_EQ(*platform::compressedSize(c, 1, noise), 128 * 1024) << static_cast<int>(c);
    }
    EXPECT_FALSE(platform::compressedSize(Compression::unknown, 0, zeros));
    const std::vector<std::uint64_t> starts{1'000'000, 1'020'480, 2'000'000};
    EXPECT_EQ(platform::roomBeforeNext(1'000'000, 131072, starts), 20480);
    EXPECT_EQ(platform::roomBeforeNext(1'020'480, 131072, starts), 131072);  // capped at its length
    EXPECT_EQ(platform::roomBeforeNext(2'000'000, 5000, starts), 8192);      // the last one: whole blocks
    platform::FileExtent unknown{1'000'000, 131072, -1, false, true};
    EXPECT_EQ(platform::storedBytes(unknown, 20480), 131072);  // no estimate: as long as it was before
    platform::FileExtent estimated{1'000'000, 131072, 24576, false, true};
    EXPECT_EQ(platform::storedBytes(estimated, 20480), 20480);
}

// The rule for shared blocks, as for hard links: once, and where all the references lie.
TEST(BlockSharing, SharedExtentsGroupByPlaceOnTheDisk) {
    auto ref = [](std::uint64_t physical, std::uint64_t length, std::uint64_t inode, std::uint32_t folder,
                  bool shared = true, std::uint32_t links = 1) {
        SharedExtent e;
        e.volume = 1;
        e.physical = physical;
        e.length = length;
        e.estimate = static_cast<std::int64_t>(length);
        e.device = 9;
        e.inode = inode;
        e.links = links;
        e.folder = folder;
        e.shared = shared;
        return e;
    };
    std::vector<std::uint64_t> starts;
    {
        // A file and its copy; a part of it cloned into a third: one extent, its length once.
        std::vector<SharedExtent> extents{ref(4096, 300'000, 1, 1), ref(4096, 300'000, 2, 2), ref(4096, 131072, 3, 3)};
        const auto groups = sharedExtentGroups(extents, starts);
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_EQ(groups[0].bytes, 300'000);
        EXPECT_EQ(groups[0].refs.size(), 3u);
        EXPECT_FALSE(groups[0].seenOnce);
        EXPECT_TRUE(groups[0].allLinksSeen);
    }
    {
        // Flagged shared with one file referring to it: what shares it lies elsewhere.
        std::vector<SharedExtent> extents{ref(4096, 8192, 1, 1), ref(1 << 20, 8192, 2, 1), ref(1 << 20, 8192, 3, 2)};
        const auto groups = sharedExtentGroups(extents, starts);
        ASSERT_EQ(groups.size(), 2u);
        EXPECT_TRUE(groups[0].seenOnce);
        EXPECT_FALSE(groups[1].seenOnce);
    }
    {
        // A file with two links seen through one: the other keeps its blocks.
        std::vector<SharedExtent> extents{ref(4096, 8192, 1, 1, false, 2)};
        const auto groups = sharedExtentGroups(extents, starts);
        ASSERT_EQ(groups.size(), 1u);
        EXPECT_FALSE(groups[0].allLinksSeen);
        EXPECT_FALSE(groups[0].seenOnce);
    }
    {
        // Compressed extents next to one another: each takes the room before the next.
        std::vector<SharedExtent> extents{ref(1'000'000, 131072, 1, 1, false), ref(1'020'480, 131072, 1, 1, false)};
        for (auto& e : extents) {
            e.encoded = true;
            e.estimate = 40960;
        }
        std::vector<std::uint64_t> seen{1'000'000, 1'020'480, 1'040'960};
        const auto groups = sharedExtentGroups(extents, seen);
        ASSERT_EQ(groups.size(), 2u);
        EXPECT_EQ(groups[0].bytes, 20480);
        EXPECT_EQ(groups[0].before, 131072);
        EXPECT_EQ(groups[1].bytes, 20480);
    }
}

// What btrfs sets aside for information about files is its own part of the disk, never the administrator's.
TEST(BlockSharing, TheDiskNamesWhatTheFileSystemSetsAside) {
    platform::VolumeCapacity capacity{1000, 600, 600, 700, 80};
    const DiskInfo disk = diskFromCapacity(capacity);
    EXPECT_EQ(disk.setAside, 80);
    EXPECT_EQ(disk.reserved, 20);
    EXPECT_EQ(disk.used + disk.reserved + disk.setAside + disk.free, disk.total);
    // Never more than what the user may not fill.
    const DiskInfo over = diskFromCapacity(platform::VolumeCapacity{1000, 600, 600, 650, 200});
    EXPECT_EQ(over.setAside, 50);
    EXPECT_EQ(over.reserved, 0);

    UsageMap map;
    map.homePath = "/home/u";
    map.homeBytes = 100;
    map.disk = DiskFigures{1000, 300, 20, 600, 80};
    map.outsideMeasured = true;
    OutsidePart snapshots;
    snapshots.id = "snapshots";
    snapshots.commands = {"sudo snapper list"};
    map.outside.push_back(snapshots);
    const present::Presenter presenter(linuxProfile().words);
    const auto rows = presenter.explanations(map);
    const auto setAside = std::find_if(rows.begin(), rows.end(), [](const auto& e) {
        return e.kind == present::Explanation::Kind::setAside;
    });
    ASSERT_NE(setAside, rows.end());
    EXPECT_EQ(setAside->title, "Set aside by the file system for information about your files");
    EXPECT_EQ(setAside->lines, std::vector<std::string>{"Space btrfs keeps for information about your files. Files can't use it."});
    const auto parts = presenter.outsideParts(map);
    const auto part = std::find_if(parts.begin(), parts.end(), [](const auto& p) { return p.id == "snapshots"; });
    ASSERT_NE(part, parts.end());
    EXPECT_EQ(part->name, "Snapshots");
    EXPECT_EQ(part->command, "sudo snapper list");
    EXPECT_EQ(part->details, std::vector<std::string>{"Old copies of files kept by the file system's snapshots"});
    const auto system = std::find_if(parts.begin(), parts.end(), [](const auto& p) { return p.id == "system"; });
    ASSERT_NE(system, parts.end());
    EXPECT_EQ(system->details, std::vector<std::string>{"Includes the old copies of files the snapshots keep"});

    CleanItem item;
    item.sharedBytes = 3'200'000'000;
    EXPECT_EQ(presenter.sharedNote(item), "3.2 GB of it is also linked from other folders and stays");
    item.sharesBlocks = true;
    EXPECT_EQ(presenter.sharedNote(item), "3.2 GB of it is shared with other files or a snapshot and stays");
}
