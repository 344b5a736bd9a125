// App caches and logs: one item per direct entry of Library/Caches and Library/Logs.
#include <algorithm>
#include <set>

#include "platform/files.h"
#include "scanner/builder_support.h"
#include "scanner/builders.h"
#include "scanner/conventions.h"

namespace velmora::scanner {

using namespace detail;

namespace {

constexpr std::int64_t kMinimumCacheBytes = 1'000'000;
constexpr std::int64_t kMinimumLogBytes = 200'000;

CleanAction actionFor(const std::string& entry) {
    return platform::resourceFlag(entry, platform::ResourceKey::isDirectory) ? CleanAction::removeContents()
                                                                             : CleanAction::remove();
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
    CleanCategory category = ctx.profile.categoryShell("caches");
    const std::string home = ctx.home();
    for (const auto& entry : entriesOrEmpty(ctx.inHome("Library/Caches"))) {
        const std::string name = lastComponent(entry);
        if (startsWith(name, ".")) continue;
        if (isProtectedName(name, ctx.profile.protectedFragments)) continue;
        GuardDecision guard = nameGuard(ctx.profile.words, name, apps);
        const CleanAction action = actionFor(entry);
        const auto bytes = ctx.listable(entry, kMinimumCacheBytes, action.kind == CleanAction::Kind::removeContents);
        if (!bytes) continue;
        category.items.push_back(makeItem(ctx, folderDisplayName(ctx, name), displayPath(entry, home), entry, *bytes,
                                          action, guard.selected, std::move(guard.blockedReason)));
    }
    category.items = sortedBySize(std::move(category.items));
    return category;
}

CleanCategory scanLogs(const ScanContext& ctx) {
    CleanCategory category = ctx.profile.categoryShell("logs");
    const std::string home = ctx.home();
    for (const auto& entry : entriesOrEmpty(ctx.inHome("Library/Logs"))) {
        const std::string name = lastComponent(entry);
        if (startsWith(name, ".")) continue;
        if (isProtectedName(name, ctx.profile.protectedFragments)) continue;
        const CleanAction action = actionFor(entry);
        const auto bytes = ctx.listable(entry, kMinimumLogBytes, action.kind == CleanAction::Kind::removeContents);
        if (!bytes) continue;
        // Logs are never blocked: an open app simply starts a new file.
        category.items.push_back(
            makeItem(ctx, folderDisplayName(ctx, name), displayPath(entry, home), entry, *bytes, action, true));
    }
    category.items = sortedBySize(std::move(category.items));
    return category;
}

namespace {

// The first component of a place inside ".cache", or nothing.
std::optional<std::string> cacheEntryOf(std::string_view relative) {
    constexpr std::string_view kCache = ".cache/";
    if (!relative.starts_with(kCache)) return std::nullopt;
    relative.remove_prefix(kCache.size());
    return std::string(relative.substr(0, relative.find('/')));
}

// One item of a cache or log place that exists and is not a link.
void addPlace(std::vector<CleanItem>& items, const ScanContext& ctx, const std::string& path, std::string name,
              std::int64_t minimum, GuardDecision guard) {
    if (!platform::fileExists(path)) return;
    const CleanAction action = actionFor(path);
    const auto bytes = ctx.listable(path, minimum, action.kind == CleanAction::Kind::removeContents);
    if (!bytes) return;
    items.push_back(makeItem(ctx, std::move(name), displayPath(path, ctx.home()), path, *bytes, action,
                             guard.selected, std::move(guard.blockedReason)));
}

constexpr std::string_view kDot = " \xC2\xB7 ";

// A cache folder found beside an app's settings: the app's folder of .config
// and, inside it, the cache (a profile's name first, when in one).
struct SettingsCache {
    std::string app;
    std::string path;
    std::string label;
};

// Chromium-based browsers and Electron apps keep their caches beside their
// settings: in .config/APP, and in each of its profiles ("Default").
std::vector<SettingsCache> settingsCaches(const ScanContext& ctx) {
    std::vector<SettingsCache> found;
    const auto& names = ctx.profile.settingsCacheNames;
    const std::string config = ctx.inHome(".config");
    if (names.empty() || !isRealFolder(config)) return found;
    // A profile is none of the caches' own folders.
    auto isCacheFolder = [&](std::string_view name) {
        return std::any_of(names.begin(), names.end(), [&](const char* cache) {
            const std::string_view c(cache);
            return c.substr(0, c.find('/')) == name;
        });
    };
    for (const auto& app : entriesOrEmpty(config)) {
        const std::string name = lastComponent(app);
        if (startsWith(name, ".") || isProtectedName(name, ctx.profile.protectedFragments) || !isRealFolder(app))
            continue;
        auto lookIn = [&](const std::string& folder, const std::string& prefix) {
            for (const char* cache : names) {
                if (isRealFolderBelow(folder, cache)) found.push_back({name, folder + "/" + cache, prefix + cache});
            }
        };
        lookIn(app, "");
        for (const auto& profile : entriesOrEmpty(app)) {
            const std::string profileName = lastComponent(profile);
            if (startsWith(profileName, ".") || isCacheFolder(profileName) || !isRealFolder(profile)) continue;
            lookIn(profile, profileName + std::string(kDot));
        }
    }
    return found;
}

}  // namespace

CleanCategory scanUserCaches(const ScanContext& ctx, const std::vector<RunningApp>& apps) {
    CleanCategory category = ctx.profile.categoryShell("caches");
    const auto& fragments = ctx.profile.protectedFragments;
    // What the developer tools keep in ~/.cache is theirs, never also an app's.
    std::set<std::string> claimed;
    for (const auto& place : ctx.profile.toolCaches) {
        if (auto entry = cacheEntryOf(place.relative)) claimed.insert(*entry);
    }
    // An app's cache in ~/.cache is named as its caches in .config are: by the
    // desktop entry whose id or window class is the folder's name, so that the
    // item and the reason it is blocked name the program alike.
    std::vector<std::string> caches, cacheNames;
    for (const auto& entry : entriesOrEmpty(ctx.inHome(".cache"))) {
        const std::string name = lastComponent(entry);
        if (startsWith(name, ".") || claimed.contains(name) || isProtectedName(name, fragments)) continue;
        caches.push_back(entry);
        cacheNames.push_back(name);
    }
    const auto cacheApps = ctx.platform.applicationsNamedLike(cacheNames);
    for (std::size_t i = 0; i < caches.size(); ++i) {
        const std::string& name = cacheNames[i];
        std::string shown = i < cacheApps.size() && cacheApps[i] ? *cacheApps[i] : folderDisplayName(ctx, name);
        addPlace(category.items, ctx, caches[i], std::move(shown), kMinimumCacheBytes,
                 inUseGuard(ctx, caches[i], apps, name));
    }
    // A Flatpak application keeps its cache in its own folder, named by its
    // id. A removed app's folder is a leftover whole, its cache with it.
    const std::set<std::string> removed = removedFlatpakApps(ctx);
    for (const auto& app : entriesOrEmpty(ctx.inHome(".var/app"))) {
        const std::string id = lastComponent(app);
        if (startsWith(id, ".") || isProtectedName(id, fragments) || removed.contains(id)) continue;
        if (platform::resourceFlag(app, platform::ResourceKey::isSymbolicLink)) continue;
        const std::string cache = app + "/cache";
        addPlace(category.items, ctx, cache, ctx.platform.applicationDisplayName(id).value_or(id), kMinimumCacheBytes,
                 inUseGuard(ctx, cache, apps, id));
    }
    // Browsers' and editors' caches in .config, named by the app's desktop
    // entry where one matches its folder.
    const std::vector<SettingsCache> beside = settingsCaches(ctx);
    std::vector<std::string> appFolders;
    for (const auto& found : beside)
        if (appFolders.empty() || appFolders.back() != found.app) appFolders.push_back(found.app);
    const auto appNames = ctx.platform.applicationsNamedLike(appFolders);
    std::size_t at = 0;
    for (const auto& found : beside) {
        while (at < appFolders.size() && appFolders[at] != found.app) ++at;
        std::string name = at < appNames.size() && appNames[at] ? *appNames[at] : found.app;
        name += kDot;
        name += found.label;
        addPlace(category.items, ctx, found.path, std::move(name), kMinimumCacheBytes,
                 inUseGuard(ctx, found.path, apps, found.app));
    }
    // Caches at fixed places, under their names and their programs' names.
    for (const auto& owned : ctx.profile.ownedCaches) {
        const std::string path = ctx.inHome(owned.relative);
        if (!isRealFolderBelow(ctx.home(), owned.relative)) continue;
        addPlace(category.items, ctx, path, owned.name, kMinimumCacheBytes, inUseGuard(ctx, path, apps, owned.owner));
    }
    category.items = sortedBySize(std::move(category.items));
    return category;
}

CleanCategory scanSessionLogs(const ScanContext& ctx) {
    CleanCategory category = ctx.profile.categoryShell("logs");
    // A log a program still writes is blocked: deleting it frees nothing
    // until the program ends, and its log is lost.
    auto held = [&](const std::string& path) { return inUseGuard(ctx, path); };
    for (const char* file : {".xsession-errors", ".xsession-errors.old"}) {
        const std::string path = ctx.inHome(file);
        if (platform::resourceFlag(path, platform::ResourceKey::isDirectory)) continue;
        addPlace(category.items, ctx, path, file, kMinimumLogBytes, held(path));
    }
    const std::string xorg = ctx.inHome(".local/share/xorg");
    addPlace(category.items, ctx, xorg, "xorg", kMinimumLogBytes, held(xorg));
    // Each program's state folder: its log files (rotated ones too, each on
    // its own) and log folders, named after it.
    const auto& logs = ctx.profile.stateLogs;
    auto matchesOne = [](std::string_view name, const std::vector<std::string_view>& patterns) {
        return std::any_of(patterns.begin(), patterns.end(), [&](std::string_view p) { return nameMatches(name, p); });
    };
    for (const auto& state : entriesOrEmpty(ctx.inHome(".local/state"))) {
        const std::string program = lastComponent(state);
        if (startsWith(program, ".") || isProtectedName(program, ctx.profile.protectedFragments)) continue;
        if (platform::resourceFlag(state, platform::ResourceKey::isSymbolicLink)) continue;
        const std::vector<std::string> entries = entriesOrEmpty(state);
        // "log.1" is a log's rotated copy only where a file "log" is there.
        const bool besideLog = std::any_of(entries.begin(), entries.end(), [](const std::string& entry) {
            return lastComponent(entry) == "log" && isRegularFile(entry);
        });
        for (const auto& entry : entries) {
            const std::string name = lastComponent(entry);
            const bool folder = platform::resourceFlag(entry, platform::ResourceKey::isDirectory);
            const bool isLog = folder ? matchesOne(name, logs.folders)
                                      : matchesOne(name, logs.files) || (besideLog && matchesOne(name, logs.besideLog));
            if (isLog) addPlace(category.items, ctx, entry, program, kMinimumLogBytes, held(entry));
        }
    }
    category.items = sortedBySize(std::move(category.items));
    return category;
}

}  // namespace velmora::scanner
