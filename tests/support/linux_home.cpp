#include "support/linux_home.h"

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <set>

namespace velmora::testing {

namespace {

// A middle dot in UTF-8 with a space on either side, as in "Chromium · GPUCache".
constexpr const char* kDot = " \xC2\xB7 ";

}  // namespace

// A folder gets its bytes from a single file in it named content; the constructor relies on that
// name when it moves the one in .venv.
std::string LinuxHome::make(const std::string& relative, std::int64_t bytes, bool folder) {
    if (!folder) return home_.reserve(relative, bytes);
    const std::string path = home_.dir(relative);
    home_.reserve(relative + "/content", bytes);
    return path;
}

namespace {

// What a tree takes as du counts it: every entry's blocks, links and folders
// included, each file once, never following a link.
std::int64_t duOf(const std::string& path, std::set<std::pair<dev_t, ino_t>>& seen) {
    struct stat st;
    // A second hard link to a file already seen adds nothing, and neither does a path that lstat
    // cannot read. As lstat describes a link itself, a link to a folder is not taken for a folder
    // below, so the count cannot leave the tree or run in circles.
    if (::lstat(path.c_str(), &st) != 0 || !seen.insert({st.st_dev, st.st_ino}).second) return 0;
    std::int64_t bytes = static_cast<std::int64_t>(st.st_blocks) * 512;
    if (S_ISDIR(st.st_mode)) {
        std::error_code ec;
        // With the error code, a folder that cannot be opened gives an empty loop, and just its
        // own blocks count.
        for (const auto& entry : std::filesystem::directory_iterator(path, ec)) bytes += duOf(entry.path(), seen);
    }
    return bytes;
}

}  // namespace

std::vector<LinuxHome::Item> LinuxHome::expected() const {
    std::vector<Item> items;
    for (const Expected& e : expected_) {
        Item item = e.item;
        item.bytes = 0;
        for (const auto& part : e.parts) {
            std::set<std::pair<dev_t, ino_t>> seen;
            item.bytes += duOf(part, seen);
            // duOf counted the folder itself too, and that part stays after a clean. A folder of
            // 4,096 bytes holding a file of 2,002,944 measures 2,007,040, and the item is left
            // with 2,002,944.
            if (e.contentsOnly) item.bytes -= allocated(part);
        }
        items.push_back(std::move(item));
    }
    return items;
}

LinuxHome::LinuxHome(const FixtureHome& home) : home_(home) {
    auto never = [&](const std::string& relative, std::int64_t bytes, bool folder = true) {
        never_.push_back(make(relative, bytes, folder));
    };
    // Caches and logs clear a folder's contents; the folder stays.
    auto item = [&](std::string category, std::string name, const std::string& relative, std::int64_t bytes,
                    bool folder, bool selected, std::string detail = {}) {
        const std::string path = make(relative, bytes, folder);
        if (detail.empty()) detail = "~/" + relative;
        const bool contentsOnly = folder && (category == "caches" || category == "logs");
        expected_.push_back({Item{std::move(category), std::move(name), std::move(detail), 0, selected}, {path},
                             contentsOnly});
        return path;
    };

    // App caches: ~/.cache entries and Flatpak applications' cache folders.
    item("caches", "mozilla", ".cache/mozilla", 9'000'000, true, true);
    home_.file(".cache/mozilla/firefox/cache2/entries/A1", 10);
    item("caches", "Firefox", ".var/app/org.mozilla.firefox/cache", 4'000'000, true, true);
    item("caches", "thumbnails", ".cache/thumbnails", 2'000'000, true, true);
    item("caches", "org.example.Tool", ".var/app/org.example.Tool/cache", 1'000'000, true, true);
    item("caches", "fontconfig-file", ".cache/fontconfig-file", 1'500'000, false, true);
    // An app's cache in ~/.cache takes its desktop entry's name, as in .config.
    item("caches", "Chromium", ".cache/chromium", 7'000'000, true, true);
    never(".cache/tiny", 990'000);
    never(".cache/obexd", 50'000'000);
    never(".cache/gnome-keyring-A", 5'000'000);
    never(".cache/.hidden", 5'000'000);
    never(".var/app/org.keepassxc.KeePassXC/cache", 5'000'000);
    never(".var/app/org.example.Tool/data", 5'000'000);
    // Browsers' and editors' caches beside their settings, named by the desktop
    // entry whose id or window class is the app's folder (any case), else by it.
    item("caches", std::string("Visual Studio Code") + kDot + "CachedData", ".config/Code/CachedData", 3'000'000, true,
         true);
    item("caches", std::string("Chromium") + kDot + "Default" + kDot + "Cache", ".config/chromium/Default/Cache",
         5'000'000, true, true);
    never(".config/chromium/Default/Cache/Cache", 4'000'000);
    item("caches", std::string("Chromium") + kDot + "GPUCache", ".config/chromium/GPUCache", 1'200'000, true, true);
    item("caches", std::string("Slack") + kDot + "Service Worker/CacheStorage",
         ".config/Slack/Service Worker/CacheStorage", 2'500'000, true, true);
    item("caches", std::string("nameless") + kDot + "Code Cache", ".config/nameless/Code Cache", 1'100'000, true,
         true);
    never(".config/Code/User", 5'000'000);
    never(".config/Code/Default/User Data", 5'000'000);
    never(".config/keepassxc/Cache", 5'000'000);
    never(".config/.hidden/Cache", 5'000'000);
    never(".config/tiny/ShaderCache", 990'000);
    never(".config/Slack/Service Worker/Database", 5'000'000);
    // A cache folder that is a link to somewhere else, and an app folder that is one.
    const std::string elsewhere = home_.outside() + "/Cache";
    std::filesystem::create_directories(elsewhere);
    home_.dir(".config/linked");
    home_.reserve("../outside/Cache/content", 50'000'000);
    home_.symlink(".config/linked/Cache", elsewhere);
    never_.push_back(home_.at(".config/linked/Cache"));
    home_.symlink(".config/alias", home_.at(".config/chromium"));
    never_.push_back(home_.at(".config/alias/GPUCache"));
    item("caches", "Steam shader cache", ".local/share/Steam/steamapps/shadercache", 6'000'000, true, true);

    // Logs: the session's, the X server's, and what programs keep in ~/.local/state.
    item("logs", ".xsession-errors", ".xsession-errors", 700'000, false, true);
    item("logs", "xorg", ".local/share/xorg", 400'000, true, true);
    item("logs", "wireplumber", ".local/state/wireplumber/wireplumber.log", 300'000, false, true);
    item("logs", "tool", ".local/state/tool/logs", 200'000, true, true);
    item("logs", "nvim", ".local/state/nvim/log", 250'000, false, true);
    never(".local/state/nvim/logfile", 900'000, false);
    never(".local/state/nvim/swap/log", 900'000, false);
    never(".local/state/tool/history", 900'000, false);
    never(".local/state/small/small.log", 190'000, false);

    // Developer tool caches, in their order, under their own names; one in ~/.cache is never an app cache too.
    item("devcaches", "pip cache", ".cache/pip", 8'000'000, true, true);
    item("devcaches", "npm package cache", ".npm/_cacache", 3'000'000, true, true);
    item("devcaches", "Cargo downloads", ".cargo/registry/cache", 2'500'000, true, true);
    item("devcaches", "ccache", ".ccache", 1'000'000, true, true);
    item("devcaches", "pnpm cache", ".cache/pnpm", 1'800'000, true, true);
    item("devcaches", "npx packages", ".npm/_npx", 2'600'000, true, true);
    item("devcaches", "Gradle distributions", ".gradle/wrapper/dists", 4'400'000, true, true);
    item("devcaches", "Deno cache", ".cache/deno", 1'300'000, true, true);
    item("devcaches", "pre-commit environments", ".cache/pre-commit", 1'400'000, true, true);
    item("devcaches", "Puppeteer browsers", ".cache/puppeteer", 1'600'000, true, true);
    item("devcaches", "Bazelisk downloads", ".cache/bazelisk", 1'700'000, true, true);
    never(".cargo/bin", 30'000'000);

    // Project build folders, found by the walk of the home folder.
    home_.write("Projects/site/package.json", "{}");
    item("buildfolders", std::string("site") + kDot + "node_modules", "Projects/site/node_modules", 7'000'000, true,
         false);
    never("Projects/site/node_modules/dep/node_modules", 6'000'000);
    home_.write("Projects/tool/Cargo.toml", "[package]\n");
    item("buildfolders", std::string("tool") + kDot + "target", "Projects/tool/target", 6'000'000, true, false);
    // As CMake makes it: its own folder first, then the cache and the build.
    home_.dir("Projects/cmaked/build/CMakeFiles");
    home_.write("Projects/cmaked/build/CMakeCache.txt",
                "CMAKE_CACHEFILE_DIR:INTERNAL=" + home_.at("Projects/cmaked/build") +
                    "\nCMAKE_HOME_DIRECTORY:INTERNAL=" + home_.at("Projects/cmaked") + "\n");
    item("buildfolders", std::string("cmaked") + kDot + "build", "Projects/cmaked/build", 5'000'000, true, false);
    home_.write("Work/tagged/out/CACHEDIR.TAG",
                "Signature: 8a477f597d28d172789f06886806bc55\n# This file is a cache directory tag.\n");
    item("buildfolders", std::string("tagged") + kDot + "out", "Work/tagged/out", 4'000'000, true, false);
    home_.write("Projects/badtag/out/CACHEDIR.TAG", "Signature: 0000000000000000000000000000000\n");
    never("Projects/badtag/out", 4'000'000);
    never("Projects/orphan/node_modules", 4'000'000);
    home_.write("Projects/insource/CMakeCache.txt", "# cache\n");
    home_.write("Projects/insource/CMakeLists.txt", "project(x)\n");
    never("Projects/insource", 4'000'000);
    home_.write(".hidden-project/package.json", "{}");
    never(".hidden-project/node_modules", 4'000'000);
    // A Python virtual environment, known by what it holds; one that also
    // holds a person's notes is theirs.
    auto venv = [&](const std::string& relative) {
        home_.write(relative + "/pyvenv.cfg", "home = /usr/bin\n");
        home_.symlink(relative + "/bin/python3", "/usr/bin/python3");
        home_.dir(relative + "/lib/python3.11/site-packages");
    };
    home_.write("Projects/calculator/requirements.txt", "numpy\n");
    venv("Projects/calculator/.venv");
    item("buildfolders", std::string("calculator") + kDot + ".venv", "Projects/calculator/.venv", 3'000'000, true,
         false);
    std::filesystem::rename(home_.at("Projects/calculator/.venv/content"),
                            home_.at("Projects/calculator/.venv/lib/python3.11/site-packages/content"));
    venv("Projects/notes/venv");
    home_.write("Projects/notes/venv/todo.md", "- water the plants\n");
    never("Projects/notes/venv", 3'000'000);

    // Android emulators: what resetting each erases, named by its settings
    // or its folder, and the system images none of them uses.
    const std::string pixel = ".android/avd/Pixel_8_API_34.avd";
    home_.write(pixel + "/config.ini",
                "avd.ini.displayname = Pixel 8 Pro\nimage.sysdir.1=system-images/android-34/google_apis/x86_64/\n");
    expected_.push_back({Item{"emulators", "Pixel 8 Pro", "~/" + pixel, 0, false},
                         {make(pixel + "/userdata-qemu.img", 2'000'000, false), make(pixel + "/snapshots", 1'500'000)}});
    make(pixel + "/sdcard.img", 500'000'000, false);
    const std::string phone = ".android/avd/My-test__phone.avd";
    expected_.push_back({Item{"emulators", "My test phone", "~/" + phone, 0, false},
                         {make(phone + "/cache.img.qcow2", 1'000'000, false)}});
    make(".android/avd/Tiny.avd/userdata-qemu.img", 990'000, false);
    never_.push_back(home_.at(".android/avd/Tiny.avd"));
    never("Android/Sdk/system-images/android-34/google_apis/x86_64", 9'000'000);
    const std::string image = "Android/Sdk/system-images/android-33/default/x86_64";
    item("emulators", std::string("System image") + kDot + "android-33" + kDot + "default" + kDot + "x86_64", image,
         700'000'000, true, false);

    // The user's download and desktop folders are named by their settings.
    home_.write(".config/user-dirs.dirs",
                "# written by xdg-user-dirs-update\n"
                "XDG_DESKTOP_DIR=\"$HOME/Bureau\"\n"
                "XDG_DOWNLOAD_DIR=\"$HOME/T\xC3\xA9l\xC3\xA9" "chargements\"\n"
                "XDG_MUSIC_DIR=\"$HOME/Musique\"\n");
    const std::string downloads = "T\xC3\xA9l\xC3\xA9" "chargements";
    item("installers", "Tool-1.0.AppImage", downloads + "/Tool-1.0.AppImage", 90'000'000, false, false,
         "~/" + downloads);
    item("installers", "tool_1.0_amd64.DEB", downloads + "/tool_1.0_amd64.DEB", 30'000, false, false, "~/" + downloads);
    item("installers", "setup.run", "Bureau/setup.run", 0, false, false, "~/Bureau");
    never("Downloads/ubuntu.iso", 3'000'000, false);
    never("Downloads/old-but-not-theirs.mkv", 60'000'000, false);
    oldDownload_ = make(downloads + "/old-video.mkv", 60'000'000, false);
    expected_.push_back({Item{"olddownloads", "old-video.mkv", "", 0, false}, {oldDownload_}});

    // Very large files outside the places above, and never in a sync folder.
    item("large", "film.mkv", "Videos/film.mkv", 600'000'000, false, false, "~/Videos");
    never("Dropbox/film-copy.mkv", 600'000'000, false);
    never("Projects/site/node_modules/huge.bin", 600'000'000, false);

    // Old versions of developer tools: rustup's default stays, the other toolchain goes.
    home_.write(".rustup/settings.toml", "default_toolchain = \"stable-x86_64-unknown-linux-gnu\"\nprofile = \"default\"\n");
    never(".rustup/toolchains/stable-x86_64-unknown-linux-gnu", 8'000'000);
    item("toolchains", std::string("Rust") + kDot + "1.70.0-x86_64-unknown-linux-gnu",
         ".rustup/toolchains/1.70.0-x86_64-unknown-linux-gnu", 5'000'000, true, false);

    // Leftovers of removed Flatpak apps: the whole folder of an app no
    // installation holds, its cache with it; the installed ones' caches are
    // caches (above). They are installed for everyone, in the system's own
    // installation below the system root the platform reads.
    for (const char* id : {"org.mozilla.firefox", "org.example.Tool", "org.keepassxc.KeePassXC"})
        std::filesystem::create_directories(systemRoot() + "/var/lib/flatpak/app/" + std::string(id) + "/current");
    const std::string removed = ".var/app/com.example.Removed";
    make(removed + "/data", 3'000'000);
    make(removed + "/cache", 2'000'000);
    expected_.push_back({Item{"leftovers", "com.example.Removed", "~/" + removed, 0, false}, {home_.at(removed)}});
    never_.push_back(home_.at(removed + "/cache"));

    // The Trash, and the Trash an app packaged as a snap keeps in its own home.
    expected_.push_back({Item{"trash", "Everything in the Trash", "1 item", 0, false},
                         {make(".local/share/Trash/files/old.txt", 10'000, false)}});
    const std::string snapTrash = "snap/firefox/4173/.local/share/Trash";
    home_.write(snapTrash + "/info/photo.jpg.trashinfo", "[Trash Info]\nPath=/x/photo.jpg\nDeletionDate=2024-01-01T00:00:00\n");
    expected_.push_back({Item{"trash", "Trash of firefox", std::string("1 item") + kDot + "~/" + snapTrash, 0, false},
                         {make(snapTrash + "/files/photo.jpg", 2'000'000, false), home_.at(snapTrash + "/info/photo.jpg.trashinfo")}});
    home_.symlink("snap/firefox/current", home_.at("snap/firefox/4173"));
}

std::string LinuxHome::systemRoot() const { return home_.outside() + "/system"; }

void LinuxHome::applyTo(FakePlatform& platform) const {
    platform.systemRoot = systemRoot();
    platform.appNames["org.mozilla.firefox"] = "Firefox";
    auto entry = [](std::string id, std::optional<std::string> name, std::string wmClass) {
        platform::DesktopEntry e;
        e.id = std::move(id);
        e.name = std::move(name);
        e.wmClass = std::move(wmClass);
        return e;
    };
    platform.desktopEntries = {entry("code", "Visual Studio Code", ""), entry("chromium-browser", "Chromium", "chromium"),
                               entry("nameless", std::nullopt, "")};
    const auto longAgo = std::chrono::system_clock::now() - std::chrono::hours(24 * 200);
    platform.dates[oldDownload_] = {longAgo, longAgo, longAgo};
    platform.dates[home_.at("Downloads/old-but-not-theirs.mkv")] = {longAgo, longAgo, longAgo};
}

}  // namespace velmora::testing
