// Old versions of developer tools and the leftovers of removed Flatpak apps:
// homes laid out as rustup, pyenv, nvm, mise, asdf, SDKMAN! and Flatpak lay
// them out, with their settings in their own formats. What each offers, what
// it never offers (a default, the last version of a tool, a version holding
// environments, an installed app), settings that cannot be read, and a clean
// that frees what the scan showed.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "builder_rig.h"
#include "cleaner/cleaner.h"
#include "cleaner/safety.h"
#include "platform/held_files.h"
#include "scanner/dates.h"
#include "scanner/scanner.h"
#include "support/commands.h"

namespace velmora::scanner::test {
namespace {

namespace fs = std::filesystem;
// A middle dot in UTF-8 with a space on each side, as it stands between tool and version in an
// item's name.
const std::string kDot = " \xC2\xB7 ";

// Builds an item's full name, so that expected sets can be compared directly with the names the
// scan gives.
std::string named(const std::string& tool, const std::string& version) { return tool + kDot + version; }

// Adds the Linux profile and helpers that lay out installed versions. Paths given to the helpers
// are relative to the rig's home folder.
struct VersionRig : Rig {
    VersionRig() { profile = &linuxProfile(); }

    // A version as a manager installs it: its programs in bin, the rest beside them.
    std::string version(const std::string& relative, std::int64_t bytes = 1'500'000) {
        // The small file in bin is what the last-used dates are read from; the payload makes up
        // most of the size. The absolute path is returned.
        fileWith(relative + "/bin/tool", 8192);
        fileWith(relative + "/lib/payload", bytes);
        return home.at(relative);
    }
    // The target is passed on as written, so the rows can test relative and absolute links alike.
    void link(const std::string& relative, const std::string& target) { home.symlink(relative, target); }

