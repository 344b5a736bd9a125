// What a running program holds is never offered and never cleaned: however
// the home folder is reached, however deep the held file lies, whoever runs
// the program, and even when the program opens it after the scan. Each row
// starts a real process that holds something in a fixture home, scans it with
// the real platform and cleans the item anyway.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "cleaner/cleaner.h"
#include "layouts/profile.h"
#include "platform/linux_platform.h"
#include "scanner/scanner.h"
#include "support/fixture_home.h"

namespace velmora::scanner {
namespace {

using testing::FixtureHome;

// A process that holds something: started with /bin/sh, ended with the test.
class Holder {
public:
    // Runs `script` in the shell (as `uid` when it is not -1, in the folder
    // reached through `folders` one at a time when given) and waits until its
    // process image is `program` (what it ends by exec'ing).
    Holder(const std::string& script, const std::string& program, uid_t uid = static_cast<uid_t>(-1),
           const std::vector<std::string>& folders = {}) {
        pid_ = ::fork();
        if (pid_ == 0) {
            if (uid != static_cast<uid_t>(-1) && (::setgid(uid) != 0 || ::setuid(uid) != 0)) ::_exit(126);
            for (const auto& folder : folders)
                if (::chdir(folder.c_str()) != 0) ::_exit(125);
            ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        const std::string comm = "/proc/" + std::to_string(pid_) + "/comm";
        for (int i = 0; i < 500; ++i) {
            char name[64] = {};
            const int fd = ::open(comm.c_str(), O_RDONLY);
            if (fd >= 0) {
                const ssize_t n = ::read(fd, name, sizeof name - 1);
                ::close(fd);
                if (n > 0 && std::string(name, static_cast<std::size_t>(n)) == program.substr(0, 15) + "\n") return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~Holder() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

private:
    pid_t pid_ = -1;
};

// A folder deeper than the system's path limit below `base`, made one
// component at a time; the way into it, one folder at a time.
std::vector<std::string> deepFolder(const std::string& base, int levels) {
    int fd = ::open(base.c_str(), O_RDONLY | O_DIRECTORY);
    std::vector<std::string> way{base};
    const std::string name(250, 'd');
    for (int i = 0; i < levels; ++i) {
        ::mkdirat(fd, name.c_str(), 0755);
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        way.push_back(name);
    }
    ::close(fd);
    return way;
}

// The real platform, with old dates for what the row says is old: the change
// time that stands for the added date cannot be set back.
class Platform : public platform::LinuxPlatform {
public:
    Platform(std::string home, std::string old, std::string systemRoot)
        : LinuxPlatform(platform::LinuxPlatformOptions{std::move(home), {}, std::vector<std::string>{},
                                                       std::move(systemRoot)}),
          old_(std::move(old)) {}
    std::optional<platform::FileDates> fileDates(const std::string& path) const override {
        if (!old_.empty() && path == old_) {
            const auto then = now() - std::chrono::hours(24 * 200);
            return platform::FileDates{then, then, then};
        }
        return LinuxPlatform::fileDates(path);
    }

private:
    std::string old_;
};

struct HeldSetup {
    std::string home;     // the home folder as the platform is given it
    std::string item;     // the item's path, in that text
    std::string script;   // what the holding process runs
    std::string program;  // the name its blocked reason gives
    std::string old;      // a path whose dates are old
    std::vector<std::string> folders = {};  // where it runs, one folder at a time
};

struct HeldRow {
    const char* label;
    std::function<HeldSetup(const FixtureHome&)> make;
    // The program starts only after the scan: between the plan and the answer.
    bool afterScan = false;
    // The program runs as the home folder's owner, who is not the one cleaning.
    bool otherUser = false;
};

void PrintTo(const HeldRow& row, std::ostream* out) { *out << row.label; }

std::vector<HeldRow> rows() {
    return {
        {"home_reached_through_a_link",
         [](const FixtureHome& h) {
             h.file(".cache/app/data", 1'100'000);
             const std::string link = h.outside() + "/home-link";
             std::filesystem::create_directory_symlink(h.path(), link);
             return HeldSetup{link, link + "/.cache/app", "exec 3<'" + h.at(".cache/app/data") + "'; exec sleep 30",
                          "sleep", {}};
         }},
        {"held_path_over_the_path_limit",
         [](const FixtureHome& h) {
             h.file(".cache/deep/blob", 1'100'000);
             // The program itself lies there too, so its own path cannot be read either.
             return HeldSetup{h.path(), h.at(".cache/deep"), "cp /bin/sleep ./deep-holder && exec ./deep-holder 30",
                              "deep-holder", {}, deepFolder(h.at(".cache/deep"), 20)};
         }},
        {"program_of_the_home_folders_owner",
         [](const FixtureHome& h) {
             h.file(".cache/app/data", 1'100'000);
             return HeldSetup{h.path(), h.at(".cache/app"), "exec 3<'" + h.at(".cache/app/data") + "'; exec sleep 30",
                          "sleep", {}};
         },
         false, true},
        {"old_download_playing",
         [](const FixtureHome& h) {
             const std::string film = h.file("Downloads/film.mkv", 5'100'000);
             return HeldSetup{h.path(), film, "exec 3<'" + film + "'; exec sleep 30", "sleep", film};
         }},
        {"python_running_from_an_old_version",
         [](const FixtureHome& h) {
             h.write(".pyenv/version", "3.12.1\n");
             h.file(".pyenv/versions/3.12.1/lib/libpython.so", 1'100'000);
             h.file(".pyenv/versions/3.10.13/lib/libpython.so", 1'100'000);
             const std::string python = h.at(".pyenv/versions/3.10.13/bin/python3.10");
             std::filesystem::create_directories(h.at(".pyenv/versions/3.10.13/bin"));
             std::filesystem::copy_file("/bin/sleep", python);
             return HeldSetup{h.path(), h.at(".pyenv/versions/3.10.13"), "exec '" + python + "' 30", "python3.10", {}};
         }},
        {"shell_working_in_an_old_toolchain",
         [](const FixtureHome& h) {
             h.write(".rustup/settings.toml", "default_toolchain = \"stable-x86_64-unknown-linux-gnu\"\n");
             h.file(".rustup/toolchains/stable-x86_64-unknown-linux-gnu/lib/librustc.so", 1'100'000);
             const std::string old = h.at(".rustup/toolchains/1.70.0-x86_64-unknown-linux-gnu");
             h.file(".rustup/toolchains/1.70.0-x86_64-unknown-linux-gnu/lib/librustc.so", 1'100'000);
             return HeldSetup{h.path(), old, "cd '" + old + "/lib' && exec sleep 30", "sleep", {}};
         }},
        {"emulator_running",
         [](const FixtureHome& h) {
             const std::string avd = ".android/avd/Pixel_8.avd";
             h.write(avd + "/config.ini", "avd.ini.displayname=Pixel 8\n");
             const std::string disk = h.file(avd + "/userdata-qemu.img", 1'100'000);
             return HeldSetup{h.path(), h.at(avd), "exec 3<>'" + disk + "'; exec sleep 30", "sleep", {}};
         }},
        {"removed_apps_database_open",
         [](const FixtureHome& h) {
             const std::string db = h.file(".var/app/com.example.Gone/data/messages.db", 1'100'000);
             return HeldSetup{h.path(), h.at(".var/app/com.example.Gone"), "exec 3<'" + db + "'; exec sleep 30",
                              "sleep", {}};
         }},
        {"opened_between_the_plan_and_the_answer",
         [](const FixtureHome& h) {
             h.write("Projects/site/package.json", "{}");
             h.file("Projects/site/node_modules/lib/index.js", 1'100'000);
             return HeldSetup{h.path(), h.at("Projects/site/node_modules"),
                          "cd '" + h.at("Projects/site/node_modules/lib") + "' && exec sleep 30", "sleep", {}};
         },
         true},
    };
}

class InUse : public ::testing::TestWithParam<HeldRow> {};

TEST_P(InUse, IsNeverOfferedNorCleaned) {
    const HeldRow& row = GetParam();
    if (row.otherUser && ::geteuid() != 0) GTEST_SKIP() << "running a program as another user needs root";
    FixtureHome fx;
    const HeldSetup setup = row.make(fx);
    constexpr uid_t kNobody = 65534;
    if (row.otherUser) {
        fx.letOthersIn();
        for (const auto& entry : std::filesystem::recursive_directory_iterator(fx.path()))
            ASSERT_EQ(::lchown(entry.path().c_str(), kNobody, kNobody), 0);
        ASSERT_EQ(::chown(fx.path().c_str(), kNobody, kNobody), 0);
    }
    // The system's places are a tree of the test's own, where no Flatpak app is installed.
    const Platform platform(setup.home, setup.old, fx.outside() + "/system");
    const std::string reason = fill(linuxProfile().words.inUse, setup.program);

    auto itemAt = [&](const ScanOutput& out) -> std::optional<CleanItem> {
        for (const auto& c : out.categories)
            for (const auto& i : c.items)
                if (i.url == setup.item) return i;
        return std::nullopt;
    };

    std::optional<Holder> holder;
    if (!row.afterScan)
        holder.emplace(setup.script, setup.program, row.otherUser ? kNobody : static_cast<uid_t>(-1), setup.folders);
    const auto found = itemAt(scan(platform, linuxProfile(), {}, {}));
    ASSERT_TRUE(found) << "the scan does not list " << setup.item;
    if (row.afterScan) {
        EXPECT_FALSE(found->blockedReason);
        holder.emplace(setup.script, setup.program);
    } else {
        EXPECT_EQ(found->blockedReason, reason);
        EXPECT_FALSE(found->selected);
    }

    // Cleaned anyway, as a plan made before the program started would be.
    CleanItem item = *found;
    item.blockedReason.reset();
    item.selected = true;
    std::vector<cleaner::FailedItem> failed;
    const CleanResult result = cleaner::run(platform, {item}, linuxProfile(), &failed);
    EXPECT_EQ(result.failures, std::vector<std::string>{item.name + ": " + reason});
    EXPECT_EQ(result.removedBytes + result.trashedBytes, 0);
    EXPECT_TRUE(testing::exists(setup.item));
}

INSTANTIATE_TEST_SUITE_P(Held, InUse, ::testing::ValuesIn(rows()), [](const auto& info) { return info.param.label; });

}  // namespace
}  // namespace velmora::scanner
