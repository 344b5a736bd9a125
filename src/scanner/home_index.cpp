#include "scanner/home_index.h"

#include "platform/platform.h"

#include <sys/stat.h>

#include <algorithm>
#include <tuple>

namespace velmora::scanner {

HomeIndex::HomeIndex(std::string root, FolderIndex raw)
    : root_(std::move(root)), folders_(std::move(raw.folders)), found_(std::move(raw.found)) {
    while (root_.size() > 1 && root_.back() == '/') root_.pop_back();
    const std::size_t n = folders_.size();
    if (n == 0) return;
    for (std::size_t i = 0; i < n; ++i) {
        Folder& folder = folders_[i];
        folder.bytes = folder.own;
        folder.duBytes = folder.own;
        folder.shared = 0;
        if (folder.unreadable) ++unreadable_;
    }

    // Files with several links: each counts once, in the smallest folder that
    // holds all the links seen (for du's figure) and, when those are all the
    // links it has, for what deleting frees. Every folder below that one, and
    // every folder above it when some links lie outside, shares it.
    auto& links = raw.links;
    std::sort(links.begin(), links.end(), [](const IndexedLink& a, const IndexedLink& b) {
        return std::tie(a.device, a.inode, a.folder) < std::tie(b.device, b.inode, b.folder);
    });
    auto lowestCommon = [&](std::uint32_t a, std::uint32_t b) {
        while (folders_[a].depth > folders_[b].depth) a = folders_[a].parent;
        while (folders_[b].depth > folders_[a].depth) b = folders_[b].parent;
        while (a != b) {
            a = folders_[a].parent;
            b = folders_[b].parent;
        }
        return a;
    };
    std::vector<std::uint32_t> stamp(n, 0);
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < links.size();) {
        std::size_t j = i;
        while (j < links.size() && links[j].device == links[i].device && links[j].inode == links[i].inode) ++j;
        ++group;
        const std::int64_t bytes = links[i].bytes;
        const bool allSeen = j - i >= links[i].links;
        std::uint32_t common = links[i].folder;
        for (std::size_t k = i + 1; k < j; ++k) common = lowestCommon(common, links[k].folder);
        folders_[common].duBytes += bytes;
        if (allSeen) folders_[common].bytes += bytes;
        auto share = [&](std::uint32_t from, bool upToTheTop) {
            for (std::uint32_t at = from;;) {
                if (!upToTheTop && at == common) return;
                if (stamp[at] == group) return;
                stamp[at] = group;
                folders_[at].shared += bytes;
                if (at == 0) return;
                at = folders_[at].parent;
            }
        };
        for (std::size_t k = i; k < j; ++k) share(links[k].folder, false);
        if (!allSeen) share(common, true);
        i = j;
    }

    // From the deepest folders up: each folder adds up what it holds.
    for (std::size_t i = n - 1; i > 0; --i) {
        Folder& parent = folders_[folders_[i].parent];
        parent.bytes += folders_[i].bytes;
        parent.duBytes += folders_[i].duBytes;
    }

    const std::string prefix = root_ == "/" ? "/" : root_ + "/";
    for (auto& point : raw.mountPoints) mountPoints_.push_back(prefix + point);
}

HomeIndex::Ids HomeIndex::children(std::uint32_t id) const {
    if (id >= folders_.size()) return {};
    const Folder& folder = folders_[id];
    return Ids(folder.firstChild, folder.firstChild + folder.childCount);
}

std::optional<std::uint32_t> HomeIndex::find(std::string_view path) const {
    if (folders_.empty()) return std::nullopt;
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (!path.starts_with(root_)) return std::nullopt;
    path.remove_prefix(root_.size());
    if (!path.empty() && path.front() != '/' && root_ != "/") return std::nullopt;
    std::uint32_t at = 0;
    while (!path.empty()) {
        while (!path.empty() && path.front() == '/') path.remove_prefix(1);
        if (path.empty()) break;
        const std::string_view name = path.substr(0, path.find('/'));
        path.remove_prefix(name.size());
        if (name == "." || name == "..") return std::nullopt;
        const Ids kids = children(at);
        const auto it = std::ranges::lower_bound(kids, name, std::less<>{},
                                                 [&](std::uint32_t id) -> std::string_view { return folders_[id].name; });
        if (it == kids.end() || folders_[*it].name != name) return std::nullopt;
        at = *it;
    }
    return at;
}

std::string HomeIndex::pathOf(std::uint32_t id) const {
    const std::string below = pathBelowRoot(id, [&](std::uint32_t n) -> const Folder& { return folders_[n]; });
    if (below.empty()) return root_;
    return root_ == "/" ? "/" + below : root_ + "/" + below;
}

const HomeIndex& SizeBook::index() {
    if (!index_) index_ = walk_();
    return *index_;
}

Measured SizeBook::measure(const std::string& path) {
    const HomeIndex& home = index();
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return {};
    if (S_ISDIR(st.st_mode)) {
        const std::string standard = platform::standardizePath(path);
        if (auto id = home.find(standard)) return {home.at(*id).bytes, home.at(*id).shared};
        // Another drive mounted there, or below one: never measured.
        for (const auto& point : home.mountPoints())
            if (standard == point || standard.starts_with(point + "/")) return {};
    }
    return measurer_.measure(path);
}

}  // namespace velmora::scanner