    // Takes a new context for each call, so a change to the rig's platform between two calls shows
    // in the second.
    CleanCategory versions() { return scanToolVersions(ctx()); }
};

// Each item the scan may list passes the safety check: nothing is offered
// that a clean would refuse.
void expectAllowed(const VersionRig& rig, const CleanCategory& c) {
    // Uses the same platform and profile as the rig, so scan and safety check judge by the same
    // rules.
    const cleaner::SafetyCheck safety(rig.platform, linuxProfile());
    for (const auto& item : c.items) EXPECT_TRUE(safety.allowsItem(item)) << item.name;
}

// One home and the complete set of names the scan must offer for it. A version missing from the
// set is one that must stay.
struct ManagerRow {
    const char* what;
    std::function<void(VersionRig&)> make;
    std::set<std::string> offered;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's label in place of the
// struct's raw bytes.
void PrintTo(const ManagerRow& row, std::ostream* out) { *out << row.what; }

// rustup's toolchains, each a folder of ".rustup/toolchains".
void rustupHome(VersionRig& r, const std::string& settings, const std::vector<std::string>& toolchains) {
    // The settings text is written exactly as given, so a row can pass text that is broken or
    // names a toolchain not installed.
    r.home.write(".rustup/settings.toml", settings);
    for (const auto& t : toolchains) r.version(".rustup/toolchains/" + t);
}
// Folder names carry the host after the channel or version. Settings may leave it out: "stable"
// alone has to find this one.
const std::string kStable = "stable-x86_64-unknown-linux-gnu";
const std::string kNightly = "nightly-2024-02-01-x86_64-unknown-linux-gnu";
const std::string kOld = "1.70.0-x86_64-unknown-linux-gnu";
const std::string kBeta = "beta-x86_64-unknown-linux-gnu";

// The text goes into the version file unchanged, so callers bring their own line ends.
void pyenvHome(VersionRig& r, const std::string& version, const std::vector<std::string>& versions) {
    r.home.write(".pyenv/version", version);
    for (const auto& v : versions) r.version(".pyenv/versions/" + v);
}

// Two of the four versions share major 20, so an alias of "20" has to pick one of them, and
// v21.6.0 is newer than that pick.
void nvmHome(VersionRig& r, const std::string& alias) {
    r.home.write(".nvm/alias/default", alias);
    for (const char* v : {"v18.19.0", "v20.10.0", "v20.11.0", "v21.6.0"}) r.version(std::string(".nvm/versions/node/") + v);
}

// The rows are built once, on the first call, and use kStable and the other constants above. Each
// lambda captures nothing and acts only on the rig it is handed, so rows do not affect one
// another.
const std::vector<ManagerRow>& managerRows() {
    static const std::vector<ManagerRow> rows{
        {"rustup: its default and every override stay; a linked toolchain is none of its own",
         [](VersionRig& r) {
             // The default keeps stable and the override keeps the nightly, which leaves 1.70.0
             // and beta of the four to offer.
             rustupHome(r,
                        "default_toolchain = \"" + kStable + "\"\nprofile = \"default\"\nversion = \"12\"\n\n[overrides]\n"
                        "\"" + r.home.at("Projects/engine") + "\" = \"" + kNightly + "\"\n",
                        {kStable, kNightly, kOld, kBeta});
             // The folder lies beside the home folder and only a link in toolchains leads to it,
             // so "mine" must not appear among the offered names.
             r.dirWith("../outside/my-rust", 5'000'000);
             r.link(".rustup/toolchains/mine", r.home.outside() + "/my-rust");
         },
         {named("Rust", kOld), named("Rust", kBeta)}},
        {"rustup: a default written without its host",
         [](VersionRig& r) { rustupHome(r, "default_toolchain = \"stable\"\n", {kStable, kOld}); },
         {named("Rust", kOld)}},
        {"rustup: a default no toolchain is keeps the newest",
         [](VersionRig& r) {
             // 1.80.0 matches neither toolchain. The fallback keeps the newest, 1.75.0, and offers
             // 1.70.0, so a default that is not installed does not put every toolchain on offer.
             rustupHome(r, "default_toolchain = \"1.80.0\"\n", {kOld, "1.75.0-x86_64-unknown-linux-gnu"});
         },
         {named("Rust", kOld)}},
        {"rustup: the last toolchain stays", [](VersionRig& r) { rustupHome(r, "default_toolchain = \"beta\"\n", {kStable}); },
         {}},
        {"pyenv: a version holding environments stays, an empty envs folder keeps nothing",
         [](VersionRig& r) {
             // 3.12.1 stays as the default and 3.11.9 for the environment in its envs folder.
             // 3.9.18 has an envs folder too, but an empty one, so it is offered.
             pyenvHome(r, "3.12.1\n", {"3.9.18", "3.10.13", "3.11.9", "3.12.1"});
             r.home.dir(".pyenv/versions/3.9.18/envs");
             r.fileWith(".pyenv/versions/3.11.9/envs/tools/bin/python", 10'000);
             // The link stands among the versions but leads into 3.11.9; it must not be listed as
             // a version itself.
             r.link(".pyenv/versions/tools", r.home.at(".pyenv/versions/3.11.9/envs/tools"));
         },
         {named("Python", "3.9.18"), named("Python", "3.10.13")}},
        {"pyenv: the system's Python names none of its versions; the newest stays",
         [](VersionRig& r) { pyenvHome(r, "system\n", {"3.10.13", "3.12.1"}); }, {named("Python", "3.10.13")}},
        {"pyenv: a prefix and an environment's name name their versions",
         [](VersionRig& r) {
             // Neither line is a full version: 3.10 names 3.10.13 by prefix, and venv-work is a
             // link that leads into 3.12.1. Only 3.9.18 is left unnamed.
             pyenvHome(r, "venv-work\n3.10\n", {"3.9.18", "3.10.13", "3.12.1"});
             r.fileWith(".pyenv/versions/3.12.1/envs/venv-work/bin/python", 10'000);
             r.link(".pyenv/versions/venv-work", "3.12.1/envs/venv-work");
         },
         {named("Python", "3.9.18")}},
        {"nvm: a major version names its newest", [](VersionRig& r) { nvmHome(r, "20\n"); },
         {named("Node.js", "v18.19.0"), named("Node.js", "v20.10.0"), named("Node.js", "v21.6.0")}},
        {"nvm: an alias of aliases, and the newest beside it",
         [](VersionRig& r) {
             nvmHome(r, "lts/*\n");
             r.home.write(".nvm/alias/lts/*", "lts/iron\n");
             r.home.write(".nvm/alias/lts/iron", "v20.11.0\n");
         },
         {named("Node.js", "v18.19.0"), named("Node.js", "v20.10.0")}},
        {"nvm: anything else keeps the newest; a folder that is no version is never one",
         [](VersionRig& r) {
             // "node" is neither a version nor an alias file, so the newest, v21.6.0, is kept and
             // the other three are offered. system-node has the layout of a version but not the
             // name of one, so it is not listed.
             nvmHome(r, "node\n");
             r.version(".nvm/versions/node/system-node");
         },
         {named("Node.js", "v18.19.0"), named("Node.js", "v20.10.0"), named("Node.js", "v20.11.0")}},
        {"nvm: an alias that climbs out of its folder names nothing",
         [](VersionRig& r) {
             nvmHome(r, "../../../outside-alias\n");
             std::ofstream(r.home.outside() + "/outside-alias") << "v18.19.0\n";
         },
         {named("Node.js", "v18.19.0"), named("Node.js", "v20.10.0"), named("Node.js", "v20.11.0")}},
        {"mise: through its links, by prefix, a backend by its folder; a tool's last version stays",
         [](VersionRig& r) {
             // Each tool is settled on its own. node stays at 20.11.0, python at 3.11.9 by prefix,
             // and java keeps its only version though the settings do not name it. The key
             // cargo:ripgrep belongs to the folder cargo-ripgrep; it names 13.0.0, so the newer
             // 14.1.0 is offered.
             for (const char* v : {"node/18.19.0", "node/20.1.0", "node/20.11.0", "python/3.11.9", "python/3.12.1",
                                   "java/21.0.2-tem", "cargo-ripgrep/13.0.0", "cargo-ripgrep/14.1.0"})
                 r.version(std::string(".local/share/mise/installs/") + v);
             // This link is relative and the next absolute. Both stay inside node's folder and
             // lead to 20.11.0, and neither may be listed as a version.
             r.link(".local/share/mise/installs/node/20", "20.11.0");
             r.link(".local/share/mise/installs/node/latest", r.home.at(".local/share/mise/installs/node/20.11.0"));
             r.home.write(".config/mise/config.toml", "[env]\nNODE_ENV = 'development'\n\n[tools]\nnode = \"20\"\n"
                                                      "python = { version = \"3.11\" }\n\"cargo:ripgrep\" = \"13.0.0\"\n");
         },
         {named("Node.js", "18.19.0"), named("Node.js", "20.1.0"), named("Python", "3.12.1"),
          named("cargo-ripgrep", "14.1.0")}},
        {"mise: a link out of its folder names nothing; a tool it does not name keeps its newest",
         [](VersionRig& r) {
             for (const char* v : {"node/18.19.0", "node/20.11.0", "go/1.21.6", "go/1.22.0"})
                 r.version(std::string(".local/share/mise/installs/") + v);
             // lts leads to a folder outside, so it names no version of node. node then falls back
             // to its newest, 20.11.0, just as go does, which the settings leave out.
             r.dirWith("../outside/node-lts", 5'000'000);
             r.link(".local/share/mise/installs/node/lts", r.home.outside() + "/node-lts");
             r.home.write(".config/mise/config.toml", "[tools]\nnode = [\"lts\"]\n");
         },
         {named("Node.js", "18.19.0"), named("Go", "1.21.6")}},
        {"asdf: the home folder's .tool-versions, tools as people write them",
         [](VersionRig& r) {
             // The file keeps nodejs 20.11.0 and golang 1.21.6, so the newer Go 1.22.0 is offered;
             // "system" names no installed version. ruby is not in the file, but 3.3.0 is its only
             // version and stays. The folder names nodejs and golang show as Node.js and Go.
             for (const char* v : {"nodejs/18.19.0", "nodejs/20.11.0", "golang/1.21.6", "golang/1.22.0", "ruby/3.3.0"})
                 r.version(std::string(".asdf/installs/") + v);
             r.home.write(".tool-versions", "nodejs 20.11.0\n# pinned for work\ngolang 1.21.6 system\n");
         },
         {named("Node.js", "18.19.0"), named("Go", "1.22.0")}},
        {"SDKMAN!: each tool's current link, written either way; without one the newest stays",
         [](VersionRig& r) {
             // java keeps the target of its current link, 21.0.2-tem. maven has no link, so its
             // newest, 3.9.6, stays and 3.8.8 is offered. gradle has a single version, which its
             // link names by an absolute path.
             for (const char* v : {"java/11.0.22-tem", "java/17.0.9-tem", "java/21.0.2-tem", "maven/3.8.8",
                                   "maven/3.9.6", "gradle/8.6"})
                 r.version(std::string(".sdkman/candidates/") + v);
             r.link(".sdkman/candidates/java/current", "21.0.2-tem");
             r.link(".sdkman/candidates/gradle/current", r.home.at(".sdkman/candidates/gradle/8.6"));
         },
         {named("Java", "11.0.22-tem"), named("Java", "17.0.9-tem"), named("Maven", "3.8.8")}},
        {"a manager moved by its variable is read where it lies in the home folder",
         [](VersionRig& r) {
             // With the variable set, this folder is read and the usual .pyenv is not. The
             // versions the last step puts into .pyenv differ on purpose: 3.8.10 among the offered
             // names would show that the wrong folder was read.
             r.platform.variables["PYENV_ROOT"] = r.home.at(".local/share/pyenv");
             r.home.write(".local/share/pyenv/version", "3.12.1\n");
             for (const char* v : {"3.10.13", "3.12.1"}) r.version(std::string(".local/share/pyenv/versions/") + v);
             pyenvHome(r, "3.12.1\n", {"3.8.10", "3.12.1"});  // left behind: not the one in use
         },
         {named("Python", "3.10.13")}},
    };
    return rows;
}

class Managers : public ::testing::TestWithParam<ManagerRow> {};

TEST_P(Managers, OfferEveryVersionButTheDefaultsAndTheLast) {
    const ManagerRow& row = GetParam();
    // Each row gets a home of its own, so nothing is carried over from another manager.
    VersionRig rig;
    row.make(rig);
    const CleanCategory c = rig.versions();
    // Comparing whole sets catches both a version wrongly offered and one wrongly left out.
    EXPECT_EQ(nameSet(c), row.offered);
    expectAllowed(rig, c);
    for (const auto& item : c.items) {
        // Versions are deleted outright, not moved to the Trash, so none may come selected: a
        // person has to choose each one.
        EXPECT_EQ(item.action, CleanAction::remove()) << item.name;
        EXPECT_FALSE(item.selected) << item.name;
        // Ends the test here if the path is missing, because the next line dereferences it.
        ASSERT_TRUE(item.url);
        EXPECT_EQ(item.bytes, rig.sizeOf(*item.url)) << item.name;
    }
    EXPECT_EQ(c.id, "toolchains");
    EXPECT_EQ(c.title, "Old versions of developer tools");
    EXPECT_EQ(c.symbol, "wrench.and.screwdriver");
    EXPECT_EQ(c.risk, Risk::review);
}

// Makes one test of each row; ValuesIn copies the rows.
INSTANTIATE_TEST_SUITE_P(Homes, Managers, ::testing::ValuesIn(managerRows()));

// Settings that cannot be read offer nothing of their manager; a manager
// that lies elsewhere than its variable says, or leads out of the home
// folder, offers nothing either. None of it stalls or stops the scan.
TEST(ToolVersions, WhatCannotBeReadOffersNothingOfItsManager) {
    // Opening a FIFO for reading normally blocks until something opens it for writing, so a scan
    // that opened it like a plain file would hang here. A failed ASSERT leaves only this lambda,
    // not the test.
    auto fifo = [](VersionRig& r, const std::string& relative) {
        fs::create_directories(fs::path(r.home.at(relative)).parent_path());
        ASSERT_EQ(::mkfifo(r.home.at(relative).c_str(), 0600), 0);
    };
    // Puts readable settings outside the home folder and a link to them where the manager looks.
    // The text itself is good, so the link alone is the reason to refuse it. The hash turns the
    // relative path into a file name without slashes.
    auto linkedFile = [](VersionRig& r, const std::string& relative, const std::string& text) {
        const std::string elsewhere = r.home.outside() + "/settings-" + std::to_string(std::hash<std::string>{}(relative));
        std::ofstream(elsewhere) << text;
        fs::create_directories(fs::path(r.home.at(relative)).parent_path());
        r.link(relative, elsewhere);
    };
    // Good settings that keep stable. Were they accepted in the rows below, 1.70.0 would be
    // offered, so an empty result shows that they were refused.
    const std::string rustup = "default_toolchain = \"" + kStable + "\"\n";
    // The lambdas hold the helpers and the text above by reference, which works because the rows
    // are run before this test returns.
    const std::vector<std::pair<const char*, std::function<void(VersionRig&)>>> rows{
        {"settings.toml of 100 MB",
         [&](VersionRig& r) {
             rustupHome(r, rustup, {kStable, kOld});
             // Growing the file fills it with zero bytes after the settings, usually without using
             // disk space. The start still reads as good TOML.
             fs::resize_file(r.home.at(".rustup/settings.toml"), 100'000'000);
         }},
        {"settings.toml a FIFO",
         [&](VersionRig& r) {
             rustupHome(r, rustup, {kStable, kOld});
             // The file rustupHome wrote has to go first: mkfifo fails on a path that exists.
             fs::remove(r.home.at(".rustup/settings.toml"));
             fifo(r, ".rustup/settings.toml");
         }},
        {"settings.toml a link",
         [&](VersionRig& r) {
             rustupHome(r, rustup, {kStable, kOld});
             fs::remove(r.home.at(".rustup/settings.toml"));
             linkedFile(r, ".rustup/settings.toml", rustup);
         }},
        {"settings.toml not UTF-8",
         [&](VersionRig& r) { rustupHome(r, "default_toolchain = \"stable\xFF\"\n", {kStable, kOld}); }},
        {"settings.toml missing",
         [&](VersionRig& r) {
             rustupHome(r, rustup, {kStable, kOld});
             fs::remove(r.home.at(".rustup/settings.toml"));
         }},
        {"settings.toml without a default", [&](VersionRig& r) { rustupHome(r, "profile = \"minimal\"\n", {kStable, kOld}); }},
        {"the toolchains folder a link out of the home folder",
         [&](VersionRig& r) {
             // The settings are good and in place; only the toolchains are reached through a link.
             // What lies behind it belongs to no folder of the home and must not be offered.
             r.home.write(".rustup/settings.toml", rustup);
             for (const auto& t : {kStable, kOld}) r.dirWith("../outside/toolchains/" + t, 2'000'000);
             r.link(".rustup/toolchains", r.home.outside() + "/toolchains");
         }},
        {"RUSTUP_HOME outside the home folder",
         [&](VersionRig& r) {
             rustupHome(r, rustup, {kStable, kOld});
             // The usual .rustup is complete, yet it must not be used as a fallback: the variable
             // says that the toolchains in use lie elsewhere.
             r.platform.variables["RUSTUP_HOME"] = r.home.outside() + "/rustup";
         }},
        {"RUSTUP_HOME the home folder itself",
         [&](VersionRig& r) {
             rustupHome(r, rustup, {kStable, kOld});
             // Taking the home folder as the manager's own would make any folder named toolchains
             // in it look like rustup's.
             r.platform.variables["RUSTUP_HOME"] = r.home.path();
         }},
        {"RUSTUP_HOME not an absolute path",
         [&](VersionRig& r) {
             rustupHome(r, rustup, {kStable, kOld});
             // A relative path depends on the working folder of whoever reads it, so it is not
             // resolved against the home folder, even though .rustup would be found there.
             r.platform.variables["RUSTUP_HOME"] = ".rustup";
         }},
        {"the pyenv version file a FIFO",
         [&](VersionRig& r) {
             // The empty file written here is removed at once to make room for the FIFO.
             pyenvHome(r, "", {"3.10.13", "3.12.1"});
             fs::remove(r.home.at(".pyenv/version"));
             fifo(r, ".pyenv/version");
         }},
        {"the pyenv version file empty", [&](VersionRig& r) { pyenvHome(r, "\n", {"3.10.13", "3.12.1"}); }},
        {"nvm without a default alias",
         [&](VersionRig& r) {
             // The helper writes an alias file in any case, so the row takes it away again. A
             // missing default offers nothing, unlike an alias that is there but names no version,
             // which keeps the newest.
             nvmHome(r, "");
             fs::remove(r.home.at(".nvm/alias/default"));
         }},
        {"mise without its settings",
         [&](VersionRig& r) {
             for (const char* v : {"node/18.19.0", "node/20.11.0"}) r.version(std::string(".local/share/mise/installs/") + v);
         }},
        {"mise's settings not TOML",
         [&](VersionRig& r) {
             for (const char* v : {"node/18.19.0", "node/20.11.0"}) r.version(std::string(".local/share/mise/installs/") + v);
             // The table header is never closed, so the text as a whole is not TOML, although the
             // node line is readable by itself.
             r.home.write(".config/mise/config.toml", "[tools\nnode = \"20\"\n");
         }},
        {".tool-versions a link, as a dotfiles manager makes it",
         [&](VersionRig& r) {
             for (const char* v : {"nodejs/18.19.0", "nodejs/20.11.0"}) r.version(std::string(".asdf/installs/") + v);
             linkedFile(r, ".tool-versions", "nodejs 20.11.0\n");
         }},
        {".tool-versions of 100 MB",
         [&](VersionRig& r) {
             for (const char* v : {"nodejs/18.19.0", "nodejs/20.11.0"}) r.version(std::string(".asdf/installs/") + v);
             // The file has to exist before it can be resized. Its first line still names a
             // version, so it is the size that makes it unreadable.
             r.home.write(".tool-versions", "nodejs 20.11.0\n");
             fs::resize_file(r.home.at(".tool-versions"), 100'000'000);
         }},
        {"a current link out of SDKMAN!'s folder",
         [&](VersionRig& r) {
             // maven has two versions and no link, and would offer 3.8.8 in a sound home. One bad
             // current link under java withholds the whole manager, not just that tool.
             for (const char* v : {"java/17.0.9-tem", "java/21.0.2-tem", "maven/3.8.8", "maven/3.9.6"})
                 r.version(std::string(".sdkman/candidates/") + v);
             r.dirWith("../outside/jdk", 2'000'000);
             r.link(".sdkman/candidates/java/current", r.home.outside() + "/jdk");
         }},
        {"a current link to another tool's version",
         [&](VersionRig& r) {
             for (const char* v : {"java/17.0.9-tem", "java/21.0.2-tem", "maven/3.8.8", "maven/3.9.6"})
                 r.version(std::string(".sdkman/candidates/") + v);
             // The target is taken from the link's own folder, java, and so reaches maven/3.9.6.
             // That version exists inside SDKMAN!'s folder but is none of java's, so it does not
             // tell which Java is in use.
             r.link(".sdkman/candidates/java/current", "../maven/3.9.6");
         }},
        {"a current folder instead of a link",
         [&](VersionRig& r) {
             for (const char* v : {"java/17.0.9-tem", "java/21.0.2-tem"}) r.version(std::string(".sdkman/candidates/") + v);
             // A real folder says nothing about which version is current, and it must not count as
             // a missing link, which would keep the newest and offer 17.0.9-tem.
             r.home.dir(".sdkman/candidates/java/current");
         }},
    };
    for (const auto& [what, make] : rows) {
        // Adds the row's label to any failure below, including one raised inside make.
        SCOPED_TRACE(what);
        VersionRig rig;
        make(rig);
        // The second scan runs only when the check fails, to name what was offered.
        EXPECT_TRUE(rig.versions().items.empty()) << ::testing::PrintToString(namesOf(rig.versions()));
    }
}

// "Last used DATE": the latest access of the programs right in its bin
// folder, where the file system records accesses; otherwise its place.
TEST(ToolVersions, TheDetailSaysWhenItsProgramsLastRan) {
    // A moment the given number of days before now.
    const auto day = [](int days) { return std::chrono::system_clock::now() - std::chrono::hours(24 * days); };
    VersionRig rig;
    rustupHome(rig, "default_toolchain = \"" + kStable + "\"\n", {kStable, kOld, kBeta});
    const std::string old = rig.home.at(".rustup/toolchains/" + kOld);
    // A second program beside the "tool" that the helper makes, so that the latest of two dates
    // has to be chosen.
    rig.fileWith(".rustup/toolchains/" + kOld + "/bin/cargo", 8192);
    rig.link(".rustup/toolchains/" + kOld + "/bin/rust-gdb", "tool");
    // The first of the three dates is the access time the detail is drawn from. Among the plain
    // files in bin, 120 days ago is later than 300, so cargo decides. The link and the payload
    // carry far later dates, which would show at once if they were counted.
    rig.platform.dates[old + "/bin/tool"] = {day(300), day(400), day(400)};
    rig.platform.dates[old + "/bin/cargo"] = {day(120), day(400), day(400)};
    rig.platform.dates[old + "/bin/rust-gdb"] = {day(1), day(1), day(1)};  // a link: not a program run
    rig.platform.dates[old + "/lib/payload"] = {day(2), day(2), day(2)};   // not in bin
    // A version without programs of its own.
    fs::remove_all(rig.home.at(".rustup/toolchains/" + kBeta + "/bin"));

    // Scans anew on each call, so switching accessTimes off below takes effect. A toolchain that
    // is not offered gives a readable text instead of a null dereference.
    auto detail = [&](const std::string& toolchain) {
        const CleanCategory c = rig.versions();
        const CleanItem* item = itemNamed(c, named("Rust", toolchain));
        return item ? item->detail : std::string("(not offered)");
    };
    EXPECT_EQ(detail(kOld), "Last used " + mediumDate(day(120)));
    EXPECT_EQ(detail(kBeta), "~/.rustup/toolchains/" + kBeta);
    // Mounted noatime: no date is known.
    rig.platform.accessTimes = false;
    // The dates set above are still there, but they may not be used once access times are not
    // recorded.
    EXPECT_EQ(detail(kOld), "~/.rustup/toolchains/" + kOld);
}

// A running compiler, or a shell working inside a version, blocks it.
TEST(ToolVersions, AVersionInUseIsBlocked) {
    VersionRig rig;
    pyenvHome(rig, "3.12.1\n", {"3.9.18", "3.10.13", "3.12.1"});
    // One entry is a program file inside a version, the other a folder inside one, as a shell's
    // working folder is. Either must block the version around it.
    rig.platform.held = {{rig.home.at(".pyenv/versions/3.10.13/bin/tool"), 40, "python3.10"},
                         {rig.home.at(".pyenv/versions/3.9.18/lib"), 41, "bash"}};
    // The context takes a pointer to this, so it has to live until the scan is done.
    const platform::HeldFiles held(rig.platform.heldPaths(rig.home.path()));
    const CleanCategory c = scanToolVersions(rig.ctx(&held));
    // Both versions stay in the list and carry the reason; being in use does not hide them. 3.12.1
    // is the default and is not listed.
    ASSERT_EQ(c.items.size(), 2u);
    for (const auto& [version, program] : {std::pair{"3.10.13", "python3.10"}, std::pair{"3.9.18", "bash"}}) {
        const CleanItem* item = itemNamed(c, named("Python", version));
        ASSERT_NE(item, nullptr) << version;
        // The escaped bytes are an em dash in UTF-8.
        EXPECT_EQ(item->blockedReason, std::string(program) + " is open \xE2\x80\x94 quit it to include this");
        EXPECT_FALSE(item->selected);
    }
}

// --- Leftovers of removed Flatpak apps --------------------------------------

struct FlatpakRig : VersionRig {
    // Sets up three app folders of which only com.example.Gone is a leftover, since one of the
    // other two is installed for the user and the other for the system. The rows of the tests
    // below start from this state and change one thing.
    FlatpakRig() {
        // System paths such as /var/lib/flatpak and /etc/flatpak are looked up under this folder,
        // so the tests do not depend on what the machine itself has installed.
        platform.systemRoot = home.outside() + "/system";
        // The apps' folders: two installed, one removed, and what is no app's folder.
        for (const char* id : {"org.mozilla.firefox", "org.gnome.Builder", "com.example.Gone"}) {
            // Each app has data and a cache: the cache alone can be listed as a user cache, while
            // a leftover takes the whole folder.
            dirWith(std::string(".var/app/") + id + "/data", 2'000'000);
            dirWith(std::string(".var/app/") + id + "/cache", 1'500'000);
        }
        // From here on come entries no installation holds and that still must not be offered: a
        // plain file, a link to a folder outside, a hidden folder, and one too small to list at
        // 500,000 bytes.
        home.file(".var/app/com.example.File", 2'000'000);
        dirWith("../outside/linked-app", 2'000'000);
        home.symlink(".var/app/com.example.Linked", home.outside() + "/linked-app");
        dirWith(".var/app/.hidden", 2'000'000);
        dirWith(".var/app/com.example.Tiny", 500'000);
        // Installed for this user, and for everyone.
        home.dir(".local/share/flatpak/repo");
        // An app counts as installed by its folder under app, here for this user. The next two
        // lines do the same for the whole system.
        home.dir(".local/share/flatpak/app/org.mozilla.firefox/current");
        inSystem("var/lib/flatpak/repo");
        inSystem("var/lib/flatpak/app/org.gnome.Builder/x86_64/stable");
    }
    // Creates the folder with its parents under the system root and returns its full path.
    std::string inSystem(const std::string& relative) {
        const std::string path = platform.systemRoot + "/" + relative;
        fs::create_directories(path);
        return path;
    }
    // Binary mode writes the bytes as given, which the rows with text that is not UTF-8 rely on.
    void systemFile(const std::string& relative, const std::string& text) {
        fs::create_directories(fs::path(platform.systemRoot + "/" + relative).parent_path());
        std::ofstream(platform.systemRoot + "/" + relative, std::ios::binary) << text;
    }
    std::set<std::string> leftovers() { return nameSet(scanAppLeftovers(ctx())); }
};

// Of the seven entries in .var/app, only the folder of com.example.Gone is left once the installed
// apps, the file, the link, the hidden folder and the small one are taken out.
TEST(AppLeftovers, EachFolderOfAnAppNoInstallationHolds) {
    FlatpakRig rig;
    const CleanCategory c = scanAppLeftovers(rig.ctx());
    // Has to stop the test on a wrong count, because the first item is used right after.
    ASSERT_EQ(c.items.size(), 1u) << ::testing::PrintToString(namesOf(c));
    const CleanItem& item = c.items[0];
    const std::string folder = rig.home.at(".var/app/com.example.Gone");
    EXPECT_EQ(item.name, "com.example.Gone");
    EXPECT_EQ(item.detail, "~/.var/app/com.example.Gone");
    EXPECT_EQ(item.url, folder);
    EXPECT_EQ(item.bytes, rig.sizeOf(folder));
    // Unlike a tool's version, a leftover goes to the Trash: it may hold a person's data, which
    // cannot be installed again.
    EXPECT_EQ(item.action, CleanAction::trash());
    EXPECT_FALSE(item.selected);
    EXPECT_EQ(c.id, "leftovers");
    EXPECT_EQ(c.symbol, "archivebox");
    EXPECT_EQ(c.risk, Risk::review);
    expectAllowed(rig, c);

    // Its cache is no cache of its own any more; the installed apps' are.
    std::set<std::string> caches;
    // com.example.Gone has a cache folder too, but the leftover already includes it; listing it
    // here as well would count its bytes twice.
    for (const auto& cache : scanUserCaches(rig.ctx(), {}).items) caches.insert(*cache.url);
    EXPECT_EQ(caches, (std::set<std::string>{rig.home.at(".var/app/org.mozilla.firefox/cache"),
                                              rig.home.at(".var/app/org.gnome.Builder/cache")}));

    // A program with a file open in it blocks it.
    rig.platform.held = {{folder + "/data/content", 50, "gone-app"}};
    const platform::HeldFiles held(rig.platform.heldPaths(rig.home.path()));
    const CleanCategory blocked = scanAppLeftovers(rig.ctx(&held));
    ASSERT_EQ(blocked.items.size(), 1u);
    EXPECT_EQ(blocked.items[0].blockedReason, "gone-app is open \xE2\x80\x94 quit it to include this");
}

// Every installation counts; where any of them cannot be read, what is
// installed cannot be told, and nothing is offered.
TEST(AppLeftovers, AnInstallationThatCannotBeReadOffersNothing) {
    // Relative to the system root, and ends in a slash so that a file name can be appended.
    const std::string conf = "etc/flatpak/installations.d/";
    // The outcome when a row's change has no bearing on what is installed.
    const std::set<std::string> gone{"com.example.Gone"};
    // Each row changes the rig and gives the leftovers expected after it. An empty set has two
    // causes: com.example.Gone turns out to be installed, or an installation cannot be read. The
    // README row holds bytes that are not UTF-8 and still changes nothing, because only .conf
    // files are settings.
    const std::vector<std::tuple<const char*, std::function<void(FlatpakRig&)>, std::set<std::string>>> rows{
        {"an installation the system's settings name, on a drive that is there",
         [&](FlatpakRig& r) {
             // The path is absolute in the settings and looked up under the system root, where the
             // next two lines create it. The app is installed there, so it is not a leftover.
             r.systemFile(conf + "sdcard.conf", "[Installation \"sdcard\"]\nPath=/media/sd/flatpak\n"
                                                "DisplayName=SD Card\nStorageType=sdcard\n");
             r.inSystem("media/sd/flatpak/repo");
             r.inSystem("media/sd/flatpak/app/com.example.Gone");
         },
         {}},
        {"files of installations.d that are not settings are not read",
         [&](FlatpakRig& r) { r.systemFile(conf + "README", "\xFF\xFE not for flatpak"); }, gone},
        {"a group that is no installation",
         [&](FlatpakRig& r) { r.systemFile(conf + "other.conf", "[Remote \"x\"]\nPath=relative\n"); }, gone},
        {"an installation on a drive that is not there",
         [&](FlatpakRig& r) { r.systemFile(conf + "usb.conf", "[Installation \"usb\"]\nPath=/media/usb/flatpak\n"); },
         {}},
        {"a drive's mount point with nothing mounted",
         [&](FlatpakRig& r) {
             r.systemFile(conf + "usb.conf", "[Installation \"usb\"]\nPath=/media/usb/flatpak\n");
             // The folder exists but has no repo in it. Were it taken for an installation without
             // apps, everything kept on the absent drive would look removed.
             r.inSystem("media/usb/flatpak");
         },
         {}},
        {"an installation named by a relative path",
         [&](FlatpakRig& r) { r.systemFile(conf + "rel.conf", "[Installation \"rel\"]\nPath=flatpak\n"); }, {}},
        {"an installation without a path",
         [&](FlatpakRig& r) { r.systemFile(conf + "none.conf", "[Installation \"none\"]\nDisplayName=x\n"); }, {}},
        {"a settings file that is not UTF-8",
         [&](FlatpakRig& r) { r.systemFile(conf + "bad.conf", "[Installation \"b\xFF\"]\nPath=/var/lib/flatpak\n"); },
         {}},
        {"a settings file that is a FIFO",
         [&](FlatpakRig& r) {
             // The folder has to exist before the FIFO can be made in it.
             r.inSystem(conf);
             ASSERT_EQ(::mkfifo((r.platform.systemRoot + "/" + conf + "fifo.conf").c_str(), 0600), 0);
         },
         {}},
        {"a settings file that is a link",
         [&](FlatpakRig& r) {
             r.inSystem(conf);
             // The text is good and names an installation that is there, so the refusal can only
             // come from the file being a link.
             std::ofstream(r.home.outside() + "/real.conf") << "[Installation \"x\"]\nPath=/var/lib/flatpak\n";
             fs::create_symlink(r.home.outside() + "/real.conf", r.platform.systemRoot + "/" + conf + "x.conf");
         },
         {}},
        {"installations.d that is a file", [&](FlatpakRig& r) { r.systemFile("etc/flatpak/installations.d", "x"); }, {}},
        {"the system's installation a link to a drive that is gone",
         [&](FlatpakRig& r) {
             // The folder is replaced by a link whose target does not exist. That is not the same
             // as no installation: something was set up here and cannot be read now, so nothing is
             // offered.
             fs::remove_all(r.platform.systemRoot + "/var/lib/flatpak");
             fs::create_symlink(r.home.outside() + "/gone-drive", r.platform.systemRoot + "/var/lib/flatpak");
         },
         {}},
        {"the user's installation whose app folder is a file",
         [&](FlatpakRig& r) {
             // The repo stays in place, so this is still an installation, but its list of apps
             // cannot be read.
             fs::remove_all(r.home.at(".local/share/flatpak/app"));
             r.home.write(".local/share/flatpak/app", "x");
         },
         {}},
        {"an installation FLATPAK_USER_DIR moves into the home folder",
         [&](FlatpakRig& r) {
             // The moved installation holds com.example.Gone. org.mozilla.firefox, which only the
             // usual folder holds, is not offered either: the variable adds a place to look and
             // does not replace that one.
             r.platform.variables["FLATPAK_USER_DIR"] = r.home.at("flatpak-store");
             r.home.dir("flatpak-store/repo");
             r.home.dir("flatpak-store/app/com.example.Gone");
         },
         {}},
        {"an installation FLATPAK_SYSTEM_DIR names that is not there",
         [&](FlatpakRig& r) { r.platform.variables["FLATPAK_SYSTEM_DIR"] = "/opt/flatpak"; }, {}},
        {"no installation at all: every app is gone",
         [&](FlatpakRig& r) {
             // With both installations gone and no settings naming others, nothing is installed,
             // and that is known for sure. The two apps installed before now count as removed as
             // well.
             fs::remove_all(r.home.at(".local/share/flatpak"));
             fs::remove_all(r.platform.systemRoot);
         },
         {"org.mozilla.firefox", "org.gnome.Builder", "com.example.Gone"}},
    };
    for (const auto& [what, make, offered] : rows) {
        SCOPED_TRACE(what);
        // A new rig for each row, as the changes remove and replace folders.
        FlatpakRig rig;
        make(rig);
        EXPECT_EQ(rig.leftovers(), offered);
        // Where nothing is offered, the apps' caches stay caches.
        if (offered.empty()) {
            // Counts the caches under .var/app; the comparison adds one for each path that
            // contains it.
            std::size_t flatpakCaches = 0;
            for (const auto& cache : scanUserCaches(rig.ctx(), {}).items)
                flatpakCaches += cache.url->find("/.var/app/") != std::string::npos;
            // firefox, Builder and Gone. The cache of com.example.Gone is back in the list because
            // no leftover includes it in these rows.
            EXPECT_EQ(flatpakCaches, 3u);
        }
    }
}

// --- The scan and the clean --------------------------------------------------

// A home with an old version of each kind and a removed app's folder,
// scanned as the program scans and cleaned as a person chooses them: the
// versions are deleted and free what the scan showed, to the byte of du;
// the leftovers go to the Trash whole, taking with them what the scan
// showed; defaults and installed apps stay.
TEST(ToolVersions, ACleanFreesWhatTheScanShowed) {
    // The Flatpak rig has the version helpers too, so one home can hold both kinds of item.
    FlatpakRig rig;
    rustupHome(rig, "default_toolchain = \"" + kStable + "\"\n", {kStable, kOld, kBeta});
    pyenvHome(rig, "3.12.1\n", {"3.10.13", "3.12.1"});
    nvmHome(rig, "20\n");
    for (const char* v : {"java/17.0.9-tem", "java/21.0.2-tem"}) rig.version(std::string(".sdkman/candidates/") + v);
    rig.link(".sdkman/candidates/java/current", "21.0.2-tem");
    // Hard links inside a version count once; a file linked from outside it stays with it.
    fs::create_hard_link(rig.home.at(".rustup/toolchains/" + kOld + "/lib/payload"),
                         rig.home.at(".rustup/toolchains/" + kOld + "/lib/payload-again"));
    rig.home.dir("Projects/keep");
    // The 8192 bytes of this program stay on disk through the second name after beta is deleted.
    // They may not count in beta's size, or the sums below would exceed what du sees.
    fs::create_hard_link(rig.home.at(".rustup/toolchains/" + kBeta + "/bin/tool"), rig.home.at("Projects/keep/tool"));

    // Runs the whole scan rather than the two scanners alone, so the items are those a clean would
    // really be given.
    const ScanOutput out = scan(rig.platform, linuxProfile(), {}, {});
    std::vector<CleanItem> chosen;
    std::int64_t versions = 0, leftovers = 0;
    std::set<std::string> names;
    for (const auto& c : out.categories) {
        if (c.id != "toolchains" && c.id != "leftovers") continue;
        // A copy, because it is marked as selected and then moved into the list; its name has to
        // be taken before the move.
        for (CleanItem item : c.items) {
            (c.id == "toolchains" ? versions : leftovers) += item.bytes;
            names.insert(item.name);
            item.selected = true;
            chosen.push_back(std::move(item));
        }
    }
    // Fixes what is about to be cleaned, so that the sums below cannot agree merely because too
    // little was offered.
    EXPECT_EQ(names, (std::set<std::string>{named("Rust", kOld), named("Rust", kBeta), named("Python", "3.10.13"),
                                            named("Node.js", "v18.19.0"), named("Node.js", "v20.10.0"),
                                            named("Node.js", "v21.6.0"), named("Java", "17.0.9-tem"),
                                            "com.example.Gone"}));
    // du of the home folder but its Trash: what the Trash takes stays in the home folder.
    const auto duOutsideTrash = [&] { return testing::duBytes({rig.home.path()}, {"--exclude=Trash"}); };
    // Measured just before and just after the clean, with nothing else changing the home in
    // between.
    const auto before = duOutsideTrash();
    const CleanResult result = cleaner::run(rig.platform, chosen, linuxProfile());
    const auto after = duOutsideTrash();
    EXPECT_TRUE(result.failures.empty()) << ::testing::PrintToString(result.failures);
    // Deleted and trashed bytes are reported apart, and each has to match the sum the scan gave
    // for its own category.
    EXPECT_EQ(result.removedBytes, versions);
    EXPECT_EQ(result.trashedBytes, leftovers);
    // du may give no figure, and the next line dereferences both.
    ASSERT_TRUE(before && after);
    // Leaving the Trash out of both figures makes a move into it look like freed space, so
    // versions and leftovers add up to the whole difference.
    EXPECT_EQ(*before - *after, versions + leftovers);
    EXPECT_TRUE(testing::exists(rig.home.at("Projects/keep/tool")));
    for (const auto& item : chosen) EXPECT_FALSE(testing::exists(*item.url)) << item.name;
    // Every entry is made a std::string because a braced list in a range-for needs a single type.
    for (const std::string& kept : {".rustup/toolchains/" + kStable, std::string(".pyenv/versions/3.12.1"),
                                   std::string(".nvm/versions/node/v20.11.0"), std::string(".sdkman/candidates/java/21.0.2-tem"),
                                   std::string(".var/app/org.mozilla.firefox"), std::string(".rustup/settings.toml")})
        EXPECT_TRUE(testing::exists(rig.home.at(kept))) << kept;
    // The folder arrives with its contents, beside the .trashinfo record that the freedesktop
    // Trash keeps for restoring an item.
    EXPECT_TRUE(testing::exists(rig.home.at(".local/share/Trash/files/com.example.Gone/data/content")));
    EXPECT_TRUE(testing::exists(rig.home.at(".local/share/Trash/info/com.example.Gone.trashinfo")));
}

// A version the home's repository keeps is judged like any item: where the
// repository tracks a file inside it, it is not offered.
TEST(ToolVersions, AVersionARepositoryTracksIsNotOffered) {
    if (!testing::hasCommand("git")) GTEST_SKIP() << "git is not installed";
    VersionRig rig;
    pyenvHome(rig, "3.12.1\n", {"3.9.18", "3.10.13", "3.12.1"});
    // A home kept as a repository of its settings, one of them inside an old version.
    rig.home.write(".pyenv/versions/3.9.18/lib/site.cfg", "tracked\n");
    // Git ignores the machine's system settings and has an identity to commit with, so the result
    // does not depend on who runs the test.
    const std::map<std::string, std::string> env{{"GIT_CONFIG_NOSYSTEM", "1"}, {"GIT_AUTHOR_NAME", "t"},
                                                 {"GIT_AUTHOR_EMAIL", "t@example.org"}, {"GIT_COMMITTER_NAME", "t"},
                                                 {"GIT_COMMITTER_EMAIL", "t@example.org"}};
    // Git's own home lies outside the repository, so whatever it reads or writes there stays out
    // of the home being scanned.
    const std::string gitHome = rig.home.outside() + "/git-home";
    fs::create_directories(gitHome);
    ASSERT_TRUE(testing::runCommand({"git", "init", "-q"}, rig.home.path(), gitHome, env));
    // Only these two files are tracked; -f adds them even if an ignore rule covers them. The rest
    // of the home, 3.10.13 included, stays untracked.
    ASSERT_TRUE(testing::runCommand({"git", "add", "-f", ".pyenv/version", ".pyenv/versions/3.9.18/lib/site.cfg"},
                                    rig.home.path(), gitHome, env));
    ASSERT_TRUE(testing::runCommand({"git", "commit", "-q", "-m", "settings"}, rig.home.path(), gitHome, env));

    std::set<std::string> offered;
    // Goes through the full scan, where items are judged against the repository around them.
    for (const auto& c : scan(rig.platform, linuxProfile(), {}, {}).categories)
        if (c.id == "toolchains")
            for (const auto& item : c.items) offered.insert(item.name);
    // 3.9.18 drops out for its one tracked file and 3.12.1 is the default. 3.10.13 lies in the
    // same repository but has nothing tracked inside, so it is still offered.
    EXPECT_EQ(offered, (std::set<std::string>{named("Python", "3.10.13")}));
}

}  // namespace
}  // namespace velmora::scanner::test
