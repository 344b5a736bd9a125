#include "platform/held_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <tuple>

#include "platform/files.h"

namespace velmora::platform {

namespace {

auto identity(const HeldPath& h) { return std::tuple(h.device, h.inode); }

// Which holder an item names when several programs hold something below it:
// the processes change from one scan to the next, the order of their names
// does not.
bool namedBefore(const HeldPath& a, const HeldPath& b) {
    if (a.application != b.application) return a.application;
    return a.program < b.program;
}

// The holder to name, of those seen so far.
struct Choice {
    const HeldPath* best = nullptr;
    void offer(const HeldPath& h) {
        if (!best || namedBefore(h, *best)) best = &h;
    }
    // Whether nothing else can come before it any more: it is `first`, the
    // holder that comes before every other.
    bool settled(const HeldPath& first) const { return best && !namedBefore(first, *best); }
};

// Offers `choice` the holders of the files and folders below `path`, the path
// itself included, that `held` (sorted by identity) names; `first` is the one
// of them that comes first, which ends the walk when seen. The walk goes
// through descriptors, never follows a link and stays on the device it starts on.
void holdersInTree(const std::string& path, const std::vector<HeldPath>& held, const HeldPath& first,
                   Choice& choice) {
    auto offerStat = [&](const struct stat& st) {
        const HeldPath key{{}, 0, {}, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
        auto [from, to] = std::equal_range(held.begin(), held.end(), key, [](const HeldPath& a, const HeldPath& b) {
            return identity(a) < identity(b);
        });
        for (; from != to; ++from) choice.offer(*from);
    };
    struct stat top;
    if (::lstat(path.c_str(), &top) != 0) return;
    offerStat(top);
    if (!S_ISDIR(top.st_mode) || choice.settled(first)) return;
    const dev_t device = top.st_dev;
    const bool anyOnDevice = std::any_of(held.begin(), held.end(), [&](const HeldPath& h) {
        return h.device == static_cast<std::uint64_t>(device);
    });
    if (!anyOnDevice) return;

    constexpr int kFolder = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    std::vector<Fd> pending;
    pending.emplace_back(openatNoAtime(AT_FDCWD, path.c_str(), kFolder));
    std::vector<char> buffer(64 * 1024);
    while (!pending.empty() && !choice.settled(first)) {
        Fd folder = std::move(pending.back());
        pending.pop_back();
        if (!folder) continue;
        forEachEntry(folder.get(), buffer.data(), buffer.size(), [&](const char* name, unsigned char) {
            struct stat st;
            if (::fstatat(folder.get(), name, &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0) return;
            if (st.st_dev != device) return;
            offerStat(st);
            if (S_ISDIR(st.st_mode)) pending.emplace_back(openatNoAtime(folder.get(), name, kFolder));
        });
    }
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
    Choice choice;
    // Everything at or below the path sorts right after it, mixed only with
    // names that merely start with it ("cache-old" after "cache").
    auto it = std::lower_bound(byPath_.begin(), byPath_.end(), path,
                               [](const HeldPath& h, std::string_view p) { return h.path < p; });
    for (; it != byPath_.end() && std::string_view(it->path).starts_with(path); ++it) {
        if (it->path.size() == path.size() || it->path[path.size()] == '/') choice.offer(*it);
    }
    // Files known only by identity are looked for below the path only when
    // one of them could be named before what was found.
    if (!byIdentity_.empty()) {
        const HeldPath& first = *std::min_element(byIdentity_.begin(), byIdentity_.end(), namedBefore);
        if (!choice.settled(first)) holdersInTree(std::string(path), byIdentity_, first, choice);
    }
    if (!choice.best) return std::nullopt;
    return choice.best->program;
}

}  // namespace velmora::platform
