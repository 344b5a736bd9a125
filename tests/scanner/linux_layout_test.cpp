// The Linux layout on a Linux home folder: what each category finds, what it
// never offers, what a running program blocks, and words that never name a
// system the user does not run.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/magic.h>
#include <signal.h>
#include <spawn.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>

#include "cleaner/safety.h"
#include "layouts/profile.h"
#include "platform/linux_platform.h"
#include "scanner/builders.h"
#include "scanner/measure.h"
#include "scanner/scanner.h"
#include "platform/user_dirs.h"
#include "support/commands.h"
#include "support/fake_platform.h"
#include "support/fixture_home.h"
#include "support/home_walk.h"
#include "support/linux_home.h"

namespace velmora::scanner {
namespace {

using testing::FixtureHome;
using testing::LinuxHome;

struct Found {
    std::string category;
    std::string name;
    std::string detail;
    std::int64_t bytes;
    bool selected;
    bool operator==(const Found&) const = default;
};

void PrintTo(const Found& f, std::ostream* out) {
    *out << f.category << " | " << f.name << " | " << f.detail << " | " << f.bytes << (f.selected ? " | selected" : "");
}

struct Scan {
    ScanOutput out;
    std::vector<std::string> lines;
};

Scan scanLinux(const platform::Platform& platform, const std::vector<RunningApp>& apps = {}) {
    Scan s;
    s.out = scan(platform, linuxProfile(), apps, [&](const std::string& line) { s.lines.push_back(line); });
    return s;
}

std::vector<Found> foundIn(const ScanOutput& out) {
    std::vector<Found> found;
    for (const auto& c : out.categories) {
        for (const auto& i : c.items)
            found.push_back(Found{c.id, i.name, c.id == "olddownloads" ? "" : i.detail, i.bytes, i.selected});
    }
    return found;
}

// The expected items in pipeline order: categories as the catalogue lists
// them, largest first within each.
std::vector<Found> expectedOf(const LinuxHome& fixture) {
    std::vector<Found> expected;
    for (const auto& entry : linuxProfile().catalogue) {
        std::vector<Found> here;
        for (const auto& i : fixture.expected())
            if (i.category == entry.id) here.push_back(Found{i.category, i.name, i.detail, i.bytes, i.selected});
        std::stable_sort(here.begin(), here.end(), [](const Found& a, const Found& b) { return a.bytes > b.bytes; });
        expected.insert(expected.end(), here.begin(), here.end());
    }
    return expected;
}

TEST(LinuxLayout, FindsWhatALinuxHomeHoldsAndNothingElse) {
    FixtureHome home;
    LinuxHome fixture(home);
    testing::FakePlatform platform(home.path());
    fixture.applyTo(platform);
    const Scan s = scanLinux(platform);

    const std::vector<Found> found = foundIn(s.out), expected = expectedOf(fixture);
    for (std::size_t i = 0; i < std::max(found.size(), expected.size()); ++i) {
        if (i >= found.size()) ADD_FAILURE() << "not found: " << ::testing::PrintToString(expected[i]);
        else if (i >= expected.size()) ADD_FAILURE() << "found besides: " << ::testing::PrintToString(found[i]);
        else EXPECT_EQ(found[i], expected[i]) << "item " << i;
    }
    for (const auto& c : s.out.categories) {
        for (const auto& i : c.items) {
            for (const auto& never : fixture.neverListed()) EXPECT_NE(i.url, never) << c.id << ": " << i.name;
        }
    }
    EXPECT_EQ(s.lines, (std::vector<std::string>{"Reading app caches", "Reading logs", "Checking developer caches",
                                                 "Looking for build folders", "Checking Android emulators",
                                                 "Looking at developer tools", "Looking for leftovers of removed apps",
                                                 "Looking at Downloads",
                                                 "Finding very large files", "Checking the Trash", "Gathering tips"}));
    EXPECT_FALSE(s.out.needsFullDiskAccess);
    std::vector<std::string> tips;
    for (const auto& t : s.out.tips) tips.push_back(t.title);
    // Nothing held and no snapshots: no tip about space that isn't free yet.
    EXPECT_EQ(tips, (std::vector<std::string>{"Your system's own cleanup", "Steam games", "Cloud folders"}));
}

// A program with a desktop entry, started from a copy of sleep under its own
// name, that holds `file` open until the test ends.
class ProgramHolding {
public:
    ProgramHolding(FixtureHome& home, const std::string& program, const std::string& name, const std::string& file)
        : apps_(home.outside() + "/applications") {
        const std::string bin = home.outside() + "/" + program;
        std::filesystem::copy_file("/bin/sleep", bin);
        std::filesystem::permissions(bin, std::filesystem::perms::owner_all);
        std::filesystem::create_directories(apps_);
        std::ofstream(apps_ + "/" + program + ".desktop")
            << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=" << bin << " %u\n";
        std::string script = "exec 3<'" + file + "'; exec '" + bin + "' 30";
        char sh[] = "/bin/sh", dashC[] = "-c";
        char* argv[] = {sh, dashC, script.data(), nullptr};
        if (posix_spawn(&child_, "/bin/sh", nullptr, nullptr, argv, environ) != 0) child_ = 0;
        const std::string exe = "/proc/" + std::to_string(child_) + "/exe";
        for (int i = 0; child_ && i < 500; ++i) {
            std::error_code ec;
            if (std::filesystem::read_symlink(exe, ec) == bin) break;
            ::usleep(10'000);
        }
    }
    ~ProgramHolding() {
        if (!child_) return;
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }
    bool started() const { return child_ != 0; }
    const std::string& applications() const { return apps_; }

private:
    std::string apps_;
    pid_t child_ = 0;
};

// The category's items with their blocked reasons ("" when not blocked); a
// blocked item is never selected.
std::map<std::string, std::string> blockedIn(const ScanOutput& out, const std::string& id) {
    std::map<std::string, std::string> reasons;
    for (const auto& c : out.categories)
        if (c.id == id)
            for (const auto& item : c.items) {
                EXPECT_EQ(item.selected && item.blockedReason, false) << item.name;
                reasons[item.name] = item.blockedReason.value_or("");
            }
    return reasons;
}

// Firefox keeps its cache in ~/.cache/mozilla, a name no running
// application's name or identifier matches; the open file blocks it. A
// running emulator holds its disk: resetting it is blocked, named.
TEST(LinuxLayout, AProgramHoldingAFileBlocksWhatHoldsIt) {
    struct Case {
        const char* program;
        const char* name;
        std::string file;
        const char* category;
        const char* item;
    };
    const Case cases[] = {
        {"firefox", "Firefox", "", "caches", "mozilla"},
        {"qemu-system-x86_64", "Android Emulator", ".android/avd/Pixel_8_API_34.avd/userdata-qemu.img",
         "emulators", "Pixel 8 Pro"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        FixtureHome home;
        LinuxHome fixture(home);
        const std::string file = c.file.empty() ? fixture.firefoxCacheFile() : home.at(c.file);
        ProgramHolding program(home, c.program, c.name, file);
        ASSERT_TRUE(program.started());

        platform::LinuxPlatformOptions options;
        options.home = home.path();
        options.applicationDirs = std::vector<std::string>{program.applications()};
        options.systemRoot = fixture.systemRoot();
        platform::LinuxPlatform platform(options);
        const Scan s = scanLinux(platform);

        const auto reasons = blockedIn(s.out, c.category);
        ASSERT_TRUE(reasons.contains(c.item));
        for (const auto& [name, reason] : reasons) {
            EXPECT_EQ(reason, name == c.item ? std::string(c.name) + " is open \xE2\x80\x94 quit it to include this"
                                             : std::string())
                << name;
        }
        // Every other safe-tier cache stays selected.
        for (const auto& cat : s.out.categories) {
            if (cat.id != "caches") continue;
            for (const auto& item : cat.items) {
                if (!item.blockedReason) {
                    EXPECT_TRUE(item.selected) << item.name;
                }
            }
        }
    }
}

// What log rotation leaves beside a program's log is a log too, each file an
// item of its own under the program's name, with the size rule applied to
// each; what only looks like one is not. Every one offered passes the safety
// check, which allows exactly those names.
TEST(LinuxLayout, RotatedLogsAreLogsEachOnItsOwn) {
    struct Row {
        const char* file;  // in .local/state
        bool offered;
        std::int64_t bytes = 300'000;
        bool folder = false;
    };
    const Row rows[] = {
        {"synchro/synchro.log", true},
        {"synchro/synchro.log.1", true, 2'670'000},
        {"synchro/synchro.log.12", true},
        {"synchro/synchro.log.2.gz", true},
        {"synchro/synchro.log.3.xz", true},
        {"synchro/synchro.log.4.zst", true},
        {"synchro/synchro.log.5.bz2", true},
        {"synchro/synchro.log.old", true},
        {"synchro/synchro.log-20250101", true},
        {"synchro/synchro.log-20250102.gz", true},
        {"synchro/synchro.log-20250103.zst", true},
        {"synchro/synchro.log.6", false, 190'000},  // each file is held to the size rule
        {"synchro/synchro.log.7.tar", false},
        {"synchro/synchro.log.x", false},
        {"synchro/synchro.log.", false},
        {"synchro/synchro.log-", false},
        {"synchro/synchro.log-2025", false},
        {"synchro/synchro.log-202501011", false},
        {"synchro/synchro.log.old.1", false},
        {"synchro/synchro.logs.1", false},
        {"synchro/.log.1", false},
        {"synchro/synchro.log.8", false, 300'000, true},  // a folder is a log folder only by its name
        {"nvim/log", true},
        {"nvim/log.1", true},
        {"nvim/log.old", true},
        {"nvim/log.1.gz", false},
        {"tool/log.1", false},  // no "log" beside it: nothing says what it is
        {"tool/log.old", false},
        {"tool/logs", true, 300'000, true},
    };
    FixtureHome home;
    for (const Row& row : rows) {
        const std::string relative = std::string(".local/state/") + row.file;
        if (row.folder) home.reserve(relative + "/a", row.bytes);
        else home.reserve(relative, row.bytes);
    }
    testing::FakePlatform platform(home.path());
    const Scan s = scanLinux(platform);
    std::map<std::string, const CleanItem*> logs;
    for (const auto& c : s.out.categories)
        if (c.id == "logs")
            for (const auto& item : c.items) logs[*item.url] = &item;
    const cleaner::SafetyCheck safety(platform, linuxProfile());
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        const std::string path = home.at(std::string(".local/state/") + row.file);
        ASSERT_EQ(logs.contains(path), row.offered);
        if (!row.offered) continue;
        const std::string program = std::string(row.file).substr(0, std::string(row.file).find('/'));
        EXPECT_EQ(logs[path]->name, program);
        EXPECT_TRUE(logs[path]->selected);
        EXPECT_TRUE(safety.allows(path));
    }
    // A rotated log a program holds open is blocked alone.
    platform.held = {{home.at(".local/state/synchro/synchro.log.1"), 10, "synchro"}};
    for (const auto& c : scanLinux(platform).out.categories) {
        if (c.id != "logs") continue;
        for (const auto& item : c.items)
            EXPECT_EQ(item.blockedReason.has_value(), item.url == home.at(".local/state/synchro/synchro.log.1"))
                << *item.url;
    }
}

// A build folder a shell works in, an AppImage that runs, a disk image a
// virtual machine has open: every category that blocks by name also blocks by use.
TEST(LinuxLayout, WhatIsInUseIsBlockedInEveryCategoryThatBlocks) {
    FixtureHome home;
    LinuxHome fixture(home);
    testing::FakePlatform platform(home.path());
    fixture.applyTo(platform);
    const std::string downloads = home.at("T\xC3\xA9l\xC3\xA9" "chargements");
    platform.held = {
        {home.at(".cache/pip/wheels/x.whl"), 10, "pip"},
        {home.at("Projects/tool/target"), 11, "bash"},
        {downloads + "/Tool-1.0.AppImage", 12, "Tool"},
        {home.at("Videos/film.mkv"), 13, "Boxes"},
        {home.at(".local/state/tool/logs/now.log"), 14, "tool"},
        {home.at(".xsession-errors"), 15, "Xorg"},
        {home.at(".local/share/Steam/steamapps/shadercache/570/a.bin"), 16, "steam"},
        {home.at(".config/Code/CachedData/x"), 17, "Visual Studio Code"},
        {home.at(".android/avd/Pixel_8_API_34.avd/userdata-qemu.img"), 18, "qemu-system-x86_64"},
        {home.at("Android/Sdk/system-images/android-33/default/x86_64/system.img"), 18, "qemu-system-x86_64"},
    };
    const Scan s = scanLinux(platform);
    std::map<std::string, std::string> blocked;
    for (const auto& c : s.out.categories) {
        for (const auto& i : c.items) {
            if (i.blockedReason) blocked[c.id + "/" + i.name] = *i.blockedReason;
        }
    }
    const std::string open = " is open \xE2\x80\x94 quit it to include this";
    EXPECT_EQ(blocked, (std::map<std::string, std::string>{
                           {"devcaches/pip cache", "pip" + open},
                           {"buildfolders/tool \xC2\xB7 target", "bash" + open},
                           {"installers/Tool-1.0.AppImage", "Tool" + open},
                           {"large/film.mkv", "Boxes" + open},
                           {"logs/tool", "tool" + open},
                           {"logs/.xsession-errors", "Xorg" + open},
                           {"caches/Steam shader cache", "steam" + open},
                           {"caches/Visual Studio Code \xC2\xB7 CachedData", "Visual Studio Code" + open},
                           {"emulators/Pixel 8 Pro", "qemu-system-x86_64" + open},
                           {"emulators/System image \xC2\xB7 android-33 \xC2\xB7 default \xC2\xB7 x86_64",
                            "qemu-system-x86_64" + open},
                       }));
}

// Running cmake in the home folder by mistake leaves a cache at its top; a
// cache directory tag may sit there or in Downloads too. None of them makes
// the home folder or a download folder a build folder: the walk goes on
// below, where the real build folders and large files are.
TEST(LinuxLayout, AMarkerAtTheTopOfTheHomeFolderSwallowsNothing) {
    FixtureHome home;
    const std::string tag = "Signature: 8a477f597d28d172789f06886806bc55\n";
    home.file("CMakeCache.txt", 10);
    home.write("CACHEDIR.TAG", tag);
    home.write("Downloads/CACHEDIR.TAG", tag);
    home.write("Desk/CMakeCache.txt", "");
    home.write(".config/user-dirs.dirs", "XDG_DESKTOP_DIR=\"$HOME/Desk\"\n");
    home.write("Projects/app/Cargo.toml", "[package]\n");
    home.file("Projects/app/target/debug/app", 10);
    home.write("Projects/web/build/CACHEDIR.TAG", tag);
    home.sparse("Videos/film.mkv", 600'000'000);
    home.sparse("Downloads/disk.iso", 600'000'000);
    testing::FakePlatform platform(home.path());
    testing::WalkedHome walked(platform, linuxProfile());
    const FoundPaths& found = walked.walk().found();
    EXPECT_EQ(found.folders, (std::vector<std::string>{home.at("Projects/app/target"), home.at("Projects/web/build")}));
    EXPECT_EQ(found.files, (std::vector<std::string>{home.at("Downloads/disk.iso"), home.at("Videos/film.mkv")}));
}

// Each marker of a project's build folder, and beside it a decoy that must
// not be taken: the folder without the project file, or a look-alike name.
TEST(LinuxLayout, BuildFoldersAreKnownByWhatStandsBesideThem) {
    struct Row {
        const char* folder;           // relative to the home folder
        std::vector<const char*> files;  // written beside it or in it, relative to the home folder
        bool found;
    };
    const Row rows[] = {
        {"p/npm/node_modules", {"p/npm/package.json"}, true},
        {"p/rust/target", {"p/rust/Cargo.toml"}, true},
        {"p/tox/.tox", {"p/tox/tox.ini"}, true},
        {"p/nox/.nox", {"p/nox/noxfile.py"}, true},
        {"p/gradle1/build", {"p/gradle1/build.gradle"}, true},
        {"p/gradle1/.gradle", {"p/gradle1/build.gradle"}, true},
        {"p/gradle2/build", {"p/gradle2/build.gradle.kts"}, true},
        {"p/gradle3/.gradle", {"p/gradle3/settings.gradle"}, true},
        {"p/gradle4/build", {"p/gradle4/settings.gradle.kts"}, true},
        {"p/next/.next", {"p/next/package.json"}, true},
        {"p/dart/.dart_tool", {"p/dart/pubspec.yaml"}, true},
        {"p/dart/build", {"p/dart/pubspec.yaml"}, true},
        {"p/stack/.stack-work", {"p/stack/stack.yaml"}, true},
        {"p/cabal/dist-newstyle", {"p/cabal/cabal.project"}, true},
        {"p/zig1/zig-cache", {"p/zig1/build.zig"}, true},
        {"p/zig2/.zig-cache", {"p/zig2/build.zig"}, true},
        {"p/mix/_build", {"p/mix/mix.exs"}, true},
        {"p/mix/deps", {"p/mix/mix.exs"}, true},
        // Decoys: a virtual environment's settings alone are no environment.
        {"d/venv-alone/.venv", {"d/venv-alone/.venv/pyvenv.cfg"}, false},
        {"d/py/.venv", {"d/py/pyproject.toml", "d/py/.venv/pyvenv.cfg"}, false},
        {"d/venv-alone2/venv", {"d/venv-alone2/venv/pyvenv.cfg"}, false},
        {"d/cfg-folder/.venv", {"d/cfg-folder/requirements.txt", "d/cfg-folder/.venv/pyvenv.cfg/x"}, false},
        {"d/other-hidden/.env", {"d/other-hidden/requirements.txt", "d/other-hidden/.env/pyvenv.cfg"}, false},
        {"d/no-venv/src", {"d/no-venv/pyproject.toml", "d/no-venv/src/main.py"}, false},
        {"d/build/build", {"d/build/Makefile"}, false},
        {"d/gradle-name/out", {"d/gradle-name/build.gradle"}, false},
        {"d/target/target", {"d/target/Makefile"}, false},
        {"d/tox/.tox", {"d/tox/setup.py"}, false},
        {"d/next/.next", {"d/next/index.html"}, false},
        {"d/mix/deps", {"d/mix/rebar.config"}, false},
        {"d/zig/zig-out", {"d/zig/build.zig"}, false},
        {".hidden/p/.venv", {".hidden/p/requirements.txt", ".hidden/p/.venv/pyvenv.cfg"}, false},
    };
    FixtureHome home;
    for (const auto& row : rows) {
        home.dir(row.folder);
        home.file(std::string(row.folder) + "/output.bin", 10);
        for (const char* file : row.files) home.write(file, "x\n");
    }
    // A marker that is a link is no marker.
    home.write("elsewhere.cfg", "home = /usr/bin\n");
    home.write("d/cfg-link/requirements.txt", "");
    home.dir("d/cfg-link/.venv");
    home.symlink("d/cfg-link/.venv/pyvenv.cfg", home.at("elsewhere.cfg"));

    testing::FakePlatform platform(home.path());
    testing::WalkedHome walked(platform, linuxProfile());
    std::vector<std::string> expected;
    for (const auto& row : rows)
        if (row.found) expected.push_back(home.at(row.folder));
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(walked.walk().found().folders, expected);
}

// Writes a file's data out, so that its blocks are what they will stay: a
// file system that allocates late (ext4) adds the blocks that map the data
// only then, and du counts them from that moment on.
void settle(const std::string& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << path;
    EXPECT_EQ(::fsync(fd), 0) << path;
    ::close(fd);
}

// The real platform, with an old date for one file: the change time that
// stands for the added date cannot be set back.
class DatedPlatform : public platform::LinuxPlatform {
public:
    DatedPlatform(std::string home, std::string old)
        : LinuxPlatform(platform::LinuxPlatformOptions{std::move(home), {}, std::vector<std::string>{}}),
          old_(std::move(old)) {}
    std::optional<platform::FileDates> fileDates(const std::string& path) const override {
        if (path != old_) return LinuxPlatform::fileDates(path);
        const auto then = now() - std::chrono::hours(24 * 200);
        return platform::FileDates{then, then, then};
    }

private:
    std::string old_;
};

// The size of every item that is a single file, and of the map's folders, on
// the disk the tests run on: its blocks, as du counts them, never its length.
void expectSizesAsDuCountsThem(const ScanOutput& out, const std::map<std::string, std::string>& items,
                               const std::vector<std::string>& folders) {
    std::map<std::string, std::int64_t> listed;  // path -> size
    for (const auto& c : out.categories)
        for (const auto& i : c.items)
            if (i.url && items.contains(*i.url)) listed[*i.url] = i.bytes;
    for (const auto& [path, category] : items) {
        SCOPED_TRACE(category + ": " + path);
        ASSERT_TRUE(listed.contains(path));
        EXPECT_EQ(listed[path], testing::allocated(path));
        if (auto du = testing::duBytes({path})) {
            EXPECT_EQ(listed[path], *du);
        }
    }
    ASSERT_TRUE(out.usage);
    for (const auto& folder : folders) {
        SCOPED_TRACE("map: " + folder);
        std::optional<std::uint32_t> found;
        for (std::uint32_t i = 0; i < out.usage->folders.size() && !found; ++i)
            if (pathOf(*out.usage, i) == folder) found = i;
        ASSERT_TRUE(found);
        if (auto du = testing::duBytes({folder})) {
            EXPECT_EQ(out.usage->folders[*found].bytes, *du);
        }
    }
}

TEST(LinuxLayout, ASingleFileTakesWhatItsBlocksSay) {
    FixtureHome home;
    // Lengths that are no multiple of a block: what they take is more.
    const std::string installer = home.file("Downloads/Tool-1.0.AppImage", 10'000);
    const std::string old = home.file("Downloads/talk.webm", 5'100'001);
    home.file("Downloads/notes.txt", 3);
    for (const auto& path : {installer, old, home.at("Downloads/notes.txt")}) settle(path);
    EXPECT_NE(testing::allocated(installer), 10'000);

    const DatedPlatform platform(home.path(), old);
    const ScanOutput out = scan(platform, linuxProfile(), {}, {});
    expectSizesAsDuCountsThem(out, {{installer, "installers"}, {old, "olddownloads"}}, {home.at("Downloads")});
}

// A very large file on the disk itself: 600 MiB reserved without writing it,
// which on ext4 also takes a block that maps its extents.
TEST(LinuxLayout, AVeryLargeFileTakesWhatItsBlocksSay) {
    FixtureHome home;
    struct statfs fs {};
    ASSERT_EQ(::statfs(home.path().c_str(), &fs), 0);
    if (fs.f_type == TMPFS_MAGIC)
        GTEST_SKIP() << "the temporary folder is in memory (tmpfs): a 600 MiB file would take that much memory";
    const std::string film = home.at("Videos/film.mkv");
    home.dir("Videos");
    const int fd = ::open(film.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    const int reserved = ::posix_fallocate(fd, 0, 629'145'600);
    ::close(fd);
    if (reserved == EOPNOTSUPP) GTEST_SKIP() << "the temporary folder's file system cannot reserve space for a file";
    ASSERT_EQ(reserved, 0);
    settle(film);

    const DatedPlatform platform(home.path(), {});
    const ScanOutput out = scan(platform, linuxProfile(), {}, {});
    expectSizesAsDuCountsThem(out, {{film, "large"}}, {home.at("Videos")});
}

TEST(UserFolders, SettingsNameTheFolders) {
    const std::string home = "/home/anna";
    struct Row {
        const char* label;
        const char* text;
        std::optional<std::string> download;
        std::optional<std::string> desktop;
    };
    const Row rows[] = {
        {"none", "", "/home/anna/Downloads", "/home/anna/Desktop"},
        {"localized", "XDG_DOWNLOAD_DIR=\"$HOME/T\xC3\xA9l\xC3\xA9" "chargements\"\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\n",
         "/home/anna/T\xC3\xA9l\xC3\xA9" "chargements", "/home/anna/Bureau"},
        {"absolute inside", "XDG_DOWNLOAD_DIR=\"/home/anna/data/dl\"\n", "/home/anna/data/dl", "/home/anna/Desktop"},
        {"outside is ignored", "XDG_DOWNLOAD_DIR=\"/srv/downloads\"\n", std::nullopt, "/home/anna/Desktop"},
        {"home itself turns it off", "XDG_DESKTOP_DIR=\"$HOME/\"\n", "/home/anna/Downloads", std::nullopt},
        {"escapes out of home", "XDG_DOWNLOAD_DIR=\"$HOME/../bob\"\n", std::nullopt, "/home/anna/Desktop"},
        {"comments and spaces", "# XDG_DOWNLOAD_DIR=\"$HOME/x\"\n  XDG_DOWNLOAD_DIR = \"$HOME/My \\\"dl\\\"\"\n",
         "/home/anna/My \"dl\"", "/home/anna/Desktop"},
        {"relative is invalid", "XDG_DOWNLOAD_DIR=\"dl\"\n", std::nullopt, "/home/anna/Desktop"},
    };
    for (const auto& row : rows) {
        const platform::UserFolders f = platform::parseUserFolders(row.text, home);
        EXPECT_EQ(f.download, row.download) << row.label;
        EXPECT_EQ(f.desktop, row.desktop) << row.label;
    }
    // A folder turned off by naming the home folder is still where its files land.
    for (const char* text : {"XDG_DOWNLOAD_DIR=\"$HOME\"\nXDG_DESKTOP_DIR=\"/home/anna/\"\n",
                             "XDG_DOWNLOAD_DIR=\"$HOME/x/..\"\nXDG_DESKTOP_DIR=\"$HOME/.\"\n"}) {
        const platform::UserFolders atHome = platform::parseUserFolders(text, home);
        EXPECT_TRUE(atHome.downloadIsHome && atHome.desktopIsHome) << text;
        EXPECT_FALSE(atHome.download || atHome.desktop) << text;
    }
    for (const auto& row : rows) {
        const platform::UserFolders f = platform::parseUserFolders(row.text, home);
        EXPECT_EQ(f.downloadIsHome, false) << row.label;
        EXPECT_EQ(f.desktopIsHome, std::string_view(row.label) == "home itself turns it off") << row.label;
    }
    // The others, named or not, each once.
    const platform::UserFolders f = platform::parseUserFolders(
        "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\nXDG_MUSIC_DIR=\"$HOME\"\nXDG_VIDEOS_DIR=\"$HOME/Dokumente\"\n", home);
    EXPECT_EQ(f.all(), (std::vector<std::string>{"/home/anna/Downloads", "/home/anna/Desktop", "/home/anna/Dokumente",
                                                 "/home/anna/Pictures", "/home/anna/Templates", "/home/anna/Public"}));
}

// Every text of the Linux layout: its catalogue, words, tier texts, stage
// lines and tips (with every tip's folder present).
TEST(LinuxLayout, NoTextNamesAnotherSystem) {
    std::vector<std::string> texts;
    for (const auto& c : linuxProfile().catalogue) {
        for (const char* t : {c.title, c.summary, c.outcome, c.warning, c.unreadable})
            if (t) texts.emplace_back(t);
    }
    const Words& w = linuxProfile().words;
#define VELMORA_COLLECT(name) texts.emplace_back(w.name);
    VELMORA_WORDS(VELMORA_COLLECT)
#undef VELMORA_COLLECT
    for (Risk r : kAllRisks) {
        texts.emplace_back(linuxProfile().tierTitle(r));
        texts.emplace_back(linuxProfile().tierDescription(r));
    }
    FixtureHome home;
    LinuxHome fixture(home);
    for (const char* place : {".local/share/flatpak", ".local/share/containers", ".local/share/Steam/steamapps",
                              "Nextcloud"})
        home.dir(place);
    testing::FakePlatform platform(home.path());
    // Space held by a program and snapshots kept: the tip about them says both.
    platform.heldDeleted = {{"editor", 2'000'000'000}};
    platform.snapshots = true;
    const Scan s = scanLinux(platform);
    ASSERT_EQ(s.out.tips.size(), 6u);
    for (const auto& t : s.out.tips) {
        texts.push_back(t.title);
        texts.push_back(t.detail);
        if (t.actionTitle) texts.push_back(*t.actionTitle);
    }
    texts.insert(texts.end(), s.lines.begin(), s.lines.end());
    for (const auto& c : s.out.categories) {
        for (const auto& i : c.items) texts.push_back(i.detail);
    }

    const std::regex other(R"(macOS|\bMac\b|Finder|iCloud|Apple|Xcode|iPhone|Time Machine|System Settings|Full Disk Access)");
    for (const auto& text : texts) EXPECT_FALSE(std::regex_search(text, other)) << text;
}

}  // namespace
}  // namespace velmora::scanner
