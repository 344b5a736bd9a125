#include "scanner/outside.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <thread>

#include "platform/linux_platform.h"
#include "support/commands.h"
#include "support/fake_platform.h"
#include "support/fixture_home.h"
#include "support/namespaces.h"
#include "support/slow_fs.h"

namespace velmora::scanner {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::FixtureHome;
using testing::openDescriptorCount;

constexpr const char* kRunning = "6.1.0-21-amd64";

// A system's "/" in a temporary folder, with what a test puts in it.
class SystemTree {
public:
    SystemTree() : root_(fx_.outside() + "/system") { fs::create_directories(root_); }

    const std::string& root() const { return root_; }
    std::string at(std::string_view relative) const { return root_ + "/" + std::string(relative); }

    std::string dir(std::string_view relative) const {
        fs::create_directories(at(relative));
        return at(relative);
    }
    // A file holding `bytes` bytes of data, written.
    std::string file(std::string_view relative, std::int64_t bytes = 0) const {
        const std::string path = at(relative);
        fs::create_directories(fs::path(path).parent_path());
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) throw std::runtime_error("cannot create " + path);
        const std::string data(static_cast<std::size_t>(bytes), 's');
        const bool written = ::write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
        ::close(fd);
        if (!written) throw std::runtime_error("short write");
        return path;
    }
    void write(std::string_view relative, std::string_view text) const {
        const std::string path = file(relative);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        const bool written = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        if (fd >= 0) ::close(fd);
        if (!written) throw std::runtime_error("short write");
    }
    void link(std::string_view relative, const std::string& target) const {
        fs::create_directories(fs::path(at(relative)).parent_path());
        fs::create_symlink(target, at(relative));
    }
    void hardLink(std::string_view relative, std::string_view existing) const {
        fs::create_directories(fs::path(at(relative)).parent_path());
        fs::create_hard_link(at(existing), at(relative));
    }
    void letOthersIn() const { fx_.letOthersIn(); }
    // Every block written out: a file system that allocates late (ext4)
    // adds blocks then, and the counts compared must see the same ones.
    void settle() const {
        const int fd = ::open(root_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(::syncfs(fd), 0);
        ::close(fd);
    }

private:
    FixtureHome fx_;
    std::string root_;
};

// A system with something of every part, two places that cannot be read by
// anyone but root, and two homes: "home/me" and "tmp/box/me".
void buildSystem(const SystemTree& s) {
    s.file("var/cache/apt/archives/editor_1.0_amd64.deb", 70'000);
    s.file("var/cache/apt/archives/libfoo_2.1_amd64.deb", 30'001);
    s.file("var/cache/apt/archives/lock");
    s.dir("var/cache/apt/archives/partial");
    // A cache that is a link leads elsewhere: not the part's.
    s.file("elsewhere/pkg/huge.pkg.tar.zst", 2'000'000);
    s.link("var/cache/pacman/pkg", s.at("elsewhere/pkg"));

    for (int i = 0; i < 1000; ++i) s.file("var/log/app-" + std::to_string(i) + ".log", i % 7 == 0 ? 5'000 : 100);
    s.file("var/log/apt/history.log", 20'000);
    s.file("var/log/journal/abc/system.journal", 300'000);

    s.file(std::string("boot/vmlinuz-") + kRunning, 80'000);
    s.file(std::string("boot/initrd.img-") + kRunning, 120'000);
    s.file(std::string("usr/lib/modules/") + kRunning + "/kernel/fs/ext4.ko", 40'000);
    s.file("boot/vmlinuz-6.1.0-18-amd64", 60'000);
    s.file("boot/initrd.img-6.1.0-18-amd64", 90'000);
    s.file("boot/System.map-6.1.0-18-amd64", 10'000);
    s.file("usr/lib/modules/6.1.0-18-amd64/kernel/fs/btrfs.ko", 50'000);
    s.file("usr/lib/modules/6.1.0-18-amd64/modules.dep", 3'000);
    s.file("boot/vmlinuz-6.1.0-17-amd64", 55'000);                        // its modules are gone
    s.file("usr/lib/modules/6.1.0-9-amd64/kernel/net/tun.ko", 25'000);    // no image: no old kernel
    s.file("boot/grub/grub.cfg", 4'000);
    s.file("usr/bin/apt", 10);

    s.file("var/lib/flatpak/runtime/org.gnome.Platform/files.img", 150'000);
    s.file("var/lib/snapd/snaps/core22_1122.snap", 200'000);
    s.file("var/lib/snapd/snaps/firefox_3600.snap", 210'000);
    s.file("var/lib/docker/overlay2/layer/data", 50'000);
    ::chmod(s.at("var/lib/docker").c_str(), 0);
    s.file("var/lib/containers/storage/overlay/l1", 40'000);
    s.file("var/crash/app.crash", 10'000);
    s.file("var/crash/locked/core", 10'000);
    ::chmod(s.at("var/crash/locked").c_str(), 0);
    s.file("var/lib/systemd/coredump/core.app.1000.zst", 30'000);

    s.file("swapfile", 256 * 1024);
    s.file("swap two", 128 * 1024);
    s.file("dev/vda3", 10);
    s.file("gone (deleted)", 64 * 1024);
    s.write("proc/swaps",
           "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n"
           "/swapfile                               file\t\t256\t\t0\t\t-2\n"
           "/dev/vda3                               partition\t999\t\t0\t\t-3\n"
           "/gone\\040(deleted)                      file\t\t64\t\t0\t\t-4\n"
           "/swap\\040two                            file\t\t128\t\t0\t\t-5\n");

    s.file("tmp/build.o", 20'000);
    s.file("tmp/box/other", 15'000);
    s.file("tmp/box/me/.cache/big", 500'000);
    s.file("tmp/shared", 40'000);
    s.hardLink("var/tmp/shared-too", "tmp/shared");   // once in the temporary files
    s.hardLink("var/log/shared.log", "tmp/shared");   // and once in the logs
    s.file("var/tmp/session", 10'000);

    s.file("home/me/Documents/thesis.pdf", 300'000);
    s.file("home/ann/Videos/talk.webm", 70'000);
    s.link("home/anna", s.at("home/ann"));
    s.file("root/.bash_history", 1'000);
}

// What du counts for some places together, by lstat alone: every entry's
// blocks, a file with several links once (and not where `seen` already
// holds it: a place counted before), nothing on another file system,
// nothing of `skip` (nor its own blocks), nothing of `files` (a swap file is
// its own part's). What cannot be listed counts its own blocks alone.
std::int64_t countAsDu(const std::vector<std::string>& places, const std::string& skip,
                       std::set<std::pair<dev_t, ino_t>>& seen, const std::set<std::string>& files = {}) {
    std::int64_t bytes = 0;
    auto add = [&](auto&& self, const std::string& path, dev_t device) -> void {
        struct stat st;
        if (path == skip || files.contains(path) || ::lstat(path.c_str(), &st) != 0 || st.st_dev != device) return;
        if (!S_ISDIR(st.st_mode) && st.st_nlink > 1 && !seen.emplace(st.st_dev, st.st_ino).second) return;
        bytes += static_cast<std::int64_t>(st.st_blocks) * 512;
        if (!S_ISDIR(st.st_mode)) return;
        DIR* dir = ::opendir(path.c_str());
        if (!dir) return;
        std::vector<std::string> names;
        while (const dirent* e = ::readdir(dir))
            if (std::string_view(e->d_name) != "." && std::string_view(e->d_name) != "..") names.emplace_back(e->d_name);
        ::closedir(dir);
        for (const auto& name : names) self(self, path + "/" + name, device);
    };
    for (const auto& place : places) {
        struct stat st;
        if (::lstat(place.c_str(), &st) == 0) add(add, place, st.st_dev);
    }
    return bytes;
}

// A part as a few lines, its paths from the system's root (or marked as
// lying outside it), for comparing whole answers.
std::string describe(const std::vector<OutsidePart>& parts, const std::string& root) {
    std::string text;
    for (const auto& part : parts) {
        text += part.id + "\n";
        for (const auto& place : part.places)
            text += "  place " + (place.starts_with(root + "/") ? place.substr(root.size()) : "OUTSIDE " + place) + "\n";
        for (const auto& command : part.commands) text += "  command " + command + "\n";
        text += "  bytes " + (part.bytes ? std::to_string(*part.bytes) : std::string("unknown")) + "\n";
        if (part.unfinished) text += "  unfinished\n";
        if (part.partial) text += "  partial\n";
        for (const auto& held : part.held) text += "  held " + held.program + " " + std::to_string(held.bytes) + "\n";
    }
    return text;
}

platform::LinuxPlatform systemPlatform(const SystemTree& s, const std::string& home) {
    platform::LinuxPlatformOptions options;
    options.home = home;
    options.applicationDirs = std::vector<std::string>{};
    options.systemRoot = s.root();
    options.kernelRelease = kRunning;
    return platform::LinuxPlatform(options);
}

const std::vector<platform::HeldSpace> kHeldDeleted = {
    {"java", 300'000, false}, {"Firefox", 100'000, true}, {"Firefox", 50'000, false}, {"vim", 0, false}};

// Each part's places, commands and size, for a home folder in /home and one
// in /tmp, as a user who cannot read the folders only root may read: each
// part's size is what du counts of its places, of what can be read (a part
// read in part says so), each file with several links once across the parts
// (in the first, in order: the logs before the temporary files), a swap file
// only as one.
TEST(OutsideParts, EachPartIsWhatDuCountsOfItsPlaces) {
    struct Part {
        const char* id;
        std::vector<std::string> places;  // from the root
        std::vector<std::string> commands;
        bool partial = false;
    };
    const std::vector<Part> common = {
        {"packages", {"var/cache/apt/archives"}, {"sudo apt clean"}},
        // Its journal holds less than vacuuming keeps: no command would free anything.
        {"logs", {"var/log"}, {}},
        {"kernels",
         {"boot/vmlinuz-6.1.0-17-amd64", "boot/System.map-6.1.0-18-amd64", "boot/initrd.img-6.1.0-18-amd64",
          "boot/vmlinuz-6.1.0-18-amd64", "usr/lib/modules/6.1.0-18-amd64"},
         {"sudo apt autoremove --purge"}},
        {"flatpak", {"var/lib/flatpak"}, {"flatpak uninstall --unused"}},
        {"snaps", {"var/lib/snapd/snaps"}, {"sudo snap set system refresh.retain=2"}},
        {"containers",
         {"var/lib/docker", "var/lib/containers"},
         {"sudo docker system prune", "sudo podman system prune"},
         true},
        {"crashes",
         {"var/crash", "var/lib/systemd/coredump"},
         {"sudo rm /var/crash/*", "sudo rm /var/lib/systemd/coredump/*"},
         true},
        {"swap", {"swapfile", "swap two", "var/tmp/swap.img"}, {}},
        {"temp", {"tmp", "var/tmp"}, {}},
    };
    struct Case {
        const char* label;
        const char* home;
        std::vector<std::string> homes;
    };
    const std::vector<Case> cases = {
        {"a home in /home", "home/me", {"home/ann", "root"}},
        {"a home in /tmp", "tmp/box/me", {"home/ann", "home/me", "root"}},
    };

    SystemTree s;
    buildSystem(s);
    // A swap file among the temporary files is the swap's alone.
    s.file("var/tmp/swap.img", 64 * 1024);
    s.write("proc/swaps",
            "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n"
            "/swapfile                               file\t\t256\t\t0\t\t-2\n"
            "/dev/vda3                               partition\t999\t\t0\t\t-3\n"
            "/gone\\040(deleted)                      file\t\t64\t\t0\t\t-4\n"
            "/swap\\040two                            file\t\t128\t\t0\t\t-5\n"
            "/var/tmp/swap.img                       file\t\t64\t\t0\t\t-6\n");
    s.letOthersIn();
    s.settle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string home = s.at(c.home);
        // Measured, and counted as du would, both as a user who may not read what only root may.
        auto answers = testing::withoutPrivileges([&] {
            Walker walker(2, nullptr, Walker::Growth::whenWaitingOnDisk, MeasureRules{.ownBlocks = true});
            const auto platform = systemPlatform(s, home);
            const std::string measured = describe(
                measureOutside(platform, walker, home, kHeldDeleted, Clock::now() + std::chrono::hours(1)), s.root());

            std::vector<Part> parts = common;
            parts.push_back({"homes", c.homes, {}});
            std::set<std::pair<dev_t, ino_t>> seen;
            std::set<std::string> swapFiles;
            for (const auto& file : parts[7].places) swapFiles.insert(s.at(file));
            std::vector<OutsidePart> expected;
            for (const Part& part : parts) {
                OutsidePart e{part.id, {}, part.commands, std::nullopt, false, {}};
                for (const auto& place : part.places) e.places.push_back(s.at(place));
                e.bytes = countAsDu(e.places, home, seen, part.id == std::string("swap") ? std::set<std::string>{}
                                                                                          : swapFiles);
                e.partial = part.partial;
                expected.push_back(std::move(e));
            }
            expected.push_back({"held", {}, {}, 350'000, false, {{"java", 300'000}, {"Firefox", 50'000}}});
            return measured + "----\n" + describe(expected, s.root());
        });
        if (!answers) GTEST_SKIP() << "root could not give its privileges up here";
        const std::size_t split = answers->find("----\n");
        ASSERT_NE(split, std::string::npos) << *answers;
        EXPECT_EQ(answers->substr(0, split), answers->substr(split + 5));
    }
    // What du itself counts of the places that are read whole, the home left out.
    std::set<std::pair<dev_t, ino_t>> none;
    for (const char* place : {"var/cache/apt/archives", "var/lib/flatpak", "var/lib/snapd/snaps"}) {
        const auto du = testing::duBytes({s.at(place)}, {"--one-file-system"});
        if (du) {
            EXPECT_EQ(countAsDu({s.at(place)}, "", none), *du) << place;
        }
    }
}

// A part that holds no file is not shown, however many folders it has: a
// package cache after its cleanup keeps its lock and its empty "partial"
// folder, and there is nothing left to free there. Its folders' blocks stay
// with what no part explains. One that cannot be read is shown unknown.
TEST(OutsideParts, APartThatHoldsNoFileIsNotShown) {
    SystemTree s;
    s.file("var/cache/apt/archives/lock");
    s.dir("var/cache/apt/archives/partial");
    s.dir("var/lib/systemd/coredump");
    s.dir("var/lib/flatpak/repo/objects/00");
    s.dir("var/lib/flatpak/runtime");
    s.file("var/lib/snapd/snaps/core22_1122.snap", 20'000);
    s.dir("var/lib/docker/overlay2");
    ::chmod(s.at("var/lib/docker").c_str(), 0);
    s.file("home/me/Documents/notes.txt", 5'000);
    s.letOthersIn();
    s.settle();
    const std::string home = s.at("home/me");
    auto ids = testing::withoutPrivileges([&] {
        Walker walker(2, nullptr, Walker::Growth::whenWaitingOnDisk, MeasureRules{.ownBlocks = true});
        std::string text;
        for (const auto& part : measureOutside(systemPlatform(s, home), walker, home, {},
                                               Clock::now() + std::chrono::hours(1)))
            text += part.id + (part.bytes ? " " : " unknown ");
        return text;
    });
    ::chmod(s.at("var/lib/docker").c_str(), 0755);
    if (!ids) GTEST_SKIP() << "root could not give its privileges up here";
    EXPECT_EQ(*ids, "snaps containers unknown ");
}

// Past the deadline, or once asked to stop, nothing more is asked of the
// disk: every part not measured to its end is unfinished (its places as the
// system names them, no command that hangs on its size), the ones before it
// are whole, the held part is whole, and every folder the walks opened is
// closed. Stopped before it begins, at a deadline gone, by a request made
// before, and by one made while it walks (whenever it comes: a walk on a
// slow file system hears it for sure, SlowFileSystem below).
TEST(OutsideParts, PastTheStopNothingMoreIsMeasured) {
    SystemTree s;
    buildSystem(s);
    // Every folder readable, whoever runs the test.
    for (const char* locked : {"var/lib/docker", "var/crash/locked"}) ::chmod(s.at(locked).c_str(), 0755);
    const std::string home = s.at("home/me");
    const auto platform = systemPlatform(s, home);
    const auto all = platform.systemParts(home);
    struct Case {
        const char* label;
        Clock::duration deadline;  // from now
        bool cancelBefore;
        std::optional<std::uint64_t> cancelAfterFolders;  // listed
    };
    const std::vector<Case> cases = {
        {"a deadline gone", -std::chrono::seconds(1), false, std::nullopt},
        {"asked to stop before", std::chrono::hours(1), true, std::nullopt},
        {"asked to stop while it walks", std::chrono::hours(1), false, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::atomic<bool> cancel{c.cancelBefore};
        MeasureProgress progress;
        const int before = openDescriptorCount();
        std::vector<OutsidePart> parts;
        {
            std::atomic<bool> done{false};
            std::thread asking;
            if (c.cancelAfterFolders) {
                asking = std::thread([&] {
                    while (!done.load() && progress.folders.load() < *c.cancelAfterFolders)
                        std::this_thread::sleep_for(std::chrono::microseconds(50));
                    cancel.store(true);
                });
            }
            Walker walker(2, &progress, Walker::Growth::whenWaitingOnDisk, MeasureRules{.ownBlocks = true});
            parts = measureOutside(platform, walker, home, kHeldDeleted, Clock::now() + c.deadline, nullptr, &cancel);
            done.store(true);
            if (asking.joinable()) asking.join();
        }
        EXPECT_EQ(openDescriptorCount(), before);
        ASSERT_FALSE(parts.empty());
        EXPECT_EQ(parts.back().id, "held");
        EXPECT_EQ(parts.back().bytes, 350'000);
        parts.pop_back();
        bool stopped = false;
        std::set<std::pair<dev_t, ino_t>> seen;
        for (const auto& part : parts) {
            SCOPED_TRACE(part.id);
            stopped = stopped || part.unfinished;
            EXPECT_EQ(part.unfinished, stopped) << "a part after an unfinished one was measured";
            if (!part.unfinished) {
                EXPECT_EQ(part.bytes, countAsDu(part.places, home, seen));
                continue;
            }
            if (part.id == "logs") {
                EXPECT_TRUE(part.commands.empty());
            }
        }
        // Stopped before anything was measured: every part is told, unfinished.
        if (!c.cancelAfterFolders) {
            EXPECT_EQ(parts.size(), all.size());
            for (std::size_t i = 0; i < std::min(parts.size(), all.size()); ++i) {
                EXPECT_EQ(parts[i].id, all[i].id);
                EXPECT_EQ(parts[i].places, all[i].places);
                EXPECT_TRUE(parts[i].unfinished);
            }
        }
    }
}

// Another file system at a place, or another view of this one bound there,
// is no place of the part; one below a place is not entered.
TEST(OutsideParts, AnotherMountIsNeitherAPlaceNorEntered) {
    SystemTree s;
    buildSystem(s);
    for (const char* locked : {"var/lib/docker", "var/crash/locked"}) ::chmod(s.at(locked).c_str(), 0755);
    s.dir("var/log/journal/mounted");
    s.settle();
    const std::string home = s.at("home/me");
    auto result = testing::inMountNamespace([&]() -> std::string {
        if (!testing::mountTmpfs(s.at("var/lib/flatpak")) || !testing::mountTmpfs(s.at("var/log/journal/mounted")) ||
            !testing::bindMount(s.at("elsewhere/pkg"), s.at("var/lib/snapd/snaps")))
            return "the kernel refused a mount";
        s.file("var/log/journal/mounted/other.journal", 1'000'000);
        Walker walker(2, nullptr, Walker::Growth::whenWaitingOnDisk, MeasureRules{.ownBlocks = true});
        std::string ids;
        // A file linked from two parts counts in the first.
        std::set<std::pair<dev_t, ino_t>> seen;
        for (const auto& part : measureOutside(systemPlatform(s, home), walker, home, {},
                                               Clock::now() + std::chrono::hours(1))) {
            ids += part.id + " ";
            if (part.bytes != countAsDu(part.places, home, seen)) return part.id + " counted what it should not";
        }
        return ids;
    });
    if (!result) GTEST_SKIP() << "the kernel allows no user and mount namespace here";
    EXPECT_EQ(*result, "packages logs kernels containers crashes swap temp homes ");
}

// Which places a part keeps of those the platform gives, each with its own
// command: the part is left out when it keeps none, or keeps only what is
// empty.
TEST(OutsideParts, APlaceIsMeasuredOnlyWhereItIsNeitherALinkNorTheHome) {
    struct Case {
        const char* label;
        std::vector<std::string> places;  // from the system's root
        std::vector<std::string> kept;
    };
    const std::vector<Case> cases = {
        {"a folder", {"var/log"}, {"var/log"}},
        {"a file", {"swapfile"}, {"swapfile"}},
        {"a folder holding the home folder", {"home"}, {"home"}},
        {"two links of one file", {"tmp/shared", "var/tmp/shared-too"}, {"tmp/shared", "var/tmp/shared-too"}},
        {"a link beside a folder", {"var/cache/pacman/pkg", "var/cache/apt/archives"}, {"var/cache/apt/archives"}},
        {"a link to a folder", {"home/anna"}, {}},
        {"the home folder", {"home/me"}, {}},
        {"a folder inside the home folder", {"home/me/Documents"}, {}},
        {"nothing", {"var/lib/nothing"}, {}},
        {"a pipe", {"run/pipe"}, {}},
        {"an empty file", {"var/tmp/empty"}, {}},
    };
    SystemTree s;
    buildSystem(s);
    s.dir("run");
    ASSERT_EQ(::mkfifo(s.at("run/pipe").c_str(), 0600), 0);
    s.file("var/tmp/empty");
    s.settle();
    const std::string home = s.at("home/me");
    testing::FakePlatform platform(home);
    std::vector<OutsidePart> expected;
    // The two links of one file are three: the logs hold the third, and count it first.
    std::set<std::pair<dev_t, ino_t>> seen;
    for (const Case& c : cases) {
        platform::SystemPart part{c.label, {}, {}, true};
        for (const auto& place : c.places) {
            part.places.push_back(s.at(place));
            part.commands.push_back("free /" + place);
        }
        platform.parts.push_back(std::move(part));
        if (c.kept.empty()) continue;
        OutsidePart e{c.label, {}, {}, std::nullopt, false, {}};
        for (const auto& place : c.kept) {
            e.places.push_back(s.at(place));
            e.commands.push_back("free /" + place);
        }
        e.bytes = countAsDu(e.places, home, seen);
        expected.push_back(std::move(e));
    }
    // A walker that leaves folders' own blocks out is not the one that counts.
    for (const bool ownBlocks : {true, false}) {
        Walker walker(2, nullptr, Walker::Growth::whenWaitingOnDisk, MeasureRules{.ownBlocks = ownBlocks});
        EXPECT_EQ(describe(measureOutside(platform, walker, home, {}, Clock::now() + std::chrono::hours(1)), s.root()),
                  describe(expected, s.root()));
    }
}

// The commands shown are those that free what they stand beside: root's
// container stores each with its own engine run as root, no command for a
// modules folder whose kernel has no image (it stays in the remainder), and
// the journal's only where it holds more than vacuuming keeps (here a
// threshold of the test's own, against what the journal folder takes).
TEST(OutsideParts, CommandsFitWhatTheyFree) {
    struct Case {
        const char* label;
        std::vector<std::pair<std::string, std::int64_t>> files;  // below the root, with their bytes
        // What the journal may hold, above what it takes, before its command shows.
        std::int64_t journalRoom;
        std::vector<std::string> parts;  // "id: places | commands"
    };
    const std::vector<Case> cases = {
        {"root's container stores",
         {{"var/lib/docker/overlay2/l/data", 40'000}, {"var/lib/containers/storage/overlay/l/data", 30'000}},
         0,
         {"containers: /var/lib/docker /var/lib/containers | sudo docker system prune; sudo podman system prune"}},
        {"one of them",
         {{"var/lib/containers/storage/overlay/l/data", 30'000}},
         0,
         {"containers: /var/lib/containers | sudo podman system prune"}},
        {"a modules folder without its image",
         {{"boot/vmlinuz-6.1.0-21-amd64", 8'000}, {"usr/lib/modules/6.1.0-9-amd64/kernel/tun.ko", 25'000},
          {"usr/bin/apt", 10}},
         0,
         {}},
        {"an old kernel with its image",
         {{"boot/vmlinuz-6.1.0-21-amd64", 8'000}, {"boot/vmlinuz-6.1.0-9-amd64", 8'000},
          {"usr/lib/modules/6.1.0-9-amd64/kernel/tun.ko", 25'000}, {"usr/bin/apt", 10}},
         0,
         {"kernels: /boot/vmlinuz-6.1.0-9-amd64 /usr/lib/modules/6.1.0-9-amd64 | sudo apt autoremove --purge"}},
        {"a journal beyond what vacuuming keeps",
         {{"var/log/syslog", 50'000}, {"var/log/journal/abc/system.journal", 300'000}},
         -1,
         {"logs: /var/log | sudo journalctl --vacuum-size=200M"}},
        {"a journal that takes just what vacuuming keeps", {{"var/log/journal/abc/system.journal", 300'000}}, 0,
         {"logs: /var/log |"}},
        {"logs beyond it but not the journal",
         {{"var/log/syslog", 900'000}, {"var/log/journal/abc/system.journal", 30'000}},
         1,
         {"logs: /var/log |"}},
        {"no journal at all", {{"var/log/syslog", 900'000}}, 0, {"logs: /var/log |"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SystemTree s;
        for (const auto& [file, bytes] : c.files) s.file(file, bytes);
        s.dir("home/me");
        s.settle();
        const std::string home = s.at("home/me");
        testing::FakePlatform platform(home);
        platform.parts = systemPlatform(s, home).systemParts(home);
        for (auto& part : platform.parts) {
            if (!part.commandsWhen) continue;
            const auto journal = testing::duBytes({part.commandsWhen->folder});
            part.commandsWhen->moreThan = journal.value_or(0) + c.journalRoom;
        }
        Walker walker(2, nullptr, Walker::Growth::whenWaitingOnDisk, MeasureRules{.ownBlocks = true});
        std::vector<std::string> found;
        for (const auto& part : measureOutside(platform, walker, home, {}, Clock::now() + std::chrono::hours(1))) {
            if (part.id == "temp" || part.id == "homes") continue;
            std::string text = part.id + ":";
            for (const auto& place : part.places) text += " " + place.substr(s.root().size());
            text += " |";
            for (std::size_t i = 0; i < part.commands.size(); ++i) text += (i ? "; " : " ") + part.commands[i];
            found.push_back(text);
        }
        EXPECT_EQ(found, c.parts);
    }
}

// On a file system that answers each call slowly (20 ms a call, a folder
// of 3,000 files: a minute to list), the measuring returns within a second
// of its deadline, and within a second of being asked to stop, with the
// parts it could not finish unfinished.
TEST(OutsideParts, ASlowFileSystemKeepsItNoLongerThanItsDeadline) {
    if (const auto why = testing::SlowFileSystem::unavailable()) GTEST_SKIP() << *why;
    SystemTree s;
    s.dir("view");
    for (int i = 0; i < 3000; ++i) s.file("tree/var/log/app-" + std::to_string(i) + ".log", 10);
    s.file("tree/var/cache/apt/archives/tool_1.0_amd64.deb", 10'000);
    s.file("tree/home/me/notes.txt", 100);
    using std::chrono::milliseconds;
    auto failure = testing::inMountNamespace([&]() -> std::string {
        const auto fs = testing::SlowFileSystem::mount(s.at("tree"), s.at("view"), milliseconds(20), s.at("calls"));
        if (!fs) return "the slow file system did not come up";
        const std::string home = s.at("view/home/me");
        platform::LinuxPlatformOptions options;
        options.home = home;
        options.applicationDirs = std::vector<std::string>{};
        options.systemRoot = s.at("view");
        options.kernelRelease = kRunning;
        const platform::LinuxPlatform platform(options);
        std::string out;
        auto unfinishedLogs = [](const std::vector<OutsidePart>& parts) {
            return std::any_of(parts.begin(), parts.end(),
                               [](const OutsidePart& p) { return p.id == "logs" && p.unfinished && p.commands.empty(); });
        };
        {
            // Long enough to look at every place and begin listing the logs.
            const auto deadline = std::chrono::seconds(6);
            Walker walker(0, nullptr, Walker::Growth::whenWaitingOnDisk, MeasureRules{.ownBlocks = true});
            const auto start = Clock::now();
            const auto parts = measureOutside(platform, walker, home, {}, start + deadline);
            const auto past = std::chrono::duration_cast<milliseconds>(Clock::now() - start - deadline);
            if (past > std::chrono::seconds(1)) out += "past its deadline by " + std::to_string(past.count()) + " ms; ";
            if (!fs->waitForCall("/var/log/app-", milliseconds(0))) out += "the deadline came before the logs; ";
            if (!unfinishedLogs(parts)) out += "the logs read as measured; ";
        }
        {
            std::atomic<bool> cancel{false};
            std::vector<OutsidePart> parts;
            Clock::time_point returned;
            std::thread measuring([&] {
                Walker walker(0, nullptr, Walker::Growth::whenWaitingOnDisk, MeasureRules{.ownBlocks = true});
                parts = measureOutside(platform, walker, home, {}, Clock::now() + std::chrono::hours(1), nullptr,
                                       &cancel);
                returned = Clock::now();
            });
            const bool walking = fs->waitForCall("/var/log/app-", std::chrono::seconds(30));
            std::this_thread::sleep_for(milliseconds(300));
            const auto asked = Clock::now();
            cancel.store(true);
            measuring.join();
            if (!walking) out += "it never walked the logs; ";
            const auto late = std::chrono::duration_cast<milliseconds>(returned - asked);
            if (late > std::chrono::seconds(1)) out += "it went on " + std::to_string(late.count()) + " ms after the stop; ";
            if (!unfinishedLogs(parts)) out += "the stopped logs read as measured; ";
        }
        return out;
    });
    if (!failure) GTEST_SKIP() << "the kernel allows no user and mount namespace here";
    EXPECT_EQ(*failure, "");
}

// Deleted files still held make a part of their own where they lay outside
// the home folder, each program once.
TEST(OutsideHeld, OnlyWhatLayOutsideTheHomeFolder) {
    struct Case {
        const char* label;
        std::vector<platform::HeldSpace> held;
        std::string part;
    };
    const std::vector<Case> cases = {
        {"nothing held", {}, ""},
        {"all inside", {{"Firefox", 100'000, true}}, ""},
        {"nothing left of it", {{"vim", 0, false}}, ""},
        {"both sides",
         {{"Firefox", 100'000, true}, {"Firefox", 50'000, false}, {"java", 30'000, false}, {"java", 40'000, false}},
         "held\n  bytes 120000\n  held java 70000\n  held Firefox 50000\n"},
    };
    FixtureHome fx;
    const testing::FakePlatform platform(fx.path());
    Walker walker(1, nullptr, Walker::Growth::whenWaitingOnDisk, MeasureRules{.ownBlocks = true});
    for (const Case& c : cases) {
        EXPECT_EQ(describe(measureOutside(platform, walker, fx.path(), c.held, Clock::now()), fx.outside()), c.part)
            << c.label;
    }
}

}  // namespace
}  // namespace velmora::scanner
