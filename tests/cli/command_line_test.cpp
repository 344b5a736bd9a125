// The companion's command lines, as a person or a script types them: what is
// accepted, the one line a mistake gets, and what happens when the output
// cannot be written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/cli_run.h"
#include "model/text.h"
#include "support/commands.h"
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
    home.symlink("cache-link", home.at(".cache"));
    const std::string version = std::string("velmora-cli ") + VELMORA_VERSION + "\n";
    const std::string depth = "velmora-cli: --depth needs a whole number from 0 to 1000";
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
        {{}, 2, "velmora-cli: missing command: scan, clean or usage (try 'velmora-cli --help')"},
        {{"frob"}, 2, "velmora-cli: unknown command 'frob' (scan, clean or usage; try 'velmora-cli --help')"},
        {{"--home", H, "scan"}, 2, "velmora-cli: the command comes first: velmora-cli scan|clean|usage --home ..."},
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
         "velmora-cli: unknown category 'derived' (one of caches, logs, devcaches, buildfolders, emulators, toolchains, "
         "leftovers, installers, olddownloads, large, trash)"},
        // Old versions of developer tools and Flatpak's leftovers are the Linux layout's alone.
        {{"clean", "--layout", "macos", "--category", "toolchains"}, 2,
         "velmora-cli: unknown category 'toolchains' (one of caches, logs, derived, devcaches, installers, olddownloads, "
         "devicesupport, simulators, large, backups, archives, trash)"},
        {{"clean", "--layout", "macos", "--category=leftovers"}, 2,
         "velmora-cli: unknown category 'leftovers' (one of caches, logs, derived, devcaches, installers, olddownloads, "
         "devicesupport, simulators, large, backups, archives, trash)"},
        {{"scan", "--home", H, "--apps", H + "/missing.json"}, 2, "velmora-cli: cannot read " + H + "/missing.json"},
        // A number is digits alone: no sign, no space, nothing after it.
        {on("usage", {"--depth", "+3"}), 2, depth},
        {on("usage", {"--depth", " 3"}), 2, depth},
        {on("usage", {"--depth", "3 "}), 2, depth},
        {on("usage", {"--depth=\t3"}), 2, depth},
        {on("usage", {"--depth", ""}), 2, depth},
        {on("usage", {"--depth", "-1"}), 2, depth},
        {on("usage", {"--depth", "-0"}), 2, depth},
        {on("usage", {"--depth", "1001"}), 2, depth},
        {on("usage", {"--depth", "99999999999999999999"}), 2, depth},
        {on("usage", {"--depth", "0x3"}), 2, depth},
        {on("usage", {"--depth", "3.0"}), 2, depth},
        {on("usage", {"--depth", "3e0"}), 2, depth},
        {on("usage", {"--depth", "0", "--json"}), 0, "", "{\n"},
        {on("usage", {"--depth=1000", "--json"}), 0, "", "{\n"},
        // The folder to map: inside the home folder, there, and a folder the walk enters.
        {on("usage", {"/"}), 2, "velmora-cli: / is not inside the home folder"},
        {on("usage", {"../elsewhere"}), 2, "velmora-cli: ../elsewhere is not inside the home folder"},
        {on("usage", {"nothing/here"}), 2, "velmora-cli: nothing/here does not exist"},
        {on("usage", {H + "/.cache/missing"}), 2, "velmora-cli: " + H + "/.cache/missing does not exist"},
        {on("usage", {".cache/thumbnails/large/a.png"}), 2,
         "velmora-cli: .cache/thumbnails/large/a.png is not a folder"},
        {on("usage", {".cache/thumbnails/large/a.png/inside"}), 2,
         "velmora-cli: .cache/thumbnails/large/a.png/inside does not exist"},
        {on("usage", {"cache-link"}), 2, "velmora-cli: cache-link is not a folder the scan could read"},
        {on("usage", {"~/cache-link/thumbnails"}), 2,
         "velmora-cli: ~/cache-link/thumbnails is not a folder the scan could read"},
        {on("usage", {"~/.cache/thumbnails/", "--json"}), 0, "", "{\n"},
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

