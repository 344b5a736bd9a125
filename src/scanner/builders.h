// The twelve category builders and the tips catalogue. Each runs to completion,
// absorbs every error and returns its items already in sortedBySize order.
#pragma once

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

    std::string home() const { return platform.homeFolder(); }
    std::string inHome(std::string_view relative) const { return platform.inHome(relative); }
    std::int64_t diskUsage(const std::string& path) const { return measurer.diskUsage(path); }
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
CleanCategory scanLargeFiles(const ScanContext& ctx);
GuardedCategory scanBackups(const ScanContext& ctx);
CleanCategory scanArchives(const ScanContext& ctx);
GuardedCategory scanTrash(const ScanContext& ctx);
std::vector<Tip> gatherTips(const ScanContext& ctx);

}  // namespace velmora::scanner
