// The category builders of every layout and the tips catalogue. Each runs
// to completion, absorbs every error and returns its items already in
// sortedBySize order. Builders read the disk only to list places and read
// small files; every size comes from the scan's one walk of the home folder
// (ScanContext::measure), bytes and shared together.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "layouts/profile.h"
#include "model/records.h"
#include "platform/files.h"
#include "platform/held_files.h"
#include "platform/platform.h"
#include "platform/user_dirs.h"
#include "scanner/home_index.h"

namespace velmora::cleaner {
class SafetyCheck;
}

namespace velmora::scanner {

// What a builder reads besides the disk: the platform services, the layout
// and the scan's walk of the home folder.
struct ScanContext {
    const platform::Platform& platform;
    // The home-folder layout read: its places, rules and words.
    const LayoutProfile& profile;
    // The scan's one walk of the home folder, which answers every size question.
    const HomeIndex& homeIndex;
    // What the user's processes hold, for the layouts that block by it.
    const platform::HeldFiles* inUse = nullptr;
    // The search tools of one scan share one deadline: two that hang cost
    // the time of one.
    std::chrono::steady_clock::time_point toolDeadline = std::chrono::steady_clock::time_point::max();

    std::string home() const { return platform.homeFolder(); }
    std::string inHome(std::string_view relative) const { return platform.inHome(relative); }
    // The platform's limits for a listing or search tool, its deadline cut
    // to what is left of the scan's.
    platform::ToolLimits listingLimits() const {
        platform::ToolLimits limits = platform.toolLimits(platform::ToolTask::listing);
        const auto left = toolDeadline - std::chrono::steady_clock::now();
        if (toolDeadline != std::chrono::steady_clock::time_point::max())
            limits.deadline = std::clamp(std::chrono::duration_cast<std::chrono::milliseconds>(left),
                                         std::chrono::milliseconds(0), limits.deadline);
        return limits;
    }
    // Whether the scan's walk of the home folder reached this folder: not
    // through a link, not on another drive mounted inside.
    bool walked(const std::string& folder) const {
        return homeIndex.find(platform::standardizePath(folder)).has_value();
    }
    // What deleting a file or folder would free, and what of it stays because
    // other links to it lie elsewhere: read off the walk.
    Measured measure(const std::string& path) const { return homeIndex.measure(path); }
    // The size of an entry a builder may list: nothing for a symbolic link,
    // which is never measured, or for fewer than `minimum` bytes.
    // With `contentsOnly`, what clearing a folder's contents frees: the
    // folder stays, and with it its own blocks where the profile counts them.
    std::optional<Measured> listable(const std::string& path, std::int64_t minimum, bool contentsOnly = false) const;
};

// A category that may also report that its folder needs Full Disk Access.
struct GuardedCategory {
    CleanCategory category;
    bool needsFullDiskAccess = false;
};

// Extensions of the folders the large-file search leaves alone (libraries,
// bundles, virtual machines): the same on every system.
extern const std::vector<std::string> packageExtensions;

std::string folderDisplayName(const ScanContext& ctx, const std::string& name);
std::string developerCacheName(std::string_view path);
std::string runtimeName(std::string_view identifier);

CleanCategory scanAppCaches(const ScanContext& ctx, const std::vector<RunningApp>& apps);
CleanCategory scanLogs(const ScanContext& ctx);
// Caches of ~/.cache (what the tools' caches do not claim) and Flatpak's
// ~/.var/app/ID/cache; the session's and the X server's logs and those in
// ~/.local/state; the profile's tool caches, each under its own name.
CleanCategory scanUserCaches(const ScanContext& ctx, const std::vector<RunningApp>& apps);
CleanCategory scanSessionLogs(const ScanContext& ctx);
CleanCategory scanNamedToolCaches(const ScanContext& ctx, const std::vector<RunningApp>& apps);
CleanCategory scanDerivedData(const ScanContext& ctx, const std::vector<RunningApp>& apps);
CleanCategory scanDeveloperCaches(const ScanContext& ctx, const std::vector<RunningApp>& apps);
// Downloads and installers in the layout's download and desktop folders.
CleanCategory scanInstallers(const ScanContext& ctx);
CleanCategory scanOldDownloads(const ScanContext& ctx);
CleanCategory scanDeviceSupport(const ScanContext& ctx);
CleanCategory scanSimulators(const ScanContext& ctx);
// Android emulators' data (reset, not removed) and system images none of them names.
CleanCategory scanAndroidEmulators(const ScanContext& ctx);
// Old versions of developer tools: each version the profile's version
// managers hold, but the defaults their settings name and the last of each
// tool. A version inside an item listed earlier (`listedEarlier`, as for
// large files), or holding one, is not listed.
CleanCategory scanToolVersions(const ScanContext& ctx, const std::set<std::string>& listedEarlier = {});
// The ids of the Flatpak apps whose folder in .var/app no installation
// holds; none at all where some installation cannot be read.
std::set<std::string> removedFlatpakApps(const ScanContext& ctx);
// Leftovers of removed Flatpak apps: each such folder, moved to the Trash.
CleanCategory scanAppLeftovers(const ScanContext& ctx);
// `listedEarlier`: standardized paths the earlier categories list; neither
// they nor files inside them are listed again. Where the profile finds long
// files with the scan's own walk, its finds are the candidates; otherwise
// the metadata search tool is asked.
CleanCategory scanLargeFiles(const ScanContext& ctx, const std::set<std::string>& listedEarlier = {});
GuardedCategory scanBackups(const ScanContext& ctx);
CleanCategory scanArchives(const ScanContext& ctx);
// One device backup folder as an item, or nothing for a symbolic link.
std::optional<CleanItem> backupItem(const ScanContext& ctx, const std::string& folder);
// What the walk of the home folder searches for very large files: files
// longer than 524,288,000 bytes, not in hidden folders, the profile's
// skipped top-level folders or package folders.
HomeSearch largeFileSearch(const LayoutProfile& profile);
// What the walk of the home folder notices to find build folders: a folder
// proven by what it holds (a cache directory tag, a Python virtual
// environment, a CMake build whose cache names it, or its CMakeFiles where
// the build lies inside its sources), or a folder of a known name beside the
// project file that makes it. A folder `safety` refuses (the home folder,
// the user's own folders, ...) is walked but never a build folder; `safety`
// must outlive the walk.
FolderMarks buildFolderMarks(const LayoutProfile& profile, const std::string& home,
                             const cleaner::SafetyCheck& safety);
// Build folders, from the walk's finds.
CleanCategory scanBuildFolders(const ScanContext& ctx);
// The home Trash, then each app's own Trash that holds anything (a snap's,
// in its home folder), emptied on its own.
GuardedCategory scanTrash(const ScanContext& ctx);
// The profile's tips, each as its conditions and places allow. `held` is
// what running programs hold of deleted files that lay in the home folder,
// biggest first; `snapshots` whether its file system keeps snapshots.
std::vector<Tip> gatherTips(const ScanContext& ctx, const std::vector<HeldSpace>& held = {}, bool snapshots = false);

}  // namespace velmora::scanner
