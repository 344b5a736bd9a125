// The companion's command lines, as a person or a script types them: what is
// accepted, the one line a mistake gets, and what happens when the output
// cannot be written.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "cli/cli_run.h"
#include "support/fixture_home.h"

namespace velmora::testing {
namespace {

// A Linux home with one pre-selected cache, and the options that keep a run
// on it away from the machine's own running programs.
class CommandLine : public ::testing::Test {
protected:
    void SetUp() override {
        home.file(".cache/thumbnails/large/a.png", 1'100'000);
        home.file(".local/state/tool/tool.log", 250'000);
        apps = home.outside() + "/apps.json";
        std::ofstream(apps) << "[]";
    }

    std::vector<std::string> on(std::string command, std::vector<std::string> more = {}) const {
        std::vector<std::string> args{std::move(command), "--home", home.path(), "--apps", apps, "--layout", "linux"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    CliResult run(const std::vector<std::string>& args, const CliStreams& streams = {}) const {
        return runCli(home.outside(), args, streams);
    }

    FixtureHome home;
    std::string apps;
};

TEST_F(CommandLine, EachArgumentVectorGetsItsStatusAndFirstLine) {
    struct Row {
        std::vector<std::string> args;
        int status;
        std::string firstErrorLine;  // empty: nothing on standard error
        std::string outputStart = {};
    };
    const std::string H = home.path();
    const std::string version = std::string("velmora-cli ") + VELMORA_VERSION + "\n";
    const std::vector<Row> rows = {
        // Asking for help and the version.
        {{"--version"}, 0, "", version},
        {{"scan", "--version"}, 0, "", version},
        {{"clean", "--version"}, 0, "", version},
        {{"--help"}, 0, "", "Usage: velmora-cli COMMAND [OPTIONS]\n"},
        {{"-h"}, 0, "", "Usage: velmora-cli COMMAND [OPTIONS]\n"},
        {{"help", "clean"}, 0, "", "Usage: velmora-cli clean [OPTIONS]\n"},
        {{"scan", "--help"}, 0, "", "Usage: velmora-cli scan [OPTIONS]\n"},
        {{"scan", "-h"}, 0, "", "Usage: velmora-cli scan [OPTIONS]\n"},
        {{"clean", "--help"}, 0, "", "Usage: velmora-cli clean [OPTIONS]\n"},
        {{"clean", "-h", "--category", "nope"}, 0, "", "Usage: velmora-cli clean [OPTIONS]\n"},
        // Values after "=", short options bundled, options after the command in any order.
        {{"scan", "--home=" + H, "--apps=" + apps, "--layout=linux", "--json", "-q"}, 0, "", "{\n  \"format\": 1,"},
        {{"clean", "--layout=linux", "--apps", apps, "-yq", "--home=" + H, "--dry-run", "--preselected"}, 0, "",
         "Would clear  "},
        {{"scan", "--ho=" + H, "--apps", apps, "--lay", "linux"}, 0, "", "Safe to clear\n"},
        // The command line itself is wrong.
        {{}, 2, "velmora-cli: missing command: scan or clean (try 'velmora-cli --help')"},
        {{"frob"}, 2, "velmora-cli: unknown command 'frob' (scan or clean; try 'velmora-cli --help')"},
        {{"--home", H, "scan"}, 2, "velmora-cli: the command comes first: velmora-cli scan|clean --home ..."},
        {{"--version", "scan"}, 2, "velmora-cli: unexpected argument 'scan' after --version"},
        {{"scan", "--bogus"}, 2, "velmora-cli: unknown option '--bogus' (try 'velmora-cli scan --help')"},
        {{"scan", "--bo\ngus"}, 2, "velmora-cli: unknown option '--bo?gus' (try 'velmora-cli scan --help')"},
        {{"clean", "-x"}, 2, "velmora-cli: unknown option '-x' (try 'velmora-cli clean --help')"},
        {{"scan", "--dry-run"}, 2, "velmora-cli: unknown option '--dry-run' (try 'velmora-cli scan --help')"},
        {{"clean", "--h"}, 2, "velmora-cli: option '--h' is ambiguous (--home, --help)"},
        {{"scan", "--home"}, 2, "velmora-cli: option --home needs a value (DIR)"},
        {{"clean", "--item"}, 2, "velmora-cli: option --item needs a value (PATH)"},
        {{"scan", "--json=yes"}, 2, "velmora-cli: option --json takes no value"},
        {{"scan", "extra"}, 2, "velmora-cli: unexpected argument 'extra' (try 'velmora-cli scan --help')"},
        {{"scan", "--", "--json"}, 2, "velmora-cli: unexpected argument '--json' (try 'velmora-cli scan --help')"},
        // Options that may be given once.
        {{"scan", "--json", "--json"}, 2, "velmora-cli: option --json given more than once"},
        {{"scan", "--home", H, "--home=" + H}, 2, "velmora-cli: option --home given more than once"},
        {{"scan", "--layout=linux", "--layout", "macos"}, 2, "velmora-cli: option --layout given more than once"},
        {{"clean", "-y", "--yes"}, 2, "velmora-cli: option --yes given more than once"},
        {{"clean", "--dry-run", "--dry-run"}, 2, "velmora-cli: option --dry-run given more than once"},
        {{"scan", "--tool", "gio=/a", "--tool", "gio=/b"}, 2, "velmora-cli: --tool gio given more than once"},
        // Bad values.
        {{"scan", "--home=relative/path"}, 2, "velmora-cli: --home needs an absolute path"},
        {{"scan", "--home=" + H + "/missing"}, 2, "velmora-cli: --home " + H + "/missing does not exist"},
        {{"scan", "--tool", "make=/usr/bin/make"}, 2, "velmora-cli: unknown tool 'make' (xcrun, mdfind or gio)"},
        {{"scan", "--layout", "windows"}, 2, "velmora-cli: unknown layout 'windows' (macos or linux)"},
        {{"clean", "--layout", "linux", "--category", "derived"}, 2,
         "velmora-cli: unknown category 'derived' (one of caches, logs, devcaches, buildfolders, installers, "
         "olddownloads, large, trash)"},
        {{"scan", "--home", H, "--apps", H + "/missing.json"}, 2, "velmora-cli: cannot read " + H + "/missing.json"},
        // Paths that name no item of the scan: found out after it, still before anything changes.
        {on("clean", {"--item", "nothing/here", "--yes"}), 2, "velmora-cli: --item nothing/here names no item of this scan"},
        {on("clean", {"--preselected", "--exclude", "~/.cache", "--yes"}), 2,
         "velmora-cli: --exclude ~/.cache names no item of this scan"},
        {on("clean", {"--item", ".cache/thumbnails", "--exclude", H + "/.cache/thumbnails/", "--yes"}), 2,
         "velmora-cli: --item and --exclude both name " + H + "/.cache/thumbnails/"},
    };
    const auto before = snapshotTree(home.path());
    for (const Row& row : rows) {
        std::string shown;
        for (const auto& a : row.args) shown += " " + a;
        const CliResult r = run(row.args);
        EXPECT_EQ(r.status, row.status) << shown << "\n" << r.err;
        EXPECT_EQ(r.firstErrorLine(), row.firstErrorLine) << shown;
        if (row.status == 2) {
            // Exactly one line, and nothing on standard output.
            EXPECT_EQ(r.err, row.firstErrorLine + "\n") << shown;
            EXPECT_EQ(r.out, "") << shown;
        }
        if (!row.outputStart.empty()) {
            EXPECT_EQ(r.out.substr(0, row.outputStart.size()), row.outputStart) << shown;
        }
    }
    // Not one of them changed anything (the --yes ones included).
    EXPECT_EQ(snapshotTree(home.path()), before);
}

TEST_F(CommandLine, OutputThatCannotBeWrittenIsAnError) {
    const std::string full = "velmora-cli: cannot write the output: No space left on device";
    const auto before = snapshotTree(home.path());
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"--help"},
             {"scan", "--help"},
             {"--version"},
             on("scan"),
             on("scan", {"--json"}),
             on("clean", {"--preselected", "--dry-run"}),
             on("clean", {"--preselected", "--dry-run", "--json"}),
             // The plan could not be shown: nothing is cleaned, even with --yes.
             on("clean", {"--preselected", "--yes"}),
         }) {
        const CliResult r = run(args, outputTo("/dev/full"));
        EXPECT_EQ(r.status, 1) << args[0];
        EXPECT_EQ(r.err, full + "\n") << args[0];
    }
    EXPECT_EQ(snapshotTree(home.path()), before);

