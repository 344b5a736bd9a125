#include "scanner/in_use.h"

#include <algorithm>

namespace velmora::scanner {

InUse::InUse(std::vector<platform::HeldPath> held) : held_(std::move(held)) {
    std::sort(held_.begin(), held_.end(), [](const auto& a, const auto& b) {
        return a.path != b.path ? a.path < b.path : a.pid < b.pid;
    });
}

std::optional<std::string> InUse::holderOf(std::string_view path) const {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    // Everything at or below the path sorts right after it, mixed only with
    // names that merely start with it ("cache-old" after "cache").
    auto it = std::lower_bound(held_.begin(), held_.end(), path,
                               [](const platform::HeldPath& h, std::string_view p) { return h.path < p; });
    for (; it != held_.end() && std::string_view(it->path).starts_with(path); ++it) {
        if (it->path.size() == path.size() || it->path[path.size()] == '/') return it->program;
    }
    return std::nullopt;
}

}  // namespace velmora::scanner
