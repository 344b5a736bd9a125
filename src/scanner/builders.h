// The twelve category builders and the tips catalogue. Each runs to completion,
// absorbs every error and returns its items already in sortedBySize order.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "model/records.h"
#include "platform/platform.h"
#include "scanner/measure.h"

namespace velmora::scanner {

// What a builder reads besides the disk: the platform services and the
// measurement pool shared by the whole scan.
struct ScanContext {
    const platform::Platform& platform;
    Measurer& measurer;
    // When set, answers every size question instead of the measurer. Tests use
    // it to pin sizes that no file system allocates exactly (999,999 bytes).
    std::function<std::int64_t(const std::string&)> sizeOverride = {};

    std::string home() const { return platform.homeFolder(); }
    std::string inHome(std::string_view relative) const { return platform.inHome(relative); }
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

std::string folderDisplayName(const ScanContext& ctx, const std::string& name);
std::string developerCacheName(std::string_view path);
std::string runtimeName(std::string_view identifier);

CleanCategory scanAppCaches(const ScanContext& ctx, const std::vector<RunningApp>& apps);
CleanCategory scanLogs(const ScanContext& ctx);
CleanCategory scanDerivedData(const ScanContext& ctx, const std::vector<RunningApp>& apps);
CleanCategory scanDeveloperCaches(const ScanContext& ctx, const std::vector<RunningApp>& apps);
CleanCategory scanInstallers(const ScanContext& ctx);
CleanCategory scanOldDownloads(const ScanContext& ctx);
CleanCategory scanDeviceSupport(const ScanContext& ctx);
CleanCategory scanSimulators(const ScanContext& ctx);
// `listedEarlier`: standardized paths the earlier categories list; neither
// they nor files inside them are listed again.
CleanCategory scanLargeFiles(const ScanContext& ctx, const std::set<std::string>& listedEarlier = {});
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
std::vector<std::string> findLargeFilesOnDisk(Measurer& measurer, const std::string& home);
GuardedCategory scanTrash(const ScanContext& ctx);
std::vector<Tip> gatherTips(const ScanContext& ctx);

}  // namespace velmora::scanner
