// The twelve category builders and the tips catalogue. Each runs to completion,
// absorbs every error and returns its items already in sortedBySize order.
#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/layout.h"
#include "model/records.h"
#include "platform/platform.h"
#include "platform/held_files.h"
#include "scanner/measure.h"
#include "scanner/user_dirs.h"

namespace velmora::scanner {

// What a builder reads besides the disk: the platform services and the
// measurement pool shared by the whole scan.
struct ScanContext {
    const platform::Platform& platform;
    Measurer& measurer;
    // When set, answers every size question instead of the measurer. Tests use
    // it to pin sizes that no file system allocates exactly (999,999 bytes).
    std::function<std::int64_t(const std::string&)> sizeOverride = {};
    // Which home-folder layout is read, and whose words are spoken.
    Layout layout = Layout::macos;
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
    std::int64_t diskUsage(const std::string& path) const {
        return sizeOverride ? sizeOverride(path) : measurer.diskUsage(path);
    }
    // The size of an entry a builder may list: nothing for a symbolic link,
    // which is never measured, or for fewer than `minimum` bytes.
    std::optional<std::int64_t> listableSize(const std::string& path, std::int64_t minimum) const {
        if (resourceFlag(path, ResourceKey::isSymbolicLink)) return std::nullopt;
        const std::int64_t bytes = diskUsage(path);
        if (bytes < minimum) return std::nullopt;
        return bytes;
    }
};

// A category that may also report that its folder needs Full Disk Access.
struct GuardedCategory {
    CleanCategory category;
    bool needsFullDiskAccess = false;
};

extern const std::vector<std::string> protectedFragments;
extern const std::vector<std::string> installerExtensions;
extern const std::vector<std::string> packageExtensions;

// The Linux layout's lists: the protected fragments with the places where
// Linux keeps secrets and received files; the developer tools' caches in their
// order, with the name each is shown under; installer extensions; the folders
// of sync apps, which very large files leave alone.
extern const std::vector<std::string> linuxProtectedFragments;
struct NamedPlace {
    const char* relative;
    const char* name;
};
extern const std::vector<NamedPlace> linuxDeveloperCaches;
extern const std::vector<std::string> linuxInstallerExtensions;
extern const std::vector<std::string> cloudFolders;

std::string folderDisplayName(const ScanContext& ctx, const std::string& name);
std::string developerCacheName(std::string_view path);
std::string runtimeName(std::string_view identifier);

CleanCategory scanAppCaches(const ScanContext& ctx, const std::vector<RunningApp>& apps);
CleanCategory scanLogs(const ScanContext& ctx);
// The Linux layout's caches (~/.cache, Flatpak's ~/.var/app/ID/cache), logs
// (session and X server logs, ~/.local/state) and developer tool caches.
CleanCategory scanLinuxAppCaches(const ScanContext& ctx, const std::vector<RunningApp>& apps);
CleanCategory scanLinuxLogs(const ScanContext& ctx);
CleanCategory scanLinuxDeveloperCaches(const ScanContext& ctx, const std::vector<RunningApp>& apps);
CleanCategory scanDerivedData(const ScanContext& ctx, const std::vector<RunningApp>& apps);
CleanCategory scanDeveloperCaches(const ScanContext& ctx, const std::vector<RunningApp>& apps);
// Downloads and installers in the layout's download and desktop folders.
CleanCategory scanInstallers(const ScanContext& ctx);
CleanCategory scanOldDownloads(const ScanContext& ctx);
CleanCategory scanDeviceSupport(const ScanContext& ctx);
CleanCategory scanSimulators(const ScanContext& ctx);
// `listedEarlier`: standardized paths the earlier categories list; neither
// they nor files inside them are listed again.
// `candidates`: long files a walk has already found, instead of searching.
CleanCategory scanLargeFiles(const ScanContext& ctx, const std::set<std::string>& listedEarlier = {},
                             const std::vector<std::string>* candidates = nullptr);
GuardedCategory scanBackups(const ScanContext& ctx);
CleanCategory scanArchives(const ScanContext& ctx);
// One device backup folder as an item, or nothing for a symbolic link.
std::optional<CleanItem> backupItem(const ScanContext& ctx, const std::string& folder);
// The search the large-files builder falls back on when no metadata search
// tool is installed: absolute paths of regular files longer than 524,288,000
// bytes under `home`, sorted bytewise, walked on the scan's measurement pool.
// Links are not followed; hidden folders, the top-level "Library" and package
// folders are not entered. Paths are returned whole, so a name holding a line
// feed stays one path.
// What the Linux layout's one walk of the home folder finds: folders that hold
// build output (never entered), and the long files very large files checks.
// Hidden folders (so ".cache" and the Trash), the sync apps' folders and
// package folders are not entered; links are not followed.
struct HomeWalk {
    std::vector<std::string> buildFolders;
    std::vector<std::string> largeFiles;
};
// `neverBuildFolders` (absolute) are walked but never taken as build folders.
HomeWalk walkHome(Measurer& measurer, const std::string& home, const std::vector<std::string>& neverBuildFolders = {});
// Build folders, from the walk's list.
CleanCategory scanBuildFolders(const ScanContext& ctx, const std::vector<std::string>& folders);

// In the Linux layout the sync apps' folders are not entered either.
std::vector<std::string> findLargeFilesOnDisk(Measurer& measurer, const std::string& home,
                                              Layout layout = Layout::macos);
GuardedCategory scanTrash(const ScanContext& ctx);
// The layout's tips: the Mac's storage settings and cloud folders, or the
// Linux desktop's package caches, Flatpak, containers, games and sync folders.
std::vector<Tip> gatherTips(const ScanContext& ctx);

}  // namespace velmora::scanner
