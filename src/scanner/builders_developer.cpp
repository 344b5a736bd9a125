// Developer build files: DerivedData, tool package caches, device debug symbols
// and Xcode archives.
#include "scanner/builder_support.h"
#include "scanner/builders.h"
#include "scanner/conventions.h"
#include "scanner/measure.h"
#include "scanner/running_apps.h"

namespace velmora::scanner {

using namespace detail;

namespace {

constexpr std::int64_t kMinimumBuildBytes = 1'000'000;
constexpr std::int64_t kMinimumDevCacheBytes = 1'000'000;
constexpr std::int64_t kDeviceSupportOver = 10'000'000;

// A space, the middle dot U+00B7, a space.
constexpr std::string_view kDot = " \xC2\xB7 ";

const char* const kFixedDevCaches[] = {".npm/_cacache", ".gradle/caches", ".yarn/berry/cache"};

}  // namespace

std::string developerCacheName(std::string_view path) {
    if (endsWith(path, ".npm/_cacache")) return "npm package cache";
    if (endsWith(path, ".gradle/caches")) return "Gradle cache";
    if (endsWith(path, ".yarn/berry/cache")) return "Yarn cache";
    return lastComponent(path);
}

CleanCategory scanDerivedData(const ScanContext& ctx, const std::vector<RunningApp>& apps) {
    CleanCategory category = categoryShell(
        "derived", "Compiled leftovers from building apps (DerivedData)",
        "Deleted. Xcode rebuilds them the next time you build a project \xE2\x80\x94 the first build just takes a "
        "little longer.");
    const bool xcodeRunning = isXcodeRunning(apps);
    const std::string home = ctx.home();
    for (const auto& entry : entriesOrEmpty(ctx.inHome("Library/Developer/Xcode/DerivedData"))) {
        std::string name = lastComponent(entry);
        // Xcode appends "-" and a hash of the project path to the project name.
        if (auto dash = name.rfind('-'); dash != std::string::npos) name.resize(dash);
        const auto bytes = ctx.listableSize(entry, kMinimumBuildBytes);
        if (!bytes) continue;
        std::optional<std::string> reason;
        if (xcodeRunning) reason = std::string(kXcodeOpenReason);
        category.items.push_back(makeItem(std::move(name), displayPath(entry, home), entry, *bytes,
                                          CleanAction::remove(), !xcodeRunning, std::move(reason)));
    }
    category.items = sortedBySize(std::move(category.items));
    return category;
}

CleanCategory scanDeveloperCaches(const ScanContext& ctx, const std::vector<RunningApp>& apps) {
    CleanCategory category = categoryShell(
        "devcaches", "Downloaded packages kept by npm, Gradle and command-line tools",
        "Deleted. Tools download what they need again the next time they run, so the next install may take a "
        "little longer.");
    const std::string home = ctx.home();
    std::vector<std::string> candidates;
    for (const char* fixed : kFixedDevCaches) candidates.push_back(ctx.inHome(fixed));
    for (auto& entry : entriesOrEmpty(ctx.inHome(".cache"))) {
        const std::string name = lastComponent(entry);
        if (startsWith(name, ".") || isProtectedName(name)) continue;
        candidates.push_back(std::move(entry));
    }
    for (const auto& candidate : candidates) {
        // "foo-runtimes" holds what the app "foo" downloaded; it belongs to that app.
        GuardDecision guard = nameGuard(removingAll(lastComponent(candidate), "-runtimes"), apps);
        std::string name = developerCacheName(candidate);
        const auto bytes = ctx.listableSize(candidate, kMinimumDevCacheBytes);
        if (!bytes) continue;
        category.items.push_back(makeItem(std::move(name), displayPath(candidate, home), candidate, *bytes,
                                          CleanAction::remove(), guard.selected, std::move(guard.blockedReason)));
    }
    category.items = sortedBySize(std::move(category.items));
    return category;
}

CleanCategory scanDeviceSupport(const ScanContext& ctx) {
    CleanCategory category = categoryShell(
        "devicesupport", "Copied by Xcode when you plug in a device for testing",
        "Deleted. Nothing on your iPhone is affected. The next time you connect that device to Xcode, it copies "
        "these again (a few minutes of \"Preparing device\").");
    const std::string home = ctx.home();
    for (const auto& entry : entriesOrEmpty(ctx.inHome("Library/Developer/Xcode"))) {
        const std::string folderName = lastComponent(entry);
        if (!endsWith(folderName, "DeviceSupport")) continue;
        const std::string platformName = removingAll(folderName, " DeviceSupport");
        for (const auto& version : entriesOrEmpty(entry)) {
            const auto bytes = ctx.listableSize(version, kDeviceSupportOver + 1);
            if (!bytes) continue;
            std::string name = platformName;
            name += kDot;
            name += lastComponent(version);
            category.items.push_back(makeItem(std::move(name), displayPath(version, home), version, *bytes,
                                              CleanAction::remove(), false));
        }
    }
    category.items = sortedBySize(std::move(category.items));
    return category;
}

CleanCategory scanArchives(const ScanContext& ctx) {
    CleanCategory category = categoryShell(
        "archives", "Builds you've exported or submitted", "Moved to the Trash.",
        "Archives are needed to read crash reports from versions you shipped. Keep the ones for any app version "
        "people are still using.");
    for (const auto& dateFolder : entriesOrEmpty(ctx.inHome("Library/Developer/Xcode/Archives"))) {
        const std::string dateName = lastComponent(dateFolder);
        for (const auto& entry : entriesOrEmpty(dateFolder)) {
            if (pathExtension(entry) != "xcarchive") continue;
            std::string name = lastComponent(entry);
            constexpr std::string_view kSuffix = ".xcarchive";
            if (endsWith(name, kSuffix)) name.resize(name.size() - kSuffix.size());
            const std::int64_t bytes = ctx.diskUsage(entry);
            category.items.push_back(
                makeItem(std::move(name), dateName, entry, bytes, CleanAction::trash(), false));
        }
    }
    category.items = sortedBySize(std::move(category.items));
    return category;
}

}  // namespace velmora::scanner
