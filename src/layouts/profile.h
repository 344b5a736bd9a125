// A home-folder layout, described once and completely: the categories it
// finds with every text that names them, the stages of its scan, its words,
// its tips, the places its safety check refuses and allows, where downloads
// land, how very large files are found, and whether what running programs
// hold is blocked. The engine reads the profile; nothing asks which layout it
// is. Each layout is one file (macos.cpp, linux.cpp); profileFor() chooses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "layouts/layout.h"
#include "layouts/safety_policy.h"
#include "layouts/words.h"
#include "model/records.h"

namespace velmora {

// One category of the catalogue with every text that names it.
struct CategoryEntry {
    const char* id;
    const char* title;
    const char* symbol;
    Risk risk;
    const char* summary;
    const char* outcome;
    const char* warning = nullptr;     // extra caution, for the categories that carry one
    const char* unreadable = nullptr;  // the note or detail when its place cannot be read
};

// What a stage of the scan runs. Each is a builder of the scanner.
enum class Builder {
    libraryCaches,     // each entry of Library/Caches
    libraryLogs,       // each entry of Library/Logs
    xcodeBuildFiles,   // DerivedData
    toolCaches,        // the fixed tool caches, then each entry of .cache
    userCaches,        // each entry of .cache not claimed by a tool, and Flatpak's caches
    sessionLogs,       // the session's and the X server's logs, and .local/state
    namedToolCaches,   // the profile's list of tool caches, each under its name
    buildFolders,      // the walk of the home folder for build output
    installers,        // installers in the download and desktop folders
    oldDownloads,      // what nobody opened for 90 days in the download folder
    deviceSupport,     // Xcode's device debug symbols
    simulators,        // simulator data, through the developer tools
    androidEmulators,  // Android emulators' data, and system images none of them uses
    toolVersions,      // versions of developer tools their version managers installed, but the defaults
    appLeftovers,      // what removed Flatpak apps left in .var/app
    largeFiles,        // single files over 500 MB
    deviceBackups,     // device backups (and their Full Disk Access flag)
    xcodeArchives,     // Xcode archives
    trash,             // the Trash (and its Full Disk Access flag)
};

// A status line, then the builders that run under it, in order.
struct Stage {
    const char* status;
    std::vector<Builder> builders;
};

// A place below the home folder and the name its item is shown under.
struct NamedPlace {
    const char* relative;
    const char* name;
};

// An advice card. Shown always when it names no places, else when any of
// them exists (following links); measured tips show what those that exist
// take. A tip with an action either opens `url` or, without one, reveals the
// largest of its places that exist.
struct TipEntry {
    const char* title;
    const char* symbol;
    const char* detail;
    std::vector<const char*> places = {};
    bool measured = false;
    const char* actionTitle = nullptr;
    const char* url = nullptr;
    // Once the disk outside the home folder is measured, the tip names its
    // largest parts and leads to them in the map.
    bool namesOutside = false;
    // Shown only where running programs hold deleted files of the home folder
    // or the file system keeps snapshots, and then says which and how much.
    bool aboutHeldSpace = false;
};

// A project's build folder, known by its name and the project file beside
// it: a subfolder named one of `names` of a folder holding one of `besides`.
// A folder directly in the home folder never stands beside a project: the
// home folder is no project, whatever files lie at its top.
struct BuildFolderRule {
    std::vector<const char*> names;
    std::vector<const char*> besides;
};

// What version control keeps is never offered. Where `reads`, an item lying
// in a git work tree is offered only when that repository tracks nothing at
// or below it, and one holding a work tree (a ".git" anywhere inside) never;
// build output (the categories `buildOutput` names) is never offered inside
// the work tree of another system, known by the names its work trees hold
// at the top (`otherSystems`), nor when it holds one.
struct VersionControlRules {
    bool reads = false;
    std::vector<const char*> otherSystems = {};
    std::vector<std::string_view> buildOutput = {};
};

// A tool's folder of the virtual environments it makes for projects, away
// from them (Poetry's, Pipenv's): each proven environment in it is build
// output, named after its project as the tool named the folder: the
// project's name, "-", a hash of 8 characters and, with `pythonSuffix`,
// "-pyX.Y" after it.
struct EnvironmentFolder {
    const char* relative;
    const char* Words::*label;
    bool pythonSuffix = false;
};

// A version manager of developer tools: where it keeps the versions it
// installed (one folder each, or one per tool with a folder per version) and
// the file that names the default it never lets go.
enum class VersionManager { rustup, pyenv, nvm, mise, asdf, sdkman };
struct VersionManagerPlaces {
    VersionManager manager;
    const char* folder;    // relative to the home folder: ".rustup"
    const char* variable;  // the environment variable that moves `folder`, or nullptr
    const char* versions;  // below `folder`: a folder per version, or per tool with `perTool`
    bool perTool;
    // The file naming the defaults: below `folder`, the home folder, the
    // user's configuration folder or each tool's folder.
    enum class Base { manager, home, config, tool };
    const char* defaults;
    Base defaultsIn;
    const char* tool;  // the one tool it installs ("Rust"); nullptr where `perTool`
};
// A tool as its version manager's folder names it, and as people write it.
struct ToolName {
    const char* folder;
    const char* written;
};

// How the very large files are found: the system's metadata search tool, or
// the scan's own walk of the home folder (the one that finds build folders,
// when the layout has them).
enum class LargeFileSearch { metadataTool, homeWalk };

// Where downloads land and what sits on the desktop: fixed folders of the
// home folder, or the folders the desktop's user-dirs settings name.
enum class DownloadPlaces { fixed, userDirs };

struct LayoutProfile {
    Layout layout;
    const Words& words;
    std::vector<CategoryEntry> catalogue;  // in the order the scan builds them
    std::vector<Stage> stages;            // then the tips, under `gatheringTips`
    const char* gatheringTips;
    std::vector<TipEntry> tips;

