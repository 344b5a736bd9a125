/*
 * Tests the Linux platform layer from its pure text helpers up to LinuxPlatform as a whole. The
 * first part checks paths, locale keys and desktop entries with tables and small fixture folders.
 * Later tests start real programs, copies of /bin/sleep under names of their own, and look for
 * them in what LinuxPlatform reports about running applications, held paths and deleted files;
 * HeldFiles then picks the one holder to name for an item. Environment changes mostly go through
 * EnvGuard, and children are killed and reaped after the platform has been asked.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>

#include "platform/desktop_entries.h"
#include "platform/held_files.h"
#include "platform/linux_platform.h"
#include "platform/processes.h"
#include "support/fixture_home.h"
#include "support/namespaces.h"

// Handed to posix_spawn, so that a child gets the environment as it stands when it starts.
extern char** environ;

using namespace velmora::platform;
using velmora::testing::FixtureHome;

namespace {

// posix_spawn may return before the child has replaced its image: waits
// until /proc shows it running `bin`.
void awaitExec(pid_t child, const std::string& bin) {
    const std::string exeLink = "/proc/" + std::to_string(child) + "/exe";
    // Gives up after 500 waits of 10 ms, about five seconds, without reporting it. The test then
    // goes on and fails at its own checks if the program never came up.
    for (int i = 0; i < 500; ++i) {
        std::error_code ec;
        // The link shows the file after links are resolved, so `bin` must be spelled that way or
        // the wait runs its full time. A failed read gives an empty path, which equals no program
        // and leads to another round.
        if (std::filesystem::read_symlink(exeLink, ec) == bin) break;
        ::usleep(10'000);
    }
}

// Runs `script` under /bin/sh, whose last command execs `bin`, and waits
// for that; 0 when it could not start.
pid_t startScript(std::string script, const std::string& bin) {
    // The script is taken by value because argv needs writable characters, which data() of an own
    // copy provides. Since the shell replaces itself by exec, the process id returned here is that
    // of `bin` as well.
    pid_t child = 0;
    char sh[] = "/bin/sh", dashC[] = "-c";
    char* argv[] = {sh, dashC, script.data(), nullptr};
    if (posix_spawn(&child, "/bin/sh", nullptr, nullptr, argv, environ) != 0) return 0;
    awaitExec(child, bin);
    return child;
}

// Sets environment variables for one test and puts the old values back.
class EnvGuard {
public:
    void set(const char* name, const char* value) {
        // Only the first change of a name saves its value. A test may set LC_ALL several times,
        // and the value put back is still the one from before the test, not the one from the call
        // before.
        if (!saved_.count(name)) {
            // The old value is copied at once, since the pointer from getenv may no longer be good
            // after the setenv below.
            const char* old = std::getenv(name);
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    // Runs also when an ASSERT leaves the test early, so that a failing test does not pass its
    // environment on to the next one.
    ~EnvGuard() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

private:
    // A variable that was not set is stored as nullopt and is removed again at the end. One that
    // was set to an empty string gets its empty string back.
    std::map<std::string, std::optional<std::string>> saved_;
};

// Sets or, for null, removes all three variables together, so that the locale of the machine
// running the tests cannot show through one that a test left out.
void useMessagesLocale(EnvGuard& env, const char* lcAll, const char* lcMessages, const char* lang) {
    env.set("LC_ALL", lcAll);
    env.set("LC_MESSAGES", lcMessages);
    env.set("LANG", lang);
}

// The last group repeats Name and Exec, so a reader that did not stop at the end of [Desktop
// Entry] would take "Not the name" and "other". The window class has capitals, because its
// lower-case form is what the parsed entry should hold.
const char* kNotesEntry =
    "# a comment\n"
    "[Desktop Entry]\n"
    "Type=Application\n"
    "Name=Notes\n"
    "Name[de]=Notizen\n"
    "Name[de_AT]=Notizen (AT)\n"
    "Name[sr@latin]=Beleske\n"
    "Name[sr_RS@latin]=Beleske RS\n"
    "Exec=/usr/bin/notes-app --new %U\n"
    "StartupWMClass=NotesWindow\n"
    "\n"
    "[Desktop Action New]\n"
    "Name=Not the name\n"
    "Exec=other\n";

// An empty name leaves the entry without one, which differs from an entry named by an empty
// string. The usable flag is left at its default.
DesktopEntry entry(std::string id, std::string program, std::string wmClass = {}, std::string name = {}) {
    DesktopEntry e;
    e.id = std::move(id);
    e.program = std::move(program);
    e.wmClass = std::move(wmClass);
    if (!name.empty()) e.name = std::move(name);
    return e;
}

}  // namespace

TEST(StandardizePath, Cases) {
    // The work is done on the text alone, so none of these folders has to exist.
    // "/home/bob/../ann" drops bob together with the "..", a ".." at the root stays at the root,
    // and "..b" is an ordinary name.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"/home/ann", "/home/ann"},
        {"/home/ann/", "/home/ann"},
        {"//home///ann//", "/home/ann"},
        {"/home/./ann/.", "/home/ann"},
        {"/home/bob/../ann", "/home/ann"},
        {"/../..", "/"},
        {"/", "/"},
        {"/home/ann/Library/..", "/home/ann"},
        {"/a/b/../../c", "/c"},
        {"/a/..b/c", "/a/..b/c"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(standardizePath(in), out) << in;
}

TEST(BaseName, Cases) {
    // Slashes at the end are ignored, so "a//" gives "a". The root and the empty string have no
    // last name and give an empty one.
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/gio", "gio"}, {"/usr/bin/gio/", "gio"}, {"gio", "gio"},  {"./my app", "my app"},
        {"/", ""},               {"", ""},                 {"a//", "a"},
    };
    for (const auto& [path, name] : cases) EXPECT_EQ(baseName(path), name) << path;
}

TEST(HomeTrashRelative, Rules) {
    struct Case {
        const char* name;
        const char* home;
        const char* xdg;
        const char* expected;
    } cases[] = {
        {"unset", "/home/ann", nullptr, ".local/share/Trash"},
        {"empty", "/home/ann", "", ".local/share/Trash"},
        {"relative", "/home/ann", "data", ".local/share/Trash"},
        {"inside", "/home/ann", "/home/ann/data", "data/Trash"},
        {"inside, untidy", "/home/ann", "/home/ann//.data/./x/", ".data/x/Trash"},
        {"default spelled out", "/home/ann", "/home/ann/.local/share", ".local/share/Trash"},
        {"the home itself", "/home/ann", "/home/ann", ".local/share/Trash"},
        {"outside", "/home/ann", "/srv/data", ".local/share/Trash"},
        {"shared prefix only", "/home/ann", "/home/anna/data", ".local/share/Trash"},
        {"escapes with ..", "/home/ann", "/home/ann/../bob/data", ".local/share/Trash"},
    };
    for (const auto& c : cases) EXPECT_EQ(homeTrashRelative(c.home, c.xdg), c.expected) << c.name;
}

TEST(LinuxPlatform, OverriddenHomeIsStandardizedAndUsesTheDefaultTrash) {
    FixtureHome home;
    EnvGuard env;
    // This folder lies inside the home and would give "data/Trash" if it were heeded. Since the
    // home is given in the options here, the variable must not count and the default trash folder
    // is expected.
    env.set("XDG_DATA_HOME", (home.path() + "/data").c_str());
    LinuxPlatform platform(LinuxPlatformOptions{home.path() + "/./", {}, {}});
    EXPECT_EQ(platform.homeFolder(), home.path());
    EXPECT_EQ(platform.trashRelative(), ".local/share/Trash");
    EXPECT_EQ(platform.trashFilesFolder(), home.path() + "/.local/share/Trash/files");
}

TEST(LinuxPlatform, ToolPathsDefaultAndOverride) {
    FixtureHome home;
    LinuxPlatformOptions options;
    options.home = home.path();
    // Overrides a single tool. The other two tools asked for below must keep their default paths,
    // so an override does not replace the whole table.
    options.tools[Tool::mdfind] = "/opt/tools/mdfind";
    LinuxPlatform platform(options);
    EXPECT_EQ(platform.toolPath(Tool::xcrun), "/usr/bin/xcrun");
    EXPECT_EQ(platform.toolPath(Tool::mdfind), "/opt/tools/mdfind");
    EXPECT_EQ(platform.toolPath(Tool::gio), "/usr/bin/gio");
}

TEST(LocaleKeys, Cases) {
    // The keys run from the most precise to the plainest: language and country with modifier,
    // without it, then the language with modifier and alone. The encoding is dropped on the way.
    // "C" and "POSIX" ask for no translation and give no keys.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"de_AT.UTF-8@euro", {"de_AT@euro", "de_AT", "de@euro", "de"}},
        {"de_AT.UTF-8", {"de_AT", "de"}},
        {"de", {"de"}},
        {"sr@latin", {"sr@latin", "sr"}},
        {"C", {}},
        {"C.UTF-8", {}},
        {"POSIX", {}},
        {"", {}},
    };
    for (const auto& [locale, keys] : cases) EXPECT_EQ(localeKeys(locale), keys) << locale;
}

TEST(MessagesLocale, LcAllThenLcMessagesThenLang) {
    EnvGuard env;
    useMessagesLocale(env, "fr_FR.UTF-8", "de_DE.UTF-8", "it_IT.UTF-8");
    EXPECT_EQ(messagesLocale(), "fr_FR.UTF-8");
    // An empty LC_ALL counts as not set, so the choice moves on to LC_MESSAGES.
    useMessagesLocale(env, "", "de_DE.UTF-8", "it_IT.UTF-8");
    EXPECT_EQ(messagesLocale(), "de_DE.UTF-8");
    useMessagesLocale(env, nullptr, nullptr, "it_IT.UTF-8");
    EXPECT_EQ(messagesLocale(), "it_IT.UTF-8");
    useMessagesLocale(env, nullptr, nullptr, nullptr);
    // With none of the three set the answer is an empty string, which localeKeys turns into no
    // keys at all.
    EXPECT_EQ(messagesLocale(), "");
}

// An entry's name is chosen as the programs' own texts choose their language:
// LANGUAGE's languages first, in their order, then the messages locale, each
// from its most precise form to its language alone.
TEST(WantedLocaleKeys, LanguageListThenTheMessagesLocale) {
    struct Row {
        const char* language;
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        std::vector<std::string> keys;
    };
    // For "de:fr_CA" with LC_MESSAGES es_ES the keys are de, then fr_CA and fr, then es_ES and es;
    // LANG is not reached. Empty parts of ":fr::" are skipped. A key already in the list is not
    // added again, as "fr:fr_FR" with LANG fr_FR shows, and a "C" locale adds nothing but leaves
    // LANGUAGE in force.
    const Row rows[] = {
        {nullptr, nullptr, nullptr, "fr_FR.UTF-8", {"fr_FR", "fr"}},
        {"fr", nullptr, nullptr, "en_US.UTF-8", {"fr", "en_US", "en"}},
        {"de:fr_CA", nullptr, "es_ES.UTF-8", "en_US.UTF-8", {"de", "fr_CA", "fr", "es_ES", "es"}},
        {"fr_FR:fr", "C", nullptr, nullptr, {"fr_FR", "fr"}},
        {":fr::", nullptr, nullptr, nullptr, {"fr"}},
        {"", nullptr, nullptr, "de_AT.UTF-8@euro", {"de_AT@euro", "de_AT", "de@euro", "de"}},
        {"fr:fr_FR", nullptr, nullptr, "fr_FR.UTF-8", {"fr", "fr_FR"}},
        {nullptr, nullptr, nullptr, nullptr, {}},
        {"C", "POSIX", nullptr, nullptr, {}},
    };
    for (const Row& row : rows) {
        // A guard for each row puts the environment back before the next row begins.
        EnvGuard env;
        env.set("LANGUAGE", row.language);
        useMessagesLocale(env, row.lcAll, row.lcMessages, row.lang);
        EXPECT_EQ(wantedLocaleKeys(), row.keys) << (row.language ? row.language : "(no LANGUAGE)") << " "
                                                << (row.lang ? row.lang : "");
    }
    // The first of LANGUAGE's languages that the entry has: German is asked for, French is there.
    EnvGuard env;
    env.set("LANGUAGE", "de_CH:fr");
    useMessagesLocale(env, nullptr, nullptr, "en_GB.UTF-8");
    // The keys are de_CH, de, fr, en_GB and en. The entry has both fr and en_GB, and the French
    // name wins because its key comes earlier, whatever the order of the lines in the entry.
    const auto entry = parseDesktopEntry("[Desktop Entry]\nType=Application\nName=Chromium Web Browser\n"
                                         "Name[fr]=Navigateur Web Chromium\nName[en_GB]=Chromium\n",
                                         "chromium", wantedLocaleKeys());
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->name, "Navigateur Web Chromium");
}

TEST(ParseDesktopEntry, LocalizedNameChoice) {
    // For "sr_ME@latin" the entry has no Name for that country, so the next matching key,
    // sr@latin, gives "Beleske". French matches no key in the entry, and "C.UTF-8" gives no keys,
    // so both end at the plain Name.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"de_AT.UTF-8", "Notizen (AT)"},
        {"de_DE.UTF-8", "Notizen"},
        {"de", "Notizen"},
        {"sr_RS.UTF-8@latin", "Beleske RS"},
        {"sr_ME@latin", "Beleske"},
        {"fr_FR.UTF-8", "Notes"},
        {"C.UTF-8", "Notes"},
    };
    for (const auto& [locale, name] : cases) {
        auto e = parseDesktopEntry(kNotesEntry, "org.sample.Notes", localeKeys(locale));
        ASSERT_TRUE(e) << locale;
        EXPECT_EQ(e->name, name) << locale;
    }
}

TEST(ParseDesktopEntry, FieldsAndFlags) {
    auto notes = parseDesktopEntry(kNotesEntry, "org.sample.Notes", {});
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->id, "org.sample.Notes");
    // The program is the base name of the first word of Exec, without its folder and arguments,
    // the form in which process names are compared with it.
    EXPECT_EQ(notes->program, "notes-app");
    EXPECT_EQ(notes->wmClass, "noteswindow");
    EXPECT_TRUE(notes->usable);

    // An entry may be parsed and still not be usable. A hidden one has to survive parsing, because
    // its id must still mask an entry of the same id in a later folder.
    struct Case {
        const char* name;
        const char* text;
        bool parsed;
        bool usable;
        const char* program;
        std::optional<std::string> displayName;
    } cases[] = {
        {"no main group", "[Other]\nName=X\n", false, false, "", std::nullopt},
        {"hidden", "[Desktop Entry]\nType=Application\nName=X\nHidden=true\nExec=x\n", true, false, "x", "X"},
        {"no display is kept", "[Desktop Entry]\nType=Application\nName=X\nNoDisplay=true\nExec=x\n", true, true, "x",
         "X"},
        {"link", "[Desktop Entry]\nType=Link\nName=X\nURL=https://example.org\n", true, false, "", "X"},
        {"no type", "[Desktop Entry]\nName=X\nExec=x\n", true, false, "x", "X"},
        {"no name", "[Desktop Entry]\nType=Application\nExec=x\n", true, true, "x", std::nullopt},
        {"quoted program", "[Desktop Entry]\nType=Application\nName=X\nExec=\"/opt/My App/my app\" %f\n", true, true,
         "my app", "X"},
        {"env wrapper", "[Desktop Entry]\nType=Application\nName=X\nExec=env GDK_BACKEND=x11 /opt/x/editor %F\n", true,
         true, "editor", "X"},
        {"interpreter", "[Desktop Entry]\nType=Application\nName=X\nExec=python3 /usr/share/x/x.py\n", true, true, "",
         "X"},
        {"flatpak", "[Desktop Entry]\nType=Application\nName=X\nExec=/usr/bin/flatpak run org.x.X\n", true, true, "",
         "X"},
        {"spaces and escapes", "[Desktop Entry]\r\nType = Application\r\nName = A\\sB\r\nExec = ab\r\n", true, true,
         "ab", "A B"},
    };
    for (const auto& c : cases) {
        auto e = parseDesktopEntry(c.text, "id", {});
        ASSERT_EQ(e.has_value(), c.parsed) << c.name;
        // Where no entry was expected there is nothing more to compare, and reading the empty
        // optional would be undefined.
        if (!e) continue;
        EXPECT_EQ(e->usable, c.usable) << c.name;
        EXPECT_EQ(e->program, c.program) << c.name;
        EXPECT_EQ(e->name, c.displayName) << c.name;
    }
}

TEST(ApplicationFolders, XdgOrderAndDefaults) {
    EXPECT_EQ(applicationFolders("/home/ann", nullptr, nullptr),
              (std::vector<std::string>{"/home/ann/.local/share/applications", "/usr/local/share/applications",
                                        "/usr/share/applications"}));
    // The list holds an empty part, a relative one and /opt/share twice. The first two are
    // dropped, the repeated folder counts once at its first place, and the trailing slash of the
    // data folder is not doubled.
    EXPECT_EQ(applicationFolders("/home/ann", "/data/ann/", "/opt/share::relative:/usr/share:/opt/share"),
              (std::vector<std::string>{"/data/ann/applications", "/opt/share/applications",
                                        "/usr/share/applications"}));
    // A relative data folder and an empty list are treated as if they were not set, so the result
    // is that of the first call.
    EXPECT_EQ(applicationFolders("/home/ann", "relative", ""),
              (std::vector<std::string>{"/home/ann/.local/share/applications", "/usr/local/share/applications",
                                        "/usr/share/applications"}));
}

TEST(LoadDesktopEntries, SubfolderIdsMaskingAndOrder) {
    FixtureHome fx;
    const auto user = fx.dir("user/applications");
    const auto system = fx.dir("system/applications");
    // The hidden entry of the user's folder uses the id of a usable one in the system's folder. It
    // claims the id without being listed itself, so "H2" must not appear either.
    fx.write("user/applications/org.sample.Hidden.desktop", "[Desktop Entry]\nType=Application\nName=H\nHidden=true\n");
    fx.write("user/applications/org.sample.Notes.desktop", "[Desktop Entry]\nType=Application\nName=Mine\nExec=n\n");
    fx.write("system/applications/org.sample.Notes.desktop", "[Desktop Entry]\nType=Application\nName=Sys\nExec=n\n");
    fx.write("system/applications/org.sample.Hidden.desktop", "[Desktop Entry]\nType=Application\nName=H2\nExec=h\n");
    // A file in a subfolder gets an id in which the slash becomes a dash: kde/dolphin.desktop is
    // kde-dolphin.
    fx.write("system/applications/kde/dolphin.desktop", "[Desktop Entry]\nType=Application\nName=D\nExec=dolphin\n");
    fx.write("system/applications/web.desktop", "[Desktop Entry]\nType=Link\nName=W\nURL=x\n");
    fx.write("system/applications/README", "not an entry");
    fx.write("system/applications/broken.desktop", "no group at all");

    // Folders are given in order of precedence, the user's first, so "Mine" wins over "Sys". The
    // third does not exist and just adds nothing.
    auto entries = loadDesktopEntries({user, system, fx.at("missing/applications")}, {});
    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& e : entries) got.emplace_back(e.id, e.name.value_or("-"));
    EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{"org.sample.Notes", "Mine"}, {"kde-dolphin", "D"}}));
}

// A settings folder of ~/.config named as a program's desktop entry or its
// window class is that program's; a hidden entry or one without a name names nothing.
TEST(NamesForFolders, ByEntryIdOrWindowClassIgnoringCase) {
    // Hides the helper of the same name above, because these rows need control over usable and
    // pass the name as an optional. The initializer relies on the order of the fields in
    // DesktopEntry.
    auto entry = [](std::string id, std::optional<std::string> name, std::string wmClass = "", bool usable = true) {
        return DesktopEntry{std::move(id), std::move(name), "", std::move(wmClass), usable};
    };
    // Two entries share an id here, and the unusable one comes first: the search has to go on past
    // it to find the other.
    const std::vector<DesktopEntry> entries{
        entry("code", "Visual Studio Code"),
        entry("com.slack.Slack", "Slack", "slack"),
        entry("discord", std::nullopt),
        entry("obsidian", "Hidden one", "", false),
        entry("obsidian", "Obsidian"),
    };
    // "Cod" shows that a beginning of an id is not enough. The empty folder name must match
    // nothing, although several entries have an empty window class that it would equal.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"Code", "Visual Studio Code"}, {"code", "Visual Studio Code"}, {"Slack", "Slack"},
        {"discord", std::nullopt},      {"obsidian", "Obsidian"},       {"Cod", std::nullopt},
        {"", std::nullopt},
    };
    std::vector<std::string> folders;
    for (const auto& [folder, name] : cases) folders.push_back(folder);
    // The answer has one element for each folder, in the order asked, so the results are compared
    // by index.
    const auto names = namesForFolders(entries, folders);
    ASSERT_EQ(names.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(names[i], cases[i].second) << cases[i].first;
}

TEST(MatchProcesses, ByProgramThenWindowClassThenFirstArgument) {
    const std::vector<DesktopEntry> entries = {
        entry("org.sample.Notes", "notes-app", "noteswindow", "Notes"),
        entry("org.sample.Notes2", "notes-app", "", "Second entry for the same program"),
        entry("org.sample.Paint", "paint", "paintwindow", "Paint"),
        entry("org.sample.Mail", "mail-launcher", "", "Mail"),
        entry("org.sample.Nameless", "nameless", ""),
    };
    const std::vector<ProcessExe> processes = {
        {10, "bash"},          // no entry: left out
        {11, "notes-app"},     // by program
        {12, "notes-app"},     // same id again: the first process wins
        {13, "PaintWindow"},   // by window class, any letter case
        {14, ""},              // executable unreadable: first argument
        {15, "nameless"},      // no Name: no localized name
        {16, "python3.11"},    // the first argument names nothing either
    };
    // Process 10 is not listed, so the callback answers with an empty string for it, and it
    // matches nothing.
    const std::map<int, std::string> argv0 = {{14, "mail-launcher"}, {16, "python3"}};
    std::vector<int> asked;
    // The callback also notes each process id it is asked for, so that the last check can tell
    // when the first argument was needed.
    auto apps = matchProcesses(processes, entries, [&](int pid) {
        asked.push_back(pid);
        auto it = argv0.find(pid);
        return it == argv0.end() ? std::string() : it->second;
    });
    // Seven processes give four applications: 10 and 16 match no entry, and 12 repeats the id that
    // 11 already took. The second entry for notes-app is never used, since the first one with that
    // program wins.
    ASSERT_EQ(apps.size(), 4u);
    EXPECT_EQ(apps[0].pid, 11);
    EXPECT_EQ(apps[0].bundleIdentifier, "org.sample.Notes");
    EXPECT_EQ(apps[0].localizedName, "Notes");
    EXPECT_EQ(apps[1].pid, 13);
    EXPECT_EQ(apps[1].bundleIdentifier, "org.sample.Paint");
    EXPECT_EQ(apps[2].pid, 14);
    EXPECT_EQ(apps[2].bundleIdentifier, "org.sample.Mail");
    EXPECT_EQ(apps[3].pid, 15);
    EXPECT_EQ(apps[3].localizedName, std::nullopt);
    // The first argument is read only for processes whose executable matched nothing.
    EXPECT_EQ(asked, (std::vector<int>{10, 14, 16}));
}

TEST(LinuxPlatform, ApplicationDisplayNameFromFixtureFolders) {
    FixtureHome fx;
    EnvGuard env;
    useMessagesLocale(env, nullptr, "de_AT.UTF-8", "en_US.UTF-8");
    const auto first = fx.dir("first");
    const auto second = fx.dir("second");
    fx.write("first/org.sample.Notes.desktop", kNotesEntry);
    fx.write("second/org.sample.Notes.desktop", "[Desktop Entry]\nType=Application\nName=Shadowed\n");
    fx.write("first/org.sample.Gone.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\n");
    fx.write("second/org.sample.Gone.desktop", "[Desktop Entry]\nType=Application\nName=Still here\n");
    fx.write("second/org.sample.Paint.desktop", "[Desktop Entry]\nType=Application\nName=Paint\n");
    fx.write("second/org.sample.Site.desktop", "[Desktop Entry]\nType=Link\nName=Site\nURL=x\n");
    // This file lies in the parent of both application folders, where the id "../secret" would
    // lead if it were joined to a folder as it is. The lookup below must find nothing.
    fx.write("secret.desktop", "[Desktop Entry]\nType=Application\nName=Outside\n");
    fx.write("second/kde/dolphin.desktop", "[Desktop Entry]\nType=Application\nName=Dolphin\n");

    LinuxPlatformOptions options;
    options.home = fx.path();
    options.applicationDirs = std::vector<std::string>{first, second};
    LinuxPlatform platform(options);

    EXPECT_EQ(platform.applicationDisplayName("org.sample.Notes"), "Notizen (AT)");
    EXPECT_EQ(platform.applicationDisplayName("org.sample.Paint"), "Paint");
    // The hidden entry in the first folder masks the usable one of the same id in the second, so
    // the name "Still here" is not reached.
    EXPECT_EQ(platform.applicationDisplayName("org.sample.Gone"), std::nullopt);
    EXPECT_EQ(platform.applicationDisplayName("org.sample.Site"), std::nullopt);
    EXPECT_EQ(platform.applicationDisplayName("org.sample.notes"), std::nullopt);  // ids are exact
    EXPECT_EQ(platform.applicationDisplayName("com.missing.App"), std::nullopt);
    EXPECT_EQ(platform.applicationDisplayName("kde-dolphin"), "Dolphin");  // subfolder ids join with "-"
    EXPECT_EQ(platform.applicationDisplayName("kde-"), std::nullopt);
    EXPECT_EQ(platform.applicationDisplayName("../secret"), std::nullopt);
    EXPECT_EQ(platform.applicationDisplayName(""), std::nullopt);

    // The platform object stays the same while the locale changes, so the names follow the
    // environment at the time of the call and not at construction. LC_ALL wins over the Austrian
    // LC_MESSAGES, and "C" leaves the plain Name.
    useMessagesLocale(env, "C", "de_AT.UTF-8", nullptr);
    EXPECT_EQ(platform.applicationDisplayName("org.sample.Notes"), "Notes");
}

// Another user's home folder (root cleaning for someone) names its apps by
// its own desktop entries and the system's, never by the caller's.
TEST(LinuxPlatform, TheScannedHomeNamesItsAppsByItsOwnEntries) {
    FixtureHome fx;
    EnvGuard env;
    useMessagesLocale(env, "C", nullptr, nullptr);
    // Writes an entry with the given name. Further lines in `more` go at the end and so still
    // belong to the [Desktop Entry] group.
    auto app = [&](const std::string& file, const std::string& name, const std::string& more = {}) {
        fx.write(file, "[Desktop Entry]\nType=Application\nName=" + name + "\n" + more);
    };
    app("caller/applications/org.sample.Notes.desktop", "Caller's Notes");
    app("caller/applications/org.sample.Only.desktop", "Caller's only");
    app("caller/applications/caller-browser.desktop", "Caller's browser", "StartupWMClass=chromium\n");
    app("system/applications/org.sample.Paint.desktop", "Paint");
    app("system/applications/org.sample.Notes.desktop", "System Notes");
    app("theirs/.local/share/applications/org.sample.Notes.desktop", "Their Notes");
    app("theirs/.local/share/applications/chromium-browser.desktop", "Chromium Web Browser",
        "StartupWMClass=chromium\n");
    // Both variables belong to the caller. For another home the data folder is to be ignored,
    // while the list of system folders still counts, which is why Paint is found below.
    env.set("XDG_DATA_HOME", fx.at("caller").c_str());
    env.set("XDG_DATA_DIRS", fx.at("system").c_str());

    LinuxPlatformOptions options;
    options.home = fx.at("theirs");
    const LinuxPlatform theirs(options);
    EXPECT_EQ(theirs.applicationDisplayName("org.sample.Notes"), "Their Notes");
    EXPECT_EQ(theirs.applicationDisplayName("org.sample.Paint"), "Paint");
    EXPECT_EQ(theirs.applicationDisplayName("org.sample.Only"), std::nullopt);
    // This lookup ignores letter case, unlike applicationDisplayName: org.sample.paint finds
    // org.sample.Paint. chromium is found by window class, and the entry that only the caller has
    // gives nullopt in its place, so the answers stay in line with the names asked for.
    EXPECT_EQ(theirs.applicationsNamedLike({"chromium", "org.sample.only", "org.sample.paint"}),
              (std::vector<std::optional<std::string>>{"Chromium Web Browser", std::nullopt, "Paint"}));

    // The caller's own home keeps the caller's data folder setting.
    const LinuxPlatform own;
    EXPECT_EQ(own.applicationDisplayName("org.sample.Notes"), "Caller's Notes");
    EXPECT_EQ(own.applicationDisplayName("org.sample.Paint"), "Paint");
    EXPECT_EQ(own.applicationsNamedLike({"chromium"}), (std::vector<std::optional<std::string>>{"Caller's browser"}));
}

TEST(LinuxPlatform, RunningApplicationsFindsAChildByItsDesktopEntry) {
    FixtureHome fx;
    const auto apps = fx.dir("applications");
    // A program name of our own, so no other process on the machine can claim the entry first.
    const auto bin = fx.dir("bin") + "/velmora-test-sleeper";
    // The program is copied, not linked: /proc shows the file a symbolic link leads to, so a link
    // would appear as the system's sleep and match no entry.
    std::filesystem::copy_file("/bin/sleep", bin);
    std::filesystem::permissions(bin, std::filesystem::perms::owner_all);
    fx.write("applications/org.sample.Sleeper.desktop",
             "[Desktop Entry]\nType=Application\nName=Sleeper\nExec=" + bin + " 100\n");
    LinuxPlatformOptions options;
    options.home = fx.path();
    options.applicationDirs = std::vector<std::string>{apps};
    LinuxPlatform platform(options);

    pid_t child = 0;
    char arg1[] = "30";
    std::string arg0 = bin;
    char* argv[] = {arg0.data(), arg1, nullptr};
    // The program is started directly, without a shell, with its own path as the first argument.
    // It sleeps for 30 seconds, which bounds how long it stays if the test ends early.
    ASSERT_EQ(posix_spawn(&child, bin.c_str(), nullptr, nullptr, argv, environ), 0);
    awaitExec(child, bin);
    // The list is taken while the child runs, and the child is killed before the first check on
    // the list. A failing check then leaves no process behind.
    auto running = platform.runningApplications();
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    auto it = std::find_if(running.begin(), running.end(), [&](const ProcessApp& a) { return a.pid == child; });
    ASSERT_NE(it, running.end());
    EXPECT_EQ(it->bundleIdentifier, "org.sample.Sleeper");
    EXPECT_EQ(it->localizedName, "Sleeper");
    // The list is in rising order of process id with no id twice, and the test's own process is
    // not in it.
    for (std::size_t i = 0; i < running.size(); ++i) {
        EXPECT_NE(running[i].pid, platform.currentProcessId());
        if (i) {
            EXPECT_LT(running[i - 1].pid, running[i].pid);
        }
    }
}

TEST(MappedPath, Cases) {
    // The path starts at its first slash and may hold spaces. The mark " (deleted)" at its end is
    // cut off. Memory without a file, names in brackets such as [heap], and lines that do not have
    // the expected form give an empty string.
    const std::pair<const char*, const char*> cases[] = {
        {"7f00-7f01 r-xp 00000000 fe:00 42    /usr/lib/libc.so.6", "/usr/lib/libc.so.6"},
        {"7f00-7f01 rw-s 00000000 fe:00 42    /home/a/my file (deleted)", "/home/a/my file"},
        {"7f00-7f01 rw-p 00000000 00:00 0", ""},
        {"7f00-7f01 rw-p 00000000 00:00 0     [heap]", ""},
        {"garbage", ""},
    };
    for (const auto& [line, path] : cases) EXPECT_EQ(mappedPath(line), path) << line;
}

// A program that keeps a file open, works in a folder and runs from a file
// below the folder asked about holds all three, named by its desktop entry.
TEST(LinuxPlatform, HeldPathsFindOpenFilesWorkingFoldersAndMappedFiles) {
    FixtureHome fx;
    const auto bin = fx.dir("bin") + "/velmora-test-holder";
    std::filesystem::copy_file("/bin/sleep", bin);
    std::filesystem::permissions(bin, std::filesystem::perms::owner_all);
    const auto data = fx.file(".cache/browser/data.db", 10);
    const auto work = fx.dir("projects/site");
    // Lies below the folder asked about, but nobody holds it. It must not appear in the exact maps
    // compared at the end.
    fx.file("projects/other/untouched", 10);
    fx.write("applications/org.sample.Holder.desktop",
             "[Desktop Entry]\nType=Application\nName=Holder\nExec=" + bin + " 100\n");

    // The shell opens the file as descriptor 3, changes its folder and then replaces itself by the
    // program, which inherits both. One process thus holds a file by descriptor, a folder by
    // working there and its own executable by running it.
    const pid_t child = startScript("exec 3<'" + data + "'; cd '" + work + "' && exec '" + bin + "' 30", bin);
    ASSERT_NE(child, 0);

    // Asks with a given list of entry folders, so that the same child can be looked up with its
    // desktop entry and without it.
    auto heldBy = [&](const std::vector<std::string>& appDirs) {
        LinuxPlatformOptions options;
        options.home = fx.path();
        options.applicationDirs = appDirs;
        std::map<std::string, std::string> got;  // path -> program
        for (const auto& h : LinuxPlatform(options).heldPaths(fx.path())) {
            // Other processes may hold something below the folder too, so only the child's paths
            // are kept. The check on the test's own process id covers the whole list.
            if (h.pid == child) got[h.path] = h.program;
            EXPECT_NE(h.pid, ::getpid());
        }
        return got;
    };
    const auto named = heldBy({fx.path() + "/applications"});
    // With no entry to name it, the program is called by the base name of its executable.
    const auto plain = heldBy({});
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    // Exact maps are compared, so a path too many fails as surely as one that is missing.
    EXPECT_EQ(named, (std::map<std::string, std::string>{{bin, "Holder"}, {data, "Holder"}, {work, "Holder"}}));
    EXPECT_EQ(plain, (std::map<std::string, std::string>{
                         {bin, "velmora-test-holder"}, {data, "velmora-test-holder"}, {work, "velmora-test-holder"}}));
}

// Names the options give the entries: the keys asked for, and none for the
// untranslated Name (what JSON shows, the same in every language), whatever
// the environment says. An app Flatpak installed, for the home folder or for
// everyone (under the system's root), is named by the entry Flatpak exports.
TEST(LinuxPlatform, NamesInTheLanguageAskedForAndFlatpaksByTheirExports) {
    FixtureHome fx;
    EnvGuard env;
    env.set("LANGUAGE", "fr");
    env.set("XDG_DATA_HOME", nullptr);
    // Points the system's entries at an empty folder, so that applications installed on the
    // machine cannot answer for the ones written here.
    env.set("XDG_DATA_DIRS", fx.dir("no-system-entries").c_str());
    const std::string root = fx.outside() + "/system";
    // Writes an entry with a plain and a French name at any path, creating its folders, because
    // some of these lie outside the home. The window class repeats the plain name, which gives the
    // lookup by likeness something to match.
    auto entry = [&](const std::string& path, const std::string& name, const std::string& french) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << "[Desktop Entry]\nType=Application\nName=" << name << "\nName[fr]=" << french
                            << "\nExec=flatpak run x\nStartupWMClass=" << name << "\n";
    };
    entry(fx.at(".local/share/flatpak/exports/share/applications/org.example.Notes.desktop"), "Notes", "Bloc-notes");
    entry(root + "/var/lib/flatpak/exports/share/applications/org.gnome.Maps.desktop", "Maps", "Cartes");
    entry(fx.at(".local/share/applications/chromium.desktop"), "Chromium Web Browser", "Navigateur Web Chromium");

    struct Row {
        // nullopt leaves the choice to the environment, here French. An empty list is a choice of
        // its own and asks for the untranslated names.
        std::optional<std::vector<std::string>> keys;
        std::vector<std::optional<std::string>> names;
    };
    // In the second row the first key, fr_BE, is in no entry, so the next one, fr, gives the name.
    // The third row gets plain names although LANGUAGE still says fr.
    const Row rows[] = {
        {std::nullopt, {"Bloc-notes", "Cartes", "Navigateur Web Chromium"}},
        {std::vector<std::string>{"fr_BE", "fr"}, {"Bloc-notes", "Cartes", "Navigateur Web Chromium"}},
        {std::vector<std::string>{}, {"Notes", "Maps", "Chromium Web Browser"}},
    };
    for (const Row& row : rows) {
        LinuxPlatformOptions options;
        options.home = fx.path();
        options.systemRoot = root;
        options.nameLocales = row.keys;
        const LinuxPlatform platform(options);
        EXPECT_EQ(platform.applicationDisplayName("org.example.Notes"), row.names[0]);
        EXPECT_EQ(platform.applicationDisplayName("org.gnome.Maps"), row.names[1]);
        EXPECT_EQ(platform.applicationsNamedLike({"Chromium Web Browser"}).front(), row.names[2]);
    }
    // Another system root holds another machine's apps.
    LinuxPlatformOptions options;
    options.home = fx.path();
    EXPECT_EQ(LinuxPlatform(options).applicationDisplayName("org.gnome.Maps"), std::nullopt);
}

// A script is known by its own name: the first argument that is no option,
// where that names a regular file, without its extension. Anything else, and
// any program that is no interpreter, keeps the executable's name.
TEST(ScriptName, TheFirstArgumentThatNamesAFile) {
    // The check for a regular file is passed in as a function, and this set answers it. None of
    // these files has to exist on disk.
    const std::set<std::string> files = {"/home/u/bin/synchro.py", "server.js", "app.jar", "run", ".hidden",
                                         "backup.tar.gz", "notes.txt"};
    struct Row {
        const char* executable;
        std::vector<std::string> arguments;
        std::optional<std::string> name;
    };
    // The first argument is the program's own name and is skipped. With "-X dev script" the search
    // ends at dev, the first argument that is no option, and does not go on to the script behind
    // it. Version numbers after an interpreter's name are accepted, as in perl5.36.0, but
    // pythonista is another program. Only the last extension goes, so backup.tar.gz becomes
    // backup.tar, and .hidden stays whole.
    const Row rows[] = {
        {"python3.11", {"python3", "/home/u/bin/synchro.py"}, "synchro"},
        // An option's value is an argument like any other: "dev" names no file.
        {"python3.11", {"/usr/bin/python3", "-X", "dev", "/home/u/bin/synchro.py"}, std::nullopt},
        {"python3.11", {"python3", "-u", "/home/u/bin/synchro.py", "--quiet"}, "synchro"},
        {"python3.11", {"python3", "-m", "http.server"}, std::nullopt},
        {"python3.11", {"python3"}, std::nullopt},
        {"python3.11", {}, std::nullopt},
        {"python", {"python", "missing.py"}, std::nullopt},
        {"node", {"node", "--inspect", "server.js"}, "server"},
        {"nodejs", {"nodejs", "server.js"}, "server"},
        {"java", {"java", "-jar", "app.jar"}, "app"},
        {"perl5.36.0", {"perl", "run"}, "run"},
        {"ruby3.1", {"ruby", "backup.tar.gz"}, "backup.tar"},
        {"bash", {"bash", ".hidden"}, ".hidden"},
        {"dash", {"sh", "-e", "run"}, "run"},
        {"bash", {"bash", "-c", "sleep 30"}, std::nullopt},
        {"vim", {"vim", "notes.txt"}, std::nullopt},
        {"pythonista", {"pythonista", "server.js"}, std::nullopt},
    };
    for (const Row& row : rows) {
        std::string label = row.executable;
        for (const auto& a : row.arguments) label += " " + a;
        EXPECT_EQ(scriptName(row.executable, row.arguments, [&](const std::string& a) { return files.contains(a); }),
                  row.name)
            << label;
    }
}

// Velmora's own programs never hold anything in the way: a process running
// one (by its path, through another link to the same file, or after it was
// rebuilt under it) blocks nothing, while a program that only has the name
// blocks like any other.
TEST(LinuxPlatform, VelmorasOwnProgramsHoldNothing) {
    FixtureHome fx;
    // Both folders lie outside the home folder asked about, so the executables themselves are not
    // among the held paths there.
    const std::string own = fx.outside() + "/own", other = fx.outside() + "/other";
    std::filesystem::create_directories(own);
    std::filesystem::create_directories(other);
    auto copy = [](const std::string& to) {
        std::filesystem::copy_file("/bin/sleep", to);
        std::filesystem::permissions(to, std::filesystem::perms::owner_all);
    };
    copy(own + "/velmora");
    copy(own + "/velmora-cli");
    copy(other + "/velmora-cli");
    // A hard link is the same file under another path and name. Comparing paths would miss it; it
    // can only be recognised by the identity of the file.
    std::filesystem::create_hard_link(own + "/velmora", other + "/velmora-window");
    struct Row {
        // Each row has a cache folder of its own, so the holder found for it can only be that
        // row's program. A blocker of nullopt means that nothing is in the way.
        const char* cache;
        std::string program;
        std::optional<std::string> blocker;
    };
    const Row rows[] = {
        {"window", own + "/velmora", std::nullopt},
        {"cli", own + "/velmora-cli", std::nullopt},
        {"linked", other + "/velmora-window", std::nullopt},
        {"impostor", other + "/velmora-cli", "Velmora's command line"},
    };
    // Entries that name our programs, as an install has one for the window.
    fx.write("applications/org.velmora.velmora.desktop", "[Desktop Entry]\nType=Application\nName=Velmora\nExec=velmora\n");
    fx.write("applications/org.velmora.cli.desktop",
             "[Desktop Entry]\nType=Application\nName=Velmora's command line\nExec=velmora-cli\n");
    std::vector<pid_t> children;
    for (const Row& row : rows) {
        const std::string folder = fx.dir(std::string(".cache/") + row.cache);
        // Working in the folder is what holds it: the shell changes into it before it becomes the
        // program, which keeps that working folder.
        const pid_t child = startScript("cd '" + folder + "' && exec '" + row.program + "' 30", row.program);
        ASSERT_NE(child, 0);
        children.push_back(child);
    }
    // One rebuilt while it runs: its executable reads "… (deleted)".
    std::filesystem::remove(own + "/velmora-cli");
    copy(own + "/velmora-cli");

    LinuxPlatformOptions options;
    options.home = fx.path();
    options.applicationDirs = std::vector<std::string>{fx.at("applications")};
    // The last of these paths does not exist. An own program that is not installed must not
    // disturb the recognition of the others.
    options.ownPrograms = std::vector<std::string>{own + "/velmora", own + "/velmora-cli", own + "/velmora-shot"};
    const HeldFiles held(LinuxPlatform(options).heldPaths(fx.path()));
    // (Each entry is listed once, for the first process it names: another
    // test's program of the same name may come first, so only ours are looked for.)
    std::vector<pid_t> running;
    // The last child is the program that merely has the name and may rightly be listed as an
    // application. Ending the search one place before the end leaves it out.
    for (const auto& app : LinuxPlatform(options).runningApplications())
        if (std::find(children.begin(), children.end() - 1, app.pid) != children.end() - 1) running.push_back(app.pid);
    for (pid_t child : children) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    // The first three folders must have no holder although a process works in each. The fourth is
    // named by the desktop entry that matches its program name.
    for (const Row& row : rows)
        EXPECT_EQ(held.holderOf(fx.at(std::string(".cache/") + row.cache)), row.blocker) << row.cache;
    // Nor are ours running applications that a cache's name could match.
    EXPECT_EQ(running, std::vector<pid_t>{});
}

// Several programs holding something below an item: the one named is the
// same on every scan, whatever their process ids and whatever /proc listed
// first. A program a desktop entry names comes first, then the first by name;
// a file known only by its identity counts as one known by its path.
TEST(HeldFiles, NameTheSameHolderWhateverTheProcesses) {
    FixtureHome fx;
    const std::string item = fx.at(".cache/app");
    // The one file here that really exists. Its device and inode are needed for the holders that
    // are known by identity alone; the other paths are only text.
    const std::string deep = fx.file(".cache/app/deep/blob", 10);
    struct stat st {};
    // Without this the identity rows would compare against zeros, so the test stops here if the
    // file cannot be read.
    ASSERT_EQ(::lstat(deep.c_str(), &st), 0);
    // One holder: a path (absolute or below `item`), or empty for `deep` by identity.
    struct Holder {
        // A leading slash means the text is appended to the item as it is, so "/../app-old/data"
        // leads out of it; "." means the item itself.
        std::string below;
        std::string program;
        // True when a desktop entry gave the name. It counts before the alphabet does.
        bool application = false;
    };
    struct Case {
        const char* label;
        std::vector<Holder> holders;
        std::optional<std::string> named;
    };
    // In "by name" bash comes before sleep and vim, though it is known only by identity. In "a
    // desktop entry first" the plain bash loses to both applications, and Editor comes before Zed.
    // "app-old" begins with the same letters as the item but lies beside it, so its holder does
    // not count even where it is the only one.
    const std::vector<Case> cases = {
        {"one", {{"data", "sleep"}}, "sleep"},
        {"by name", {{"data", "sleep"}, {"", "bash"}, {"x/y", "vim"}}, "bash"},
        {"the same file", {{"data", "sleep"}, {"data", "bash"}}, "bash"},
        {"the item itself", {{".", "sleep"}, {"data", "bash"}}, "bash"},
        {"a desktop entry first", {{"data", "bash"}, {"data", "Zed", true}, {"x", "Editor", true}}, "Editor"},
        {"by identity, a desktop entry", {{"data", "bash"}, {"", "Player", true}}, "Player"},
        {"by identity, behind a desktop entry", {{"", "bash"}, {"data", "Player", true}}, "Player"},
        {"beside the item", {{"/../app-old/data", "bash"}, {"data", "sleep"}}, "sleep"},
        {"nothing below", {{"/../app-old/data", "bash"}, {"/../other", "Zed", true}}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The same holders under every order of process ids.
        std::vector<int> pids(c.holders.size());
        // The ids start in rising order because next_permutation runs through all orders only from
        // the sorted one. Three holders give six rounds.
        for (std::size_t i = 0; i < pids.size(); ++i) pids[i] = 100 + static_cast<int>(i);
        do {
            std::vector<HeldPath> held;
            for (std::size_t i = 0; i < c.holders.size(); ++i) {
                const Holder& h = c.holders[i];
                HeldPath path;
                // A holder known by identity has no path, only device and inode. HeldFiles has to
                // find out by itself that this file lies below the item.
                if (h.below.empty()) {
                    path.device = static_cast<std::uint64_t>(st.st_dev);
                    path.inode = static_cast<std::uint64_t>(st.st_ino);
                } else {
                    // For the item ".cache/app", "/../app-old/data" becomes ".cache/app-old/data",
                    // a plain path in the form real held paths have.
                    path.path = standardizePath(h.below.front() == '/' ? item + h.below : item + "/" + h.below);
                }
                path.pid = pids[i];
                path.program = h.program;
                path.application = h.application;
                held.push_back(std::move(path));
            }
            EXPECT_EQ(HeldFiles(held).holderOf(item), c.named);
            // A slash at the end of the item must not change the answer.
            EXPECT_EQ(HeldFiles(held).holderOf(item + "/"), c.named);
        } while (std::next_permutation(pids.begin(), pids.end()));
    }
}

// Two real programs hold files below one folder, started in either order: the
// reason names the same one, the one a desktop entry of the home folder names
// when there is one.
TEST(LinuxPlatform, TwoHoldersAreNamedAlikeWhicheverStartedFirst) {
    struct Case {
        // With the entry, the winner changes from the first by name to the program that the entry
        // names, so the two cases together show both rules on real processes.
        bool entry;  // a desktop entry names the program whose name sorts last
        std::string named;
    };
    // Two cases by two starting orders make four runs. Each builds a fresh fixture, so no file or
    // process of an earlier run can take part.
    for (const Case& c : {Case{false, "velmora-test-ada"}, Case{true, "Zed Editor"}}) {
        for (const bool adaFirst : {true, false}) {
            SCOPED_TRACE(std::string(c.entry ? "with" : "without") + " an entry, " + (adaFirst ? "ada" : "zed") +
                         " first");
            FixtureHome fx;
            const std::string apps = fx.dir(".local/share/applications");
            // Puts a copy of sleep under the given name outside the home. The process then holds
            // nothing below the shared folder except the file it is given.
            auto program = [&](const std::string& name) {
                const std::string bin = fx.outside() + "/" + name;
                std::filesystem::copy_file("/bin/sleep", bin);
                std::filesystem::permissions(bin, std::filesystem::perms::owner_all);
                return bin;
            };
            const std::string ada = program("velmora-test-ada"), zed = program("velmora-test-zed");
            if (c.entry)
                fx.write(".local/share/applications/dev.zed.Zed.desktop",
                         "[Desktop Entry]\nType=Application\nName=Zed Editor\nExec=" + zed + " %U\n");
            // Each holds the file whose name sorts first for the other.
            const std::string a = fx.file(".cache/shared/a", 10), z = fx.file(".cache/shared/z", 10);
            std::vector<pid_t> children;
            // An ASSERT in a lambda leaves only the lambda. A program that did not start is
            // therefore not added to the children, and the test goes on to fail at its last check.
            auto start = [&](const std::string& bin, const std::string& file) {
                const pid_t child = startScript("exec 3<'" + file + "'; exec '" + bin + "' 30", bin);
                ASSERT_NE(child, 0);
                children.push_back(child);
            };
            // The two branches differ in nothing but the order of the starts, and with it usually
            // the order of the process ids. Each program keeps the same file in both.
            if (adaFirst) {
                start(ada, z);
                start(zed, a);
            } else {
                start(zed, a);
                start(ada, z);
            }
            LinuxPlatformOptions options;
            options.home = fx.path();
            const std::string folder = fx.at(".cache/shared");
            // The name is worked out and copied while both programs still run. They are stopped
            // before it is compared.
            const auto named = HeldFiles(LinuxPlatform(options).heldPaths(folder)).holderOf(folder);
            for (pid_t child : children) {
                ::kill(child, SIGKILL);
                ::waitpid(child, nullptr, 0);
            }
            EXPECT_EQ(named, c.named);
        }
    }
}

// A program holding deleted files inside the home folder and beside it: what
// it holds is told apart by where each file lay, also where the home folder
// is asked about through a link.
TEST(LinuxPlatform, HeldDeletedSpaceSaysWhetherTheFilesLayInsideTheFolder) {
    FixtureHome fx;
    const std::string bin = fx.outside() + "/velmora-test-keeper";
    std::filesystem::copy_file("/bin/sleep", bin);
    std::filesystem::permissions(bin, std::filesystem::perms::owner_all);
    const std::string inside = fx.file(".cache/app/held.log", 300'000);
    const std::string outside = fx.outside() + "/held.log";
    // The file is made in the home folder, where the fixture can create it, and then moved beside
    // it. Its size differs from the other's, so the two amounts cannot be mixed up.
    std::filesystem::rename(fx.file("smaller.log", 100'000), outside);
    ::sync();
    // The sizes are measured as allocated space, after the sync and before the files are removed.
    // A file system that allocates late may show too few blocks until the data has been written
    // out.
    const std::int64_t insideBytes = velmora::testing::allocated(inside);
    const std::int64_t outsideBytes = velmora::testing::allocated(outside);
    const std::string link = fx.outside() + "/home-link";
    // A second spelling of the same home folder. The system reports the files under the real path,
    // so a plain comparison with the link's path would place both of them outside.
    std::filesystem::create_directory_symlink(fx.path(), link);

    // The shell opens the files as descriptors 3 and 4 and passes them on to the program through
    // exec.
    const pid_t child = startScript("exec 3<'" + inside + "' 4<'" + outside + "'; exec '" + bin + "' 30", bin);
    ASSERT_NE(child, 0);
    // Removed only once the program runs and has both files open. Earlier, the shell might not
    // find them; now their names go while their space stays in use until the child ends.
    std::filesystem::remove(inside);
    std::filesystem::remove(outside);

    std::map<std::string, std::vector<std::pair<bool, std::int64_t>>> found;  // folder -> the keeper's
    for (const std::string& folder : {fx.path(), link}) {
        LinuxPlatformOptions options;
        options.home = folder;
        // An empty list of entry folders, so that the holder is named by its executable, the name
        // the filter below looks for.
        options.applicationDirs = std::vector<std::string>{};
        for (const auto& space : LinuxPlatform(options).heldDeletedSpace(folder))
            if (space.program == "velmora-test-keeper") found[folder].emplace_back(space.inside, space.bytes);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);

    // The expected list has the space inside the folder before the space outside it, one element
    // for each. Both spellings of the folder must give the same.
    const std::vector<std::pair<bool, std::int64_t>> expected{{true, insideBytes}, {false, outsideBytes}};
    EXPECT_EQ(found[fx.path()], expected);
    EXPECT_EQ(found[link], expected);
}

TEST(LinuxPlatform, FileDatesDoNotFollowLinks) {
    FixtureHome fx;
    const auto file = fx.file("Downloads/old.zip", 10);
    const auto link = fx.symlink("Downloads/link", file);
    // The first time is the access time and the second the modification time. They differ, so that
    // a mix-up shows, and the 500 nanoseconds check the part below the second.
    const timespec times[2] = {{1'000'000'000, 0}, {1'100'000'000, 500}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    const timespec linkTimes[2] = {{1'200'000'000, 0}, {1'300'000'000, 0}};
    // Sets the times of the link itself. Without the flag this call would overwrite the times just
    // given to the file.
    ASSERT_EQ(::utimensat(AT_FDCWD, link.c_str(), linkTimes, AT_SYMLINK_NOFOLLOW), 0);

    LinuxPlatform platform(LinuxPlatformOptions{fx.path(), {}, {}});
    // Builds the expected time from seconds and nanoseconds and casts it to the platform's own
    // resolution. A resolution coarser than a nanosecond cuts off the rest here as well.
    auto at = [](std::int64_t s, std::int64_t ns = 0) {
        return TimePoint(std::chrono::duration_cast<TimePoint::duration>(std::chrono::seconds(s) +
                                                                         std::chrono::nanoseconds(ns)));
    };
    auto dates = platform.fileDates(file);
    ASSERT_TRUE(dates);
    EXPECT_EQ(dates->access, at(1'000'000'000));
    EXPECT_EQ(dates->modification, at(1'100'000'000, 500));
    // The added date is the inode change time: setting the times just now moved it.
    ASSERT_TRUE(dates->added);
    // The change time cannot be chosen through utimensat; the system sets it to the current time.
    // The bound lies well after the times set above, so neither of them can pass for it.
    EXPECT_GT(*dates->added, at(1'600'000'000));

    auto linkDates = platform.fileDates(link);
    ASSERT_TRUE(linkDates);
    // 1,300,000,000 was given to the link alone. The file's 1,100,000,000 here would mean that the
    // link had been followed.
    EXPECT_EQ(linkDates->modification, at(1'300'000'000));

    EXPECT_FALSE(platform.fileDates(fx.at("Downloads/missing")));
}

TEST(LinuxPlatform, SystemFilesMemoryAndVolume) {
    FixtureHome fx;
    fx.write("status.txt", "line one\nline two\n");
    LinuxPlatform platform(LinuxPlatformOptions{fx.path(), {}, {}});

    EXPECT_EQ(platform.readSystemFile(fx.at("status.txt")), "line one\nline two\n");
    EXPECT_EQ(platform.readSystemFile(fx.at("missing.txt")), std::nullopt);
    auto meminfo = platform.readSystemFile("/proc/meminfo");  // reports size 0: read to the end
    ASSERT_TRUE(meminfo);
    EXPECT_NE(meminfo->find("MemTotal:"), std::string::npos);

    EXPECT_GT(platform.physicalMemory(), 0);

    auto capacity = platform.volumeCapacity();
    ASSERT_TRUE(capacity);
    // The three values are optional one by one, so they are checked before they are read below.
    ASSERT_TRUE(capacity->total && capacity->available && capacity->availableForImportantUsage);
    EXPECT_GT(*capacity->total, 0);
    EXPECT_GE(*capacity->available, 0);
    EXPECT_LE(*capacity->available, *capacity->total);
    // The platform reports no separate amount for important use, so both values must be the same.
    EXPECT_EQ(*capacity->availableForImportantUsage, *capacity->available);

    // A home folder that does not exist has no volume to measure. The answer is absent as a whole
    // and does not hold zeros.
    LinuxPlatform nowhere(LinuxPlatformOptions{fx.at("no/such/home"), {}, {}});
    EXPECT_FALSE(nowhere.volumeCapacity().has_value());
}

// What moves a program's folder is read from this user's environment, and
// never for another user's home folder; the system's places lie below its root.
TEST(LinuxPlatform, VariablesAndSystemPlacesAreTheUsersAndTheSystemsOwn) {
    FixtureHome home;
    ::setenv("VELMORA_TEST_FOLDER", "/somewhere/else", 1);
    ::setenv("VELMORA_TEST_EMPTY", "", 1);
    // Default options mean the user's own home, for which the variables count. The second platform
    // below has a home given, and the same variable must then read as absent although it is still
    // set.
    LinuxPlatform own;
    EXPECT_EQ(own.folderVariable("VELMORA_TEST_FOLDER"), std::optional<std::string>("/somewhere/else"));
    // Set but empty counts as not set, so no caller gets an empty string as a folder.
    EXPECT_EQ(own.folderVariable("VELMORA_TEST_EMPTY"), std::nullopt);
    EXPECT_EQ(own.folderVariable("VELMORA_TEST_UNSET"), std::nullopt);
    EXPECT_EQ(own.systemPlace("/var/lib/flatpak"), "/var/lib/flatpak");
    LinuxPlatformOptions options;
    options.home = home.path();
    // The slash at the end is on purpose: joined with "/var/lib/flatpak" it must give a single
    // slash, as the check below expects.
    options.systemRoot = home.outside() + "/system/";
    LinuxPlatform other(options);
    EXPECT_EQ(other.folderVariable("VELMORA_TEST_FOLDER"), std::nullopt);
    EXPECT_EQ(other.systemPlace("/var/lib/flatpak"), home.outside() + "/system/var/lib/flatpak");
    ::unsetenv("VELMORA_TEST_FOLDER");
    ::unsetenv("VELMORA_TEST_EMPTY");
}

// A file system mounted noatime records no access: a version's "Last used"
// date cannot be told there.
TEST(LinuxPlatform, TellsWhetherAFileSystemRecordsAccessTimes) {
    FixtureHome home;
    home.dir("atime");
    home.dir("noatime");
    // The mounts are made inside a mount namespace, so the rest of the machine does not see them.
    // Findings are gathered into a string, returned and checked outside, where an empty one means
    // that all went well.
    const auto outcome = velmora::testing::inMountNamespace([&]() -> std::string {
        if (::mount("tmpfs", home.at("atime").c_str(), "tmpfs", MS_STRICTATIME, "size=1m") != 0 ||
            ::mount("tmpfs", home.at("noatime").c_str(), "tmpfs", MS_NOATIME, "size=1m") != 0)
            return "cannot mount a tmpfs";
        ::mkdir(home.at("noatime/bin").c_str(), 0755);
        LinuxPlatformOptions options;
        options.home = home.path();
        const LinuxPlatform platform(options);
        std::string problems;
        if (!platform.recordsAccessTimes(home.at("atime"))) problems += "strictatime reads as noatime; ";
        // Asks about a folder below the mount point, so the mount has to be found from a path that
        // is not itself in the mount table.
        if (platform.recordsAccessTimes(home.at("noatime/bin"))) problems += "noatime reads as recording; ";
        // Where the folder cannot be looked up, the answer is no, so access times are not relied
        // on there.
        if (platform.recordsAccessTimes(home.at("missing"))) problems += "a missing folder reads as recording; ";
        return problems;
    });
    // No outcome means the namespace could not be made, and the test is skipped. A mount that
    // fails inside it does return text and so fails the check below.
    if (!outcome) GTEST_SKIP() << "no user and mount namespaces here";
    EXPECT_EQ(*outcome, "");
}
