/*
 * Runs the command-line program on fixture home folders and checks its exit status, standard
 * output and standard error. Each test first lays out files under a FixtureHome, then passes
 * arguments to runCli(), or to runGuarded() where the program might hang, and compares the
 * returned CliRun with what the layout should give. Support files such as apps.json and tool
 * scripts go in home.outside(), so they are not part of the folder being scanned, and they must
 * exist before the run that names them. Refused options share one contract: status 2, empty
 * standard output and a single line on standard error.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/cli_run.h"
#include "cli/options.h"
#include "support/fixture_home.h"

namespace velmora::cli {
namespace {

using nlohmann::json;

using CliRun = testing::CliResult;

CliRun runCli(const testing::FixtureHome& home, std::vector<std::string> args) {
    return testing::runCli(home.outside(), std::move(args));
}

// The options that keep a test away from the machine's own tools and processes.
std::vector<std::string> isolated(const testing::FixtureHome& home, std::vector<std::string> more = {}) {
    // Written only when absent, so a list that a test has already put at this path is kept.
    const std::string apps = home.outside() + "/apps.json";
    if (!testing::exists(apps)) {
        std::ofstream(apps) << "[]";
    }
    // These fixtures are Mac home folders. A tool may be named once: one the
    // test gives replaces the stand-in.
    std::vector<std::string> args{"scan", "--home", home.path(), "--apps", apps, "--layout", "macos"};
    for (const char* tool : {"xcrun", "mdfind"}) {
        // rfind with position 0 can match only at the start, which makes it a prefix test:
        // "xcrun=/some/path" counts as given, while the "--tool" before it does not.
        const bool given = std::any_of(more.begin(), more.end(),
                                       [&](const std::string& a) { return a.rfind(std::string(tool) + "=", 0) == 0; });
        // Points the tool at a name such as "no-xcrun" outside the home folder, so a tool
        // installed on the machine is not picked up by accident.
        if (!given) args.insert(args.end(), {"--tool", std::string(tool) + "=" + home.outside() + "/no-" + tool});
    }
    // Appended last, so the fixed arguments keep their places: 0 is the command, 2 the home
    // folder, 5 and 6 the layout. Tests below overwrite or erase by these indexes, so a change of
    // order above must be carried over to them.
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

void writeScript(const std::string& path, const std::string& body) {
    // The stream is a temporary, closed at the end of this statement. The script is therefore
    // complete on disk, and no longer open for writing, before anything runs it.
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0755);
}

TEST(ScanCommand, JsonCarriesTheWholeScanOutput) {
    testing::FixtureHome home;
    home.file("Library/Caches/com.sample.browser/data", 2'000'000);
    home.file("Library/Application Support/MobileSync/Backup", 10);  // unreadable as a folder
    // The folder name is the same UDID that the script below reports, which is how the size on
    // disk and the simulator's name and state come together in one item.
    home.file("Library/Developer/CoreSimulator/Devices/0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0/data/blob", 51'000'000);
    const std::string xcrun = home.outside() + "/xcrun";
    // The script ignores its arguments and prints the same device list each time. Single quotes in
    // the shell keep the JSON's double quotes intact. "Booted" is what makes the simulator blocked
    // further down.
    writeScript(xcrun, R"(echo '{"devices":{"com.apple.CoreSimulator.SimRuntime.iOS-17-2":[{"udid":"0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0","name":"iPhone","state":"Booted"}]}}')"
                       "\n");
    auto args = isolated(home, {"--json", "--tool", "xcrun=" + xcrun});
    CliRun run = runCli(home, args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");  // status lines only on a terminal
    json doc = json::parse(run.out);
    ASSERT_TRUE(doc.is_object());
    // The six are format, layout, usage, needsFullDiskAccess, categories and tips, each looked at
    // in this test. A new top-level key fails here until the count is changed on purpose.
    EXPECT_EQ(doc.size(), 6u);
    EXPECT_EQ(doc["format"], 1);
    EXPECT_EQ(doc["layout"], "macos");
    // The map of the whole home folder rides along.
    EXPECT_EQ(doc["usage"]["kind"], "usage");
    EXPECT_EQ(doc["usage"]["home"], home.path());
    // Follows from the Backup fixture: a plain file stands where a folder is expected, so it
    // cannot be listed. The same fixture gives the backups category its note while its item list
    // stays empty.
    EXPECT_EQ(doc["needsFullDiskAccess"], true);

    auto& cats = doc["categories"];
    // The order is part of what is checked, and here it runs from the mildest risk to the gravest:
    // safe, review, caution. The index-based checks below depend on it.
    ASSERT_EQ(cats.size(), 3u);
    EXPECT_EQ(cats[0]["id"], "caches");
    EXPECT_EQ(cats[1]["id"], "simulators");
    EXPECT_EQ(cats[2]["id"], "backups");
    for (const char* key : {"id", "title", "symbol", "risk", "summary", "outcome", "warning", "note", "totalBytes",
                            "selectedBytes", "selectedCount", "items"})
        EXPECT_TRUE(cats[0].contains(key)) << key;
    // Together with the loop above, which names twelve keys, this fixes the exact set: none
    // missing and none extra.
    EXPECT_EQ(cats[0].size(), 12u);
    EXPECT_EQ(cats[0]["risk"], "safe");
    EXPECT_EQ(cats[1]["risk"], "review");
    EXPECT_EQ(cats[2]["risk"], "caution");
    EXPECT_TRUE(cats[0]["warning"].is_null());
    EXPECT_TRUE(cats[0]["note"].is_null());
    EXPECT_EQ(cats[2]["note"], "Needs Full Disk Access to check for backups.");
    EXPECT_TRUE(cats[2]["items"].empty());

    const auto& cache = cats[0]["items"][0];
    EXPECT_EQ(cache.size(), 10u);
    EXPECT_EQ(cache["pathEncoding"], "utf-8");
    // The category holds one selected item, so total, selection and item size must all agree. The
    // simulator below shows the case where they part.
    EXPECT_EQ(cats[0]["totalBytes"], cache["bytes"]);
    EXPECT_EQ(cats[0]["selectedBytes"], cache["bytes"]);
    EXPECT_EQ(cats[0]["selectedCount"], 1);
    // A running simulator is blocked: in the total, never in the selection.
    EXPECT_EQ(cats[1]["totalBytes"], cats[1]["items"][0]["bytes"]);
    EXPECT_EQ(cats[1]["selectedBytes"], 0);
    EXPECT_EQ(cats[1]["selectedCount"], 0);
    EXPECT_EQ(cache["name"], "com.sample.browser");
    EXPECT_EQ(cache["detail"], "~/Library/Caches/com.sample.browser");
    EXPECT_EQ(cache["url"], home.at("Library/Caches/com.sample.browser"));
    // Compared with a measurement of the fixture itself, not with the 2'000'000 bytes written,
    // because the space a file takes on disk depends on the file system's block size.
    EXPECT_EQ(cache["bytes"], testing::allocatedTree(home.at("Library/Caches/com.sample.browser")));
    EXPECT_EQ(cache["action"], "removeContents");
    EXPECT_TRUE(cache["udid"].is_null());
    EXPECT_EQ(cache["selected"], true);
    EXPECT_TRUE(cache["blockedReason"].is_null());
    EXPECT_EQ(cache["id"].get<std::string>().size(), 36u);

    const auto& sim = cats[1]["items"][0];
    // The runtime identifier's ending "iOS-17-2" turns into "iOS 17.2". The two escaped bytes are
    // the middle dot in UTF-8.
    EXPECT_EQ(sim["name"], "iPhone \xC2\xB7 iOS 17.2");
    EXPECT_EQ(sim["action"], "resetSimulator");
    EXPECT_EQ(sim["udid"], "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0");
    EXPECT_EQ(sim["selected"], false);
    EXPECT_EQ(sim["blockedReason"], "Running right now \xE2\x80\x94 shut it down to include it");

    auto& tips = doc["tips"];
    ASSERT_EQ(tips.size(), 2u);
    for (const char* key : {"id", "title", "symbol", "detail", "bytes", "actionTitle", "target"})
        EXPECT_TRUE(tips[0].contains(key)) << key;
    EXPECT_EQ(tips[0]["target"], "x-apple.systempreferences:com.apple.settings.Storage");
    // A tip without a size or a button still carries the key, with null as its value, so a reader
    // of the JSON can count on the key being there.
    EXPECT_TRUE(tips[0]["bytes"].is_null());
    EXPECT_TRUE(tips[1]["actionTitle"].is_null());
}

TEST(ScanCommand, NamesThatAreNotTextStillMakeValidJson) {
    testing::FixtureHome home;
    // The bytes FF and FE never occur in UTF-8, so this name cannot go into a JSON string as it
    // is. The newline is legal text and must come through unchanged.
    home.file("Library/Caches/bad\xFF\xFEname\n/data", 2'000'000);
    CliRun run = runCli(home, isolated(home, {"--json"}));
    ASSERT_EQ(run.status, 0) << run.err;
    json doc = json::parse(run.out);
    ASSERT_EQ(doc["categories"].size(), 1u);
    // Escaped, not replaced: the bytes stay recoverable.
    const auto& item = doc["categories"][0]["items"][0];
    // The double backslashes mean that the parsed name holds the four characters \xFF, not the
    // byte. pathEncoding is what tells a reader that the name was escaped; the ordinary cache in
    // the test above has "utf-8" there.
    EXPECT_EQ(item["name"], "bad\\xFF\\xFEname\n");
    EXPECT_EQ(item["pathEncoding"], "escaped");
}

TEST(ScanCommand, TextListsFindingsByTierThenTips) {
    testing::FixtureHome home;
    home.file("Library/Caches/com.sample.browser/data", 2'000'000);
    home.file("Downloads/Setup.dmg", 10);
    // An escape byte followed by "[31m" would switch a terminal to red. The text output must show
    // a question mark in place of the escape byte.
    home.file("Library/Caches/evil\x1B[31m/data", 2'000'000);
    CliRun run = runCli(home, isolated(home));
    ASSERT_EQ(run.status, 0) << run.err;
    const auto& out = run.out;
    auto at = [&](const std::string& text) { return out.find(text); };
    EXPECT_NE(at("Safe to clear\n  App caches \xE2\x80\x94 "), std::string::npos) << out;
    EXPECT_NE(at("\n        2 MB  com.sample.browser  ~/Library/Caches/com.sample.browser\n"), std::string::npos) << out;
    EXPECT_NE(at("Your call\n  Leftover installers \xE2\x80\x94 "), std::string::npos) << out;
    EXPECT_NE(at("  Setup.dmg  ~/Downloads/Setup.dmg\n"), std::string::npos) << out;
    // Nothing in this fixture belongs to the third tier, and a tier without findings gets no
    // heading.
    EXPECT_EQ(at("Handle with care"), std::string::npos);
    EXPECT_NE(at("evil?[31m"), std::string::npos) << out;  // no escape sequence reaches the terminal
    EXPECT_LT(at("Safe to clear"), at("Your call"));
    EXPECT_LT(at("Your call"), at("Tips\n"));
    EXPECT_NE(at("  Apple's own storage tools\n"), std::string::npos);
}

// A place that could not be read is told in the words of the layout read:
// a Linux home has no privacy settings and no Full Disk Access to grant.
TEST(ScanCommand, APlaceThatCannotBeReadIsToldInTheLayoutsWords) {
    struct Row {
        std::string layout;
        std::string unreadable;  // made a file, so it cannot be listed
        std::string said;
        std::vector<std::string> unsaid;
    };
    const Row rows[] = {
        {"linux", ".local/share/Trash/files",
         "\nA folder couldn't be read\n  Velmora can't look inside your Trash, so its size is unknown. Check that "
         "folder's permissions.\n",
         {"macOS", "Full Disk Access", "iPhone"}},
        {"macos", "Library/Application Support/MobileSync/Backup",
         "\nA couple of places are locked by macOS privacy\n  To measure the Trash and check for iPhone backups, "
         "Velmora needs Full Disk Access.",
         {"A folder couldn't be read"}},
    };
    for (const auto& row : rows) {
        testing::FixtureHome home;
        home.file(".cache/thumbnails/large/a.png", 1'100'000);
        // A file at the folder's path fails to list for any user, root included, which taking away
        // permissions would not ensure.
        home.write(row.unreadable, "not a folder");
        std::vector<std::string> args = isolated(home, {"--layout", row.layout});
        // Removes indexes 5 and 6, "--layout" and "macos"; the end iterator is exclusive. The
        // row's own --layout, appended at the end, is then the only one left.
        args.erase(args.begin() + 5, args.begin() + 7);  // isolated()'s own --layout
        CliRun run = runCli(home, args);
        ASSERT_EQ(run.status, 0) << row.layout << ": " << run.err;
        EXPECT_NE(run.out.find(row.said), std::string::npos) << row.layout << ":\n" << run.out;
        for (const auto& word : row.unsaid) EXPECT_EQ(run.out.find(word), std::string::npos) << row.layout << ": " << word;
    }
}

TEST(HomeOption, MustBeAnExistingFolderOtherThanTheRoot) {
    testing::FixtureHome home;
    home.file("plain-file", 10);
    home.symlink("root-link", "/");
    home.symlink("home-link", home.path());
    struct Row {
        std::string home;
        bool accepted;
    };
    // Several spellings lead to the root: extra slashes, a dot, a symbolic link, and a long run of
    // "..", which stops at the root however many steps are left over. The name with a line break
    // checks that the error still fits on one line.
    const Row rows[] = {
        {home.at("not/here"), false},
        {home.at("plain-file"), false},
        {home.at("plain-file/below"), false},
        {home.at("line\nbreak"), false},
        {"/", false},
        {"//", false},
        {"/.", false},
        {home.path() + "/../../../../../../../../../../../../..", false},
        {home.at("root-link"), false},
        {home.path(), true},
        {home.at("home-link"), true},
    };
    for (const auto& row : rows) {
        for (const char* command : {"scan", "clean"}) {
            std::vector<std::string> args = isolated(home, {"--json"});
            args[0] = command;
            args[2] = row.home;
            // A clean that got past its options would wait for an answer; it never gets there here.
            if (!row.accepted && std::string(command) == "clean") args.push_back("--preselected");
            if (row.accepted && std::string(command) == "clean") continue;
            CliRun run = runCli(home, args);
            if (row.accepted) {
                EXPECT_EQ(run.status, 0) << row.home << ": " << run.err;
                continue;
            }
            EXPECT_EQ(run.status, 2) << command << " " << row.home;
            EXPECT_EQ(run.out, "") << row.home;
            // Has to stop the test here: for an empty string, find() gives npos and size() - 1
            // wraps round to the same value, so the one-line check below would pass with no
            // message at all.
            ASSERT_FALSE(run.err.empty()) << command << " " << row.home;
            EXPECT_EQ(run.err.rfind("velmora-cli: --home ", 0), 0u) << run.err;
            // The first newline is also the last character, so the message is exactly one finished
            // line.
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        }
    }
}

// The folder read is the one the kernel finds at the given path, and the
// only one checked: "link/.." is the parent of the link's target, never the
// folder that holds the link, whatever the text of the path suggests.
TEST(HomeOption, IsTheFolderTheKernelResolvesAndNoOther) {
    testing::FixtureHome home;
    home.dir("a/b");
    home.symlink("link", home.at("a/b"));
    home.symlink("root-link", "/");
    // Each candidate home holds one cache named after where it is.
    home.file("a/victim/.cache/in-a-victim/blob", 1'100'000);
    home.file("victim/.cache/in-victim/blob", 1'100'000);
    std::ofstream(home.outside() + "/apps.json") << "[]";
    struct Row {
        std::string given;
        std::string read;  // empty: refused
    };
    // Traced for the first row: link leads to a/b, ".." from there is a, so the result is
    // a/victim, while cancelling "link/.." as text would give victim. The second row climbs once
    // more, from a to the home folder, and does reach victim.
    const Row rows[] = {
        {home.at("link/../victim"), home.at("a/victim")},
        {home.at("link/../../victim"), home.at("victim")},
        {home.at("a/b/../victim"), home.at("a/victim")},
        {home.at("a/victim"), home.at("a/victim")},
        {home.at("a/victim/"), home.at("a/victim")},
        {home.at("link/../../root-link"), ""},
        {home.at("link/../../root-link/."), ""},
        {home.at("link/../../nothing"), ""},
    };
    for (const auto& row : rows) {
        // What velmora-shot gets too.
        CommonOptions options;
        if (row.read.empty()) {
            EXPECT_THROW(applyCommonOption("home", row.given, options), UsageError) << row.given;
        } else {
            ASSERT_NO_THROW(applyCommonOption("home", row.given, options)) << row.given;
            // The option is stored in resolved form, with links, ".." and a trailing slash gone,
            // and the platform made from it must report the same folder.
            EXPECT_EQ(options.home, row.read) << row.given;
            EXPECT_EQ(makePlatform(options)->homeFolder(), row.read) << row.given;
        }

        CliRun run = runCli(home, {"scan", "--home", row.given, "--apps", home.outside() + "/apps.json", "--layout",
                                   "linux", "--json"});
        if (row.read.empty()) {
            EXPECT_EQ(run.status, 2) << row.given;
            EXPECT_EQ(run.out, "") << row.given;
            continue;
        }
        ASSERT_EQ(run.status, 0) << row.given << ": " << run.err;
        const json doc = json::parse(run.out);
        std::vector<std::string> urls;
        for (const auto& c : doc["categories"]) {
            for (const auto& item : c["items"]) urls.push_back(item["url"]);
        }
        const std::string cache = row.read == home.at("victim") ? "in-victim" : "in-a-victim";
        // Compares the whole list, so a single item picked up from the other victim folder fails
        // the row, as does an item missing from the right one.
        EXPECT_EQ(urls, std::vector<std::string>{row.read + "/.cache/" + cache}) << row.given;
    }

    // And a clean cleans that folder, not the one the text seems to name.
    CliRun run = runCli(home, {"clean", "--home", home.at("link/../victim"), "--apps", home.outside() + "/apps.json",
                               "--layout", "linux", "--preselected", "--yes"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Both victim folders hold a blob of the same size, so only the path decides which one goes.
    EXPECT_FALSE(testing::exists(home.at("a/victim/.cache/in-a-victim/blob"))) << run.out << run.err;
    EXPECT_TRUE(testing::exists(home.at("victim/.cache/in-victim/blob")));
}

// Runs the companion as runCli does, ended by SIGALRM after a minute: a
// program that waits for ever on its --apps file fails here instead of
// holding up the suite.
CliRun runGuarded(const testing::FixtureHome& home, std::vector<std::string> args) {
    const std::string errPath = home.outside() + "/guarded-stderr";
    const std::string outPath = home.outside() + "/guarded-stdout";
    CliRun run;
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open("/dev/null", O_RDONLY);
        // Output goes to files, not pipes, so the parent can wait first and read afterwards
        // without the child stalling on a full pipe. Each run truncates what the run before it
        // left.
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(in, STDIN_FILENO);
        ::dup2(out, STDOUT_FILENO);
        ::dup2(err, STDERR_FILENO);
        std::string path = VELMORA_CLI_PATH;
        // execv takes pointers, not copies. They point into path and args, which stay alive and
        // unchanged in the child until the call, and the list must end with a null pointer.
        std::vector<char*> argv{path.data()};
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::alarm(60);  // kept across execv
        ::execv(path.c_str(), argv.data());
        // Reached only when execv fails. _exit skips the exit handlers and buffered output
        // inherited from the test process, which would otherwise run or be printed twice.
        _exit(127);
    }
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    // A program ended by a signal is reported as 128 plus the signal's number. A run stopped by
    // the alarm gives 128 + 14 = 142, which matches neither the 0 nor the 2 that the rows expect.
    run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    run.out = testing::readFile(outPath);
    run.err = testing::readFile(errPath);
    return run;
}

// --apps names a small regular file; anything else is one clear line, at once.
TEST(AppsOption, TakesOnlyARegularFileOfAtMostFourMegabytes) {
    testing::FixtureHome home;
    home.file(".cache/thumbnails/large/a.png", 1'100'000);
    // Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody
    // does here. This is the row that needs runGuarded().
    const std::string fifo = home.outside() + "/apps.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string folder = home.outside() + "/apps.d";
    ::mkdir(folder.c_str(), 0700);
    const std::string big = home.outside() + "/big.json";
    // 5 << 20 is 5,242,880 spaces, plus two brackets. As the content is a valid empty list, only
    // its size can be the reason for the refusal.
    std::ofstream(big) << "[" << std::string(5 << 20, ' ') << "]";  // valid JSON, too large
    const std::string small = home.outside() + "/small.json";
    // 1 << 20 is 1,048,576 spaces, well under the limit, so padding alone does not get a file
    // refused.
    std::ofstream(small) << "[" << std::string(1 << 20, ' ') << "]";
    const std::string link = home.outside() + "/small-link.json";
    // A link to a regular file is accepted: the rule is about what the path leads to, not about
    // the link itself.
    ASSERT_EQ(::symlink(small.c_str(), link.c_str()), 0);
    struct Row {
        std::string file;
        std::string error;  // what the one line says; empty: accepted
    };
    const Row rows[] = {
        {fifo, "is not a regular file"},
        {folder, "is not a regular file"},
        {big, "is larger than 4 MB"},
        {home.outside() + "/missing.json", "cannot read"},
        {small, ""},
        {link, ""},
    };
    for (const auto& row : rows) {
        CliRun run = runGuarded(home, {"scan", "--home", home.path(), "--apps", row.file, "--layout", "linux"});
        if (row.error.empty()) {
            EXPECT_EQ(run.status, 0) << row.file << ": " << run.err;
            continue;
        }
        EXPECT_EQ(run.status, 2) << row.file;
        EXPECT_EQ(run.out, "") << row.file;
        EXPECT_NE(run.err.find(row.error), std::string::npos) << row.file << ": " << run.err;
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
}

TEST(ScanCommand, BadOptionsExitTwoWithOneLine) {
    testing::FixtureHome home;
    // Passed without isolated(), since each row is expected to end at its options. The cases are
    // an unknown option, a missing value, a relative home, a tool without "=", a tool name that is
    // not accepted, a missing file and a stray word.
    const std::vector<std::vector<std::string>> rows = {
        {"scan", "--bogus"},
        {"scan", "--home"},
        {"scan", "--home", "relative/path"},
        {"scan", "--tool", "nothing"},
        {"scan", "--tool", "make=/usr/bin/make"},
        {"scan", "--apps", home.at("missing.json")},
        {"scan", "extra"},
    };
    for (const auto& args : rows) {
        CliRun run = runCli(home, args);
        // In each row the last argument is the one at fault, or the one lacking its value, so it
        // is enough to identify the row in a failure.
        EXPECT_EQ(run.status, 2) << args.back();
        EXPECT_EQ(run.out, "") << args.back();
        ASSERT_FALSE(run.err.empty()) << args.back();
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
}

}  // namespace
// A store whose files a project links to: its size leaves them out, and the
// text says so under the item, as the window's detail does, in the scan and
// in the plan of a dry run alike.
TEST(ScanCommand, WhatAnItemSharesIsSaidUnderIt) {
    testing::FixtureHome home;
    home.file(".local/share/pnpm/store/v3/own", 1'500'000);
    home.file(".local/share/pnpm/store/v3/linked", 3'000'000);
    home.write("Projects/site/package.json", "{}");
    home.dir("Projects/site/node_modules");
    // A hard link gives the same file a second name, so removing the store's name frees none of
    // its 3'000'000 bytes while the project's name remains. That is why the note says "3 MB" and
    // leaves out the 1'500'000 of "own".
    ASSERT_EQ(::link(home.at(".local/share/pnpm/store/v3/linked").c_str(),
                     home.at("Projects/site/node_modules/linked").c_str()),
              0);
    const std::string note = "3 MB of it is also linked from other folders and stays";
    for (std::vector<std::string> args : {std::vector<std::string>{"scan"},
                                          std::vector<std::string>{"clean", "--dry-run", "--category", "devcaches"}}) {
        args.insert(args.end(), {"--home", home.path(), "--layout", "linux", "--apps", home.outside() + "/apps.json"});
        std::ofstream(home.outside() + "/apps.json") << "[]";
        const CliRun run = runCli(home, args);
        ASSERT_EQ(run.status, 0) << run.err;
        const auto item = run.out.find("pnpm store");
        ASSERT_NE(item, std::string::npos) << run.out;
        // Ends the item's own line; the note must be the very next one. The length below is the
        // following newline's position minus the line's start: in "ab\ncd\n" the newlines are at 2
        // and 5, and 5 - 2 - 1 = 2 characters gives "cd".
        const auto next = run.out.find('\n', item);
        EXPECT_EQ(run.out.substr(next + 1, run.out.find('\n', next + 1) - next - 1),
                  std::string(14, ' ') + note)
            << run.out;
    }
}

}  // namespace velmora::cli
