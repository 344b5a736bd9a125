// The path safety check. It judges the text of a path only: the removal that
// follows it is what guards against the file system changing underneath.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "cleaner/cleaner.h"

namespace velmora::cleaner {

namespace {

// Whether one path component matches one component of a place.
bool componentMatches(std::string_view piece, std::string_view pattern) {
    if (pattern == "*") return true;
    if (pattern.starts_with("*")) return piece.size() > pattern.size() - 1 && piece.ends_with(pattern.substr(1));
    return piece == pattern;
}

// Whether `relative` is `place` or lies inside it.
bool atOrInsidePlace(std::string_view relative, std::string_view place) {
    while (!place.empty()) {
        const std::size_t p = place.find('/');
        const std::string_view pattern = place.substr(0, p);
        const std::size_t r = relative.find('/');
        const std::string_view piece = relative.substr(0, r);
        if (piece.empty() || !componentMatches(piece, pattern)) return false;
        if (p == std::string_view::npos) return true;
        if (r == std::string_view::npos) return false;
        place.remove_prefix(p + 1);
        relative.remove_prefix(r + 1);
    }
    return false;
}

bool contains(std::string_view text, std::string_view a, std::string_view b) {
    // Whether text contains a immediately followed by b, without building a+b.
    for (std::size_t at = text.find(a); at != std::string_view::npos; at = text.find(a, at + 1)) {
        if (text.substr(at + a.size()).starts_with(b)) return true;
    }
    return false;
}

// Answers step 6 for one prefix, or nothing when the prefix does not apply.
std::optional<bool> underPrefix(std::string_view relative, std::string_view prefix, std::string_view suffix = {}) {
    if (!relative.starts_with(prefix)) return std::nullopt;
    std::string_view rest = relative.substr(prefix.size());
    if (!rest.starts_with(suffix)) return std::nullopt;
    return rest.size() > suffix.size();
}

}  // namespace

bool isSafe(std::string_view path, std::string_view homePath, std::string_view trashRelative,
            const LayoutProfile& profile) {
    const std::string standard = platform::standardizePath(path);
    std::string_view p = standard;

    if (p.size() <= homePath.size() || !p.starts_with(homePath) || p[homePath.size()] != '/') return false;
    if (p.find("/../") != std::string_view::npos) return false;

    // Byte-exact: the home folder's text and its separator come off the front.
    const std::string_view relative = p.substr(homePath.size() + 1);

    auto isProtected = [&](std::string_view place) {
        return relative.starts_with(place) || contains(relative, "/", place) || contains(relative, place, "/");
    };
    for (std::string_view place : profile.protectedLocations)
        if (isProtected(place)) return false;
    // No default: a new way of reading the allowed places must say here how.
    switch (profile.allowedMatch) {
        case AllowedMatch::prefix:
            for (std::string_view prefix : profile.allowedPlaces)
                if (auto answer = underPrefix(relative, prefix)) return *answer;
            break;
        case AllowedMatch::components:
            for (std::string_view place : profile.allowedPlaces)
                if (atOrInsidePlace(relative, place)) return true;
            break;
    }
    if (!trashRelative.empty()) {
        if (auto answer = underPrefix(relative, trashRelative, "/")) return *answer;
    }

    std::size_t pieces = 0;
    std::string_view first, last;
    int hidden = 0;
    for (std::size_t i = 0; i <= relative.size();) {
        std::size_t j = relative.find('/', i);
        if (j == std::string_view::npos) j = relative.size();
        std::string_view piece = relative.substr(i, j - i);
        if (!piece.empty()) {
            if (pieces == 0) first = piece;
            last = piece;
            ++pieces;
            if (piece.front() == '.') ++hidden;
        }
        i = j + 1;
    }
    if (pieces < 2) return false;
    if (first == "Library") return false;
    // A project's hidden build folder (".venv", ".tox") may go, where
    // nothing above it is hidden.
    const auto& buildNames = profile.hiddenBuildFolders;
    if (hidden == 1 && last.front() == '.' && std::find(buildNames.begin(), buildNames.end(), last) != buildNames.end())
        return true;
    if (hidden > 0) return false;
    return true;
}

bool isSafe(const platform::Platform& platform, std::string_view path, const LayoutProfile& profile) {
    return isSafe(path, platform.homeFolder(), platform.trashRelative(), profile);
}

}  // namespace velmora::cleaner
