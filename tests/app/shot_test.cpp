// velmora-shot run as a separate process on a fixture home.
//
// The program keeps no files of its own: starting the window on a home folder
// and quitting once it has shown its first frame leaves that folder exactly as
// it was. The window's HOME is the fixture home, with the XDG folder variables
// unset so that every cache would land there.
#include <fcntl.h>
#include <gtest/gtest.h>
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

// Runs velmora-shot with HOME set to the fixture home, the XDG folder
// variables unset (but for the runtime folder) and its working folder outside
// the home.
ShotRun runShot(const FixtureHome& home, const std::vector<std::string>& options,
               const std::vector<std::string>& extraEnv = {}) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string var = *e;
        const std::string name = var.substr(0, var.find('='));
        if (name == "HOME" || (name.rfind("XDG_", 0) == 0 && name != "XDG_RUNTIME_DIR")) continue;
        env.push_back(var);
    }
    env.push_back("HOME=" + home.path());
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    // A desktop session has a runtime folder of its own; without one Qt warns.
    if (!std::getenv("XDG_RUNTIME_DIR")) {
        const std::string runtime = home.outside() + "/runtime";
        ::mkdir(runtime.c_str(), 0700);
        env.push_back("XDG_RUNTIME_DIR=" + runtime);
    }
    std::vector<char*> envp;
    for (auto& v : env) envp.push_back(v.data());
    envp.push_back(nullptr);

    std::vector<std::string> args{VELMORA_SHOT_PATH};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    const std::string outPath = home.outside() + "/shot-stdout";
    const std::string errPath = home.outside() + "/shot-stderr";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addchdir_np(&actions, home.outside().c_str());
    ShotRun run;
    pid_t pid = 0;
    if (posix_spawn(&pid, VELMORA_SHOT_PATH, &actions, nullptr, argv.data(), envp.data()) == 0) {
        int status = 0;
        if (::waitpid(pid, &status, 0) == pid) run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    posix_spawn_file_actions_destroy(&actions);
    run.out = slurp(outPath);
    run.err = slurp(errPath);
    return run;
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
    home.file("Library/Caches/com.sample.browser/data", 2'000'000);
    home.file("Library/Logs/Thing/log.txt", 300'000);
    home.file("Downloads/Setup.dmg", 10'000);
    home.file("Documents/notes.txt", 100);
    home.file(".local/share/Trash/files/old.txt", 1'000);
    home.dir(".cache");
    home.dir(".config");
    const std::string apps = home.outside() + "/apps.json";
    std::ofstream(apps) << "[]";

    const auto before = tree(home.path());

    const ShotRun run = runShot(home, {"--home", home.path(), "--apps", apps, "--tool",
                                       "xcrun=" + home.outside() + "/no-xcrun", "--tool",
                                       "mdfind=" + home.outside() + "/no-mdfind", "--tool",
                                       "gio=" + home.outside() + "/no-gio", "--first-frame-time"});
    ASSERT_EQ(run.status, 0) << run.err;
    // It quits only once the first frame is on screen, and says when that was.
    ASSERT_NE(run.out.find('.'), std::string::npos) << run.err;

    const auto after = tree(home.path());
    EXPECT_EQ(before.size(), after.size());
    EXPECT_TRUE(before == after) << "the home folder changed:\n" << differences(before, after);

    // What could not be turned off went to a private folder that left with the process.
    const std::string runtime = home.outside() + "/runtime";
    if (fs::exists(runtime)) {
        for (const auto& entry : fs::directory_iterator(runtime))
            EXPECT_NE(entry.path().filename().string().rfind("velmora-cache-", 0), 0u) << entry.path();
    }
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
