#include "platform/held_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <tuple>

#include "platform/files.h"

namespace velmora::platform {

namespace {

auto identity(const HeldPath& h) { return std::tuple(h.device, h.inode); }

// The holder of the first file or folder below `path`, the path itself
// included, that `held` (sorted by identity) names; the walk goes through
// descriptors, never follows a link and stays on the device it starts on.
std::optional<std::string> holderInTree(const std::string& path, const std::vector<HeldPath>& held) {
    auto holderOfStat = [&](const struct stat& st) -> std::optional<std::string> {
        const HeldPath key{{}, 0, {}, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
        auto it = std::lower_bound(held.begin(), held.end(), key,
                                   [](const HeldPath& a, const HeldPath& b) { return identity(a) < identity(b); });
        if (it != held.end() && identity(*it) == identity(key)) return it->program;
        return std::nullopt;
    };
    struct stat top;
    if (::lstat(path.c_str(), &top) != 0) return std::nullopt;
    if (auto who = holderOfStat(top)) return who;
    if (!S_ISDIR(top.st_mode)) return std::nullopt;
    const dev_t device = top.st_dev;
    const bool anyOnDevice = std::any_of(held.begin(), held.end(), [&](const HeldPath& h) {
        return h.device == static_cast<std::uint64_t>(device);
    });
    if (!anyOnDevice) return std::nullopt;

    constexpr int kFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    std::vector<Fd> pending;
    pending.emplace_back(openatNoAtime(AT_FDCWD, path.c_str(), kFolder));
    std::vector<char> buffer(64 * 1024);
    std::optional<std::string> found;
    while (!pending.empty() && !found) {
        Fd folder = std::move(pending.back());
        pending.pop_back();
        if (!folder) continue;
        forEachEntry(folder.get(), buffer.data(), buffer.size(), [&](const char* name, unsigned char) {
            if (found) return;
            struct stat st;
            if (::fstatat(folder.get(), name, &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0) return;
            if (st.st_dev != device) return;
            if ((found = holderOfStat(st))) return;
            if (S_ISDIR(st.st_mode)) pending.emplace_back(openatNoAtime(folder.get(), name, kFolder));
        });
    }
    return found;
}

}  // namespace

HeldFiles::HeldFiles(std::vector<HeldPath> held) {
    for (auto& h : held) (h.byIdentity() ? byIdentity_ : byPath_).push_back(std::move(h));
    std::sort(byPath_.begin(), byPath_.end(), [](const auto& a, const auto& b) {
        return a.path != b.path ? a.path < b.path : a.pid < b.pid;
    });
    std::sort(byIdentity_.begin(), byIdentity_.end(), [](const auto& a, const auto& b) {
        return identity(a) != identity(b) ? identity(a) < identity(b) : a.pid < b.pid;
    });
}

std::optional<std::string> HeldFiles::holderOf(std::string_view path) const {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    // Everything at or below the path sorts right after it, mixed only with
    // names that merely start with it ("cache-old" after "cache").
    auto it = std::lower_bound(byPath_.begin(), byPath_.end(), path,
                               [](const HeldPath& h, std::string_view p) { return h.path < p; });
    for (; it != byPath_.end() && std::string_view(it->path).starts_with(path); ++it) {
        if (it->path.size() == path.size() || it->path[path.size()] == '/') return it->program;
    }
    if (byIdentity_.empty()) return std::nullopt;
    return holderInTree(std::string(path), byIdentity_);
}

}  // namespace velmora::platform
