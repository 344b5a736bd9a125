// The scan pipeline: the layout's builders in their fixed stage order, one
// measurement pool for the whole scan, then the categories worth showing.
#include "scanner/scanner.h"

#include <sys/stat.h>

#include <algorithm>
#include <future>
#include <set>

#include "cleaner/safety.h"
#include "cleaner/version_control.h"
#include "model/format.h"
#include "probes/probes.h"

#include "platform/held_files.h"
#include "scanner/builders.h"
#include "scanner/walker.h"
#include "scanner/usage_map.h"
#include "platform/user_dirs.h"

namespace velmora::scanner {

namespace {

// The markers of work trees the walk of the home folder keeps: git's
// first, then the other systems'.
std::vector<std::string> workTreeMarkers(const VersionControlRules& rules) {
    if (!rules.reads) return {};
    std::vector<std::string> markers{".git"};
    for (const char* name : rules.otherSystems) markers.emplace_back(name);
    return markers;
}
constexpr unsigned kGitMarker = 1u;

// What one scan has gathered so far.
struct ScanRun {
    const ScanContext& ctx;
    const std::vector<RunningApp>& apps;
    const cleaner::SafetyCheck& safety;
    cleaner::VersionControl versionControl;
    std::vector<CleanCategory> found;
    bool needsFullDiskAccess = false;

    // Whether a repository keeps something of the item: it holds a work tree
    // (the walk saw it), or the work tree it lies in tracks a file at or
    // below it. Build output is never offered inside another system's work
    // tree either.
    bool keptInVersionControl(const CleanCategory& category, const CleanItem& item) {
        const VersionControlRules& rules = ctx.profile.versionControl;
        if (!rules.reads || !item.url || item.action.kind == CleanAction::Kind::resetSimulator) return false;
        const bool buildOutput = std::find(rules.buildOutput.begin(), rules.buildOutput.end(), category.id) !=
                                 rules.buildOutput.end();
        const unsigned held = ctx.homeIndex.markersAtOrBelow(platform::standardizePath(*item.url));
        if ((held & kGitMarker) || (buildOutput && held != 0)) return true;
        return versionControl.judge(*item.url, buildOutput) != cleaner::VersionControl::Verdict::free;
    }

