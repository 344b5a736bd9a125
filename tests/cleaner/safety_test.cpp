#include <gtest/gtest.h>

#include "cleaner/cleaner.h"
#include "layout_places.h"
#include "support/fake_platform.h"
#include "support/fixture_home.h"

namespace velmora::cleaner {
namespace {

struct Case {
    const char* path;
    bool safe;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.path << (c.safe ? " allowed" : " refused"); }

class SafetyTable : public ::testing::TestWithParam<Case> {};

TEST_P(SafetyTable, JudgesThePathText) {
    const Case& c = GetParam();
    EXPECT_EQ(isSafe(c.path, "/Users/u", ".local/share/Trash", macosProfile()), c.safe) << c.path;
}

// The documented examples, with the home trash standing in for ".Trash".
INSTANTIATE_TEST_SUITE_P(Documented, SafetyTable, ::testing::Values(
    Case{"/Users/u", false},
    Case{"/Users/u/Documents", false},
    Case{"/Users/u/Documents/report.pdf", true},
    Case{"/Users/ux/Documents/a", false},
    Case{"/Users/u/Downloads/../Library/Keychains/x", false},
    Case{"/Users/u/Library/Caches", false},
    Case{"/Users/u/Library/Caches/com.example.app", true},
    Case{"/Users/u/Library/Caches/x/Library/Preferences/y", false},
    Case{"/Users/u/Library/Mail Downloads/a", false},
    Case{"/Users/u/Projects/.ssh/id", false},
    Case{"/Users/u/Projects/site/.ssh", false},
    Case{"/Users/u/Pictures/Holiday.photoslibrary/database/x", false},
    Case{"/Users/u/Library/Application Support/SomeApp/cache", false},
    Case{"/Users/u/Downloads/.hidden/file", false},
    Case{"/Users/u/Downloads/.DS_Store", false},
    Case{"/Users/u/Downloads/setup.pkg", true},
    Case{"/Users/u/Library/Developer/CoreSimulator/Devices/ABC/data/Library/Keychains/k", false},
    Case{"/Users/u/Library/Developer/CoreSimulator/Devices/ABC", true},
    Case{"/Users/u/.npm/_cacache", true},
    Case{"/Users/u/.config/x", false}));

INSTANTIATE_TEST_SUITE_P(Edges, SafetyTable, ::testing::Values(
    // The home trash replaces ".Trash/": entries below it pass, the folder itself does not.
    Case{"/Users/u/.local/share/Trash", false},
    Case{"/Users/u/.local/share/Trash/", false},
    Case{"/Users/u/.local/share/Trash/files/old.dmg", true},
    Case{"/Users/u/.local/share/Trash/files", true},
    Case{"/Users/u/.local/share/Trashcan/x", false},
    Case{"/Users/u/.local/share/Trash/files/.ssh", false},
    Case{"/Users/u/.Trash/old.dmg", false},
    Case{"/Users/u/.local/share/other", false},
    // Text forms that standardize to the same path.
    Case{"/Users/u/Documents/report.pdf/", true},
    Case{"/Users/u//Documents//report.pdf", true},
    Case{"/Users/u/./Documents/./report.pdf", true},
    Case{"/Users/u/Documents/x/../report.pdf", true},
    Case{"/Users/u/Documents/..", false},
    Case{"/Users/u/Documents/../..", false},
    Case{"/Users/u/../u/Documents/a", true},
    Case{"/Users/u/../ux/Documents/a", false},
    Case{"/Users/u/Library/Caches/../../Documents/a", true},
    Case{"/Users/u/Library/Caches/../Preferences/x", false},
    Case{"//Users/u/Documents/a", true},
    Case{"/Users/u/", false},
    Case{"/Users/u/.", false},
    Case{"/Users/u/./", false},
    Case{"/Users", false},
    Case{"/", false},
    Case{"", false},
    Case{"Users/u/Documents/a", false},
    Case{"Documents/a", false},
    // Hidden and sensitive pieces anywhere.
    Case{"/Users/u/Documents/a/.git/objects", false},
    Case{"/Users/u/.cache/.ssh", false},
    Case{"/Users/u/.cache/x/.ssh/y", false},
    Case{"/Users/u/.cache/", false},
    Case{"/Users/u/.cache/pip", true},
    Case{"/Users/u/.cache/pip/.hidden", true},
    Case{"/Users/u/.gradle/caches", true},
    Case{"/Users/u/.yarn/berry/cache", true},
    Case{"/Users/u/Documents/Library/Containersx/y", false},
    Case{"/Users/u/Documents/Library/Container/y", true},
    Case{"/Users/u/Library/Logs/x", true},
    Case{"/Users/u/Library/Logs", false},
    Case{"/Users/u/Library/Developer/Xcode/DerivedData", true},
    Case{"/Users/u/Library/Developer/other/x", false},
    Case{"/Users/u/Library/Application Support/MobileSync/Backup/abc", true},
    // Case matters: only "Library" exactly is refused as a first piece.
    Case{"/Users/u/library/x", true},
    Case{"/Users/U/Documents/a", false}));

// The rules every layout shares, once per layout.
class SafetyInEachLayout : public ::testing::TestWithParam<testplaces::LayoutPlaces> {
protected:
    const LayoutProfile& profile() const { return *GetParam().profile; }
};

INSTANTIATE_TEST_SUITE_P(Layouts, SafetyInEachLayout, ::testing::ValuesIn(testplaces::layouts()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(SafetyInEachLayout, NonAsciiHomeIsComparedByBytes) {
    const std::string home = "/home/zo\xC3\xAB";  // "zoë": two bytes for one character
    EXPECT_TRUE(isSafe(home + "/Documents/a", home, ".local/share/Trash", profile()));
    EXPECT_FALSE(isSafe(home + "/Documents", home, ".local/share/Trash", profile()));
    EXPECT_TRUE(isSafe(home + "/.cache/x", home, ".local/share/Trash", profile()));
    EXPECT_FALSE(isSafe(home + "/.config/x", home, ".local/share/Trash", profile()));
    EXPECT_FALSE(isSafe(home + "/Library/x", home, ".local/share/Trash", profile()));
    EXPECT_TRUE(isSafe(home + "/.local/share/Trash/files/\xE6\x97\xA5", home, ".local/share/Trash", profile()));
    EXPECT_FALSE(isSafe("/home/zoe/Documents/a", home, ".local/share/Trash", profile()));
    const std::string kanji = "/home/\xE6\x97\xA5\xE6\x9C\xAC";
    EXPECT_TRUE(isSafe(kanji + "/Documents/a", kanji, ".local/share/Trash", profile()));
    EXPECT_FALSE(isSafe(kanji + "x/Documents/a", kanji, ".local/share/Trash", profile()));
}

TEST_P(SafetyInEachLayout, TrashPrefixFollowsThePlatform) {
    EXPECT_TRUE(isSafe("/home/u/data/Trash/files/a", "/home/u", "data/Trash", profile()));
    EXPECT_FALSE(isSafe("/home/u/.local/share/Trash/files/a", "/home/u", "data/Trash", profile()));
    testing::FakePlatform platform("/home/u", ".local/share/Trash");
    EXPECT_TRUE(isSafe(platform, "/home/u/.local/share/Trash/files/a", profile()));
    EXPECT_FALSE(isSafe(platform, "/home/u/.local/share/Trash", profile()));
}

// The places the cleaner's other tables take from each layout mean what those
// tables say they mean.
TEST_P(SafetyInEachLayout, EachLayoutsPlaces) {
    const testplaces::LayoutPlaces& p = GetParam();
    auto safe = [&](const std::string& relative) {
        return isSafe("/home/u/" + relative, "/home/u", ".local/share/Trash", profile());
    };
    EXPECT_FALSE(safe(p.caches));
    EXPECT_TRUE(safe(testplaces::at(p.caches, "com.app")));
    EXPECT_TRUE(safe(testplaces::at(p.caches, ".hidden")));
    EXPECT_FALSE(safe(testplaces::at(p.caches, ".ssh")));
    EXPECT_TRUE(safe(testplaces::at(p.logs, "none")));
    EXPECT_TRUE(safe(p.buildFiles));
    EXPECT_TRUE(safe(testplaces::at(p.buildFiles, "App-x/Build/a.o")));
    EXPECT_FALSE(safe(p.keys));
    EXPECT_FALSE(safe(testplaces::at(p.keys, "k.db")));
    EXPECT_EQ(std::string(p.words().trashDeclined), p.trashDeclined);
}

// The Linux layout: exactly the places its builders list may go, with the
// same rule for everything else; its sensitive places never.
class LinuxSafetyTable : public ::testing::TestWithParam<Case> {};

TEST_P(LinuxSafetyTable, JudgesThePathText) {
    const Case& c = GetParam();
    EXPECT_EQ(isSafe(c.path, "/home/u", ".local/share/Trash", linuxProfile()), c.safe) << c.path;
}

INSTANTIATE_TEST_SUITE_P(Places, LinuxSafetyTable, ::testing::Values(
    // App caches and Flatpak applications' caches: the cache folder itself, never the app's data.
    Case{"/home/u/.cache", false},
    Case{"/home/u/.cache/mozilla", true},
    Case{"/home/u/.cache/mozilla/firefox/x", true},
    Case{"/home/u/.var/app/org.mozilla.firefox/cache", true},
    Case{"/home/u/.var/app/org.mozilla.firefox/cache/x", true},
    // A removed Flatpak app's whole folder goes to the Trash as a leftover; never the apps' folder.
    Case{"/home/u/.var/app/org.mozilla.firefox/data", true},
    Case{"/home/u/.var/app/org.mozilla.firefox", true},
    Case{"/home/u/.var/app", false},
    Case{"/home/u/.var/app/org.mozilla.firefox/.mozilla/firefox", false},
    Case{"/home/u/.var/org.mozilla.firefox", false},
    // Old versions of developer tools: each version folder of each manager; never
    // the manager's settings, its aliases, its own programs nor a tool's folder.
    Case{"/home/u/.rustup/toolchains/1.70.0-x86_64-unknown-linux-gnu", true},
    Case{"/home/u/.rustup/toolchains/1.70.0-x86_64-unknown-linux-gnu/bin/rustc", true},
    Case{"/home/u/.rustup/toolchains", false},
    Case{"/home/u/.rustup/settings.toml", false},
    Case{"/home/u/.rustup/downloads/x", false},
    Case{"/home/u/.pyenv/versions/3.10.13", true},
    Case{"/home/u/.pyenv/version", false},
    Case{"/home/u/.pyenv/plugins/pyenv-virtualenv", false},
    Case{"/home/u/.nvm/versions/node/v18.19.0", true},
    Case{"/home/u/.nvm/versions/node", false},
    Case{"/home/u/.nvm/alias/default", false},
    Case{"/home/u/.nvm/nvm.sh", false},
    Case{"/home/u/.local/share/mise/installs/node/20.1.0", true},
    Case{"/home/u/.local/share/mise/installs/node", false},
    Case{"/home/u/.local/share/mise/shims/node", false},
    Case{"/home/u/.asdf/installs/nodejs/20.11.0", true},
    Case{"/home/u/.asdf/installs/nodejs", false},
    Case{"/home/u/.asdf/plugins/nodejs", false},
    Case{"/home/u/.sdkman/candidates/java/21.0.2-tem", true},
    Case{"/home/u/.sdkman/candidates/java", false},
    Case{"/home/u/.sdkman/etc/config", false},
    // A snap app's own Trash: what it holds, its records and its size cache; never the rest of the app's home.
    Case{"/home/u/snap/firefox/4173/.local/share/Trash/files/photo.jpg", true},
    Case{"/home/u/snap/firefox/4173/.local/share/Trash/info/photo.jpg.trashinfo", true},
    Case{"/home/u/snap/firefox/4173/.local/share/Trash/directorysizes", true},
    Case{"/home/u/snap/firefox/4173/.local/share/Trash/files", true},
    Case{"/home/u/snap/firefox/4173/.local/share/Trash", false},
    Case{"/home/u/snap/firefox/4173/.local/share/Trash/expunged/x", false},
    Case{"/home/u/snap/firefox/4173/.local/share/keyrings/login.keyring", false},
    Case{"/home/u/snap/firefox/4173/.mozilla/firefox/profile", false},
    Case{"/home/u/snap/firefox/4173/.local/share/Trash/files/.ssh/id", false},
    // Logs: session and X server logs, log files and folders of ~/.local/state programs.
    Case{"/home/u/.xsession-errors", true},
    Case{"/home/u/.xsession-errors.old", true},
    Case{"/home/u/.local/share/xorg", true},
    Case{"/home/u/.local/share/xorg/Xorg.0.log", true},
    Case{"/home/u/.local/state/tool/tool.log", true},
    Case{"/home/u/.local/state/tool/.log", false},
    Case{"/home/u/.local/state/tool/log", true},
    Case{"/home/u/.local/state/tool/logfile", false},
    Case{"/home/u/.local/state/tool/swap/log", false},
    Case{"/home/u/.local/state/tool/logs/a", true},
    Case{"/home/u/.local/state/tool/history", false},
    Case{"/home/u/.local/state/tool", false},
    // What rotating a log leaves beside it, and nothing that only looks like it.
    Case{"/home/u/.local/state/tool/tool.log.1", true},
    Case{"/home/u/.local/state/tool/tool.log.10.gz", true},
    Case{"/home/u/.local/state/tool/tool.log.2.zst", true},
    Case{"/home/u/.local/state/tool/tool.log.old", true},
    Case{"/home/u/.local/state/tool/tool.log-20250101", true},
    Case{"/home/u/.local/state/tool/tool.log-20250101.xz", true},
    Case{"/home/u/.local/state/tool/log.3", true},
    Case{"/home/u/.local/state/tool/log.old", true},
    Case{"/home/u/.local/state/tool/.log.1", false},
    Case{"/home/u/.local/state/tool/tool.log.1.tar", false},
    Case{"/home/u/.local/state/tool/tool.log.x", false},
    Case{"/home/u/.local/state/tool/tool.log-2025", false},
    Case{"/home/u/.local/state/tool/tool.log-202501011", false},
    Case{"/home/u/.local/state/tool/tool.log-backup01", false},
    Case{"/home/u/.local/state/tool/log.1.gz", false},
    Case{"/home/u/.local/state/tool/history.1", false},
    // Developer tools' caches, and not the tools themselves.
    Case{"/home/u/.npm/_cacache", true},
    Case{"/home/u/.yarn/berry/cache", true},
    Case{"/home/u/.local/share/pnpm/store", true},
    Case{"/home/u/.local/share/pnpm/pnpm", false},
    Case{"/home/u/.bun/install/cache", true},
    Case{"/home/u/.bun/bin/bun", false},
    Case{"/home/u/.cargo/registry/cache", true},
    Case{"/home/u/.cargo/bin/cargo", false},
    Case{"/home/u/.gradle/caches", true},
    Case{"/home/u/.nuget/packages", true},
    Case{"/home/u/.nuget/NuGet.Config", false},
    Case{"/home/u/.ccache", true},
    Case{"/home/u/.ccache/a/b", true},
    Case{"/home/u/.npm/_npx", true},
    Case{"/home/u/.gradle/wrapper/dists", true},
    // Apps' caches beside their settings, in their folder or a profile; never the settings.
    Case{"/home/u/.config/Code/CachedData", true},
    Case{"/home/u/.config/Code/Cache/x", true},
    Case{"/home/u/.config/chromium/Default/Cache", true},
    Case{"/home/u/.config/chromium/Default/Service Worker/CacheStorage/a", true},
    Case{"/home/u/.config/chromium/Default/Service Worker/Database", false},
    Case{"/home/u/.config/chromium/Default/Cookies", false},
    Case{"/home/u/.config/Code/User/settings.json", false},
    Case{"/home/u/.config/Code", false},
    Case{"/home/u/.config/Cache", false},
    Case{"/home/u/.config/a/b/c/Cache", false},
    Case{"/home/u/.local/share/Steam/steamapps/shadercache/570", true},
    Case{"/home/u/.local/share/Steam/steamapps/common/game", false},
    // An emulator's data; never its settings, its SD card or its key.
    Case{"/home/u/.android/avd/Pixel.avd/userdata-qemu.img", true},
    Case{"/home/u/.android/avd/Pixel.avd/userdata-qemu.img.qcow2", true},
    Case{"/home/u/.android/avd/Pixel.avd/cache.img", true},
    Case{"/home/u/.android/avd/Pixel.avd/snapshots/default_boot", true},
    Case{"/home/u/.android/avd/Pixel.avd/config.ini", false},
    Case{"/home/u/.android/avd/Pixel.avd/sdcard.img", false},
    Case{"/home/u/.android/avd/Pixel.avd/encryptionkey.img", false},
    Case{"/home/u/.android/avd/Pixel.avd", false},
    Case{"/home/u/.android/avd/Pixel/userdata-qemu.img", false},
    Case{"/home/u/.android/adbkey", false},
    Case{"/home/u/Android/Sdk/system-images/android-33/google_apis/x86_64", true},
    // A project's hidden build folder, by the names the walk finds; nothing
    // inside it by name, nothing below another hidden folder, no other hidden name.
    Case{"/home/u/Projects/calc/.venv", true},
    Case{"/home/u/Projects/calc/.tox", true},
    Case{"/home/u/Projects/app/.gradle", true},
    Case{"/home/u/Projects/web/.next", true},
    Case{"/home/u/Projects/zig/.zig-cache", true},
    Case{"/home/u/Projects/calc/.venv/bin/python", false},
    Case{"/home/u/Projects/calc/.env", false},
    Case{"/home/u/Projects/calc/.git", false},
    Case{"/home/u/.hidden/calc/.venv", false},
    Case{"/home/u/.venv", false},
    Case{"/home/u/Projects/.ssh/.venv", false},
    // Projects, downloads and other files: the usual rule.
    Case{"/home/u/Projects/site/node_modules", true},
    Case{"/home/u/T\xC3\xA9l\xC3\xA9" "chargements/tool.AppImage", true},
    Case{"/home/u/Downloads", false},
    Case{"/home/u/.config/user-dirs.dirs", false},
    Case{"/home/u/.local/share/Trash/files/x", true},
    // Sensitive places, also inside allowed ones.
    Case{"/home/u/.cache/obexd/received.jpg", false},
    Case{"/home/u/obexd-received/photo.jpg", false},
    Case{"/home/u/.cache/x/.gnupg/key", false},
    Case{"/home/u/.local/share/keyrings/login.keyring", false},
    Case{"/home/u/.mozilla/firefox/profile", false},
    Case{"/home/u/Projects/.ssh/id", false},
    Case{"/home/u/.password-store/a.gpg", false}));

TEST(Safety, TheLayoutsDifferOnlyInTheirPlaces) {
    // A Mac place is nothing special on Linux, and the other way round.
    EXPECT_TRUE(isSafe("/home/u/Library/Caches/x", "/home/u", ".local/share/Trash", macosProfile()));
    EXPECT_FALSE(isSafe("/home/u/Library/Caches/x", "/home/u", ".local/share/Trash", linuxProfile()));
    EXPECT_FALSE(isSafe("/home/u/.var/app/x/cache/y", "/home/u", ".local/share/Trash", macosProfile()));
    EXPECT_TRUE(isSafe("/home/u/.var/app/x/cache/y", "/home/u", ".local/share/Trash", linuxProfile()));
}

// A version manager the user's environment moves elsewhere in the home
// folder has its versions allowed there, exactly as in its own folder, and
// nothing else of that folder; a folder outside the home moves nothing in.
TEST(Safety, AVersionManagerMovedByItsVariableIsAllowedWhereItLies) {
    testing::FakePlatform platform("/home/u");
    platform.variables = {{"RUSTUP_HOME", "/home/u/.local/share/rustup"},
                          {"PYENV_ROOT", "/home/u/.tools*/pyenv/"},
                          {"NVM_DIR", "/opt/nvm"},
                          {"SDKMAN_DIR", "relative/sdkman"},
                          {"MISE_DATA_DIR", "/home/u-old/.mise"}};
    const SafetyCheck check(platform, linuxProfile());
    struct Row {
        const char* path;
        bool allowed;
    };
    const Row rows[] = {
        {"/home/u/.local/share/rustup/toolchains/1.70.0-x86_64-unknown-linux-gnu", true},
        {"/home/u/.local/share/rustup/toolchains/1.70.0-x86_64-unknown-linux-gnu/bin/rustc", true},
        {"/home/u/.local/share/rustup/toolchains", false},
        {"/home/u/.local/share/rustup/settings.toml", false},
        {"/home/u/.local/share/rustup/toolchains/x/.ssh/id", false},
        // Only the folder itself: not one whose name merely begins like it.
        {"/home/u/.local/share/rustup-toolchains/1.70.0-x86_64-unknown-linux-gnu", false},
        // The variable's text is a folder, never a pattern.
        {"/home/u/.tools*/pyenv/versions/3.10.13", true},
        {"/home/u/.toolsX/pyenv/versions/3.10.13", false},
        {"/opt/nvm/versions/node/v18.19.0", false},
        // Another home's folder moves nothing in, not even where its text would fall in this one.
        {"/home/u/old/.mise/installs/node/20.1.0", false},
        {"/home/u/relative/sdkman/candidates/java/17.0.9-tem", true},  // the usual rule: nothing hidden
        {"/home/u/.rustup/toolchains/1.70.0-x86_64-unknown-linux-gnu", true},
    };
    for (const Row& row : rows) EXPECT_EQ(check.allows(row.path), row.allowed) << row.path;
    // The Mac layout has no version managers: nothing moves in.
    EXPECT_FALSE(SafetyCheck(platform, macosProfile()).allows("/home/u/.local/share/rustup/toolchains/x"));
}

// The user's own folders, as the desktop's settings name them, are never
// removed in the Linux layout, and neither is a folder that holds one, at any
// depth the rest of the rule would allow; what lies inside them may go. A
// Mac's own folders lie directly in the home folder and are refused anyway.
TEST(Safety, TheUsersOwnFoldersStay) {
    testing::FixtureHome home;
    home.write(".config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/office/papers\"\n"
                                         "XDG_MUSIC_DIR=\"$HOME/media/sound/music\"\n");
    // Folders that are links: to the folder they stand for elsewhere in the
    // home, and out of it.
    home.dir("disk/storage/films");
    home.symlink("Videos", home.at("disk/storage/films"));
    home.symlink("Pictures", home.outside());
    testing::FakePlatform platform(home.path());
    struct Row {
        const char* relative;
        bool linux;
    };
    const Row rows[] = {
        {"office/papers", false},          {"media/sound/music", false},      {"media/sound", false},
        {"office/papers/draft.odt", true}, {"media/sound/music/a.ogg", true}, {"office/other", true},
        {"office/papers-old", true},       {"Pictures/holiday/a.jpg", true},  {"Downloads/x.deb", true},
        {"disk/storage/films", false},     {"disk/storage", false},           {"disk/storage/films/a.mkv", true},
        {"disk/storage/films-old", true},
    };
    const SafetyCheck linux(platform, linuxProfile());
    for (const auto& row : rows) {
        EXPECT_EQ(linux.allows(home.at(row.relative)), row.linux) << row.relative;
        EXPECT_EQ(isSafe(platform, home.at(row.relative), linuxProfile()), row.linux) << row.relative;
        EXPECT_TRUE(SafetyCheck(platform, macosProfile()).allows(home.at(row.relative))) << row.relative;
    }
}

}  // namespace
}  // namespace velmora::cleaner
