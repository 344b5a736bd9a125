// The scan pipeline: the builders in their fixed stage order, one measurement
// pool for the whole scan, then the categories worth showing.
#include "scanner/scanner.h"

#include <set>

#include "scanner/builders.h"
#include "scanner/measure.h"

namespace velmora::scanner {

ScanOutput scan(const platform::Platform& platform, const std::vector<RunningApp>& apps,
                const StatusReporter& report, const SizeOverride& sizes) {
    Measurer measurer;
    const ScanContext ctx{platform, measurer, sizes};
    auto status = [&](const char* line) {
        if (report) report(line);
    };

    std::vector<CleanCategory> found;
    status("Reading app caches");
    found.push_back(scanAppCaches(ctx, apps));
    status("Reading logs");
    found.push_back(scanLogs(ctx));
    status("Checking Xcode build files");
    found.push_back(scanDerivedData(ctx, apps));
    status("Checking developer caches");
    found.push_back(scanDeveloperCaches(ctx, apps));
    status("Looking at Downloads");
    found.push_back(scanInstallers(ctx));
    found.push_back(scanOldDownloads(ctx));
    status("Checking device support files");
    found.push_back(scanDeviceSupport(ctx));
    status("Checking simulators");
    found.push_back(scanSimulators(ctx));
    status("Finding very large files");
    // A file already offered (an installer, an old download) is not offered twice.
    std::set<std::string> listed;
    for (const auto& category : found) {
        for (const auto& item : category.items) {
            if (item.url) listed.insert(platform::standardizePath(*item.url));
        }
    }
    found.push_back(scanLargeFiles(ctx, listed));
    status("Checking iPhone backups");
    GuardedCategory backups = scanBackups(ctx);
    found.push_back(std::move(backups.category));
    found.push_back(scanArchives(ctx));
    status("Checking the Trash");
    GuardedCategory trash = scanTrash(ctx);
    found.push_back(std::move(trash.category));
    status("Gathering tips");

    ScanOutput out;
    out.tips = gatherTips(ctx);
    for (auto& category : found) {
        // A category with nothing to show is left out; one that is all blocked stays.
        if (!category.items.empty() || category.note) out.categories.push_back(std::move(category));
    }
    out.needsFullDiskAccess = backups.needsFullDiskAccess || trash.needsFullDiskAccess;
    return out;
}

}  // namespace velmora::scanner
