// Very large files: single files of 500 MB or more that the user put somewhere
// in the home folder, found by the metadata search or, without one, a walk.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "scanner/builder_support.h"
#include "scanner/builders.h"
#include "scanner/conventions.h"
#include "scanner/measure.h"
#include "scanner/running_apps.h"
#include "scanner/tool_runner.h"

namespace velmora::scanner {

using namespace detail;

const std::vector<std::string> cloudFolders = {"Dropbox", "Nextcloud", "ownCloud", "OneDrive", "pCloudDrive", "Insync"};

const std::vector<std::string> packageExtensions = {
    "app", "photoslibrary", "musiclibrary", "tvlibrary", "fcpbundle", "logicx",   "band",
    "imovielibrary", "xcarchive", "sparsebundle", "vmwarevm", "pvm", "utm",
};

namespace {

constexpr std::int64_t kSearchOver = 524'288'000;
constexpr std::int64_t kMinimumLargeBytes = 500'000'000;

bool isPackageName(std::string_view name) {
    // No lower-case mapping yields a dot: a name without one needs no mapping.
    if (name.find('.') == std::string_view::npos) return false;
    const std::string lower = lowercased(name);
    return std::any_of(packageExtensions.begin(), packageExtensions.end(),
                       [&](const std::string& ext) { return endsWith(lower, "." + ext); });
}

bool isExecutableFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::vector<std::string> linesOf(const std::string& text) {
    return splitNonEmpty(text, "\n");
}

// True when `path` or one of the folders holding it is in `listed`.
bool isAtOrBelowAny(std::string path, const std::set<std::string>& listed) {
    if (listed.empty()) return false;
    while (true) {
        if (listed.contains(path)) return true;
        const auto slash = path.rfind('/');
        if (slash == std::string::npos || slash == 0) return false;
        path.resize(slash);
    }
}

}  // namespace

bool isCloudFolder(std::string_view name) {
    return std::find(cloudFolders.begin(), cloudFolders.end(), name) != cloudFolders.end();
}

std::vector<std::string> findLargeFilesOnDisk(Measurer& measurer, const std::string& home, Layout layout) {
    const bool linux = layout == Layout::linux;
    // Runs on the measurement pool's threads: reads only its arguments and constants.
    return measurer.findFiles(home, kSearchOver, [linux](std::string_view name, int depth) {
        if (startsWith(name, ".")) return false;
        if (depth == 1 && (name == "Library" || (linux && isCloudFolder(name)))) return false;
        return !isPackageName(name);
    });
}

HomeWalk walkHome(Measurer& measurer, const std::string& home) {
    HomeWalk walk;
    walk.largeFiles = findLargeFilesOnDisk(measurer, home, Layout::linux);
    return walk;
}

CleanCategory scanLargeFiles(const ScanContext& ctx, const std::set<std::string>& listedEarlier,
                             const std::vector<std::string>* candidates) {
    CleanCategory category = categoryShell(ctx.layout, "large");
    const std::string home = ctx.home();
    const std::string tool = ctx.platform.toolPath(platform::Tool::mdfind);
    std::vector<std::string> paths;
    // The metadata search is the Mac's; a Linux home is always walked.
    if (candidates) {
        paths = *candidates;
    } else if (ctx.layout == Layout::macos && isExecutableFile(tool)) {
        // The exit status is not consulted: whatever paths arrived are checked below.
        // A search that was stopped (no answer in time, or a flood) has no output.
        paths = linesOf(runTool(tool, {"-onlyin", home, "kMDItemFSSize > 524288000"},
                                ctx.platform.toolLimits(platform::ToolTask::listing))
                            .output);
    } else {
        paths = findLargeFilesOnDisk(ctx.measurer, home, ctx.layout);
    }

    const std::string homePrefix = home == "/" ? "/" : home + "/";
    std::set<std::string> seen;
    for (std::string path : paths) {
        while (path.size() > 1 && path.back() == '/') path.pop_back();
        // Only absolute paths inside the home folder: a search tool that
        // answers with anything else is not followed outside.
        if (!startsWith(path, homePrefix) || path.find('\0') != std::string::npos) continue;
        // One item per file, and none for a file another category already
        // offers (or one inside a folder it offers): selecting both would
        // count its bytes twice.
        const std::string key = platform::standardizePath(path);
        if (seen.contains(key) || isAtOrBelowAny(key, listedEarlier)) continue;
        const std::string relative = path.substr(homePrefix.size());
        if (startsWith(relative, "Library/")) continue;
        const auto components = splitNonEmpty(relative, "/");
        if (components.size() < 2) continue;
        if (std::any_of(components.begin(), components.end(),
                        [](const std::string& c) { return startsWith(c, "."); }))
            continue;
        if (std::any_of(components.begin(), components.end(), [](const std::string& c) { return isPackageName(c); }))
            continue;
        // Sync apps' folders are the cloud's business (one of the tips says so).
        if (ctx.layout == Layout::linux && isCloudFolder(components.front())) continue;
        if (resourceFlag(path, ResourceKey::isSymbolicLink)) continue;
        if (resourceFlag(path, ResourceKey::isDirectory)) continue;
        const std::int64_t bytes = ctx.diskUsage(path);
        if (bytes < kMinimumLargeBytes) continue;
        seen.insert(key);
        // A running virtual machine's disk, say.
        GuardDecision guard = inUseGuard(ctx.inUse, path);
        category.items.push_back(makeItem(lastComponent(path), displayPath(parentPath(path), home), path, bytes,
                                          CleanAction::trash(), false, std::move(guard.blockedReason)));
    }
    category.items = sortedBySize(std::move(category.items));
    return category;
}

}  // namespace velmora::scanner
