// The window asked to end while it measures what lies outside the home
// folder, on a file system that answers each call slowly: it ends within a
// second of SIGTERM, also when a walk is held in a call that never returns,
// and takes its private folder with it. The window runs on the virtual
// display the test runs under, inside the test's own mount namespace.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/fixture_home.h"
#include "support/namespaces.h"
#include "support/slow_fs.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using velmora::testing::FixtureHome;
using velmora::testing::SlowFileSystem;

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Whether the process has exited but has not been waited for.
bool isZombie(pid_t pid) {
    const std::string stat = slurp("/proc/" + std::to_string(pid) + "/stat");
    const auto close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

class EndingWindow : public ::testing::Test {
protected:
    void SetUp() override {
        if (const auto why = SlowFileSystem::unavailable()) GTEST_SKIP() << *why;
        if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display to open the window on";
        // A logs folder that takes a minute to list, a call every 20 ms.
        for (int i = 0; i < 3000; ++i) touch("var/log/app-" + std::to_string(i) + ".log");
        touch("home/me/notes.txt");
        fs::create_directories(view_);
        ::mkdir(runtime_.c_str(), 0700);
    }

    void touch(const std::string& relative) const {
        const std::string path = tree_ + "/" + relative;
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << "x";
    }

    // The window on the slow system, its home folder there too, with a
    // runtime folder of the test's own, no session bus, and the ending
    // signals as a terminal's foreground job has them.
    pid_t startWindow() const {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string var = *e;
            const std::string name = var.substr(0, var.find('='));
            if (name == "HOME" || name.rfind("XDG_", 0) == 0 || name == "DBUS_SESSION_BUS_ADDRESS" ||
                name == "VELMORA_SYSTEM_ROOT")
                continue;
            env.push_back(var);
        }
        env.push_back("HOME=" + view_ + "/home/me");
        env.push_back("XDG_RUNTIME_DIR=" + runtime_);
        env.push_back("VELMORA_SYSTEM_ROOT=" + view_);
        std::vector<char*> envp;
        for (auto& v : env) envp.push_back(v.data());
        envp.push_back(nullptr);
        std::string program = VELMORA_APP_PATH;
        char* argv[] = {program.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, (scratch_ + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, (scratch_ + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np(&actions, scratch_.c_str());
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&defaults, signal);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0], &actions, &attributes, argv, envp.data()) != 0) pid = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    // Starts the window, waits until it walks the logs (or, with `hang`, is
    // held in a call about that name in the package cache), sends SIGTERM
    // and tells what went wrong.
    std::string endWhileMeasuring(const std::string& hang) const {
        auto slow = SlowFileSystem::mount(tree_, view_, milliseconds(20), scratch_ + "/calls", hang);
        if (!slow) return "the slow file system did not come up";
        const pid_t pid = startWindow();
        if (pid < 0) return "the window did not start";
        const std::string waitingFor = hang.empty() ? "/var/log/app-" : "/var/cache/apt/archives/" + hang;
        // Starting the window and scanning its home first takes a while on a slow machine.
        if (!slow->waitForCall(waitingFor, milliseconds(120'000))) {
            ::kill(pid, SIGKILL);
            slow.reset();
            ::waitpid(pid, nullptr, 0);
            return "it never walked the logs: " + slurp(scratch_ + "/err");
        }
        std::this_thread::sleep_for(milliseconds(300));
        const auto sent = Clock::now();
        ::kill(pid, SIGTERM);
        // Ended: gone, or all but what the kernel itself holds. A call that a
        // FUSE server has taken is waited out by the kernel, even for a
        // process that has exited: its last thread goes when the call does.
        std::optional<int> status;
        bool exited = false;
        for (const auto until = sent + std::chrono::seconds(20); Clock::now() < until && !exited;) {
            int s = 0;
            if (::waitpid(pid, &s, WNOHANG) == pid) {
                status = s;
                exited = true;
            } else if (isZombie(pid)) {
                exited = true;
            } else {
                std::this_thread::sleep_for(milliseconds(5));
            }
        }
        const auto took = std::chrono::duration_cast<milliseconds>(Clock::now() - sent);
        std::string out;
        if (!exited) {
            out += "it did not end within 20 s; ";
            ::kill(pid, SIGKILL);
        }
        // The server goes, and with it any call it held.
        slow.reset();
        if (!status) {
            int s = 0;
            if (::waitpid(pid, &s, 0) == pid) status = s;
        }
        if (exited && (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0))
            out += "it did not end as asked: " + slurp(scratch_ + "/err") + "; ";
        if (took > std::chrono::seconds(1)) out += "it took " + std::to_string(took.count()) + " ms to end; ";
        for (const auto& entry : fs::directory_iterator(runtime_))
            if (entry.path().filename().string().rfind("velmora-cache-", 0) == 0) out += "its private folder stayed; ";
        return out;
    }

    FixtureHome fx_;
    const std::string scratch_ = fx_.outside();
    const std::string tree_ = fx_.outside() + "/tree";
    const std::string view_ = fx_.outside() + "/view";
    const std::string runtime_ = fx_.outside() + "/runtime";
};

TEST_F(EndingWindow, SigtermWhileMeasuringEndsItWithinASecond) {
    const auto failure = velmora::testing::inMountNamespace([&] { return endWhileMeasuring({}); });
    if (!failure) GTEST_SKIP() << "the kernel allows no user and mount namespace here";
    EXPECT_EQ(*failure, "");
}

// The walk waits on a call that never returns: the window does not wait for it.
TEST_F(EndingWindow, AWalkHeldInACallDoesNotKeepItOpen) {
    // In the package cache, which is measured first.
    touch("var/cache/apt/archives/held-for-good");
    const auto failure = velmora::testing::inMountNamespace([&] { return endWhileMeasuring("held-for-good"); });
    if (!failure) GTEST_SKIP() << "the kernel allows no user and mount namespace here";
    EXPECT_EQ(*failure, "");
}

}  // namespace