    // Nothing is offered that a clean would refuse, nor what a repository keeps.
    void add(CleanCategory category) {
        std::erase_if(category.items, [&](const CleanItem& item) {
            return !safety.allowsItem(item) || keptInVersionControl(category, item);
        });
        found.push_back(std::move(category));
    }
    void add(GuardedCategory guarded) {
        needsFullDiskAccess = needsFullDiskAccess || guarded.needsFullDiskAccess;
        add(std::move(guarded.category));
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
        case Builder::buildFolders: return r.add(scanBuildFolders(r.ctx));
        case Builder::installers: return r.add(scanInstallers(r.ctx));
        case Builder::oldDownloads: return r.add(scanOldDownloads(r.ctx));
        case Builder::deviceSupport: return r.add(scanDeviceSupport(r.ctx));
        case Builder::simulators: return r.add(scanSimulators(r.ctx));
        case Builder::androidEmulators: return r.add(scanAndroidEmulators(r.ctx));
        case Builder::toolVersions: return r.add(scanToolVersions(r.ctx, r.listed()));
        case Builder::appLeftovers: return r.add(scanAppLeftovers(r.ctx));
        case Builder::largeFiles: return r.add(scanLargeFiles(r.ctx, r.listed()));
        case Builder::deviceBackups: return r.add(scanBackups(r.ctx));
        case Builder::xcodeArchives: return r.add(scanArchives(r.ctx));
        case Builder::trash: return r.add(scanTrash(r.ctx));
    }
}

}  // namespace

namespace {

bool looksForBuildFolders(const LayoutProfile& profile) {
    return std::any_of(profile.stages.begin(), profile.stages.end(), [](const Stage& stage) {
        return std::find(stage.builders.begin(), stage.builders.end(), Builder::buildFolders) != stage.builders.end();
    });
}

}  // namespace

HomeIndex indexHome(Walker& walker, const platform::Platform& platform, const LayoutProfile& profile,
                    const cleaner::SafetyCheck& safety) {
    const std::string& home = platform.homeFolder();
    // The walk looks for very large files and, where the layout has them,
    // build folders; nothing the clean would refuse is build output,
    // whatever it holds.
    HomeSearch search = largeFileSearch(profile);
    search.markers = workTreeMarkers(profile.versionControl);
    std::optional<FolderMarks> marks;
    if (looksForBuildFolders(profile)) search.marks = &marks.emplace(buildFolderMarks(profile, home, safety));
    return HomeIndex::walk(walker, home, search);
}

ScanOutput scan(const platform::Platform& platform, const LayoutProfile& profile, const std::vector<RunningApp>& apps,
                const StatusReporter& report, MeasureProgress* progress, const std::string& mapRoot) {
    Walker walker(0, progress, Walker::Growth::whenWaitingOnDisk, MeasureRules{profile.countsOwnBlocks});
    const std::string& home = platform.homeFolder();
    // What the processes hold is read once, while the home folder is walked:
    // neither waits for the other. Where an open program's files are in use
    // whatever the folder is called, it blocks them; the map shows the
    // deleted files they keep.
    struct Held {
        std::optional<platform::HeldFiles> inUse;
        std::vector<platform::HeldSpace> deleted;
    };
    // Where no thread can be started, it is read after the walk instead.
    auto reading = std::async(std::launch::async | std::launch::deferred, [&] {
        Held held;
        if (profile.blocksHeldFiles) held.inUse.emplace(platform.heldPaths(home));
        held.deleted = platform.heldDeletedSpace(home);
        return held;
    });
    auto status = [&](const char* line) {
        if (report) report(line);
    };
    // One walk of the whole home folder answers every size question. It
    // takes most of the scan: it goes under the first stage's line.
    const auto& stages = profile.stages;
    if (!stages.empty()) status(stages.front().status);
    const cleaner::SafetyCheck safety(platform, profile);
    const HomeIndex index = indexHome(walker, platform, profile, safety);
    // The file system is read once, as the walk ends: what lies outside the
    // home folder is told against this reading.
    std::optional<DiskFigures> disk;
    if (const auto capacity = platform.volumeCapacity(); capacity && capacity->total)
        disk = diskFromCapacity(capacity).figures();
    const Held held = reading.get();

    const ScanContext ctx{platform, profile, index, held.inUse ? &*held.inUse : nullptr,
                          std::chrono::steady_clock::now() + platform.toolLimits(platform::ToolTask::listing).deadline};
    ScanRun scanRun{ctx, apps, safety, cleaner::VersionControl(home, profile.versionControl), {}, false};
    for (std::size_t i = 0; i < stages.size(); ++i) {
        if (i > 0) status(stages[i].status);
        for (Builder builder : stages[i].builders) run(scanRun, builder);
    }
    status(profile.gatheringTips);

    ScanOutput out;
    std::vector<HeldSpace> heldHome;
    for (const auto& space : held.deleted)
        if (space.inside) heldHome.push_back({space.program, space.bytes});
    const bool snapshots = platform.keepsSnapshots(home);
    out.tips = gatherTips(ctx, heldHome, snapshots);
    for (auto& category : scanRun.found) {
        // A category with nothing to show is left out; one that is all blocked stays.
        if (!category.items.empty() || category.note) out.categories.push_back(std::move(category));
    }
    out.needsFullDiskAccess = scanRun.needsFullDiskAccess;
    out.usage = usageMap(index, out.categories, held.deleted, snapshots, disk, mapRoot);
    return out;
}

}  // namespace velmora::scanner