    // No standard output at all is no better.
    const CliResult closed = run(on("scan"), noOutput());
    EXPECT_EQ(closed.status, 1);
    EXPECT_EQ(closed.err, "velmora-cli: cannot write the output: Bad file descriptor\n");

    // With --json the plan goes to standard error, so the clean runs; its result is what is lost.
    const CliResult cleaned = run(on("clean", {"--preselected", "--yes", "--json"}), outputTo("/dev/full"));
    EXPECT_EQ(cleaned.status, 1);
    EXPECT_EQ(cleaned.firstErrorLine().rfind("Cleared for good", 0), 0u) << cleaned.err;
    EXPECT_NE(cleaned.err.find("\n" + full + "\n"), std::string::npos) << cleaned.err;
    EXPECT_FALSE(exists(home.at(".local/state/tool/tool.log")));
}

// A reader that stops reading (as head does) ends the output quietly.
TEST_F(CommandLine, AReaderThatHasGoneEndsItQuietly) {
    auto withGoneReader = [&](const std::vector<std::string>& args) {
        int fds[2];
        EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
        ::close(fds[0]);
        const CliResult r = run(args, outputToFd(fds[1]));
        ::close(fds[1]);
        return r;
    };
    const auto before = snapshotTree(home.path());
    for (const auto& args : {on("scan"), on("scan", {"--json"}), std::vector<std::string>{"--help"}}) {
        const CliResult r = withGoneReader(args);
        EXPECT_EQ(r.status, 0) << args[0];
        EXPECT_EQ(r.err, "") << args[0];
    }
    // Nobody reads the plan: nothing is cleaned behind their back.
    const CliResult clean = withGoneReader(on("clean", {"--preselected", "--yes"}));
    EXPECT_EQ(clean.status, 1);
    EXPECT_EQ(clean.err, "");
    EXPECT_EQ(snapshotTree(home.path()), before);
}

}  // namespace
}  // namespace velmora::testing
