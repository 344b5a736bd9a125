// The companion and what lies beyond the home folder's own file system: a
// drive mounted inside the home folder, and system places on a file system
// that answers slowly, where the measuring keeps to its deadline and a
// signal ends the program at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_run.h"
#include "support/fixture_home.h"
#include "support/namespaces.h"
#include "support/slow_fs.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// `usage` of a drive mounted inside the home folder, or of a folder on it,
// says so with the path as it was given, and maps nothing.
TEST(UsageOfAMount, SaysItIsAnotherFileSystem) {
    FixtureHome home;
    home.file("notes.txt", 100);
    home.dir("usb");
    home.dir("Documents");
    const std::string scratch = home.outside();
    auto failure = inMountNamespace([&]() -> std::string {
        if (!mountTmpfs(home.at("usb"))) return "the kernel refused the mount";
        fs::create_directories(home.at("usb/photos"));
        std::string out;
        for (const std::string& given : {std::string("usb"), home.at("usb"), std::string("usb/photos")}) {
            const CliResult r = runCli(scratch, {"usage", given, "--home", home.path()});
            const std::string expected = "velmora-cli: " + given +
                                         " is another file system mounted inside your home folder; Velmora maps only "
                                         "the home folder's own.\n";
            if (r.status != 2 || r.err != expected || !r.out.empty())
                out += given + ": status " + std::to_string(r.status) + ", " + r.err;
        }
        // A folder of the home's own file system is mapped as before.
        const CliResult own = runCli(scratch, {"usage", "Documents", "--home", home.path()});
        if (own.status != 0) out += "Documents: status " + std::to_string(own.status) + ", " + own.err;
        return out;
    });
    if (!failure) GTEST_SKIP() << "the kernel allows no user and mount namespace here";
    EXPECT_EQ(*failure, "");
}

// A system whose places lie on a file system that answers each call in 20
// ms, the home folder on it too (so that the places are on the home's file
// system): its logs folder alone takes a minute to list.
class SlowSystem : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto why = SlowFileSystem::unavailable()) GTEST_SKIP() << *why;
        for (int i = 0; i < 3000; ++i) touch("var/log/app-" + std::to_string(i) + ".log");
        touch("var/cache/apt/archives/tool_1.0_amd64.deb");
        touch("home/me/notes.txt");
        fs::create_directories(view_);
    }

    void touch(const std::string& relative) {
        const std::string path = tree_ + "/" + relative;
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << "x";
    }

    // Starts `usage` on the slow system (inside the namespace), its output in the scratch folder.
    pid_t startUsage(const std::vector<std::string>& extraEnv, const std::vector<std::string>& options = {}) const {
        std::vector<std::string> args{VELMORA_CLI_PATH, "usage", "--home", view_ + "/home/me"};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<std::string> more{"VELMORA_SYSTEM_ROOT=" + view_};
        more.insert(more.end(), extraEnv.begin(), extraEnv.end());
        std::vector<std::string> env = environmentWith({}, more);
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, (scratch_ + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, (scratch_ + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    std::unique_ptr<SlowFileSystem> mount() const {
        return SlowFileSystem::mount(tree_, view_, milliseconds(20), scratch_ + "/calls");
    }

    FixtureHome fx_;
    const std::string scratch_ = fx_.outside();
    const std::string tree_ = fx_.outside() + "/tree";
    const std::string view_ = fx_.outside() + "/view";
};

// Waits for the process, at most `limit`; its wait status, or nothing (it was then killed).
std::optional<int> waitAtMost(pid_t pid, milliseconds limit) {
    for (const auto until = Clock::now() + limit;;) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) return status;
        if (Clock::now() >= until) break;
        std::this_thread::sleep_for(milliseconds(5));
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return std::nullopt;
}

// With its deadline shortened, `usage` returns within a second of it
// (counted from the first look at the system's places), and the parts it
// could not finish say so.
TEST_F(SlowSystem, UsageReturnsWithinASecondOfItsDeadline) {
    constexpr auto kDeadline = std::chrono::seconds(6);
    auto failure = inMountNamespace([&]() -> std::string {
        const auto slow = mount();
        if (!slow) return "the slow file system did not come up";
        const pid_t pid = startUsage({"VELMORA_OUTSIDE_DEADLINE=6"});
        if (pid < 0) return "velmora-cli did not start";
        if (!slow->waitForCall("/var/", milliseconds(60'000))) {
            waitAtMost(pid, milliseconds(0));
            return "it never looked outside the home folder";
        }
        const auto began = Clock::now();
        const auto status = waitAtMost(pid, milliseconds(kDeadline + std::chrono::seconds(30)));
        const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - began);
        std::string out;
        if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0)
            out += "it did not end well: " + readFile(scratch_ + "/err") + "; ";
        if (took > kDeadline + std::chrono::seconds(1))
            out += "it measured for " + std::to_string(took.count()) + " ms; ";
        if (!slow->waitForCall("/var/log/app-", milliseconds(0))) out += "the deadline came before the logs; ";
        const std::string text = readFile(scratch_ + "/out");
        if (text.find("    System logs: size unknown \xE2\x80\x94 measuring it took too long\n") == std::string::npos)
            out += "the logs are not told as unfinished:\n" + text;
        return out;
    });
    if (!failure) GTEST_SKIP() << "the kernel allows no user and mount namespace here";
    EXPECT_EQ(*failure, "");
}

// Sent SIGTERM while it measures, the command line ends within a second,
// by that signal, whatever its walks are waiting for.
TEST_F(SlowSystem, SigtermEndsUsageWithinASecond) {
    auto failure = inMountNamespace([&]() -> std::string {
        const auto slow = mount();
        if (!slow) return "the slow file system did not come up";
        std::string out;
        for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"--json"}}) {
            const pid_t pid = startUsage({}, options);
            if (pid < 0) return "velmora-cli did not start";
            if (!slow->waitForCall("/var/log/app-", milliseconds(60'000))) {
                waitAtMost(pid, milliseconds(0));
                return "it never walked the logs";
            }
            std::this_thread::sleep_for(milliseconds(200));
            const auto sent = Clock::now();
            ::kill(pid, SIGTERM);
            const auto status = waitAtMost(pid, milliseconds(10'000));
            const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - sent);
            if (!status) out += "it did not end within 10 s; ";
            else if (!WIFSIGNALED(*status) || WTERMSIG(*status) != SIGTERM) out += "it did not end by the signal; ";
            if (took > std::chrono::seconds(1)) out += "it took " + std::to_string(took.count()) + " ms to end; ";
        }
        return out;
    });
    if (!failure) GTEST_SKIP() << "the kernel allows no user and mount namespace here";
    EXPECT_EQ(*failure, "");
}

}  // namespace
}  // namespace velmora::testing
