// velmora-shot run as a separate process on a fixture home.
//
// The program keeps no files of its own: starting the window on a home folder
// and quitting once it has shown its first frame, or being asked to end by a
// signal, leaves that folder exactly as it was and takes the private folder
// with it. The window's HOME is the fixture home, with the XDG folder
// variables unset so that every cache would land there (but for a runtime
// folder of the test's own), and no session bus.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "support/fixture_home.h"
#include "support/system_root.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using velmora::testing::FixtureHome;

struct Entry {
    char type = '?';
    std::int64_t size = 0;
    std::int64_t mtimeNs = 0;
    bool operator==(const Entry&) const = default;
};

// Every name below `root` (links not followed) with its type, size and
// modification time.
std::map<std::string, Entry> tree(const std::string& root) {
    std::map<std::string, Entry> out;
    auto note = [&](const fs::path& p) {
        struct stat st;
        if (::lstat(p.c_str(), &st) != 0) return;
        Entry e;
        e.type = S_ISDIR(st.st_mode) ? 'd' : S_ISLNK(st.st_mode) ? 'l' : S_ISREG(st.st_mode) ? 'f' : 'o';
        e.size = st.st_size;
        e.mtimeNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
        out[fs::relative(p, root).string()] = e;
    };
    note(root);
    for (const auto& entry : fs::recursive_directory_iterator(root)) note(entry.path());
    return out;
}

std::string differences(const std::map<std::string, Entry>& before, const std::map<std::string, Entry>& after) {
    std::ostringstream text;
    for (const auto& [name, entry] : after) {
        auto it = before.find(name);
        if (it == before.end()) {
            text << "  added " << name << " (" << entry.type << ", " << entry.size << " bytes)\n";
        } else if (!(it->second == entry)) {
            text << "  changed " << name << "\n";
        }
    }
    for (const auto& [name, entry] : before) {
        if (!after.count(name)) text << "  removed " << name << "\n";
    }
    return text.str();
}

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct ShotRun {
    int status = -1;
    std::string out;
    std::string err;
};

// The runtime folder the shot gets: beside the fixture home, never the machine's.
std::string runtimeFolder(const FixtureHome& home) {
    const std::string runtime = home.outside() + "/runtime";
    ::mkdir(runtime.c_str(), 0700);
    return runtime;
}

// velmora-shot started with HOME set to the fixture home, the XDG folder
// variables unset but for a runtime folder of the test's own, no session bus,
// and its working folder outside the home.
class Shot {
public:
    Shot(const FixtureHome& home, const std::vector<std::string>& options, const std::vector<std::string>& extraEnv = {})
        : outPath_(home.outside() + "/shot-stdout"), errPath_(home.outside() + "/shot-stderr") {
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            const std::string var = *e;
            const std::string name = var.substr(0, var.find('='));
            if (name == "HOME" || name.rfind("XDG_", 0) == 0 || name == "DBUS_SESSION_BUS_ADDRESS") continue;
            env.push_back(var);
        }
        env.push_back("HOME=" + home.path());
        // A desktop session has a runtime folder of its own; without one Qt warns.
        env.push_back("XDG_RUNTIME_DIR=" + runtimeFolder(home));
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> envp;
        for (auto& v : env) envp.push_back(v.data());
        envp.push_back(nullptr);

        std::vector<std::string> args{VELMORA_SHOT_PATH};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addchdir_np(&actions, home.outside().c_str());
        // The ending signals as a terminal's foreground job has them, whatever
        // the test runner was started with.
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
        if (posix_spawn(&pid_, VELMORA_SHOT_PATH, &actions, &attributes, argv.data(), envp.data()) != 0) pid_ = -1;
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Shot() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            finish();
        }
    }
    Shot(const Shot&) = delete;
    Shot& operator=(const Shot&) = delete;

    pid_t pid() const { return pid_; }

    // Whether it wrote a whole line to its output before it ended (waiting at
    // most two minutes, for a machine far slower than any seen).
    bool waitForLine() const {
        for (int i = 0; i < 1200; ++i) {
            if (slurp(outPath_).find('\n') != std::string::npos) return true;
            siginfo_t ended{};
            if (pid_ <= 0 || ::waitid(P_PID, static_cast<id_t>(pid_), &ended, WEXITED | WNOHANG | WNOWAIT) != 0 ||
                ended.si_pid != 0)
                return false;
            ::usleep(100'000);
        }
        return false;
    }

    ShotRun finish() {
        ShotRun run;
        int status = 0;
        if (pid_ > 0 && ::waitpid(pid_, &status, 0) == pid_)
            run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        pid_ = -1;
        run.out = slurp(outPath_);
        run.err = slurp(errPath_);
        return run;
    }

private:
    std::string outPath_;
    std::string errPath_;
    pid_t pid_ = -1;
};

