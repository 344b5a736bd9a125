// The scan pipeline: the layout's builders in their fixed stage order, one
// measurement pool for the whole scan, then the categories worth showing.
#include "scanner/scanner.h"

#include <set>

#include "platform/held_files.h"
#include "scanner/builders.h"
#include "scanner/measure.h"
#include "scanner/user_dirs.h"

namespace velmora::scanner {

namespace {

// What one scan has gathered so far.
struct ScanRun {
    const ScanContext& ctx;
    const std::vector<RunningApp>& apps;
    std::vector<CleanCategory> found;
    bool needsFullDiskAccess = false;
    HomeWalk walk;  // the Linux layout's, made when build folders are looked for

    void add(CleanCategory category) { found.push_back(std::move(category)); }
    void add(GuardedCategory guarded) {
        needsFullDiskAccess = needsFullDiskAccess || guarded.needsFullDiskAccess;
        found.push_back(std::move(guarded.category));
    }
    // What the categories so far offer: a file already offered (an installer,
    // an old download, a build folder's insides) is not offered twice.
    std::set<std::string> listed() const {
        std::set<std::string> paths;
        for (const auto& category : found) {
            for (const auto& item : category.items) {
                if (item.url) paths.insert(platform::standardizePath(*item.url));
            }
        }
        return paths;
    }
};

using Step = void (*)(ScanRun&);

// A status line, then the builders that run under it.
struct Stage {
    const char* status;
    std::vector<Step> steps;
};

const std::vector<Stage> kMacosStages{
    {"Reading app caches", {[](ScanRun& r) { r.add(scanAppCaches(r.ctx, r.apps)); }}},
    {"Reading logs", {[](ScanRun& r) { r.add(scanLogs(r.ctx)); }}},
    {"Checking Xcode build files", {[](ScanRun& r) { r.add(scanDerivedData(r.ctx, r.apps)); }}},
    {"Checking developer caches", {[](ScanRun& r) { r.add(scanDeveloperCaches(r.ctx, r.apps)); }}},
    {"Looking at Downloads",
     {[](ScanRun& r) { r.add(scanInstallers(r.ctx)); }, [](ScanRun& r) { r.add(scanOldDownloads(r.ctx)); }}},
    {"Checking device support files", {[](ScanRun& r) { r.add(scanDeviceSupport(r.ctx)); }}},
    {"Checking simulators", {[](ScanRun& r) { r.add(scanSimulators(r.ctx)); }}},
    {"Finding very large files", {[](ScanRun& r) { r.add(scanLargeFiles(r.ctx, r.listed())); }}},
    {"Checking iPhone backups",
     {[](ScanRun& r) { r.add(scanBackups(r.ctx)); }, [](ScanRun& r) { r.add(scanArchives(r.ctx)); }}},
    {"Checking the Trash", {[](ScanRun& r) { r.add(scanTrash(r.ctx)); }}},
};

const std::vector<Stage> kLinuxStages{
    {"Reading app caches", {[](ScanRun& r) { r.add(scanLinuxAppCaches(r.ctx, r.apps)); }}},
    {"Reading logs", {[](ScanRun& r) { r.add(scanLinuxLogs(r.ctx)); }}},
    {"Checking developer caches", {[](ScanRun& r) { r.add(scanLinuxDeveloperCaches(r.ctx, r.apps)); }}},
    {"Looking for build folders",
     {[](ScanRun& r) {
         const UserFolders own = userFolders(r.ctx.platform);
         std::vector<std::string> plain;
         for (const auto& folder : {own.download, own.desktop})
             if (folder) plain.push_back(*folder);
         r.walk = walkHome(r.ctx.measurer, r.ctx.home(), plain);
         r.add(scanBuildFolders(r.ctx, r.walk.buildFolders));
     }}},
    {"Looking at Downloads",
     {[](ScanRun& r) { r.add(scanInstallers(r.ctx)); }, [](ScanRun& r) { r.add(scanOldDownloads(r.ctx)); }}},
    {"Finding very large files", {[](ScanRun& r) { r.add(scanLargeFiles(r.ctx, r.listed(), &r.walk.largeFiles)); }}},
    {"Checking the Trash", {[](ScanRun& r) { r.add(scanTrash(r.ctx)); }}},
};

}  // namespace

ScanOutput scan(const platform::Platform& platform, Layout layout, const std::vector<RunningApp>& apps,
                const StatusReporter& report, const SizeOverride& sizes, MeasureProgress* progress) {
    Measurer measurer(0, progress);
    // On a Linux desktop an open program's files are in use whatever the
    // folder is called; what the processes hold is read once, up front.
    std::optional<platform::HeldFiles> inUse;
    if (layout == Layout::linux) inUse.emplace(platform.heldPaths(platform.homeFolder()));
    const ScanContext ctx{platform, measurer, sizes, layout, inUse ? &*inUse : nullptr,
                          std::chrono::steady_clock::now() +
                              platform.toolLimits(platform::ToolTask::listing).deadline};
    auto status = [&](const char* line) {
        if (report) report(line);
    };

    ScanRun run{ctx, apps, {}, false, {}};
    for (const auto& stage : layout == Layout::linux ? kLinuxStages : kMacosStages) {
        status(stage.status);
        for (Step step : stage.steps) step(run);
    }
    status("Gathering tips");

    ScanOutput out;
    out.tips = gatherTips(ctx);
    for (auto& category : run.found) {
        // A category with nothing to show is left out; one that is all blocked stays.
        if (!category.items.empty() || category.note) out.categories.push_back(std::move(category));
    }
    out.needsFullDiskAccess = run.needsFullDiskAccess;
    return out;
}

}  // namespace velmora::scanner
