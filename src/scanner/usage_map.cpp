#include "scanner/usage_map.h"

#include <algorithm>
#include <unordered_map>

#include "scanner/conventions.h"

namespace velmora::scanner {

namespace {

// Unreadable folders named by the map: enough to find them.
constexpr std::size_t kUnreadablePathsKept = 100;

}  // namespace

UsageMap usageMap(const HomeIndex& index, const std::vector<CleanCategory>& categories,
                  const std::vector<platform::HeldSpace>& held, bool snapshots,
                  const std::optional<DiskFigures>& disk, const std::string& root, const MapLimits& limits) {
    UsageMap map;
    if (index.empty()) return map;
    const auto top = root.empty() ? std::optional<std::uint32_t>(0) : index.find(platform::standardizePath(root));
    if (!top) return map;
    const auto& folders = index.folders();
    const std::size_t n = folders.size();

    // What the findings take, in the folder that holds each (a file's folder
    // for a file) and in every folder above it. Only those folders are kept:
    // a few hundred findings touch a few thousand of the walk's folders.
    std::unordered_map<std::uint32_t, std::int64_t> covered;
    for (const auto& category : categories) {
        for (const auto& item : category.items) {
            if (!item.url || item.bytes <= 0) continue;
            const std::string path = platform::standardizePath(*item.url);
            auto id = index.find(path);
            if (!id) id = index.find(parentPath(path));
            if (!id) continue;
            for (std::uint32_t at = *id;; at = folders[at].parent) {
                covered[at] += item.bytes;
                if (at == 0) break;
            }
        }
    }
    auto coveredIn = [&](std::uint32_t id) {
        const auto it = covered.find(id);
        return it == covered.end() ? std::int64_t{0} : it->second;
    };

    map.homeBytes = folders[0].duBytes;
    map.totalBytes = folders[*top].duBytes;
    map.findingBytes = coveredIn(*top);
    map.folderCount = static_cast<std::int64_t>(n);
    map.unreadableFolders = static_cast<std::int64_t>(index.unreadableFolders());
    map.unreadablePaths = index.unreadablePaths(kUnreadablePathsKept);
    map.mounts = index.mountPoints();
    // Held once: what lay in the home folder in its own row, the rest in
    // the part of the disk outside it.
    for (const auto& space : held) {
        auto& side = space.inside ? map.held : map.heldOutside;
        const auto same = std::find_if(side.begin(), side.end(),
                                       [&](const HeldSpace& h) { return h.program == space.program; });
        if (same == side.end()) {
            side.push_back({space.program, space.bytes});
        } else {
            same->bytes += space.bytes;
        }
    }
    for (auto* side : {&map.held, &map.heldOutside})
        std::stable_sort(side->begin(), side->end(),
                         [](const HeldSpace& a, const HeldSpace& b) { return a.bytes > b.bytes; });
    map.snapshots = snapshots;
    map.blocksSharedOutside = index.sharedOutside();
    map.counted = index.counted();
    map.disk = disk;
    map.rootPath = index.pathOf(*top);
    map.homePath = index.root();

    // No folder below a small share of the whole gets a line of its own.
    const std::int64_t smallest =
        std::max<std::int64_t>(1, static_cast<std::int64_t>(static_cast<double>(map.totalBytes) * limits.smallestShare));
    // Biggest first; among equals, by name.
    auto bigger = [&](std::uint32_t a, std::uint32_t b) {
        if (folders[a].duBytes != folders[b].duBytes) return folders[a].duBytes > folders[b].duBytes;
        return folders[a].name < folders[b].name;
    };
    // The folders worth a line, chosen first, from the top down (each one's
    // place in the map is its place here), then made once each.
    struct ChosenFolder {
        std::uint32_t id;      // in the walk
        std::uint32_t parent;  // in the map
    };
    std::vector<ChosenFolder> chosen{{*top, 0}};
    std::vector<std::uint32_t> bigEnough;  // a chosen folder's subfolders worth a line
    for (std::size_t at = 0; at < chosen.size(); ++at) {
        bigEnough.clear();
        for (std::uint32_t sub : index.children(chosen[at].id))
            if (folders[sub].duBytes >= smallest) bigEnough.push_back(sub);
        const std::size_t linesLeft = limits.folders - std::min(limits.folders, chosen.size());
        const std::size_t shown = std::min({limits.subfolders, linesLeft, bigEnough.size()});
        std::partial_sort(bigEnough.begin(), bigEnough.begin() + static_cast<std::ptrdiff_t>(shown), bigEnough.end(),
                          bigger);
        for (std::size_t k = 0; k < shown; ++k) chosen.push_back({bigEnough[k], static_cast<std::uint32_t>(at)});
    }
    map.folders.reserve(chosen.size());
    for (std::size_t at = 0; at < chosen.size(); ++at) {
        const std::uint32_t id = chosen[at].id;
        UsageFolder f;
        f.name = folders[id].name;
        f.bytes = folders[id].duBytes;
        f.findingBytes = coveredIn(id);
        f.linkedBytes = folders[id].linked;
        f.otherBytes = f.bytes - f.linkedBytes;
        if (at > 0) {
            f.parent = chosen[at].parent;
            UsageFolder& parent = map.folders[f.parent];
            parent.children.push_back(static_cast<std::uint32_t>(at));
            parent.otherBytes -= f.bytes;
        }
        map.folders.push_back(std::move(f));
    }
    return map;
}

}  // namespace velmora::scanner
