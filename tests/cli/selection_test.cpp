// Choosing single items by path: --item adds exactly the item at a path,
// --exclude takes one out of what --category or --preselected chose, and a
// blocked item stays out with its reason.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <set>

#include "cli/cli_run.h"
#include "support/fixture_home.h"

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

class Selection : public ::testing::Test {
protected:
    void SetUp() override {
        home.file(".cache/thumbnails/large/a.png", 1'100'000);
        home.file(".cache/fontconfig/b.cache", 1'100'000);
        home.file(".cache/app-three/blob", 1'100'000);
        home.file(".local/state/tool/tool.log", 250'000);
        home.file(".local/state/other/other.log", 250'000);
        home.write(".config/user-dirs.dirs", "XDG_DOWNLOAD_DIR=\"$HOME/dl\"\n");
        home.file("dl/tool.deb", 40'000);
        home.file("dl/other.deb", 40'000);
        // A Flatpak application that is running: its cache is blocked.
        home.file(".var/app/org.example.App/cache/blob", 1'100'000);
        // Installed: the cache of an app no installation holds is part of its leftovers.
        home.dir(".local/share/flatpak/app/org.example.App");
        std::ofstream(home.outside() + "/apps.json") << R"([{"bundleID": "org.example.App", "name": "Example"}])";
    }

    CliResult clean(std::vector<std::string> more) const {
        std::vector<std::string> args{"clean", "--home", home.path(), "--apps", home.outside() + "/apps.json",
                                      "--layout", "linux"};
        args.insert(args.end(), more.begin(), more.end());
        return runCli(home.outside(), args);
    }

    // The paths a text plan lists under its headings, as shown ("~/...").
    static std::set<std::string> listedPaths(const std::string& plan) {
        std::set<std::string> paths;
        std::size_t at = 0;
        while ((at = plan.find("  ~/", at)) != std::string::npos) {
            const std::size_t end = plan.find('\n', at);
            paths.insert(plan.substr(at + 2, end - at - 2));
            at = end;
        }
        return paths;
    }

    FixtureHome home;
};

TEST_F(Selection, TheDryRunListsExactlyTheChosenPaths) {
    const auto before = snapshotTree(home.path());
    // Pre-selected caches and logs, less one of each; one installer by its
    // absolute path and one cache by "~/" (already chosen: no matter).
    const CliResult r = clean({"--preselected", "--exclude", ".cache/fontconfig", "--exclude",
                               "~/.local/state/other/other.log", "--item", home.at("dl/tool.deb"), "--item",
                               "~/.cache/thumbnails/", "--dry-run"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string chosen = r.out.substr(0, r.out.find("Not included"));
    EXPECT_EQ(listedPaths(chosen), (std::set<std::string>{"~/.cache/thumbnails", "~/.cache/app-three",
                                                          "~/.local/state/tool/tool.log", "~/dl/tool.deb"}))
        << r.out;
    // The running app's cache is of the safe tier too: it is named, with why it stays.
    EXPECT_EQ(listedPaths(r.out.substr(chosen.size())),
              std::set<std::string>{"~/.var/app/org.example.App/cache  (Example is open \xE2\x80\x94 quit it to include this)"})
        << r.out;
    const auto clear = r.out.find("Would clear  ");
    const auto trash = r.out.find("Would move to the Trash  ");
    ASSERT_NE(clear, std::string::npos) << r.out;
    ASSERT_NE(trash, std::string::npos) << r.out;
    EXPECT_LT(r.out.find("~/.cache/thumbnails\n"), trash);
    EXPECT_GT(r.out.find("~/dl/tool.deb\n"), trash);
    EXPECT_NE(r.out.find("\nDry run: nothing was changed.\n"), std::string::npos);
    EXPECT_EQ(snapshotTree(home.path()), before);
}

TEST_F(Selection, ACleanRemovesExactlyTheChosenItems) {
    const auto before = snapshotTree(home.path());
    const CliResult r = clean({"--category", "logs", "--exclude", ".local/state/other/other.log", "--item",
                               ".cache/thumbnails", "--item", "dl/tool.deb", "--yes", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto result = nlohmann::json::parse(r.out);
    EXPECT_EQ(result["failedItems"], nlohmann::json::array());

    // Gone: the cache's contents (the folder stays), the one log, the one
    // installer (into the Trash). Everything else is as it was.
    std::set<std::string> gone{home.at(".cache/thumbnails/large"), home.at(".cache/thumbnails/large/a.png"),
                               home.at(".local/state/tool/tool.log"), home.at("dl/tool.deb")};
    const auto after = snapshotTree(home.path());
    for (const auto& [path, what] : before) {
        if (gone.contains(path)) EXPECT_FALSE(after.contains(path)) << path;
        else EXPECT_EQ(after.count(path) ? after.at(path) : "(missing)", what) << path;
    }
    for (const auto& [path, what] : after) {
        if (before.contains(path)) continue;
        const std::string trash = home.at(".local/share/Trash");
        EXPECT_TRUE(path.rfind(trash, 0) == 0 || trash.rfind(path + "/", 0) == 0) << "new: " << path;
    }
    EXPECT_TRUE(exists(home.at(".local/share/Trash/files/tool.deb")));
}

TEST_F(Selection, ABlockedItemStaysOutAndThePlanSaysWhy) {
    const std::string blocked = ".var/app/org.example.App/cache";
    CliResult r = clean({"--item", blocked, "--item", "dl/other.deb", "--dry-run"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(listedPaths(r.out.substr(0, r.out.find("Not included"))), std::set<std::string>{"~/dl/other.deb"});
    EXPECT_NE(r.out.find("Not included\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  ~/" + blocked + "  (Example is open \xE2\x80\x94 quit it to include this)\n"),
              std::string::npos)
        << r.out;

    // Asked for alone, nothing is selected; and nothing is changed. The clean
    // could not do what it was asked: it says so, and exits as for an item
    // the safety check skipped.
    const auto before = snapshotTree(home.path());
    r = clean({"--item", blocked, "--yes", "--json"});
    ASSERT_EQ(r.status, 3) << r.err;
    EXPECT_NE(r.err.find("  (Example is open \xE2\x80\x94 quit it to include this)\n"
                         "1 item asked for is blocked and was left alone.\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("Nothing selected"), std::string::npos) << r.err;
    const auto result = nlohmann::json::parse(r.out);
    ASSERT_EQ(result["blockedItems"].size(), 1u);
    EXPECT_EQ(result["blockedItems"][0]["path"], home.at(blocked));
    EXPECT_EQ(result["blockedItems"][0]["reason"], "Example is open \xE2\x80\x94 quit it to include this");
    EXPECT_EQ(result["removedBytes"], 0);
    EXPECT_EQ(snapshotTree(home.path()), before);
}

// What a clean says and how it ends when what was chosen holds a blocked
// item: an item named with --item that stays out is a clean that could not
// do all it was asked (status 3, as for an item the safety check skipped); a
// blocked item of a whole category is named too, and ends nothing.
TEST_F(Selection, ABlockedItemNamedByPathEndsTheCleanAsSkipped) {
    const std::string blocked = ".var/app/org.example.App/cache";
    const std::string line = "  ~/" + blocked + "  (Example is open \xE2\x80\x94 quit it to include this)\n";
    const std::string leftAlone = "1 item asked for is blocked and was left alone.\n";
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string end;  // how standard output ends
        bool cleaned;     // whether anything left the home folder
    };
    // In this order: what changes nothing first.
    const std::vector<Case> cases = {
        {{"--item", blocked, "--dry-run"}, 0, line + leftAlone, false},
        {{"--item", blocked, "--yes"}, 3, line + leftAlone, false},
        {{"--item", blocked, "--item", "dl/other.deb", "--dry-run"}, 0, line + "\nDry run: nothing was changed.\n",
         false},
        {{"--category", "caches", "--yes"}, 0, leftAlone, true},
        {{"--item", blocked, "--item", "dl/other.deb", "--yes"}, 3,
         "moved to the Trash. Empty it to free that space too.\n" + leftAlone, true},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& a : c.args) shown += " " + a;
        SCOPED_TRACE(shown);
        const auto before = snapshotTree(home.path());
        const CliResult r = clean(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_TRUE(r.out.ends_with(c.end)) << r.out;
        EXPECT_NE(r.out.find("Not included\n"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Nothing selected"), std::string::npos) << r.out;
        EXPECT_EQ(snapshotTree(home.path()) != before, c.cleaned);
        EXPECT_TRUE(exists(home.at(blocked + "/blob")));
    }
}

// A blocked item of what was chosen is never dropped without a word: the plan
// of a category, or of the safe tier, names it with its reason, as --item does.
TEST_F(Selection, EveryBlockedItemOfTheChoiceIsNamedInThePlan) {
    const std::string blocked = home.at(".var/app/org.example.App/cache");
    const std::string reason = "Example is open \xE2\x80\x94 quit it to include this";
    struct Case {
        std::vector<std::string> choice;
        bool named;
    };
    const Case cases[] = {
        {{"--category", "caches"}, true},
        {{"--preselected"}, true},
        {{"--category", "logs"}, false},  // not of the chosen category
        {{"--preselected", "--exclude", blocked}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.choice.front() + (c.choice.size() > 1 ? " " + c.choice[1] : std::string()) +
                     (c.choice.size() > 2 ? " --exclude" : ""));
        std::vector<std::string> args = c.choice;
        args.push_back("--dry-run");
        CliResult r = clean(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const auto notIncluded = r.out.find("Not included\n");
        EXPECT_EQ(notIncluded != std::string::npos, c.named) << r.out;
        if (c.named) {
            EXPECT_NE(r.out.find("  ~/.var/app/org.example.App/cache  (" + reason + ")\n", notIncluded),
                      std::string::npos)
                << r.out;
        }

        args.push_back("--json");
        r = clean(args);
        ASSERT_EQ(r.status, 0) << r.err;
        const auto plan = nlohmann::json::parse(r.out);
        ASSERT_EQ(plan["blockedItems"].size(), c.named ? 1u : 0u) << r.out;
        if (c.named) {
            EXPECT_EQ(plan["blockedItems"][0]["path"], blocked);
            EXPECT_EQ(plan["blockedItems"][0]["reason"], reason);
        }
        for (const auto& group : plan["plan"])
            for (const auto& item : group["items"]) EXPECT_NE(item["url"], blocked);
    }
}

// The session's log, held open by the program that writes it and asked for
// by path: the clean names that program as the home folder's own desktop
// entry calls it, leaves the log alone and exits as for a skipped item.
TEST(BlockedByUse, ALogTheSessionWritesIsNamedWithItsProgram) {
    FixtureHome home;
    const std::string log = home.file(".xsession-errors", 300'000);
    const std::string bin = home.outside() + "/velmora-test-session";
    fs::copy_file("/bin/sleep", bin);
    fs::permissions(bin, fs::perms::owner_all);
    home.write(".local/share/applications/org.example.Session.desktop",
               "[Desktop Entry]\nType=Application\nName=Session\nExec=" + bin + "\n");
    const std::string apps = home.outside() + "/apps.json";
    std::ofstream(apps) << "[]";

    pid_t session = 0;
    std::string script = "exec 3<'" + log + "'; exec '" + bin + "' 30";
    char sh[] = "/bin/sh", dashC[] = "-c";
    char* argv[] = {sh, dashC, script.data(), nullptr};
    ASSERT_EQ(posix_spawn(&session, "/bin/sh", nullptr, nullptr, argv, environ), 0);
    for (int i = 0; i < 500; ++i) {
        std::error_code ec;
        if (fs::read_symlink("/proc/" + std::to_string(session) + "/exe", ec) == bin) break;
        ::usleep(10'000);
    }
    const auto before = snapshotTree(home.path());
    const CliResult r = runCli(home.outside(), {"clean", "--home", home.path(), "--apps", apps, "--layout", "linux",
                                                "--item", "~/.xsession-errors", "--yes"});
    ::kill(session, SIGKILL);
    ::waitpid(session, nullptr, 0);

    EXPECT_EQ(r.status, 3) << r.err;
    EXPECT_TRUE(r.out.ends_with("  ~/.xsession-errors  (Session is open \xE2\x80\x94 quit it to include this)\n"
                                "1 item asked for is blocked and was left alone.\n"))
        << r.out;
    EXPECT_EQ(snapshotTree(home.path()), before);
}

}  // namespace
}  // namespace velmora::testing