// A folder to map that is not there is told before the scan, which may take
// minutes on a real home folder: the search tool a scan of the Mac layout
// runs (a script that leaves a mark) never runs for it.
TEST_F(CommandLine, AFolderToMapIsCheckedBeforeTheScan) {
    const std::string mark = home.outside() + "/searched";
    const std::string search = home.outside() + "/search-tool";
    std::ofstream(search) << "#!/bin/sh\necho searched >> '" << mark << "'\n";
    ASSERT_EQ(::chmod(search.c_str(), 0755), 0);
    auto usage = [&](const std::string& path) {
        return run({"usage", path, "--home", home.path(), "--apps", apps, "--layout", "macos", "--tool",
                    "mdfind=" + search, "--json"});
    };
    for (const std::string& path : {std::string("nothing/here"), std::string(".cache/thumbnails/large/a.png")}) {
        const CliResult r = usage(path);
        EXPECT_EQ(r.status, 2) << path;
        EXPECT_FALSE(exists(mark)) << path;
    }
    // The mark is made by a scan.
    EXPECT_EQ(usage(".cache").status, 0);
    EXPECT_TRUE(exists(mark));
}

// What Flatpak installed for everyone and what snapd names its apps are
// read under the system's root: a removed app's folder is a leftover, an
// installed app's is not; a snap's own Trash is an item named after it, and
// a clean of both moves the one to the Trash and empties the other alone.
TEST_F(CommandLine, LeftoversAndSnapTrashesAreReadWithTheSystemsPlaces) {
    const std::string root = home.outside() + "/system";
    std::filesystem::create_directories(root + "/var/lib/flatpak/repo");
    std::filesystem::create_directories(root + "/var/lib/flatpak/app/org.example.Kept/current");
    std::filesystem::create_directories(root + "/var/lib/snapd/desktop/applications");
    std::ofstream(root + "/var/lib/snapd/desktop/applications/firefox_firefox.desktop")
        << "[Desktop Entry]\nType=Application\nName=Firefox\nName[de]=Feuerfuchs\nExec=firefox\n";
    home.file(".var/app/org.example.Kept/data/save", 1'100'000);
    home.file(".var/app/org.example.Gone/data/save", 1'100'000);
    const std::string snapTrash = home.at("snap/firefox/4173/.local/share/Trash");
    home.file("snap/firefox/4173/.local/share/Trash/files/photo.jpg", 1'100'000);
    home.write("snap/firefox/4173/.local/share/Trash/info/photo.jpg.trashinfo", "[Trash Info]\n");
    CliStreams streams;
    streams.environment = {"VELMORA_SYSTEM_ROOT=" + root};

    const CliResult scan = run(on("scan", {"--json"}), streams);
    ASSERT_EQ(scan.status, 0) << scan.err;
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> items;
    const auto doc = nlohmann::json::parse(scan.out);
    for (const auto& c : doc["categories"])
        for (const auto& i : c["items"]) items[c["id"]].emplace_back(i["name"], i["url"]);
    using Items = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(items["leftovers"], (Items{{"org.example.Gone", home.at(".var/app/org.example.Gone")}}));
    EXPECT_EQ(items["trash"], (Items{{"Trash of Firefox", snapTrash}}));
    CliStreams german = streams;
    german.language = {"LANG=de_DE.UTF-8"};
    EXPECT_NE(run(on("scan"), german).out.find("Papierkorb von Feuerfuchs"), std::string::npos);

    const CliResult clean = run(on("clean", {"--category", "leftovers", "--category", "trash", "--yes", "--json"}), streams);
    ASSERT_EQ(clean.status, 0) << clean.err << clean.out;
    EXPECT_FALSE(exists(home.at(".var/app/org.example.Gone")));
    EXPECT_TRUE(exists(home.at(".local/share/Trash/files/org.example.Gone/data/save")));
    EXPECT_TRUE(exists(home.at(".var/app/org.example.Kept/data/save")));
    EXPECT_TRUE(std::filesystem::is_empty(snapTrash + "/files"));
    EXPECT_TRUE(std::filesystem::is_empty(snapTrash + "/info"));
}