    // Names of caches and logs that are never listed (lower-cased fragments):
    // sharedProtectedFragments() and the layout's own.
    std::vector<std::string> protectedFragments;
    // The developer tools' caches, in order, each under its name.
    std::vector<NamedPlace> toolCaches;
    // Cache folders apps keep beside their settings, in .config/APP or one of
    // its profiles ("Default"), by their exact names.
    std::vector<const char*> settingsCacheNames;
    // App caches at fixed places, each under its name, blocked while the
    // program named `owner` runs or holds them.
    struct OwnedCache {
        const char* relative;
        const char* name;
        const char* owner;
    };
    std::vector<OwnedCache> ownedCaches;
    // The logs a program keeps in its state folder (".local/state/PROGRAM"),
    // each an item named after the program: files and folders by their names
    // as nameMatches reads them, and the files that are logs only beside a
    // file named "log" (what rotating it leaves).
    struct StateLogs {
        std::vector<std::string_view> files = {};
        std::vector<std::string_view> besideLog = {};
        std::vector<std::string_view> folders = {};
    };
    StateLogs stateLogs = {};
    // Build folders known by what stands beside them, besides those proven
    // by what they hold (a cache directory tag, a Python virtual environment,
    // a CMake build whose cache names it).
    std::vector<BuildFolderRule> buildFolderRules;
    std::vector<EnvironmentFolder> environmentFolders = {};
    // Android emulators: where their folders ("NAME.avd") are, what resetting
    // one erases inside its folder (its apps and data, its cache partition,
    // its snapshots; never its settings, SD card or key), and where the
    // system images are, relative to the SDK's folder.
    struct AndroidPlaces {
        const char* emulators = "";
        std::vector<std::string> data = {};
        const char* sdk = "";
        const char* systemImages = "";
    };
    AndroidPlaces android;
    std::vector<std::string> installerExtensions;  // lower-case, without the dot
    DownloadPlaces downloadPlaces;
    LargeFileSearch largeFileSearch;
    // Top-level folders of the home folder the large-file search leaves out.
    std::vector<std::string> largeFileSkips;
    // Whether an item any process holds something below is blocked, and
    // looked at again just before it is cleaned.
    bool blocksHeldFiles;
    // Whether a folder's own blocks and a link's own block count in sizes,
    // as du counts them; otherwise only regular files add anything.
    bool countsOwnBlocks;
    VersionControlRules versionControl = {};
    // Whether the Trash item counts, beside its entries, what emptying also
    // removes: each entry's record (info/NAME.trashinfo) and the desktop's
    // cache of folder sizes (directorysizes).
    bool trashCountsRecords;

    // What the safety check refuses and allows: sharedSafetyPolicy() and the
    // layout's own places (the home trash and the user's own folders are the
    // check's to add, as the system names them).
    SafetyPolicy safety;
    // Old versions of developer tools: the version managers, in the order
    // they are read, and the tools as people write them ({"node", "Node.js"}).
    std::vector<VersionManagerPlaces> versionManagers = {};
    std::vector<ToolName> toolNames = {};
    // Flatpak: where its apps keep their settings and files (.var/app/ID),
    // and where installations hold apps (APP/app/ID): the user's, relative to
    // the home folder, then the system's, the folder of the configuration
    // files that name more, and the environment variables that move them.
    struct FlatpakPlaces {
        const char* appData = "";
        const char* userInstallation = "";
        const char* systemInstallation = "";
        const char* installationsConf = "";
        std::vector<const char*> variables = {};
    };
    FlatpakPlaces flatpak = {};
    // Apps packaged as snaps: their homes ("snap/SNAP/REVISION"), their own
    // Trash in each, and the system's folder of their desktop entries.
    struct SnapPlaces {
        const char* homes = "";
        const char* trash = "";
        const char* desktopEntries = "";
    };
    SnapPlaces snaps = {};

    // Findings for pictures of the window (velmora-shot --sample): names and
    // places of a made-up home that looks like one of this layout's.
    struct SampleItem {
        const char* category;
        const char* name;
        const char* place;  // relative to the sample home
        std::int64_t bytes;
        bool selected;
        bool blocked = false;
        CleanAction::Kind action = CleanAction::Kind::remove;
    };
    std::vector<SampleItem> sample;
    // The folders of that home this layout has besides those every sample
    // home has, each with what the files right inside it take, for its map.
    struct SampleFolder {
        const char* place;
        std::int64_t files;
    };
    std::vector<SampleFolder> sampleFolders;
    // Whether that home's file system keeps snapshots, as the map then says.
    bool sampleKeepsSnapshots = false;

    // The category with this id, or nothing when the layout has none.
    const CategoryEntry* category(std::string_view id) const;
    // An empty category with its texts (only the id when the layout has none).
    CleanCategory categoryShell(std::string_view id) const;
    // Title and description of a tier.
    const char* tierTitle(Risk risk) const;
    const char* tierDescription(Risk risk) const;
};

// The profile of a layout: chosen here, once, for every layout there is.
const LayoutProfile& profileFor(Layout layout);

// Each layout's own file.
const LayoutProfile& macosProfile();
const LayoutProfile& linuxProfile();

// The texts every layout speaks (shared.cpp), in the language spoken; each
// layout's words start from sharedEnglishWords() and are localized whole.
Words sharedWords();
Words sharedEnglishWords();

// The same words and profile with every text in the language spoken
// (model/language.h); names, places and program names stay as they are.
Words localized(Words words);
LayoutProfile localized(LayoutProfile profile);

}  // namespace velmora
