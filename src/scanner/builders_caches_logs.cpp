// App caches and logs: one item per direct entry of Library/Caches and Library/Logs.
#include "scanner/builder_support.h"
#include "scanner/builders.h"
#include "scanner/conventions.h"
#include "scanner/measure.h"

namespace velmora::scanner {

using namespace detail;

const std::vector<std::string> protectedFragments = {
    "com.apple", "cloudkit",   "geoservices", "familycircle", "icloud",
    "bird",      "cloudd",     "dropbox",     "onedrive",     "drivefs",
    "googledrive", "box sync", "claude",      "anthropic",    "velmora",
};

namespace {

constexpr std::int64_t kMinimumCacheBytes = 1'000'000;
constexpr std::int64_t kMinimumLogBytes = 200'000;

CleanAction actionFor(const std::string& entry) {
    return resourceFlag(entry, ResourceKey::isDirectory) ? CleanAction::removeContents() : CleanAction::remove();
}

}  // namespace

std::string folderDisplayName(const ScanContext& ctx, const std::string& name) {
    // Only something shaped like a reverse-domain identifier is worth a lookup.
    if (splitNonEmpty(name, ".").size() < 3) return name;
    auto display = ctx.platform.applicationDisplayName(name);
    if (!display) return name;
    return removingAll(*display, ".app");
}

CleanCategory scanAppCaches(const ScanContext& ctx, const std::vector<RunningApp>& apps) {
    CleanCategory category = categoryShell(
        "caches", "Scratch files apps keep to load things faster",
        "The contents are deleted; each app quietly rebuilds what it needs the next time it opens. Websites and "
        "apps may feel a touch slower on first launch. Caches of apps that are open right now are skipped, and "
        "Apple's own system caches are never touched.");
    const std::string home = ctx.home();
    for (const auto& entry : entriesOrEmpty(ctx.inHome("Library/Caches"))) {
        const std::string name = lastComponent(entry);
        if (startsWith(name, ".")) continue;
        if (isProtectedName(name)) continue;
        GuardDecision guard = nameGuard(name, apps);
        const auto bytes = ctx.listableSize(entry, kMinimumCacheBytes);
        if (!bytes) continue;
        category.items.push_back(makeItem(folderDisplayName(ctx, name), displayPath(entry, home), entry, *bytes,
                                          actionFor(entry), guard.selected, std::move(guard.blockedReason)));
    }
    category.items = sortedBySize(std::move(category.items));
    return category;
}

CleanCategory scanLogs(const ScanContext& ctx) {
    CleanCategory category = categoryShell(
        "logs", "Diagnostic records apps write as they run",
        "Old diagnostic logs are deleted. Apps start fresh ones automatically. You'd only want these if you were "
        "actively troubleshooting a crash with support.");
    const std::string home = ctx.home();
    for (const auto& entry : entriesOrEmpty(ctx.inHome("Library/Logs"))) {
        const std::string name = lastComponent(entry);
        if (startsWith(name, ".")) continue;
        if (isProtectedName(name)) continue;
        const auto bytes = ctx.listableSize(entry, kMinimumLogBytes);
        if (!bytes) continue;
        // Logs are never blocked: an open app simply starts a new file.
        category.items.push_back(
            makeItem(folderDisplayName(ctx, name), displayPath(entry, home), entry, *bytes, actionFor(entry), true));
    }
    category.items = sortedBySize(std::move(category.items));
    return category;
}

}  // namespace velmora::scanner