ShotRun runShot(const FixtureHome& home, const std::vector<std::string>& options,
               const std::vector<std::string>& extraEnv = {}) {
    return Shot(home, options, extraEnv).finish();
}

// The private folders in the runtime folder.
std::vector<std::string> privateFolders(const FixtureHome& home) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(runtimeFolder(home)))
        if (entry.path().filename().string().rfind("velmora-cache-", 0) == 0) out.push_back(entry.path().filename());
    return out;
}

// A small home with something in each kind of place, and the options that
// start the window on it with no tool of this machine.
std::vector<std::string> windowOn(const FixtureHome& home) {
    home.file("Library/Caches/com.sample.browser/data", 2'000'000);
    home.file("Library/Logs/Thing/log.txt", 300'000);
    home.file("Downloads/Setup.dmg", 10'000);
    home.file("Documents/notes.txt", 100);
    home.file(".local/share/Trash/files/old.txt", 1'000);
    home.dir(".cache");
    home.dir(".config");
    const std::string apps = home.outside() + "/apps.json";
    std::ofstream(apps) << "[]";
    return {"--home", home.path(), "--apps", apps, "--tool", "xcrun=" + home.outside() + "/no-xcrun", "--tool",
            "mdfind=" + home.outside() + "/no-mdfind", "--tool", "gio=" + home.outside() + "/no-gio",
            "--first-frame-time"};
}

TEST(ShotHomeOption, MustBeAnExistingFolderOtherThanTheRoot) {
    FixtureHome home;
    home.file("plain-file", 10);
    home.symlink("root-link", "/");
    for (const std::string& bad : {home.at("not/here"), home.at("plain-file"), std::string("/"), std::string("//."),
                                   home.at("root-link"), std::string("relative/path")}) {
        const ShotRun run = runShot(home, {"--home", bad, "--out", home.outside() + "/shot.png"});
        EXPECT_EQ(run.status, 2) << bad;
        EXPECT_EQ(run.err.rfind("velmora-shot: --home ", 0), 0u) << bad << ": " << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        EXPECT_FALSE(velmora::testing::exists(home.outside() + "/shot.png")) << bad;
    }
}

TEST(OwnFiles, StartingTheWindowLeavesTheHomeFolderAsItWas) {
    FixtureHome home;
    const std::vector<std::string> options = windowOn(home);
    const auto before = tree(home.path());

    // Without a session bus: none is started for it either (dbus-launch would
    // write below the home folder).
    const ShotRun run = runShot(home, options);
    ASSERT_EQ(run.status, 0) << run.err;
    // It quits only once the first frame is on screen, and says when that was.
    ASSERT_NE(run.out.find('.'), std::string::npos) << run.err;

    const auto after = tree(home.path());
    EXPECT_EQ(before.size(), after.size());
    EXPECT_TRUE(before == after) << "the home folder changed:\n" << differences(before, after);

    // What could not be turned off went to a private folder that left with the process.
    EXPECT_EQ(privateFolders(home), std::vector<std::string>{});
}

// Asked to end by a signal (a terminal's Ctrl+C, a logout, kill), the window
// quits as it would when closed: exit status 0, and its private folder gone.
TEST(OwnFiles, EndingSignalsQuitTheWindowAndTakeThePrivateFolder) {
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        FixtureHome home;
        std::vector<std::string> options = windowOn(home);
        options.push_back("--stay");
        const auto before = tree(home.path());
        Shot shot(home, options);
        ASSERT_GT(shot.pid(), 0);
        ASSERT_TRUE(shot.waitForLine()) << strsignal(signal) << ": " << shot.finish().err;
        EXPECT_EQ(privateFolders(home).size(), 1u) << strsignal(signal);
        ASSERT_EQ(::kill(shot.pid(), signal), 0);
        const ShotRun run = shot.finish();
        EXPECT_EQ(run.status, 0) << strsignal(signal) << ": " << run.err;
        EXPECT_EQ(privateFolders(home), std::vector<std::string>{}) << strsignal(signal);
        EXPECT_TRUE(before == tree(home.path())) << differences(before, tree(home.path()));
    }
}

// A process that could not remove its private folder (killed) leaves it; the
// next start removes it, and only it: a folder of a process still running,
// and anything else in the runtime folder, stays.
TEST(OwnFiles, FoldersLeftByEndedRunsGoAtTheNextStart) {
    FixtureHome home;
    const std::string runtime = runtimeFolder(home);
    // A pid no process has: a child that has ended and been reaped.
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ASSERT_GT(ended, 0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const std::string dead = std::to_string(ended);
    const std::string live = std::to_string(::getpid());
    const std::string elsewhere = home.outside() + "/elsewhere";
    ::mkdir(elsewhere.c_str(), 0700);
    std::ofstream(elsewhere + "/kept") << "kept";

    struct Case {
        std::string name;
        char kind;  // 'd' folder, 'f' file, 'l' link to a folder elsewhere
        bool stays;
    };
    const std::vector<Case> cases{
        {"velmora-cache-" + dead + "-aB3xYz", 'd', false},
        {"velmora-cache-" + live + "-aB3xYz", 'd', true},
        {"velmora-cache-" + dead + "-aB3xY", 'd', true},
        {"velmora-cache-" + dead + "-aB3xYz7", 'd', true},
        {"velmora-cache-0" + dead + "-aB3xYz", 'd', true},
        {"velmora-cache-" + dead + "-aB.xYz", 'd', true},
        {"velmora-cache-aB3xYz", 'd', true},
        {"velmora-cache-" + dead + "-fiLe12", 'f', true},
        {"velmora-cache-" + dead + "-liNk12", 'l', true},
        {"other-" + dead + "-aB3xYz", 'd', true},
    };
    for (const Case& c : cases) {
        const std::string path = runtime + "/" + c.name;
        if (c.kind == 'd') {
            ::mkdir(path.c_str(), 0700);
            std::ofstream(path + "/fontconfig") << "cache";
        } else if (c.kind == 'f') {
            std::ofstream(path) << "file";
        } else {
            ASSERT_EQ(::symlink(elsewhere.c_str(), path.c_str()), 0);
        }
    }

    const ShotRun run = runShot(home, windowOn(home));
    ASSERT_EQ(run.status, 0) << run.err;

    for (const Case& c : cases) {
        struct stat st;
        EXPECT_EQ(::lstat((runtime + "/" + c.name).c_str(), &st) == 0, c.stays) << c.name;
    }
    EXPECT_EQ(slurp(elsewhere + "/kept"), "kept");
}

// The virtual display has no graphics card behind it: Mesa draws its OpenGL
// on the CPU, where the window takes Qt Quick's software renderer, unless the
// user chose a renderer.
TEST(Renderer, SoftwareWhereOpenGLIsDrawnByTheCpuUnlessTheUserChose) {
    if (const char* qpa = std::getenv("QT_QPA_PLATFORM"); qpa && std::string(qpa) == "offscreen")
        GTEST_SKIP() << "no virtual display here (xvfb-run is missing), so no OpenGL to look at";
    FixtureHome home;
    const std::vector<std::string> options{"--home", home.path(), "--first-frame-time"};
    const ShotRun chosen = runShot(home, options, {"QSG_INFO=1"});
    ASSERT_EQ(chosen.status, 0) << chosen.err;
    EXPECT_NE(chosen.err.find("Loading backend software"), std::string::npos) << chosen.err;

    const ShotRun kept = runShot(home, options, {"QSG_INFO=1", "QSG_RHI_BACKEND=opengl"});
    ASSERT_EQ(kept.status, 0) << kept.err;
    EXPECT_EQ(kept.err.find("backend software"), std::string::npos) << kept.err;
    EXPECT_NE(kept.out.find('.'), std::string::npos) << kept.err;
}

}  // namespace
