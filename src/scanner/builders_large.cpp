// Very large files: single files of 500 MB or more that the user put somewhere
// in the home folder, found by the metadata search or, without one, a walk.
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <set>

#include "platform/files.h"
#include "platform/lines.h"
#include "platform/tool_runner.h"
#include "scanner/builder_support.h"
#include "scanner/builders.h"
#include "scanner/conventions.h"
#include "scanner/running_apps.h"

namespace velmora::scanner {

using namespace detail;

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

std::vector<std::string> linesOf(std::string_view text) {
    std::vector<std::string> lines;
    for (std::string_view line : platform::Lines(text)) {
        if (!line.empty()) lines.emplace_back(line);
    }
    return lines;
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

namespace {

// Whether the large-file search leaves out this top-level folder of the home folder.
bool isSkipped(const LayoutProfile& profile, std::string_view name) {
    const auto& skips = profile.largeFileSkips;
    return std::find(skips.begin(), skips.end(), name) != skips.end();
}

// The folders the search for large files looks in. Runs on the walk's
// threads: reads only its arguments and the profile, which nothing changes.
std::function<bool(std::string_view, int)> largeFileFolders(const LayoutProfile& profile) {
    return [&profile](std::string_view name, int depth) {
        if (startsWith(name, ".")) return false;
        if (depth == 1 && isSkipped(profile, name)) return false;
        return !isPackageName(name);
    };
}

}  // namespace

HomeSearch largeFileSearch(const LayoutProfile& profile) {
    HomeSearch search;
    search.longerThan = kSearchOver;
    search.enter = largeFileFolders(profile);
    return search;
}

CleanCategory scanLargeFiles(const ScanContext& ctx, const std::set<std::string>& listedEarlier) {
    CleanCategory category = ctx.profile.categoryShell("large");
    const std::string home = ctx.home();
    const std::string tool = ctx.platform.toolPath(platform::Tool::mdfind);
    std::vector<std::string> paths;
    switch (ctx.profile.largeFileSearch) {
        case LargeFileSearch::homeWalk:
            // The scan's own walk already looked.
            paths = ctx.homeIndex.found().files;
            break;
        case LargeFileSearch::metadataTool:
            if (!platform::isExecutableFile(tool)) {
                // Without the search tool, the walk answers the same question.
                paths = ctx.homeIndex.found().files;
                break;
            }
            // The exit status is not consulted: whatever paths arrived are checked below.
            // A search that was stopped (no answer in time, or a flood) has no output.
            paths = linesOf(platform::runTool(tool, {"-onlyin", home, "kMDItemFSSize > 524288000"}, ctx.listingLimits())
                                .output);
            break;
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
        const auto components = splitNonEmpty(relative, "/");
        if (components.size() < 2) continue;
        // Library, and the folders sync apps keep (the cloud's business, one of the tips says so).
        if (isSkipped(ctx.profile, components.front())) continue;
        if (std::any_of(components.begin(), components.end(),
                        [](const std::string& c) { return startsWith(c, "."); }))
            continue;
        if (std::any_of(components.begin(), components.end(), [](const std::string& c) { return isPackageName(c); }))
            continue;
        if (platform::resourceFlag(path, platform::ResourceKey::isDirectory)) continue;
        const auto bytes = ctx.listable(path, kMinimumLargeBytes);
        if (!bytes) continue;
        seen.insert(key);
        // A running virtual machine's disk, say.
        GuardDecision guard = inUseGuard(ctx, path);
        category.items.push_back(makeItem(ctx, lastComponent(path), displayPath(parentPath(path), home), path, *bytes,
                                          CleanAction::trash(), false, std::move(guard.blockedReason)));
    }
    category.items = sortedBySize(std::move(category.items));
    return category;
}

}  // namespace velmora::scanner
