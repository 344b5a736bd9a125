// The built velmora-cli, run on fixture home folders: it deletes, trashes,
// resets and empties exactly what was selected, and nothing on a bad command line.
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include <gtest/gtest.h>

#include "cleaner/trash.h"
#include "support/fixture_home.h"
#include "support/projects.h"

namespace fs = std::filesystem;

namespace velmora {
namespace {

using testing::FixtureHome;

// The fixture home names its device folder with this id and the fake tool lists a device with the
// same id, so the program can match the two. The simulator test also looks for it in the erase
// log.
const std::string kUdid = "0A1B2C3D-4E5F-6789-ABCD-EF0123456789";

// A status of -1 means there is no exit status to report: the program could not be started, or it
// did not exit normally. What `out` holds depends on the runner: standard output alone from cli(),
// everything written to the terminal from onTerminal().
struct CliRun {
    int status = -1;
    std::string out;
};

// Makes one shell word of any text. A single quote inside closes the quoting, adds an escaped
// quote and opens it again, so it's becomes 'it'\''s'. An empty string becomes '' and still counts
// as an argument.
std::string quoted(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs the program with standard input from /dev/null (not a terminal),
// with HOME set to `envHome` when given.
CliRun cli(const std::vector<std::string>& args, const std::string& envHome = {}) {
    // XDG_DATA_HOME would take precedence over HOME when the data folder is looked up, so it is
    // dropped whenever HOME is replaced. Without `envHome` the program inherits the environment of
    // the test process.
    std::string cmd = envHome.empty() ? std::string() : "env -u XDG_DATA_HOME HOME=" + quoted(envHome) + " ";
    cmd += quoted(VELMORA_CLI_PATH);
    for (const auto& a : args) cmd += " " + quoted(a);
    // Standard error is discarded, so `out` can be parsed as JSON with no messages mixed in.
    cmd += " </dev/null 2>/dev/null";
    CliRun r;
    FILE* p = ::popen(cmd.c_str(), "r");
    if (!p) return r;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

// A file that cannot be opened reads as an empty string, so a log that was never written shows up
// as a failed comparison and not as an error here.
std::string readAll(const std::string& path) {
    std::ifstream in(path);
    std::stringstream buf;
    buf << in.rdbuf();
    return buf.str();
}

// A home with something in every outcome family, and the fake developer tool.
class CleanCli : public ::testing::Test {
protected:
    void SetUp() override {
        home.file("Library/Caches/com.example.app/blob", 2'000'000);
        home.file("Library/Caches/com.example.app/sub/more", 100'000);
        home.file("Library/Logs/example.log", 300'000);
        home.file("Downloads/Setup.dmg", 50'000);
        home.file("Downloads/notes.txt", 10);
        // Just above the 50,000,000 bytes that the simulator test requires to be reported.
        home.file("Library/Developer/CoreSimulator/Devices/" + kUdid + "/data/big", 51'000'000);
        home.file(".local/share/Trash/files/old.txt", 20'000);
        // A trashed file and its record belong together by name: files/old.txt and
        // info/old.txt.trashinfo. Emptying the Trash has to remove both.
        home.write(".local/share/Trash/info/old.txt.trashinfo", "[Trash Info]\nPath=/x/old.txt\nDeletionDate=2024-01-01T00:00:00\n");
        std::ofstream(home.outside() + "/apps.json") << "[]";
        // Only the path is set here. The fake tool creates the file when it is asked to erase, so
        // a missing log proves that no reset was requested. The path must be known before the
        // script below is written, because it is embedded in it.
        eraseLog = home.outside() + "/erase.log";
        xcrun = home.outside() + "/xcrun";
        // The script knows two commands. "simctl list" prints one device that is shut down, and
        // "simctl erase" appends its arguments to the log as one line. Both exit 0, and anything
        // else exits 1. It never touches the device folder.
        std::ofstream(xcrun) << "#!/bin/sh\n"
                                "if [ \"$1 $2\" = 'simctl list' ]; then\n"
                                "  echo '{\"devices\":{\"com.apple.CoreSimulator.SimRuntime.iOS-17-2\":"
                                "[{\"udid\":\"" << kUdid << "\",\"name\":\"iPhone 15\",\"state\":\"Shutdown\"}]}}'\n"
                                "  exit 0\n"
                                "fi\n"
                                "if [ \"$1 $2\" = 'simctl erase' ]; then echo \"$@\" >> '" << eraseLog << "'; exit 0; fi\n"
                                "exit 1\n";
        // A file written through a stream is not executable, and the program could not start the
        // tool without this.
        fs::permissions(xcrun, fs::perms::owner_all);
    }

    // The options shared by the tests come first and those of the single test last, so `more` can
    // also repeat an option that is already given here.
    std::vector<std::string> base(std::vector<std::string> more) const {
        // A Mac home folder.
        std::vector<std::string> a{"clean", "--layout", "macos", "--home", home.path(), "--apps", home.outside() + "/apps.json",
                                   "--tool", "xcrun=" + xcrun};
        a.insert(a.end(), more.begin(), more.end());
        return a;
    }

    // Checks only that the paths, relative to the home, still exist, not their contents. EXPECT
    // goes on after a failure, so one run names each path that is missing.
    void expectUntouched(std::initializer_list<const char*> relatives) const {
        for (const char* r : relatives) EXPECT_TRUE(testing::exists(home.at(r))) << r;
    }

    // The test framework builds a new fixture object for each test, so no test sees what another
    // one cleaned. Scripts, logs and the application list go to outside(), away from the folder
    // being cleaned.
    FixtureHome home;
    std::string xcrun;
    std::string eraseLog;
};

TEST_F(CleanCli, PreselectedDeletesCachesAndLogsOnly) {
    CliRun r = cli(base({"--preselected", "--yes", "--json"}));
    ASSERT_EQ(r.status, 0) << r.out;
    auto j = nlohmann::json::parse(r.out);
    // The cache files hold 2,100,000 bytes and the log 300,000, so the total must exceed the large
    // blob alone.
    EXPECT_GT(j["removedBytes"].get<std::int64_t>(), 2'000'000);
    EXPECT_EQ(j["trashedBytes"], 0);
    EXPECT_EQ(j["failures"], nlohmann::json::array());
    EXPECT_TRUE(fs::is_empty(home.at("Library/Caches/com.example.app")));  // contents go, the folder stays
    EXPECT_FALSE(testing::exists(home.at("Library/Logs/example.log")));
    expectUntouched({"Downloads/Setup.dmg", "Downloads/notes.txt", ".local/share/Trash/files/old.txt"});
    // No log means the simulators were not part of the pre-selection.
    EXPECT_FALSE(testing::exists(eraseLog));
}

TEST_F(CleanCli, InstallersGoToTheTrashWithAValidRecord) {
    CliRun r = cli(base({"--category", "installers", "--yes", "--json"}));
    ASSERT_EQ(r.status, 0) << r.out;
    auto j = nlohmann::json::parse(r.out);
    // Moving to the Trash frees nothing yet, so the bytes count as trashed and the removed count
    // stays 0.
    EXPECT_GT(j["trashedBytes"].get<std::int64_t>(), 0);
    EXPECT_EQ(j["removedBytes"], 0);
    EXPECT_FALSE(testing::exists(home.at("Downloads/Setup.dmg")));
    EXPECT_TRUE(testing::exists(home.at(".local/share/Trash/files/Setup.dmg")));
    auto info = cleaner::trash::parseInfo(readAll(home.at(".local/share/Trash/info/Setup.dmg.trashinfo")));
    // ASSERT ends the test here if the record does not parse, because `info` is dereferenced next.
    ASSERT_TRUE(info);
    EXPECT_EQ(info->path, home.at("Downloads/Setup.dmg"));
    // The date is that of the run and can't be predicted, so only its length is compared: 19
    // characters, as in the sample.
    EXPECT_EQ(info->deletionDate.size(), std::string("2024-01-01T00:00:00").size());
    expectUntouched({"Downloads/notes.txt", "Library/Logs/example.log", "Library/Caches/com.example.app/blob"});
}

TEST_F(CleanCli, SimulatorsAreResetThroughTheDeveloperTool) {
    CliRun r = cli(base({"--category", "simulators", "--yes", "--json"}));
    ASSERT_EQ(r.status, 0) << r.out;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["simulatorsReset"], 1);
    // The fake tool leaves the 51,000,000-byte file in place, so this figure can't come from
    // comparing the disk before and after the reset.
    EXPECT_GT(j["removedBytes"].get<std::int64_t>(), 50'000'000);
    // Comparing the whole log proves a single call for this one device; a second erase would add a
    // line.
    EXPECT_EQ(readAll(eraseLog), "simctl erase " + kUdid + "\n");
    // The tool erases; the program itself deletes nothing there.
    expectUntouched({("Library/Developer/CoreSimulator/Devices/" + kUdid + "/data/big").c_str()});
}

TEST_F(CleanCli, TrashIsEmptiedWithItsRecords) {
    CliRun r = cli(base({"--category", "trash", "--yes", "--json"}));
    ASSERT_EQ(r.status, 0) << r.out;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["emptiedTrash"], true);
    // is_empty throws when the path is gone, so this also requires that the folder itself survives
    // the emptying.
    EXPECT_TRUE(fs::is_empty(home.at(".local/share/Trash/files")));
    EXPECT_TRUE(fs::is_empty(home.at(".local/share/Trash/info")));
    expectUntouched({"Downloads/Setup.dmg", "Library/Logs/example.log"});
}

TEST_F(CleanCli, DryRunShowsThePlanAndChangesNothing) {
    CliRun r = cli(base({"--preselected", "--category", "installers", "--category", "trash", "--dry-run"}));
    // A dry run needs no confirmation: it succeeds without --yes although standard input is no
    // terminal.
    ASSERT_EQ(r.status, 0) << r.out;
    const auto cleared = r.out.find("Would clear");
    const auto moved = r.out.find("Would move to the Trash");
    const auto emptied = r.out.find("Would empty");
    // The three texts must be found before their order is compared. npos is the largest value, so
    // a missing "Would empty" would otherwise pass as coming last.
    ASSERT_NE(cleared, std::string::npos) << r.out;
    ASSERT_NE(moved, std::string::npos) << r.out;
    ASSERT_NE(emptied, std::string::npos) << r.out;
    EXPECT_LT(cleared, moved);
    EXPECT_LT(moved, emptied);
    EXPECT_NE(r.out.find("Setup.dmg"), std::string::npos);
    expectUntouched({"Library/Caches/com.example.app/blob", "Library/Logs/example.log", "Downloads/Setup.dmg",
                     ".local/share/Trash/files/old.txt"});
}

TEST_F(CleanCli, WithoutATerminalOrYesNothingChanges) {
    CliRun r = cli(base({"--preselected"}));
    // Status 1 means not confirmed. The other tests expect 2 for a bad command line and 3 for a
    // clean with failures.
    EXPECT_EQ(r.status, 1);
    expectUntouched({"Library/Caches/com.example.app/blob", "Library/Logs/example.log"});
}

TEST_F(CleanCli, BadCommandLinesTouchNothing) {
    // In turn: an unknown category, an option without its value, an unknown option, an unknown
    // tool, and a relative home that is also a second --home after the one from base(). Four of
    // them carry --yes, so only the rejection of the command line protects the files.
    for (const auto& extra : std::vector<std::vector<std::string>>{
             {"--category", "nope", "--yes"},
             {"--category"},
             {"--bogus", "--preselected", "--yes"},
             {"--preselected", "--yes", "--tool", "nothing=/x"},
             {"--preselected", "--yes", "--home", "relative/path"},
         }) {
        CliRun r = cli(base(extra));
        EXPECT_EQ(r.status, 2) << extra[0];
    }
    // One check after the loop is enough, since the runs share one home and a file deleted by any
    // of them would still be missing.
    expectUntouched({"Library/Caches/com.example.app/blob", "Library/Logs/example.log", "Downloads/Setup.dmg",
                     ".local/share/Trash/files/old.txt"});
}

// Runs the program on a pseudo-terminal, answers its question, and returns
// everything it wrote with its exit status.
CliRun onTerminal(const std::vector<std::string>& args, const std::string& answer) {
    CliRun r;
    int master = -1;
    // In the child, the new terminal becomes standard input, output and error; the parent reads
    // and writes its other end through `master`. Both output streams therefore arrive mixed in
    // `out`.
    pid_t pid = ::forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) return r;
    if (pid == 0) {
        std::vector<char*> argv;
        std::string path = VELMORA_CLI_PATH;
        argv.push_back(path.data());
        // execv takes pointers to writable characters, so the arguments are copied. The copy must
        // not change once its pointers are in `argv`.
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(path.c_str(), argv.data());
        // Reached only when execv fails. _exit leaves without running the exit handlers inherited
        // from the test process, and 127 shows up as the status.
        _exit(127);
    }
    // The question stays in the collected output, so without this flag each later read would send
    // the answer again.
    bool answered = false;
    char buf[4096];
    for (;;) {
        pollfd p{master, POLLIN, 0};
        // The 60 seconds apply to each wait for more output, not to the whole run.
        if (::poll(&p, 1, 60'000) <= 0) break;
        ssize_t n = ::read(master, buf, sizeof buf);
        if (n <= 0) break;  // EIO once the child has gone
        r.out.append(buf, static_cast<std::size_t>(n));
        // Searches everything collected so far, not just the last chunk, because a read may split
        // the question, say into "[y/" and "N]".
        if (!answered && r.out.find("[y/N]") != std::string::npos) {
            answered = true;
            std::string line = answer + "\n";
            if (::write(master, line.data(), line.size()) < 0) break;
        }
    }
    ::close(master);
    int st = 0;
    ::waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

TEST_F(CleanCli, OnATerminalItAsksFirst) {
    CliRun no = onTerminal(base({"--preselected"}), "n");
    EXPECT_EQ(no.status, 1) << no.out;
    // The two items are the application's cache folder and the log file.
    EXPECT_NE(no.out.find("Clean 2 items ("), std::string::npos) << no.out;
    expectUntouched({"Library/Caches/com.example.app/blob", "Library/Logs/example.log"});

    // Declined with --json: the plan that was not carried out is the document.
    CliRun declined = onTerminal(base({"--preselected", "--json"}), "no");
    EXPECT_EQ(declined.status, 1) << declined.out;
    // The question and the document share the terminal, so the output is searched as text and not
    // parsed as JSON.
    EXPECT_NE(declined.out.find("\"confirmed\": false"), std::string::npos) << declined.out;
    EXPECT_NE(declined.out.find("\"plan\": ["), std::string::npos) << declined.out;
    expectUntouched({"Library/Caches/com.example.app/blob", "Library/Logs/example.log"});

    // The accepted run comes last because it deletes the files that the two declined runs must
    // find in place.
    CliRun yes = onTerminal(base({"--preselected"}), "y");
    EXPECT_EQ(yes.status, 0) << yes.out;
    EXPECT_NE(yes.out.find("Cleared "), std::string::npos) << yes.out;
    EXPECT_FALSE(testing::exists(home.at("Library/Logs/example.log")));
    EXPECT_TRUE(fs::is_empty(home.at("Library/Caches/com.example.app")));
}

// When the Trash cannot be listed, the desktop's own tool may empty it, but it
// empties the Trash of the home in its environment: only when that is the
// home being cleaned. Exit 0 from it is not taken on trust either.
TEST_F(CleanCli, TheDesktopToolOnlyEmptiesTheTrashOfTheHomeBeingCleaned) {
    // A plain file takes the place of the folder, so listing the Trash fails and the program has
    // to consider the desktop tool.
    fs::remove_all(home.at(".local/share/Trash/files"));
    home.write(".local/share/Trash/files", "not a folder, so it cannot be listed");
    const std::string log = home.outside() + "/gio.log";
    const std::string gio = home.outside() + "/gio";
    // The script records the HOME it was given and its arguments, then removes the file that
    // blocks the Trash. That path is fixed in the script and does not depend on HOME.
    std::ofstream(gio) << "#!/bin/sh\necho \"HOME=$HOME $*\" >> '" << log << "'\nrm -f '"
                       << home.at(".local/share/Trash/files") << "'\nexit 0\n";
    fs::permissions(gio, fs::perms::owner_all);
    // A second home with its own Trash, which a tool started with HOME set to it would empty.
    const std::string otherHome = home.outside() + "/someone-else";
    fs::create_directories(otherHome + "/.local/share/Trash/files");
    std::ofstream(otherHome + "/.local/share/Trash/files/theirs.txt") << "theirs";

    CliRun r = cli(base({"--category", "trash", "--yes", "--json", "--tool", "gio=" + gio}), otherHome);
    // The command line is valid but part of the clean failed, hence 3 and not 2. The JSON result
    // is still printed.
    EXPECT_EQ(r.status, 3) << r.out;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["emptiedTrash"], false);
    EXPECT_EQ(j["failures"], nlohmann::json::array({"Everything in the Trash: the Trash couldn't be listed, and the "
                                                     "desktop's own tool would empty a different Trash"}));
    // The script logs before anything else, so a missing log proves it was never started.
    EXPECT_FALSE(testing::exists(log)) << readAll(log);
    EXPECT_TRUE(testing::exists(otherHome + "/.local/share/Trash/files/theirs.txt"));

    // The home's own environment: the tool runs, and what it did is checked.
    r = cli(base({"--category", "trash", "--yes", "--json", "--tool", "gio=" + gio}), home.path());
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(nlohmann::json::parse(r.out)["emptiedTrash"], true);
    // The log is only ever appended to, so this single line also confirms that the first run did
    // not start the tool.
    EXPECT_EQ(readAll(log), "HOME=" + home.path() + " trash --empty\n");
}

// A Linux home cleaned in its own layout: the pre-selected caches and logs
// go, including a Flatpak application's and the session's, and nothing else.
TEST(CleanCliLinux, ThePreselectedCachesAndLogsOfALinuxHomeGo) {
    FixtureHome home;
    home.file(".cache/thumbnails/large/a.png", 1'100'000);
    home.file(".var/app/org.example.App/cache/blob", 1'100'000);
    // Installed: the cache of an app no installation holds is part of its leftovers.
    home.dir(".local/share/flatpak/app/org.example.App");
    // Lies beside the application's cache and has the same size, but is data and must stay.
    home.file(".var/app/org.example.App/data/precious", 1'100'000);
    home.file(".local/state/tool/tool.log", 250'000);
    // The same size and folder as tool.log, so neither can be what decides that one goes and the
    // other stays.
    home.file(".local/state/tool/history", 250'000);
    home.file(".local/state/nvim/log", 250'000);
    home.file(".xsession-errors", 250'000);
    home.file(".cache/obexd/received.jpg", 2'000'000);
    // Makes dl the download folder, so tool.deb lies there as an installer. Installers are not
    // pre-selected and it has to survive.
    home.write(".config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/dl\"\n");
    home.file("dl/tool.deb", 1000);
    std::ofstream(home.outside() + "/apps.json") << "[]";
    const std::vector<std::string> base{"clean",  "--layout", "linux", "--home", home.path(),
                                        "--apps", home.outside() + "/apps.json"};

    auto with = [&](std::vector<std::string> more) {
        std::vector<std::string> a = base;
        a.insert(a.end(), more.begin(), more.end());
        return a;
    };
    // A Mac category is no category here.
    EXPECT_EQ(cli(with({"--category", "derived", "--yes"})).status, 2);

    CliRun r = cli(with({"--preselected", "--yes", "--json"}));
    ASSERT_EQ(r.status, 0) << r.out;
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["failures"], nlohmann::json::array());
    EXPECT_TRUE(fs::is_empty(home.at(".cache/thumbnails")));
    EXPECT_TRUE(fs::is_empty(home.at(".var/app/org.example.App/cache")));
    EXPECT_FALSE(testing::exists(home.at(".local/state/tool/tool.log")));
    // A log without a .log ending has to be recognised as well.
    EXPECT_FALSE(testing::exists(home.at(".local/state/nvim/log")));
    EXPECT_FALSE(testing::exists(home.at(".xsession-errors")));
    for (const char* kept : {".var/app/org.example.App/data/precious", ".local/state/tool/history",
                             ".cache/obexd/received.jpg", "dl/tool.deb"})
        EXPECT_TRUE(testing::exists(home.at(kept))) << kept;
}

// A clean by category leaves every file a repository tracks: a committed
// node_modules and a committed virtual environment stay, an ignored
// node_modules goes.
TEST(CleanCliLinux, WhatARepositoryTracksStays) {
    if (!testing::ProjectTools::available()) GTEST_SKIP() << "needs git, cmake and python3 on the PATH";
    FixtureHome home;
    testing::ProjectTools tools(home);
    home.write("code/action/package.json", "{}\n");
    // Created before the commit, so the repository tracks it. In code/site below the order is
    // reversed: the ignore rule is committed first and node_modules is created afterwards,
    // untracked.
    home.file("code/action/node_modules/dep/index.js", 1'200'000);
    tools.commitAll("code/action");
    home.write("code/tool/requirements.txt", "\n");
    tools.run({"python3", "-m", "venv", "--without-pip", "venv"}, "code/tool");
    // Added by hand, since an environment made without pip has no package of this size. It is
    // committed with the rest of the environment.
    home.file("code/tool/venv/lib/python3/site-packages/pkg/core.so", 1'200'000);
    tools.commitAll("code/tool");
    home.write("code/site/package.json", "{}\n");
    home.write("code/site/.gitignore", "node_modules/\n");
    tools.commitAll("code/site");
    home.file("code/site/node_modules/dep/index.js", 1'200'000);
    std::ofstream(home.outside() + "/apps.json") << "[]";

    CliRun r = cli({"clean", "--layout", "linux", "--home", home.path(), "--apps", home.outside() + "/apps.json",
                    "--category", "buildfolders", "--category", "devcaches", "--category", "caches", "--yes",
                    "--json"});
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_EQ(nlohmann::json::parse(r.out)["failures"], nlohmann::json::array());
    EXPECT_FALSE(testing::exists(home.at("code/site/node_modules")));
    EXPECT_TRUE(testing::exists(home.at("code/action/node_modules/dep/index.js")));
    EXPECT_TRUE(testing::exists(home.at("code/tool/venv/pyvenv.cfg")));
    // Covers the tracked files that are not checked by name above: none may be deleted or altered.
    EXPECT_EQ(tools.changedTracked(), std::vector<std::string>{});
}

TEST_F(CleanCli, NothingSelectedIsNotAnError) {
    CliRun r = cli(base({"--yes", "--json"}));
    // --yes confirms a selection but doesn't make one. With nothing selected the run succeeds and
    // still prints a result, with zero bytes removed.
    ASSERT_EQ(r.status, 0);
    auto j = nlohmann::json::parse(r.out);
    EXPECT_EQ(j["removedBytes"], 0);
    EXPECT_EQ(j["emptiedTrash"], false);
}

}  // namespace
}  // namespace velmora
