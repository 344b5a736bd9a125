// Project build folders: compiled output and installed packages inside the
// user's projects, found by the walk of the home folder.
#include "scanner/builder_support.h"
#include "scanner/builders.h"
#include "scanner/conventions.h"
#include "scanner/measure.h"

namespace velmora::scanner {

using namespace detail;

namespace {

constexpr std::int64_t kMinimumBuildFolderBytes = 1'000'000;
// A space, the middle dot U+00B7, a space.
constexpr std::string_view kDot = " \xC2\xB7 ";

}  // namespace

CleanCategory scanBuildFolders(const ScanContext& ctx, const std::vector<std::string>& folders) {
    CleanCategory category = ctx.profile.categoryShell("buildfolders");
    const std::string home = ctx.home();
    for (const auto& folder : folders) {
        const auto bytes = ctx.listableSize(folder, kMinimumBuildFolderBytes);
        if (!bytes) continue;
        std::string name = lastComponent(parentPath(folder));
        name += kDot;
        name += lastComponent(folder);
        // A shell or an editor working in the project holds it.
        GuardDecision guard = inUseGuard(ctx, folder);
        category.items.push_back(makeItem(std::move(name), displayPath(folder, home), folder, *bytes,
                                          CleanAction::remove(), false, std::move(guard.blockedReason)));
    }
    category.items = sortedBySize(std::move(category.items));
    return category;
}

}  // namespace velmora::scanner