// The disk outside the home folder as usage prints it: each part the system's
// places hold with its size and the command that frees it, and figures that
// add up to the disk. The places are a tree of the test's own.
TEST_F(CommandLine, UsageNamesWhatLiesOutsideTheHomeFolder) {
    const std::string root = home.outside() + "/system";
    std::filesystem::create_directories(root + "/var/cache/apt/archives");
    std::ofstream(root + "/var/cache/apt/archives/tool_1.0_amd64.deb") << std::string(300'000, 'p');
    std::filesystem::create_directories(root + "/var/log/journal");
    std::ofstream(root + "/var/log/journal/system.journal") << std::string(90'000, 'j');
    CliStreams streams;
    streams.environment = {"VELMORA_SYSTEM_ROOT=" + root};

    const CliResult json = run(on("usage", {"--json"}), streams);
    ASSERT_EQ(json.status, 0) << json.err;
    const auto doc = nlohmann::json::parse(json.out);
    const auto& disk = doc["disk"];
    EXPECT_EQ(disk["usedBytes"].get<std::int64_t>() + disk["reservedBytes"].get<std::int64_t>() +
                  disk["availableBytes"].get<std::int64_t>(),
              disk["totalBytes"].get<std::int64_t>());
    std::int64_t held = 0;
    for (const auto& h : doc["held"]) held += h["bytes"].get<std::int64_t>();
    EXPECT_EQ(doc["outsideHomeBytes"].get<std::int64_t>(),
              disk["usedBytes"].get<std::int64_t>() - doc["homeBytes"].get<std::int64_t>() - held);
    std::map<std::string, nlohmann::json> parts;
    std::int64_t outside = 0;
    for (const auto& part : doc["outside"]) {
        parts[part["id"]] = part;
        if (part["bytes"].is_number()) outside += part["bytes"].get<std::int64_t>();
    }
    // The machine's own files may grow while it runs; then the remainder is what went.
    if (parts["system"]["bytes"].get<std::int64_t>() > 0) {
        EXPECT_EQ(outside, doc["outsideHomeBytes"]);
    }
    ASSERT_TRUE(parts.contains("packages")) << json.out;
    EXPECT_EQ(parts["packages"]["paths"], nlohmann::json::array({root + "/var/cache/apt/archives"}));
    EXPECT_EQ(parts["packages"]["bytes"], duBytes({root + "/var/cache/apt/archives"}).value_or(-1));
    EXPECT_EQ(parts["packages"]["command"], "sudo apt clean");
    ASSERT_TRUE(parts.contains("logs")) << json.out;
    EXPECT_EQ(parts["logs"]["bytes"], duBytes({root + "/var/log"}).value_or(-1));
    // A journal that holds less than vacuuming keeps: nothing to run.
    EXPECT_TRUE(parts["logs"]["command"].is_null()) << json.out;
    // What the tree does not hold is not shown, and none of the home is outside it.
    for (const char* absent : {"kernels", "flatpak", "snaps", "containers", "crashes", "swap", "temp", "homes"})
        EXPECT_FALSE(parts.contains(absent)) << absent;

    const CliResult text = run(on("usage"), streams);
    ASSERT_EQ(text.status, 0) << text.err;
    const auto under = text.out.find("  Outside your home folder  ");
    ASSERT_NE(under, std::string::npos) << text.out;
    const auto packages = text.out.find("    Package caches: ", under);
    ASSERT_NE(packages, std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("      $ sudo apt clean\n", packages), text.out.find('\n', packages) + 1) << text.out;
    const auto logs = text.out.find("    System logs: ", under);
    ASSERT_NE(logs, std::string::npos) << text.out;
    EXPECT_EQ(text.out.find("$ sudo journalctl"), std::string::npos) << text.out;
    if (disk["reservedBytes"].get<std::int64_t>() > 0) {
        EXPECT_NE(text.out.find("\n  Kept free for the system: "), std::string::npos) << text.out;
    }
    // One that holds more than the 200 MiB it keeps: the command, with the rights it needs.
    {
        const std::string big = root + "/var/log/journal/system@0001.journal";
        const int fd = ::open(big.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        const bool allocated = ::posix_fallocate(fd, 0, 209'715'200) == 0;
        ::close(fd);
        if (allocated) {
            const CliResult grown = run(on("usage"), streams);
            ASSERT_EQ(grown.status, 0) << grown.err;
            const auto at = grown.out.find("    System logs: ");
            ASSERT_NE(at, std::string::npos) << grown.out;
            EXPECT_EQ(grown.out.find("      $ sudo journalctl --vacuum-size=200M\n", at), grown.out.find('\n', at) + 1)
                << grown.out;
        }
        std::filesystem::remove(big);
    }

    // A root that is not a folder is a mistake in the environment, told in one line.
    for (const std::string& bad : {std::string("relative/system"), root + "/var/log/journal/system.journal",
                                  root + "/missing"}) {
        streams.environment = {"VELMORA_SYSTEM_ROOT=" + bad};
        const CliResult r = run(on("usage"), streams);
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_EQ(r.err, "velmora-cli: VELMORA_SYSTEM_ROOT " + bad + " is not an absolute path to a folder\n");
        EXPECT_EQ(r.out, "");
    }
    // So is a deadline for the measuring that is no number of seconds it could keep.
    for (const std::string bad : {"0", "0.05", "-1", "two", "2s", " 2", "1e3", "90000"}) {
        streams.environment = {"VELMORA_SYSTEM_ROOT=" + root, "VELMORA_OUTSIDE_DEADLINE=" + bad};
        const CliResult r = run(on("usage"), streams);
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_EQ(r.err, "velmora-cli: VELMORA_OUTSIDE_DEADLINE " + bad + " is not a number of seconds from 0.1 to 86400\n");
        EXPECT_EQ(r.out, "");
    }
    streams.environment = {"VELMORA_SYSTEM_ROOT=" + root, "VELMORA_OUTSIDE_DEADLINE=30.5"};
    EXPECT_EQ(run(on("usage"), streams).status, 0);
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

// A count of items says "1 item" and "2 items": here, in the plan, for a
// group whose items take no space.
TEST_F(CommandLine, ACountOfItemsTakesItsPlural) {
    home.file("Downloads/one.deb", 0);
    home.file("Downloads/two.deb", 0);
    struct Row {
        std::vector<std::string> selection;
        std::string line;
    };
    const Row rows[] = {
        {{"--item", "Downloads/one.deb"}, "\nWould move to the Trash  1 item\n"},
        {{"--category", "installers"}, "\nWould move to the Trash  2 items\n"},
    };
    for (const auto& row : rows) {
        std::vector<std::string> more = row.selection;
        more.push_back("--dry-run");
        const CliResult r = run(on("clean", more));
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(("\n" + r.out).find(row.line), std::string::npos) << r.out;
    }
}

// What a terminal must never be sent: an escape (7-bit or 8-bit), a C1
// control written as UTF-8, a direction override or isolate, or bytes that
// are not UTF-8. Each "{K:" on a line is closed by ":K}" on the same line.
void expectInert(const std::string& text, const std::string& label) {
    EXPECT_EQ(text.find('\x1B'), std::string::npos) << label << ":\n" << text;
    EXPECT_EQ(text.find('\x9B'), std::string::npos) << label << ":\n" << text;
    EXPECT_TRUE(velmora::isUtf8(text)) << label << ":\n" << text;
    auto sequence = [](std::initializer_list<int> bytes) {
        std::string s;
        for (int b : bytes) s += static_cast<char>(b);
        return s;
    };
    for (int b = 0x80; b <= 0x9F; ++b)  // C1 as UTF-8: U+0080 to U+009F
        EXPECT_EQ(text.find(sequence({0xC2, b})), std::string::npos) << label << ": C1 " << b;
    for (int b = 0xAA; b <= 0xAE; ++b)  // U+202A to U+202E
        EXPECT_EQ(text.find(sequence({0xE2, 0x80, b})), std::string::npos) << label << ": U+202x";
    for (int b = 0xA6; b <= 0xA9; ++b)  // U+2066 to U+2069
        EXPECT_EQ(text.find(sequence({0xE2, 0x81, b})), std::string::npos) << label << ": U+206x";
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        for (int k = 1; k <= 10; ++k) {
            const std::string open = "{" + std::to_string(k) + ":", close = ":" + std::to_string(k) + "}";
            std::size_t opened = 0, closed = 0;
            for (auto at = line.find(open); at != std::string::npos; at = line.find(open, at + 1)) ++opened;
            for (auto at = line.find(close); at != std::string::npos; at = line.find(close, at + 1)) ++closed;
            EXPECT_EQ(opened, closed) << label << ": a name broken over lines: " << line;
        }
    }
}

std::size_t occurrences(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Names, reasons and the user's own words reach a terminal as one line of
// plain text each, in every text the commands print.
TEST_F(CommandLine, WhatTheDiskAndTheProgramsSayReachesTheTerminalInert) {
    const std::vector<std::string> payloads = {
        "<b>markup&amp;<i>",          // no slash: it would make a folder
        "line\nbreak",                // a second line
        "csi\xC2\x9B" "31m",          // U+009B, the 8-bit CSI, as UTF-8
        "csi\x9B" "31m",              // the raw 0x9B byte
        "esc\x1B[2J",                 // the 7-bit escape
        "rlo\xE2\x80\xAE" "gpj.exe",  // U+202E
        "lri\xE2\x81\xA6" "x",        // U+2066
        "bad\xFF\xFE",                // not UTF-8
    };
    for (std::size_t k = 1; k <= payloads.size(); ++k) {
        const std::string name = "{" + std::to_string(k) + ":" + payloads[k - 1] + ":" + std::to_string(k) + "}";
        home.file(".cache/" + name + "/blob", 1'100'000);
        home.file("Downloads/" + name + ".deb", 10'000);
    }
    // A running application whose name turns up in a blocked reason.
    home.file(".var/app/org.example.App/cache/blob", 1'100'000);
    // Installed: the cache of an app no installation holds is part of its leftovers.
    home.dir(".local/share/flatpak/app/org.example.App");
    const std::string running = home.outside() + "/running.json";
    std::ofstream(running) << R"([{"bundleID": "org.example.App", "name": "{9:Ex\u001b[31m\u009b\u202eample:9}"}])";
    // The Trash is a file: nothing can be moved into it, so the installers fail.
    home.write(".local/share/Trash/files", "not a folder");
    const std::size_t named = payloads.size();

    auto with = [&](std::string command, std::vector<std::string> more) {
        std::vector<std::string> args{std::move(command), "--home", home.path(), "--apps", running, "--layout", "linux"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    };
    const std::vector<std::string> selection{"--preselected", "--category", "installers", "--item",
                                             ".var/app/org.example.App/cache"};
    auto selected = [&](std::vector<std::string> more) {
        more.insert(more.begin(), selection.begin(), selection.end());
        return with("clean", more);
    };

    // Each name shows as an item (name and path) in the caches and the installers.
    const CliResult scan = run(with("scan", {}));
    ASSERT_EQ(scan.status, 0) << scan.err;
    expectInert(scan.out, "scan");
    for (std::size_t k = 1; k <= named; ++k) EXPECT_EQ(occurrences(scan.out, "{" + std::to_string(k) + ":"), 4u) << k;
    EXPECT_EQ(occurrences(scan.out, "{9:"), 1u) << scan.out;  // the blocked item's reason

    const CliResult dry = run(selected({"--dry-run"}));
    ASSERT_EQ(dry.status, 0) << dry.err;
    expectInert(dry.out, "clean --dry-run");
    for (std::size_t k = 1; k <= named; ++k) EXPECT_EQ(occurrences(dry.out, "{" + std::to_string(k) + ":"), 4u) << k;
    EXPECT_NE(dry.out.find("\nNot included\n"), std::string::npos) << dry.out;
    EXPECT_EQ(occurrences(dry.out, "{9:"), 1u) << dry.out;

    // The clean itself: its plan, what it left out, and the failure of each installer.
    const CliResult clean = run(selected({"--yes"}));
    ASSERT_EQ(clean.status, 3) << clean.err;
    expectInert(clean.out, "clean");
    expectInert(clean.err, "clean, standard error");
    EXPECT_NE(clean.out.find("\n" + std::to_string(named) + " skipped\n"), std::string::npos) << clean.out;
    for (std::size_t k = 1; k <= named; ++k) EXPECT_EQ(occurrences(clean.out, "{" + std::to_string(k) + ":"), 5u) << k;

    // A path of the command line quoted in a usage error.
    const CliResult usage = run(with("clean", {"--item", "{10:" + payloads[1] + payloads[3] + payloads[5] + ":10}"}));
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(occurrences(usage.err, "{10:"), 1u) << usage.err;
    EXPECT_EQ(usage.err.find('\n'), usage.err.size() - 1) << usage.err;
    expectInert(usage.err, "usage error");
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
