// Downloads and installers: installer files in Downloads and on the Desktop,
// and downloads nobody has used for 90 days.
#include <algorithm>

#include "scanner/builder_support.h"
#include "scanner/builders.h"
#include "scanner/conventions.h"
#include "scanner/dates.h"
#include "scanner/measure.h"
#include "scanner/running_apps.h"

namespace velmora::scanner {

using namespace detail;

const std::vector<std::string> installerExtensions = {"dmg", "pkg", "mpkg", "iso", "xip"};

namespace {

constexpr std::chrono::seconds kOldAfter{7'776'000};  // 90 days
constexpr std::int64_t kMinimumOldDownloadBytes = 5'000'000;

bool isInstaller(const std::string& path) {
    const std::string ext = lowercased(pathExtension(path));
    return std::find(installerExtensions.begin(), installerExtensions.end(), ext) != installerExtensions.end();
}

}  // namespace

CleanCategory scanInstallers(const ScanContext& ctx) {
    CleanCategory category = categoryShell(
        "installers", ".dmg and .pkg files in Downloads and Desktop",
        "Moved to the Trash. Once an app is installed, its installer isn't needed \xE2\x80\x94 you can always "
        "download it again.");
    const std::string home = ctx.home();
    for (const char* place : {"Downloads", "Desktop"}) {
        const std::string folder = ctx.inHome(place);
        const std::string detail = displayPath(folder, home);
        for (const auto& entry : entriesOrEmpty(folder)) {
            if (!isInstaller(entry)) continue;
            category.items.push_back(
                makeItem(lastComponent(entry), detail, entry, ctx.diskUsage(entry), CleanAction::trash(), false));
        }
    }
    category.items = sortedBySize(std::move(category.items));
    return category;
}

CleanCategory scanOldDownloads(const ScanContext& ctx) {
    CleanCategory category = categoryShell(
        "olddownloads", "Downloads you haven't opened in 90+ days",
        "Moved to the Trash, so you can drag anything back out. Only files over 5 MB are listed.");
    const platform::TimePoint limit = ctx.platform.now() - kOldAfter;
    for (const auto& entry : entriesOrEmpty(ctx.inHome("Downloads"))) {
        if (isInstaller(entry)) continue;
        if (resourceFlag(entry, ResourceKey::isSymbolicLink)) continue;
        auto dates = ctx.platform.fileDates(entry);
        if (!dates) continue;
        std::optional<platform::TimePoint> lastUse;
        for (const auto& date : {dates->access, dates->modification, dates->added}) {
            if (date && (!lastUse || *date > *lastUse)) lastUse = date;
        }
        const platform::TimePoint when = lastUse.value_or(earliestDate());
        if (!(when < limit)) continue;
        // Measured only once old, so recent folders are never walked.
        const std::int64_t bytes = ctx.diskUsage(entry);
        if (bytes < kMinimumOldDownloadBytes) continue;
        category.items.push_back(makeItem(lastComponent(entry), "Last opened " + mediumDate(when), entry, bytes,
                                          CleanAction::trash(), false));
    }
    category.items = sortedBySize(std::move(category.items));
    return category;
}

}  // namespace velmora::scanner
