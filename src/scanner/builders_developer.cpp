// Developer build files: DerivedData, tool package caches, device debug symbols
// and Xcode archives.
#include "layouts/shared.h"
#include "scanner/builder_support.h"
#include "scanner/builders.h"
#include "scanner/conventions.h"
#include "scanner/running_apps.h"

namespace velmora::scanner {

using namespace detail;

namespace {

// The floor handed to listable for each DerivedData entry; an entry for which listable gives
// nothing is left out of the list.
constexpr std::int64_t kMinimumBuildBytes = 1'000'000;
constexpr std::int64_t kMinimumDevCacheBytes = 1'000'000;
// Meant as an exclusive bound, unlike the two minimums above: scanDeviceSupport adds one, so
// listable is given 10'000'001.
constexpr std::int64_t kDeviceSupportOver = 10'000'000;

// A space, the middle dot U+00B7, a space.
constexpr std::string_view kDot = " \xC2\xB7 ";

}  // namespace

// These three are matched by the end of the path because their last component alone ("_cacache",
// "caches", "cache") would not tell the user which tool is meant. Any other path shows its last
// component, so ".cache/foo" becomes "foo".
std::string developerCacheName(std::string_view path) {
    if (endsWith(path, ".npm/_cacache")) return shared::npmCache;
    if (endsWith(path, ".gradle/caches")) return shared::gradleCache;
    if (endsWith(path, ".yarn/berry/cache")) return shared::yarnCache;
    return lastComponent(path);
}

// Whether Xcode runs is asked once, before the loop, and the answer holds for every item: either
// all are preselected or all carry the same blocking reason.
CleanCategory scanDerivedData(const ScanContext& ctx, const std::vector<RunningApp>& apps) {
    CleanCategory category = ctx.profile.categoryShell("derived");
    const bool xcodeRunning = isXcodeRunning(apps);
    const std::string home = ctx.home();
    for (const auto& entry : entriesOrEmpty(ctx.inHome("Library/Developer/Xcode/DerivedData"))) {
        // Only the shown name is shortened, at the last dash, so "My-App-abc" reads "My-App" and a
        // name without a dash stays whole. The item's path remains the full entry.
        std::string name = lastComponent(entry);
        // Xcode appends "-" and a hash of the project path to the project name.
        if (auto dash = name.rfind('-'); dash != std::string::npos) name.resize(dash);
        const auto bytes = ctx.listable(entry, kMinimumBuildBytes);
        if (!bytes) continue;
        std::optional<std::string> reason;
        if (xcodeRunning) reason = std::string(ctx.profile.words.xcodeOpen);
        category.items.push_back(makeItem(ctx, std::move(name), displayPath(entry, home), entry, *bytes,
                                          CleanAction::remove(), !xcodeRunning, std::move(reason)));
    }
    category.items = sortedBySize(std::move(category.items));
    return category;
}

// Gathers candidates from two sources, the profile's fixed places and the direct entries of
// ~/.cache, then sizes and guards them in one loop. The hidden and protected name checks apply to
// the second source only.
CleanCategory scanDeveloperCaches(const ScanContext& ctx, const std::vector<RunningApp>& apps) {
    CleanCategory category = ctx.profile.categoryShell("devcaches");
    const std::string home = ctx.home();
    std::vector<std::string> candidates;
    for (const auto& fixed : ctx.profile.toolCaches) candidates.push_back(ctx.inHome(fixed.relative));
    for (auto& entry : entriesOrEmpty(ctx.inHome(".cache"))) {
        const std::string name = lastComponent(entry);
        if (startsWith(name, ".") || isProtectedName(name, ctx.profile.protectedFragments)) continue;
        candidates.push_back(std::move(entry));
    }
    // The suffix is dropped for the guard alone: for "foo-runtimes" the running apps are compared
    // with "foo", while the item is still shown as "foo-runtimes".
    for (const auto& candidate : candidates) {
        // "foo-runtimes" holds what the app "foo" downloaded; it belongs to that app.
        GuardDecision guard = nameGuard(ctx.profile.words, removingAll(lastComponent(candidate), "-runtimes"), apps);
        std::string name = developerCacheName(candidate);
        const auto bytes = ctx.listable(candidate, kMinimumDevCacheBytes);
        if (!bytes) continue;
        category.items.push_back(makeItem(ctx, std::move(name), displayPath(candidate, home), candidate, *bytes,
                                          CleanAction::remove(), guard.selected, std::move(guard.blockedReason)));
    }
    category.items = sortedBySize(std::move(category.items));
    return category;
}

// Fills the same category as scanDeveloperCaches, but from the profile's places alone and under
// the names given there. scanUserCaches skips the ~/.cache entries these places lie in, so a
// folder is not offered by both; the two must keep reading the same toolCaches.
CleanCategory scanNamedToolCaches(const ScanContext& ctx, const std::vector<RunningApp>& apps) {
    CleanCategory category = ctx.profile.categoryShell("devcaches");
    const std::string home = ctx.home();
    for (const auto& place : ctx.profile.toolCaches) {
        const std::string path = ctx.inHome(place.relative);
        const auto bytes = ctx.listable(path, kMinimumDevCacheBytes);
        if (!bytes) continue;
        // Asked only after the size check, so a place that is dropped costs no lookup. Unlike
        // nameGuard, this guard is also given the path.
        GuardDecision guard = inUseGuard(ctx, path, apps, removingAll(lastComponent(path), "-runtimes"));
        category.items.push_back(makeItem(ctx, place.name, displayPath(path, home), path, *bytes, CleanAction::remove(),
                                          guard.selected, std::move(guard.blockedReason)));
    }
    category.items = sortedBySize(std::move(category.items));
    return category;
}

// Walks two levels, a platform's folder and then its versions, and makes one item per version:
// "17.0" in "iOS DeviceSupport" is shown as "iOS", the dot, "17.0".
CleanCategory scanDeviceSupport(const ScanContext& ctx) {
    CleanCategory category = ctx.profile.categoryShell("devicesupport");
    const std::string home = ctx.home();
    for (const auto& entry : entriesOrEmpty(ctx.inHome("Library/Developer/Xcode"))) {
        const std::string folderName = lastComponent(entry);
        if (!endsWith(folderName, "DeviceSupport")) continue;
        const std::string platformName = removingAll(folderName, " DeviceSupport");
        for (const auto& version : entriesOrEmpty(entry)) {
            const auto bytes = ctx.listable(version, kDeviceSupportOver + 1);
            if (!bytes) continue;
            std::string name = platformName;
            name += kDot;
            name += lastComponent(version);
            // Unselected but with no blocking reason, so the choice is left to the user.
            category.items.push_back(makeItem(ctx, std::move(name), displayPath(version, home), version, *bytes,
                                              CleanAction::remove(), false));
        }
    }
    category.items = sortedBySize(std::move(category.items));
    return category;
}

// Archives are measured without a minimum, so small ones are listed too. They start unselected and
// go to the trash instead of being removed outright, and the detail shows the enclosing folder's
// name where other items show a path.
CleanCategory scanArchives(const ScanContext& ctx) {
    CleanCategory category = ctx.profile.categoryShell("archives");
    for (const auto& dateFolder : entriesOrEmpty(ctx.inHome("Library/Developer/Xcode/Archives"))) {
        const std::string dateName = lastComponent(dateFolder);
        for (const auto& entry : entriesOrEmpty(dateFolder)) {
            if (pathExtension(entry) != "xcarchive") continue;
            std::string name = lastComponent(entry);
            constexpr std::string_view kSuffix = ".xcarchive";
            // Cuts the ten characters of the suffix: "Demo.xcarchive" has 14, which leaves "Demo".
            if (endsWith(name, kSuffix)) name.resize(name.size() - kSuffix.size());
            const Measured bytes = ctx.measure(entry);
            category.items.push_back(
                makeItem(ctx, std::move(name), dateName, entry, bytes, CleanAction::trash(), false));
        }
    }
    // Sorted across all the date folders together, so archives from one folder need not stay side
    // by side.
    category.items = sortedBySize(std::move(category.items));
    return category;
}

}  // namespace velmora::scanner
