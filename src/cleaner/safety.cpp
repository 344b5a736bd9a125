// The path safety check. It judges the text of a path only: the removal that
// follows it is what guards against the file system changing underneath.
#include <array>
#include <string>
#include <string_view>

#include "cleaner/cleaner.h"

namespace velmora::cleaner {

namespace {

// Sensitive places, refused wherever they appear in a path.
constexpr std::array<std::string_view, 13> kProtectedLocations{
    "Library/CloudStorage", "Library/Mobile Documents", "Library/Keychains", "Library/Mail",
    "Library/Messages",     "Library/Photos",           "Library/Containers", "Library/Group Containers",
    "Library/Preferences",  "Library/Accounts",         "Library/Safari",     ".photoslibrary",
    ".ssh",
};

// Cache-like places whose entries may go. The last one stands for the home
// trash, whose location the platform decides.
constexpr std::array<std::string_view, 9> kAllowedPrefixes{
    "Library/Caches/",
    "Library/Logs/",
    "Library/Developer/Xcode/",
    "Library/Developer/CoreSimulator/Devices/",
    "Library/Application Support/MobileSync/Backup/",
    ".npm/",
    ".cache/",
    ".gradle/",
    ".yarn/",
};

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

bool isSafe(std::string_view path, std::string_view homePath, std::string_view trashRelative) {
    const std::string standard = platform::standardizePath(path);
    std::string_view p = standard;

    if (p.size() <= homePath.size() || !p.starts_with(homePath) || p[homePath.size()] != '/') return false;
    if (p.find("/../") != std::string_view::npos) return false;

    // Byte-exact: the home folder's text and its separator come off the front.
    const std::string_view relative = p.substr(homePath.size() + 1);

    for (std::string_view place : kProtectedLocations) {
        if (relative.starts_with(place) || contains(relative, "/", place) || contains(relative, place, "/"))
            return false;
    }

    for (std::string_view prefix : kAllowedPrefixes) {
        if (auto answer = underPrefix(relative, prefix)) return *answer;
    }
    if (!trashRelative.empty()) {
        if (auto answer = underPrefix(relative, trashRelative, "/")) return *answer;
    }

    std::size_t pieces = 0;
    std::string_view first;
    bool hidden = false;
    for (std::size_t i = 0; i <= relative.size();) {
        std::size_t j = relative.find('/', i);
        if (j == std::string_view::npos) j = relative.size();
        std::string_view piece = relative.substr(i, j - i);
        if (!piece.empty()) {
            if (pieces == 0) first = piece;
            ++pieces;
            if (piece.front() == '.') hidden = true;
        }
        i = j + 1;
    }
    if (pieces < 2) return false;
    if (first == "Library") return false;
    if (hidden) return false;
    return true;
}

bool isSafe(const platform::Platform& platform, std::string_view path) {
    return isSafe(path, platform.homeFolder(), platform.trashRelative());
}

}  // namespace velmora::cleaner
