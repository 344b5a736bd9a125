// A Linux home folder: caches in ~/.cache and Flatpak's folders, the session's
// logs, the caches of developer tools, build output inside projects, the XDG
// download and desktop folders, and the freedesktop.org Trash. Whatever a
// running program holds is blocked. It speaks of "your computer" and "Files".
#include <algorithm>

#include "layouts/profile.h"
#include "layouts/shared.h"
#include "model/language.h"

namespace velmora {

namespace {

Words linuxWords() {
    Words w = sharedEnglishWords();
    w.tagline = N_("Quiet upkeep for your computer");
    w.scanningHeadline = N_("Looking around\nyour computer\u2026");
    w.findingsIntro =
        N_("Everything below can be cleared without hurting your system. It's sorted by how much thought each one "
        "deserves. Safe items are pre-selected; nothing else is.");
    w.safeDescription =
        N_("Temporary files your computer and apps rebuild on their own. Clearing them can't harm anything.");
    w.reviewDescription =
        N_("Real files and build output. None of it affects your system, but look before you clear. Nothing here is "
        "pre-selected.");
    w.cautionDescription =
        N_("Things you might want later. Not dangerous to your computer, but hard or impossible to get back.");
    w.reveal = N_("Show in Files");
    w.memoryHealthyDetail =
        N_("Nothing to do. Linux fills spare memory with cache on purpose and hands it back instantly when an app "
        "needs it.");
    w.restartTitle = N_("Biggest win: restart your computer");
    w.restartText =
        N_("When apps need more memory than you have, Linux parks the overflow on your drive as swap files. Yours "
        "have grown to %1. A normal restart clears them. It's safe, and nothing else here comes close.");
    w.accessTitle = N_("A folder couldn't be read");
    w.accessText = N_("Velmora can't look inside your Trash, so its size is unknown. Check that folder's permissions.");
    w.accessButton = "";  // nothing to open: the banner has no button
    // Build folders and old versions come back only with the next build or install.
    w.regenLine =
        N_("Caches, logs, build output and old versions. They're deleted directly \u2014 that's what actually frees "
        "the space. Caches come back on their own; build folders and versions come back when you next build or "
        "install.");
    w.sheetFootnote = N_("Your system files are never touched. Velmora only works inside your home folder.");
    w.trashDeclined = N_("the Trash couldn't be emptied");
    w.emulatorsTitle = N_("Android emulators reset");
    w.emulatorsLine = N_("Apps, data and snapshots inside these emulators are erased. The emulators stay.");
    w.emulatorsReset = NP_("%1 emulator reset", "%1 emulators reset");
    w.systemImage = N_("System image");
    w.poetryEnvironment = N_("Poetry environment");
    w.pipenvEnvironment = N_("Pipenv environment");
    w.keptInVersionControl = N_("it now holds files kept in version control");
    // TRANSLATORS: %1 and %2 are the names of the user's own download and desktop folders, as they are on the
    // disk ("Downloads", "Desktop"), or "your home folder".
    w.installersInFolders = N_("Packages, AppImages and disk images in %1 and %2");
    // TRANSLATORS: %1 is the name of the user's own download folder, which is also the desktop, or "your home
    // folder".
    w.installersInFolder = N_("Packages, AppImages and disk images in %1");
    // TRANSLATORS: where the download or desktop folder is the home folder itself, in "... disk images in %1".
    w.homeFolderNamed = N_("your home folder");
    // TRANSLATORS: %1 is the name of an app packaged as a snap ("Firefox"), which keeps a Trash of its own.
    w.appTrash = N_("Trash of %1");
    // TRANSLATORS: %1 is a date ("12 Mar 2024"): when the programs of an old version of a developer tool last ran.
    w.lastUsed = N_("Last used %1");
    return w;
}

// Hands out one localized set for the whole run. Since it is static, a profile that points into
// its texts stays valid after makeProfile() has returned.
const Words& words() {
    // Built on the first call; C++ lets one thread build it while others wait. The language has to
    // be chosen before that call, because the set is not built again.
    static const Words w = localized(linuxWords());
    return w;
}

// Cache folders Chromium-based browsers and Electron apps keep beside their
// settings.
const std::vector<const char*> kSettingsCaches{
    "Cache",         "Code Cache",  "GPUCache",   "DawnCache",            "DawnGraphiteCache",
    "DawnWebGPUCache", "GrShaderCache", "ShaderCache", "CachedData",       "CachedExtensionVSIXs",
    "Service Worker/CacheStorage", "Service Worker/ScriptCache"};
constexpr const char* kEmulators = ".android/avd";
const std::vector<std::string> kEmulatorData{"userdata-qemu.img", "userdata-qemu.img.qcow2", "cache.img",
                                             "cache.img.qcow2", "snapshots"};
constexpr const char* kSteamShaderCache = ".local/share/Steam/steamapps/shadercache";
constexpr const char* kPoetryEnvironments = ".cache/pypoetry/virtualenvs";
constexpr const char* kPipenvEnvironments = ".local/share/virtualenvs";

// Old versions of developer tools: each version manager, where it keeps its
// versions and where it names its default.
using Base = VersionManagerPlaces::Base;
const std::vector<VersionManagerPlaces> kVersionManagers{
    {VersionManager::rustup, ".rustup", "RUSTUP_HOME", "toolchains", false, "settings.toml", Base::manager, "Rust"},
    {VersionManager::pyenv, ".pyenv", "PYENV_ROOT", "versions", false, "version", Base::manager, "Python"},
    {VersionManager::nvm, ".nvm", "NVM_DIR", "versions/node", false, "alias/default", Base::manager, "Node.js"},
    {VersionManager::mise, ".local/share/mise", "MISE_DATA_DIR", "installs", true, "mise/config.toml", Base::config,
     nullptr},
    {VersionManager::asdf, ".asdf", "ASDF_DATA_DIR", "installs", true, ".tool-versions", Base::home, nullptr},
    {VersionManager::sdkman, ".sdkman", "SDKMAN_DIR", "candidates", true, "current", Base::tool, nullptr},
};

// Leftovers of removed Flatpak apps, and the Trash of apps packaged as snaps.
constexpr const char* kFlatpakAppData = ".var/app";
constexpr const char* kSnapHomes = "snap";
constexpr const char* kSnapTrash = ".local/share/Trash";

// The named places of old versions, leftovers and the snaps' Trashes: exactly
// the folders those items are (a version, ".var/app/ID"), and what emptying
// a snap's Trash removes (its files, its records, its size cache). A version
// manager moved by its variable is allowed where it lies, by the safety check
// itself.
std::vector<std::string> versionsAndLeftoversPlaces() {
    std::vector<std::string> out;
    for (const auto& manager : kVersionManagers)
        out.push_back(std::string(manager.folder) + "/" + manager.versions + (manager.perTool ? "/*/*" : "/*"));
    out.push_back(std::string(kFlatpakAppData) + "/*");
    for (const char* part : {"files", "info", "directorysizes"})
        out.push_back(std::string(kSnapHomes) + "/*/*/" + kSnapTrash + "/" + part);
    return out;
}

// A program's logs in its state folder: "NAME.log" and what log rotation
// leaves beside it, numbered, dated and compressed; a file called just "log"
// (Neovim writes ~/.local/state/nvim/log), and beside it its numbered and old
// copies; folders of logs.
const LayoutProfile::StateLogs& stateLogs() {
    static const LayoutProfile::StateLogs logs{
        .files = {"log", "*.log", "*.log.#", "*.log.#.gz", "*.log.#.xz", "*.log.#.zst", "*.log.#.bz2", "*.log.old",
                  "*.log-%%%%%%%%", "*.log-%%%%%%%%.gz", "*.log-%%%%%%%%.xz", "*.log-%%%%%%%%.zst",
                  "*.log-%%%%%%%%.bz2"},
        .besideLog = {"log.#", "log.old"},
        .folders = {"log", "logs"},
    };
    return logs;
}
constexpr std::string_view kStateFolder = ".local/state/*/";

// What the safety check lets go besides what every layout does: exactly the
// places a builder of this layout lists, so that nothing around them is
// allowed on the way; and what it refuses besides a Mac's sensitive places.
SafetyPolicy linuxSafety() {
    SafetyPolicy own;
    // Key and password stores, browser and mail profiles, and where files
    // received over Bluetooth land.
    own.protectedPlaces = {".gnupg", ".pki", ".local/share/keyrings", ".password-store", ".mozilla", ".thunderbird",
                           "obexd"};
    own.allowedPlaces = {".var/app/*/cache", ".local/share/xorg", ".local/share/pnpm/store", ".bun/install/cache",
                         ".cargo/registry/cache", ".nuget/packages", ".ccache", ".xsession-errors",
                         ".xsession-errors.old", kSteamShaderCache};
    // The logs of a program's state folder, by exactly the names the scan takes.
    const auto& logs = stateLogs();
    for (const auto* names : {&logs.files, &logs.besideLog, &logs.folders}) {
        for (std::string_view name : *names) {
            std::string place = std::string(kStateFolder) + std::string(name);
            if (std::find(own.allowedPlaces.begin(), own.allowedPlaces.end(), place) == own.allowedPlaces.end())
                own.allowedPlaces.push_back(std::move(place));
        }
    }
    // An app's cache folders, in its folder of .config or in one of its profiles.
    for (const char* name : kSettingsCaches) {
        own.allowedPlaces.push_back(std::string(".config/*/") + name);
        own.allowedPlaces.push_back(std::string(".config/*/*/") + name);
    }
    // What resetting an emulator erases, and nothing else of its folder.
    for (const auto& name : kEmulatorData) own.allowedPlaces.push_back(std::string(kEmulators) + "/*.avd/" + name);
    // Pipenv's environments, one folder each.
    own.allowedPlaces.push_back(std::string(kPipenvEnvironments) + "/*");
    // Old versions of developer tools, leftovers of removed apps, the Trash of snaps.
    for (auto& place : versionsAndLeftoversPlaces()) own.allowedPlaces.push_back(std::move(place));
    // The hidden names a project's build folders have; of those a virtual
    // environment may have, only ".venv", the one Python's tools make.
    own.hiddenBuildFolders = {".venv", ".tox", ".nox", ".gradle", ".next", ".dart_tool", ".stack-work", ".zig-cache"};
    return sharedSafetyPolicy().with(own);
}

std::vector<std::string> withLinuxFragments() {
    std::vector<std::string> fragments = sharedProtectedFragments();
    for (const char* own : {"obexd", "keyring", "gnupg", "kwallet", "keepass", "password", "flatpak", "containers", "ssh"})
        fragments.emplace_back(own);
    return fragments;
}

// Folders that sync apps keep: their files are the cloud's business.
const std::vector<const char*> kCloudFolders{"Dropbox", "Nextcloud", "ownCloud", "OneDrive", "pCloudDrive", "Insync"};

LayoutProfile makeProfile() {
    const Words& w = words();
    std::vector<std::string> largeFileSkips{"Library"};
    for (const char* folder : kCloudFolders) largeFileSkips.emplace_back(folder);
    return LayoutProfile{
        .layout = Layout::linux,
        .words = w,
        .catalogue =
            {
                {"caches", shared::appCaches, "shippingbox", Risk::safe, shared::appCachesSummary,
                 N_("The contents are deleted; each app quietly rebuilds what it needs the next time it opens. Websites "
                 "and apps may feel a touch slower on first launch. Caches of apps that are open right now are "
                 "skipped.")},
                {"logs", shared::logs, "doc.text.magnifyingglass", Risk::safe, shared::logsSummary,
                 shared::logsOutcome},
                {"devcaches", shared::toolCaches, "terminal", Risk::safe,
                 N_("Downloaded packages kept by npm, pip, Cargo, Gradle and other tools"), shared::toolCachesOutcome},
                {"buildfolders", N_("Project build folders"), "hammer", Risk::review,
                 N_("Compiled output and installed packages inside your projects"),
                 N_("Deleted. Each project rebuilds them the next time you build or install \u2014 that takes longer "
                 "and may need the network.")},
                {"emulators", N_("Android emulators"), "ipad.and.iphone", Risk::caution,
                 N_("Test phones made with Android Studio, and system images none of them uses"),
                 N_("Each emulator is reset to a fresh device \u2014 its apps, data and snapshots are erased, as Wipe "
                 "Data in Android Studio does; the emulator itself stays. Unused system images are deleted; Android "
                 "Studio downloads them again when you make an emulator that needs one."),
                 N_("An emulator's apps, accounts and data can't be brought back once it is reset.")},
                {"toolchains", N_("Old versions of developer tools"), "wrench.and.screwdriver", Risk::review,
                 N_("Versions of Rust, Python, Node.js and Java you installed and may no longer use"),
                 N_("Deleted. The version you use by default stays. A project that needs a deleted version asks you "
                 "to install it again (rustup does it by itself), which needs the network.")},
                {"leftovers", N_("Leftovers of removed apps"), "archivebox", Risk::review,
                 N_("Settings and files of Flatpak apps that are no longer installed"),
                 N_("Moved to the Trash. They can hold what you made with those apps \u2014 messages, saved games, "
                 "documents: look before you clear. If you install one of these apps again, it starts afresh.")},
                {"installers", shared::installers, "opticaldiscdrive", Risk::review,
                 N_("Packages, AppImages and disk images in Downloads and Desktop"),
                 N_("Moved to the Trash. Once a program is installed, its package is no longer needed. An AppImage is "
                 "the program itself: keep the ones you still run.")},
                {"olddownloads", shared::oldDownloads, "arrow.down.circle", Risk::review, shared::oldDownloadsSummary,
                 shared::oldDownloadsOutcome},
                {"large", shared::largeFiles, "square.stack.3d.up", Risk::review, shared::largeFilesSummary,
                 N_("Moved to the Trash. This is just a spotlight on big files \u2014 only clear what you recognize. "
                 "Cloud folders and hidden app data are left out on purpose.")},
                {"trash", shared::trash, "trash", Risk::caution, shared::trashSummary, shared::trashOutcome,
                 shared::trashWarning, N_("Size unknown \u2014 it couldn't be read")},
            },
        .stages =
            {
                {shared::readingAppCaches, {Builder::userCaches}},
                {shared::readingLogs, {Builder::sessionLogs}},
                {shared::checkingToolCaches, {Builder::namedToolCaches}},
                {N_("Looking for build folders"), {Builder::buildFolders}},
                {N_("Checking Android emulators"), {Builder::androidEmulators}},
                {N_("Looking at developer tools"), {Builder::toolVersions}},
                {N_("Looking for leftovers of removed apps"), {Builder::appLeftovers}},
                {shared::lookingAtDownloads, {Builder::installers, Builder::oldDownloads}},
                {shared::findingLargeFiles, {Builder::largeFiles}},
                {shared::checkingTheTrash, {Builder::trash}},
            },
        .gatheringTips = shared::gatheringTips,
        .tips =
            {
                {N_("Your system's own cleanup"), "gearshape.2",
                 N_("Package caches, old kernels and system logs live outside your home folder, so Velmora leaves them "
                 "alone. Your package manager clears them: sudo apt clean and sudo apt autoremove on Debian and "
                 "Ubuntu, sudo dnf clean all on Fedora. sudo journalctl --vacuum-size=200M trims the system log."),
                 {}, false, nullptr, nullptr, true},
                {N_("Flatpak runtimes"), "shippingbox",
                 N_("Apps installed with Flatpak share runtimes. flatpak uninstall --unused removes the ones no app "
                 "needs any more."),
                 {".local/share/flatpak"}, true, w.reveal},
                {N_("Container images"), "cpu",
                 N_("Images and build layers of your containers. podman system prune or docker system prune removes the "
                 "ones nothing uses."),
                 {".local/share/containers", ".local/share/docker"}, true},
                {N_("Steam games"), "gamecontroller",
                 N_("Uninstall games from Steam itself \u2014 it knows what each one needs and can download them again."),
                 {".local/share/Steam/steamapps"}, true},
                {N_("Cloud folders"), "icloud.and.arrow.down",
                 N_("Files your sync apps keep downloaded. Most of them can keep a big folder online-only; the files stay "
                 "safe in the cloud."),
                 kCloudFolders, true, w.reveal},
                {N_("Free space that isn't free yet"), "internaldrive",
                 N_("Deleted files that a running program still holds open keep their space until it closes, and a "
                 "snapshotting file system keeps old copies. Restart the program or clear old snapshots to get it "
                 "back."),
                 {}, false, nullptr, nullptr, false, true},
            },
        // Received files (Bluetooth lands them in obexd's cache), key and
        // password stores, and the container and Flatpak stores, which hold
        // more than caches.
        .protectedFragments = withLinuxFragments(),
        .toolCaches = {{".npm/_cacache", shared::npmCache},
                       {".cache/yarn", shared::yarnCache},
                       {".yarn/berry/cache", shared::yarnCache},
                       {".local/share/pnpm/store", N_("pnpm store")},
                       {".bun/install/cache", N_("Bun cache")},
                       {".cache/pip", N_("pip cache")},
                       // Poetry's folder also holds every project's environment:
                       // only its downloads are a cache.
                       {".cache/pypoetry/cache", N_("Poetry cache")},
                       {".cache/pypoetry/artifacts", N_("Poetry downloads")},
                       {".cache/go-build", N_("Go build cache")},
                       {".cargo/registry/cache", N_("Cargo downloads")},
                       {".gradle/caches", shared::gradleCache},
                       {".nuget/packages", N_("NuGet packages")},
                       {".cache/ccache", "ccache"},
                       {".ccache", "ccache"},
                       {".cache/sccache", "sccache"},
                       {".cache/bazel", N_("Bazel cache")},
                       {".cache/composer", N_("Composer cache")},
                       {".cache/node-gyp", N_("node-gyp headers")},
                       {".cache/ms-playwright", N_("Playwright browsers")},
                       {".cache/Cypress", N_("Cypress binaries")},
                       {".cache/electron", N_("Electron downloads")},
                       {".cache/pnpm", N_("pnpm cache")},
                       {".npm/_npx", N_("npx packages")},
                       {".gradle/wrapper/dists", N_("Gradle distributions")},
                       {".cache/deno", N_("Deno cache")},
                       {".cache/pre-commit", N_("pre-commit environments")},
                       {".cache/puppeteer", N_("Puppeteer browsers")},
                       {".cache/bazelisk", N_("Bazelisk downloads")}},
        .settingsCacheNames = kSettingsCaches,
        .ownedCaches = {{kSteamShaderCache, N_("Steam shader cache"), "Steam"}},
        .stateLogs = stateLogs(),
        .buildFolderRules =
            {
                {{"node_modules"}, {"package.json"}},
                {{"target"}, {"Cargo.toml"}},
                {{".tox"}, {"tox.ini"}},
                {{".nox"}, {"noxfile.py"}},
                {{"build", ".gradle"}, {"build.gradle", "build.gradle.kts", "settings.gradle", "settings.gradle.kts"}},
                {{".next"}, {"package.json"}},
                {{".dart_tool", "build"}, {"pubspec.yaml"}},
                {{".stack-work"}, {"stack.yaml"}},
                {{"dist-newstyle"}, {"cabal.project"}},
                {{"zig-cache", ".zig-cache"}, {"build.zig"}},
                {{"_build", "deps"}, {"mix.exs"}},
            },
        .environmentFolders = {{kPoetryEnvironments, &Words::poetryEnvironment, true},
                               {kPipenvEnvironments, &Words::pipenvEnvironment, false}},
        .android = {kEmulators, kEmulatorData, "Android/Sdk", "system-images"},
        .installerExtensions = {"deb", "rpm", "appimage", "run", "flatpakref", "flatpak", "snap", "iso", "dmg", "pkg",
                                "exe", "msi"},
        .downloadPlaces = DownloadPlaces::userDirs,
        .largeFileSearch = LargeFileSearch::homeWalk,
        .largeFileSkips = largeFileSkips,
        .blocksHeldFiles = true,
        .countsOwnBlocks = true,
        // Fossil marks its checkouts ".fslckout" (and "_FOSSIL_" where it
        // once did); ".fossil" is how people name its repositories.
        .versionControl = {.reads = true,
                           .otherSystems = {".hg", ".svn", ".bzr", "_darcs", ".pijul", ".fossil", "_FOSSIL_",
                                            ".fslckout"},
                           .buildOutput = {"buildfolders"}},
        .trashCountsRecords = true,
        .safety = linuxSafety(),
        .versionManagers = kVersionManagers,
        .toolNames = {{"node", "Node.js"}, {"nodejs", "Node.js"}, {"python", "Python"}, {"java", "Java"},
                      {"go", "Go"}, {"golang", "Go"}, {"ruby", "Ruby"}, {"rust", "Rust"}, {"kotlin", "Kotlin"},
                      {"maven", "Maven"}, {"gradle", "Gradle"}},
        // FLATPAK_USER_DIR and FLATPAK_SYSTEM_DIR move an installation; one
        // they name is read too.
        .flatpak = {kFlatpakAppData, ".local/share/flatpak", "/var/lib/flatpak", "/etc/flatpak/installations.d",
                    {"FLATPAK_USER_DIR", "FLATPAK_SYSTEM_DIR"}},
        .snaps = {kSnapHomes, kSnapTrash, "/var/lib/snapd/desktop/applications"},
        .sample =
            {
                {"caches", "Editor", ".cache/editor", 1'240'000'000, true, true},
                {"caches", "mozilla", ".cache/mozilla", 412'000'000, true},
                {"caches", "thumbnails", ".cache/thumbnails", 96'400'000, true},
                {"caches", "Visual Studio Code \u00B7 CachedData", ".config/Code/CachedData", 212'000'000, true},
                {"logs", ".xsession-errors", ".xsession-errors", 38'000'000, true},
                {"buildfolders", "site \u00B7 node_modules", "Projects/site/node_modules", 640'000'000, false},
                {"buildfolders", "calculator \u00B7 .venv", "Projects/calculator/.venv", 188'000'000, false},
                {"emulators", "Pixel 8 API 34", ".android/avd/Pixel_8_API_34.avd", 6'420'000'000, false, false,
                 CleanAction::Kind::resetEmulator},
                {"emulators", "System image \u00B7 android-33 \u00B7 google_apis \u00B7 x86_64",
                 "Android/Sdk/system-images/android-33/google_apis/x86_64", 1'730'000'000, false},
                {"toolchains", "Rust \u00B7 nightly-2024-02-01-x86_64-unknown-linux-gnu",
                 ".rustup/toolchains/nightly-2024-02-01-x86_64-unknown-linux-gnu", 1'310'000'000, false},
                {"toolchains", "Python \u00B7 3.10.13", ".pyenv/versions/3.10.13", 286'000'000, false},
                {"toolchains", "Node.js \u00B7 v18.19.0", ".nvm/versions/node/v18.19.0", 197'000'000, false},
                {"leftovers", "org.telegram.desktop", ".var/app/org.telegram.desktop", 2'140'000'000, false, false,
                 CleanAction::Kind::trash},
                {"trash", "Trash of Firefox", "snap/firefox/4173/.local/share/Trash", 812'000'000, false, false,
                 CleanAction::Kind::emptyTrash},
                {"large", "ubuntu-24.04-desktop-amd64.iso", "Videos/ubuntu-24.04-desktop-amd64.iso", 6'114'000'000,
                 true, false, CleanAction::Kind::trash},
                {"large", "recording.mov", "Videos/recording.mov", 812'000'000, false, false, CleanAction::Kind::trash},
            },
        .sampleFolders =
            {
                {".local/share", 200'000'000},
                {".local/share/Steam", 400'000'000},
                {".local/share/Steam/steamapps", 23'100'000'000},
                {".local/share/flatpak", 6'200'000'000},
                {".local/share/containers", 4'100'000'000},
                {".local/share/Trash", 1'300'000'000},
                {".rustup/toolchains", 1'400'000'000},
                {".pyenv/versions", 380'000'000},
                {".nvm/versions/node", 230'000'000},
                {".var/app", 600'000'000},
                {"snap/firefox/4173", 240'000'000},
                {".cache/editor", 0},
                {".cache/mozilla", 0},
                {".cache/thumbnails", 0},
            },
        .sampleKeepsSnapshots = false,
    };
}

}  // namespace

// Gives out the one Linux profile, built on first use. Lists such as kSettingsCaches and
// kCloudFolders are filled at program start, so the first call must come after that, not from a
// static initializer in another source file.
const LayoutProfile& linuxProfile() {
    // The word set arrives already localized from words(), while the catalogue, stages and tips
    // still hold marked English texts; this outer localized() call is for those. It too runs once,
    // so the language must be set before.
    static const LayoutProfile profile = localized(makeProfile());
    return profile;
}

}  // namespace velmora
