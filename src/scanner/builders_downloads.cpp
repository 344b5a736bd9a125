// Downloads and installers: installer files in the download and desktop
// folders, and downloads nobody has used for 90 days.
#include <algorithm>

#include "platform/files.h"
#include "scanner/builder_support.h"
#include "scanner/builders.h"
#include "scanner/conventions.h"
#include "scanner/dates.h"
#include "scanner/running_apps.h"

namespace velmora::scanner {

using namespace detail;

namespace {

// Offers files from the user's download places in two categories that never overlap: one scan
// keeps only entries with an installer extension, the other skips exactly those. Installers are
// sought in the download folder and on the desktop, old downloads in the download folder alone.
// Both scans send items to the trash and leave them unselected; the in-use guard adds only its
// reason for blocking.
constexpr std::chrono::seconds kOldAfter{7'776'000};  // 90 days
constexpr std::int64_t kMinimumOldDownloadBytes = 5'000'000;

// Only the path's extension is lowercased, so "Setup.DMG" matches an entry "dmg"; the profile's
// list must itself be in lower case.
bool isInstaller(const std::string& path, const std::vector<std::string>& extensions) {
    const std::string ext = lowercased(pathExtension(path));
    return std::find(extensions.begin(), extensions.end(), ext) != extensions.end();
}

// The download folder and the desktop, as the profile places them.
platform::UserFolders downloadAndDesktop(const ScanContext& ctx) {
    switch (ctx.profile.downloadPlaces) {
        case DownloadPlaces::fixed: {
            platform::UserFolders fixed;
            fixed.download = ctx.inHome("Downloads");
            fixed.desktop = ctx.inHome("Desktop");
            return fixed;
        }
        case DownloadPlaces::userDirs: return platform::userFolders(ctx.platform);
    }
    // Reached only if the setting holds none of the values handled above.
    return {};
}

// Where downloads land and what sits on the desktop, in that order; only
// where the walk went (not through a link out of the home, nor another drive).
std::vector<std::string> downloadPlaces(const ScanContext& ctx, const platform::UserFolders& folders) {
    std::vector<std::string> places;
    for (const auto& folder : {folders.download, folders.desktop}) {
        if (folder && ctx.homeIndex.find(*folder) && std::find(places.begin(), places.end(), *folder) == places.end())
            places.push_back(*folder);
    }
    return places;
}

// Whether the download folder is also another of the user's folders (the
// settings may send downloads to the desktop or the documents): what lies
// there then is theirs, not only what they downloaded.
bool servesAnotherUse(const platform::UserFolders& folders) {
    if (!folders.download) return false;
    const std::string download = platform::realPath(*folders.download).value_or(*folders.download);
    for (const auto& other : {folders.desktop, folders.documents, folders.music, folders.pictures, folders.videos,
                              folders.templates, folders.publicShare}) {
        if (other && (*other == *folders.download || platform::realPath(*other).value_or(*other) == download))
            return true;
    }
    return false;
}

// The installers' summary where the desktop's settings name the folders: the
// names they have on the disk, in any language ("Téléchargements"), the home
// folder where downloads or the desktop land in it; nothing where neither is.
std::optional<std::string> installersSummary(const Words& words, const platform::UserFolders& folders) {
    struct Named {
        std::string path;
        std::string name;
    };
    auto named = [&](const std::optional<std::string>& folder, bool isHome) -> std::optional<Named> {
        if (isHome) return Named{"", words.homeFolderNamed};
        if (!folder) return std::nullopt;
        return Named{platform::realPath(*folder).value_or(*folder), lastComponent(*folder)};
    };
    const auto download = named(folders.download, folders.downloadIsHome);
    const auto desktop = named(folders.desktop, folders.desktopIsHome);
    if (download && desktop && download->path != desktop->path)
        return fill(words.installersInFolders, download->name, desktop->name);
    if (download || desktop) return fill(words.installersInFolder, (download ? download : desktop)->name);
    return std::nullopt;
}

}  // namespace

CleanCategory scanInstallers(const ScanContext& ctx) {
    CleanCategory category = ctx.profile.categoryShell("installers");
    const platform::UserFolders folders = downloadAndDesktop(ctx);
    if (ctx.profile.downloadPlaces == DownloadPlaces::userDirs) {
        if (auto summary = installersSummary(ctx.profile.words, folders)) category.summary = std::move(*summary);
    }
    const auto& extensions = ctx.profile.installerExtensions;
    const std::string home = ctx.home();
    for (const auto& folder : downloadPlaces(ctx, folders)) {
        const std::string detail = displayPath(folder, home);
        for (const auto& entry : entriesOrEmpty(folder)) {
            if (!isInstaller(entry, extensions)) continue;
            // A running AppImage is the program itself.
            GuardDecision guard = inUseGuard(ctx, entry);
            category.items.push_back(makeItem(ctx, lastComponent(entry), detail, entry, ctx.measure(entry),
                                              CleanAction::trash(), false, std::move(guard.blockedReason)));
        }
    }
    category.items = sortedBySize(std::move(category.items));
    return category;
}

CleanCategory scanOldDownloads(const ScanContext& ctx) {
    CleanCategory category = ctx.profile.categoryShell("olddownloads");
    const platform::UserFolders folders = downloadAndDesktop(ctx);
    const auto& folder = folders.download;
    if (!folder || !ctx.homeIndex.find(*folder) || servesAnotherUse(folders)) return category;
    const auto& extensions = ctx.profile.installerExtensions;
    const platform::TimePoint limit = ctx.platform.now() - kOldAfter;
    for (const auto& entry : entriesOrEmpty(*folder)) {
        if (isInstaller(entry, extensions)) continue;
        if (platform::resourceFlag(entry, platform::ResourceKey::isSymbolicLink)) continue;
        auto dates = ctx.platform.fileDates(entry);
        if (!dates) continue;
        std::optional<platform::TimePoint> lastUse;
        for (const auto& date : {dates->access, dates->modification, dates->added}) {
            if (date && (!lastUse || *date > *lastUse)) lastUse = date;
        }
        const platform::TimePoint when = lastUse.value_or(earliestDate());
        if (!(when < limit)) continue;
        // Measured only once old, so recent folders are never walked.
        const Measured bytes = ctx.measure(entry);
        if (bytes.bytes < kMinimumOldDownloadBytes) continue;
        // A film playing from it, a shell working in it.
        GuardDecision guard = inUseGuard(ctx, entry);
        category.items.push_back(makeItem(ctx, lastComponent(entry), fill(ctx.profile.words.lastOpened, mediumDate(when)), entry, bytes,
                                          CleanAction::trash(), false, std::move(guard.blockedReason)));
    }
    category.items = sortedBySize(std::move(category.items));
    return category;
}

}  // namespace velmora::scanner
