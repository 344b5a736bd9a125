#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/cli_run.h"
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
    const std::string apps = home.outside() + "/apps.json";
    if (!testing::exists(apps)) {
        std::ofstream(apps) << "[]";
    }
    // These fixtures are Mac home folders. A tool may be named once: one the
    // test gives replaces the stand-in.
    std::vector<std::string> args{"scan", "--home", home.path(), "--apps", apps, "--layout", "macos"};
    for (const char* tool : {"xcrun", "mdfind"}) {
        const bool given = std::any_of(more.begin(), more.end(),
                                       [&](const std::string& a) { return a.rfind(std::string(tool) + "=", 0) == 0; });
        if (!given) args.insert(args.end(), {"--tool", std::string(tool) + "=" + home.outside() + "/no-" + tool});
    }
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

void writeScript(const std::string& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body;
    ::chmod(path.c_str(), 0755);
}

TEST(ScanCommand, JsonCarriesTheWholeScanOutput) {
    testing::FixtureHome home;
    home.file("Library/Caches/com.sample.browser/data", 2'000'000);
    home.file("Library/Application Support/MobileSync/Backup", 10);  // unreadable as a folder
    home.file("Library/Developer/CoreSimulator/Devices/SIM-1/data/blob", 51'000'000);
    const std::string xcrun = home.outside() + "/xcrun";
    writeScript(xcrun, R"(echo '{"devices":{"com.apple.CoreSimulator.SimRuntime.iOS-17-2":[{"udid":"SIM-1","name":"iPhone","state":"Booted"}]}}')"
                       "\n");
    auto args = isolated(home, {"--json", "--tool", "xcrun=" + xcrun});
    CliRun run = runCli(home, args);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");  // status lines only on a terminal
    json doc = json::parse(run.out);
    ASSERT_TRUE(doc.is_object());
    EXPECT_EQ(doc.size(), 5u);
    EXPECT_EQ(doc["format"], 1);
    EXPECT_EQ(doc["layout"], "macos");
    EXPECT_EQ(doc["needsFullDiskAccess"], true);

    auto& cats = doc["categories"];
    ASSERT_EQ(cats.size(), 3u);
    EXPECT_EQ(cats[0]["id"], "caches");
    EXPECT_EQ(cats[1]["id"], "simulators");
    EXPECT_EQ(cats[2]["id"], "backups");
    for (const char* key : {"id", "title", "symbol", "risk", "summary", "outcome", "warning", "note", "totalBytes",
                            "selectedBytes", "selectedCount", "items"})
        EXPECT_TRUE(cats[0].contains(key)) << key;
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
    EXPECT_EQ(cache["bytes"], testing::allocatedTree(home.at("Library/Caches/com.sample.browser")));
    EXPECT_EQ(cache["action"], "removeContents");
    EXPECT_TRUE(cache["udid"].is_null());
    EXPECT_EQ(cache["selected"], true);
    EXPECT_TRUE(cache["blockedReason"].is_null());
    EXPECT_EQ(cache["id"].get<std::string>().size(), 36u);

    const auto& sim = cats[1]["items"][0];
    EXPECT_EQ(sim["name"], "iPhone \xC2\xB7 iOS 17.2");
    EXPECT_EQ(sim["action"], "resetSimulator");
    EXPECT_EQ(sim["udid"], "SIM-1");
    EXPECT_EQ(sim["selected"], false);
    EXPECT_EQ(sim["blockedReason"], "Running right now \xE2\x80\x94 shut it down to include it");

    auto& tips = doc["tips"];
    ASSERT_EQ(tips.size(), 2u);
    for (const char* key : {"id", "title", "symbol", "detail", "bytes", "actionTitle", "target"})
        EXPECT_TRUE(tips[0].contains(key)) << key;
    EXPECT_EQ(tips[0]["target"], "x-apple.systempreferences:com.apple.settings.Storage");
    EXPECT_TRUE(tips[0]["bytes"].is_null());
    EXPECT_TRUE(tips[1]["actionTitle"].is_null());
}

TEST(ScanCommand, NamesThatAreNotTextStillMakeValidJson) {
    testing::FixtureHome home;
    home.file("Library/Caches/bad\xFF\xFEname\n/data", 2'000'000);
    CliRun run = runCli(home, isolated(home, {"--json"}));
    ASSERT_EQ(run.status, 0) << run.err;
    json doc = json::parse(run.out);
    ASSERT_EQ(doc["categories"].size(), 1u);
    // Escaped, not replaced: the bytes stay recoverable.
    const auto& item = doc["categories"][0]["items"][0];
    EXPECT_EQ(item["name"], "bad\\xFF\\xFEname\n");
    EXPECT_EQ(item["pathEncoding"], "escaped");
}

TEST(ScanCommand, TextListsFindingsByTierThenTips) {
    testing::FixtureHome home;
    home.file("Library/Caches/com.sample.browser/data", 2'000'000);
    home.file("Downloads/Setup.dmg", 10);
    home.file("Library/Caches/evil\x1B[31m/data", 2'000'000);
    CliRun run = runCli(home, isolated(home));
    ASSERT_EQ(run.status, 0) << run.err;
    const auto& out = run.out;
    auto at = [&](const std::string& text) { return out.find(text); };
    EXPECT_NE(at("Safe to clear\n  App caches \xE2\x80\x94 "), std::string::npos) << out;
    EXPECT_NE(at("\n        2 MB  com.sample.browser  ~/Library/Caches/com.sample.browser\n"), std::string::npos) << out;
    EXPECT_NE(at("Your call\n  Leftover installers \xE2\x80\x94 "), std::string::npos) << out;
    EXPECT_NE(at("  Setup.dmg  ~/Downloads/Setup.dmg\n"), std::string::npos) << out;
    EXPECT_EQ(at("Handle with care"), std::string::npos);
    EXPECT_NE(at("evil?[31m"), std::string::npos) << out;  // no escape sequence reaches the terminal
    EXPECT_LT(at("Safe to clear"), at("Your call"));
    EXPECT_LT(at("Your call"), at("Tips\n"));
    EXPECT_NE(at("  Apple's own storage tools\n"), std::string::npos);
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
            ASSERT_FALSE(run.err.empty()) << command << " " << row.home;
            EXPECT_EQ(run.err.rfind("velmora-cli: --home ", 0), 0u) << run.err;
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
        }
    }
}

TEST(ScanCommand, BadOptionsExitTwoWithOneLine) {
    testing::FixtureHome home;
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
        EXPECT_EQ(run.status, 2) << args.back();
        EXPECT_EQ(run.out, "") << args.back();
        ASSERT_FALSE(run.err.empty()) << args.back();
        EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    }
}

}  // namespace
}  // namespace velmora::cli
