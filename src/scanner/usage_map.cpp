#include "scanner/usage_map.h"

#include <algorithm>
#include <deque>

#include "scanner/conventions.h"

namespace velmora::scanner {

UsageMap usageMap(const HomeIndex& index, const std::vector<CleanCategory>& categories,
                  const platform::Platform& platform, const std::string& root, const MapLimits& limits) {
    UsageMap map;
    if (index.empty()) return map;
    const auto top = root.empty() ? std::optional<std::uint32_t>(0) : index.find(platform::standardizePath(root));
    if (!top) return map;
    const auto& folders = index.folders();
    const std::size_t n = folders.size();

    // What the findings take, in the folder that holds each (a file's folder
    // for a file), then added up from the deepest folders.
    std::vector<std::int64_t> covered(n, 0);
    for (const auto& category : categories) {
        for (const auto& item : category.items) {
            if (!item.url || item.bytes <= 0) continue;
            const std::string path = platform::standardizePath(*item.url);
            auto id = index.find(path);
            if (!id) id = index.find(parentPath(path));
            if (id) covered[*id] += item.bytes;
        }
    }
    for (std::size_t i = n - 1; i > 0; --i) covered[folders[i].parent] += covered[i];

    map.homeBytes = folders[0].duBytes;
    map.totalBytes = folders[*top].duBytes;
    map.findingBytes = covered[*top];
    map.folderCount = static_cast<std::int64_t>(n);
    map.unreadableFolders = static_cast<std::int64_t>(index.unreadableFolders());
    map.mounts = index.mountPoints();
    for (const auto& held : platform.heldDeletedSpace(index.root())) map.held.push_back({held.program, held.bytes});
    map.snapshots = platform.keepsSnapshots(index.root());

    // The folders worth a line, biggest first within each, from the top down.
    const std::int64_t smallest =
        std::max<std::int64_t>(1, static_cast<std::int64_t>(static_cast<double>(map.totalBytes) * limits.smallestShare));
    auto folderOf = [&](std::uint32_t id) {
        UsageFolder f;
        f.name = folders[id].name;
        f.path = index.pathOf(id);
        f.bytes = folders[id].duBytes;
        f.findingBytes = covered[id];
        f.otherBytes = f.bytes;
        return f;
    };
    map.folders.push_back(folderOf(*top));
    std::deque<std::pair<std::uint32_t, std::uint32_t>> pending{{*top, 0}};  // walk id, map index
    while (!pending.empty()) {
        const auto [id, at] = pending.front();
        pending.pop_front();
        std::vector<std::uint32_t> kids(index.children(id).begin(), index.children(id).end());
        std::stable_sort(kids.begin(), kids.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return folders[a].duBytes > folders[b].duBytes; });
        for (std::uint32_t kid : kids) {
            if (map.folders[at].children.size() == limits.subfolders || map.folders.size() >= limits.folders) break;
            if (folders[kid].duBytes < smallest) break;
            const auto mapped = static_cast<std::uint32_t>(map.folders.size());
            map.folders.push_back(folderOf(kid));
            map.folders[at].children.push_back(mapped);
            map.folders[at].otherBytes -= folders[kid].duBytes;
            pending.emplace_back(kid, mapped);
        }
    }
    return map;
}

}  // namespace velmora::scanner
