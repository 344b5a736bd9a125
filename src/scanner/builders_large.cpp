// Very large files: single files of 500 MB or more that the user put somewhere
// in the home folder, found by the metadata search or, without one, a walk.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>

#include "platform/lines.h"
#include "platform/tool_runner.h"
#include "scanner/builder_support.h"
#include "scanner/builders.h"
#include "scanner/conventions.h"
#include "scanner/measure.h"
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

bool isExecutableFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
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

std::vector<std::string> findLargeFilesOnDisk(Measurer& measurer, const std::string& home) {
    // Runs on the measurement pool's threads: reads only its arguments and constants.
    return measurer.findFiles(home, kSearchOver, [](std::string_view name, int depth) {
        if (startsWith(name, ".")) return false;
        if (depth == 1 && name == "Library") return false;
        return !isPackageName(name);
    });
}

CleanCategory scanLargeFiles(const ScanContext& ctx, const std::set<std::string>& listedEarlier) {
    CleanCategory category = categoryShell(
        "large", "Single files over 500 MB in your home folder",
        "Moved to the Trash. This is just a spotlight on big files \xE2\x80\x94 only clear what you recognize. "
        "Dropbox, iCloud Drive, Photos and app libraries are left out on purpose.");
    const std::string home = ctx.home();
    const std::string tool = ctx.platform.toolPath(platform::Tool::mdfind);
    std::vector<std::string> paths;
    if (isExecutableFile(tool)) {
        // The exit status is not consulted: whatever paths arrived are checked below.
        // A search that was stopped (no answer in time, or a flood) has no output.
        paths = linesOf(platform::runTool(tool, {"-onlyin", home, "kMDItemFSSize > 524288000"},
                                          ctx.platform.toolLimits(platform::ToolTask::listing))
                            .output);
    } else {
        paths = findLargeFilesOnDisk(ctx.measurer, home);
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
        if (resourceFlag(path, ResourceKey::isDirectory)) continue;
        const auto bytes = ctx.listableSize(path, kMinimumLargeBytes);
        if (!bytes) continue;
        seen.insert(key);
        category.items.push_back(makeItem(lastComponent(path), displayPath(parentPath(path), home), path, *bytes,
                                          CleanAction::trash(), false));
    }
    category.items = sortedBySize(std::move(category.items));
    return category;
}

}  // namespace velmora::scanner
