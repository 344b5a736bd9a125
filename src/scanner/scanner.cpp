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
    std::optional<HomeWalk> walk;  // made when build folders are looked for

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

// Runs one builder of a stage. No default: a new builder must say here what it runs.
void run(ScanRun& r, Builder builder) {
    switch (builder) {
        case Builder::libraryCaches: return r.add(scanAppCaches(r.ctx, r.apps));
        case Builder::libraryLogs: return r.add(scanLogs(r.ctx));
        case Builder::xcodeBuildFiles: return r.add(scanDerivedData(r.ctx, r.apps));
        case Builder::toolCaches: return r.add(scanDeveloperCaches(r.ctx, r.apps));
        case Builder::userCaches: return r.add(scanUserCaches(r.ctx, r.apps));
        case Builder::sessionLogs: return r.add(scanSessionLogs(r.ctx));
        case Builder::namedToolCaches: return r.add(scanNamedToolCaches(r.ctx, r.apps));
        case Builder::buildFolders: {
            // The download and desktop folders are the user's own, whatever markers they hold.
            const UserFolders own = userFolders(r.ctx.platform);
            std::vector<std::string> plain;
            for (const auto& folder : {own.download, own.desktop})
                if (folder) plain.push_back(*folder);
            r.walk = walkHome(r.ctx.measurer, r.ctx.profile, r.ctx.home(), plain);
            return r.add(scanBuildFolders(r.ctx, r.walk->buildFolders));
        }
        case Builder::installers: return r.add(scanInstallers(r.ctx));
        case Builder::oldDownloads: return r.add(scanOldDownloads(r.ctx));
        case Builder::deviceSupport: return r.add(scanDeviceSupport(r.ctx));
        case Builder::simulators: return r.add(scanSimulators(r.ctx));
        case Builder::largeFiles: {
            // The profile's own walk when the scan made one; else the search or a walk of its own.
            const bool walked = r.ctx.profile.largeFileSearch == LargeFileSearch::homeWalk && r.walk;
            return r.add(scanLargeFiles(r.ctx, r.listed(), walked ? &r.walk->largeFiles : nullptr));
        }
        case Builder::deviceBackups: return r.add(scanBackups(r.ctx));
        case Builder::xcodeArchives: return r.add(scanArchives(r.ctx));
        case Builder::trash: return r.add(scanTrash(r.ctx));
    }
}

}  // namespace

ScanOutput scan(const platform::Platform& platform, const LayoutProfile& profile, const std::vector<RunningApp>& apps,
                const StatusReporter& report, const SizeOverride& sizes, MeasureProgress* progress) {
    Measurer measurer(0, progress);
    // Where an open program's files are in use whatever the folder is
    // called, what the processes hold is read once, up front.
    std::optional<platform::HeldFiles> inUse;
    if (profile.blocksHeldFiles) inUse.emplace(platform.heldPaths(platform.homeFolder()));
    const ScanContext ctx{platform, measurer, profile, sizes, inUse ? &*inUse : nullptr,
                          std::chrono::steady_clock::now() +
                              platform.toolLimits(platform::ToolTask::listing).deadline};
    auto status = [&](const char* line) {
        if (report) report(line);
    };

    ScanRun scanRun{ctx, apps, {}, false, {}};
    for (const Stage& stage : profile.stages) {
        status(stage.status);
        for (Builder builder : stage.builders) run(scanRun, builder);
    }
    status(profile.gatheringTips);

    ScanOutput out;
    out.tips = gatherTips(ctx);
    for (auto& category : scanRun.found) {
        // A category with nothing to show is left out; one that is all blocked stays.
        if (!category.items.empty() || category.note) out.categories.push_back(std::move(category));
    }
    out.needsFullDiskAccess = scanRun.needsFullDiskAccess;
    return out;
}

}  // namespace velmora::scanner
