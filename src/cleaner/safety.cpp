// The path safety check. It judges the text of a path only: the removal that
// follows it is what guards against the file system changing underneath.
#include <algorithm>
#include <array>
#include <string>
#include <string_view>

#include "cleaner/safety.h"

#include "model/text.h"
#include "platform/files.h"
#include "platform/user_dirs.h"

namespace velmora::cleaner {

namespace {

// Whether one name of a path matches one component of a place, as the
// policy's places are read (nameMatches). A place taken literally (the trash,
// which the system names) has no wildcards.
bool componentMatches(std::string_view piece, std::string_view pattern, bool literal) {
    return literal ? piece == pattern : nameMatches(piece, pattern);
}

// Whether `relative` is `place` or lies inside it, name by name.
bool atOrInsidePlace(std::string_view relative, std::string_view place, bool literal = false) {
    while (!place.empty()) {
        const std::size_t p = place.find('/');
        const std::string_view pattern = place.substr(0, p);
        const std::size_t r = relative.find('/');
        const std::string_view piece = relative.substr(0, r);
        if (piece.empty() || !componentMatches(piece, pattern, literal)) return false;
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

// The path's text as the policy reads it: refused as a protected place,
// allowed as an allowed place or inside the trash, else by the ordinary rule.
bool judgeRelative(std::string_view relative, std::string_view trashRelative, const SafetyPolicy& policy) {
    auto isProtected = [&](std::string_view place) {
        return relative.starts_with(place) || contains(relative, "/", place) || contains(relative, place, "/");
    };
    for (std::string_view place : policy.protectedPlaces)
        if (isProtected(place)) return false;
    for (std::string_view place : policy.allowedPlaces)
        if (atOrInsidePlace(relative, place)) return true;
    // Inside the trash, never the trash itself; its names are taken as the
    // system gives them.
    if (!trashRelative.empty() && relative.size() > trashRelative.size() + 1 && relative[trashRelative.size()] == '/' &&
        atOrInsidePlace(relative, trashRelative, true))
        return true;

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
    const auto& refusedTops = policy.refusedTopFolders;
    if (std::find(refusedTops.begin(), refusedTops.end(), first) != refusedTops.end()) return false;
    // A project's hidden build folder (".venv", ".tox") may go, where
    // nothing above it is hidden.
    const auto& buildNames = policy.hiddenBuildFolders;
    if (hidden == 1 && last.front() == '.' && std::find(buildNames.begin(), buildNames.end(), last) != buildNames.end())
        return true;
    return hidden == 0;
}

}  // namespace

bool isSafe(std::string_view path, std::string_view homePath, std::string_view trashRelative,
            const LayoutProfile& profile) {
    const std::string standard = platform::standardizePath(path);
    std::string_view p = standard;

    if (p.size() <= homePath.size() || !p.starts_with(homePath) || p[homePath.size()] != '/') return false;
    if (p.find("/../") != std::string_view::npos) return false;

    // Byte-exact: the home folder's text and its separator come off the front.
    return judgeRelative(p.substr(homePath.size() + 1), trashRelative, profile.safety);
}

namespace {

// The user's own folders, where the layout reads them from the desktop's
// settings. A Mac's lie directly in the home folder, which is refused anyway.
// One that is a link to a folder elsewhere in the home makes that folder the
// user's too: "~/Music" leading to "~/storage/Music" is their music.
std::vector<std::string> ownFolders(const platform::Platform& platform, const LayoutProfile& profile) {
    if (profile.downloadPlaces != DownloadPlaces::userDirs) return {};
    std::vector<std::string> folders = platform::userFolders(platform).all();
    const std::string& home = platform.homeFolder();
    const std::size_t named = folders.size();
    for (std::size_t i = 0; i < named; ++i) {
        const auto real = platform::realPath(folders[i]);
        if (!real || *real == folders[i] || !isAtOrBelow(*real, home)) continue;
        if (std::find(folders.begin(), folders.end(), *real) == folders.end()) folders.push_back(*real);
    }
    return folders;
}

}  // namespace

SafetyCheck::SafetyCheck(const platform::Platform& platform, const LayoutProfile& profile)
    : platform_(platform), profile_(profile), userFolders_(ownFolders(platform, profile)) {}

bool SafetyCheck::allows(std::string_view path) const {
    if (!isSafe(path, platform_.homeFolder(), platform_.trashRelative(), profile_)) return false;
    const std::string standard = platform::standardizePath(path);
    for (const auto& folder : userFolders_) {
        // The folder itself, or one that holds it.
        if (isAtOrBelow(folder, standard)) return false;
    }
    return true;
}

bool SafetyCheck::isEmulatorFolder(const std::string& path) const {
    constexpr std::string_view kAvd = ".avd";
    if (!*profile_.android.emulators) return false;
    const std::string standard = platform::standardizePath(path);
    const std::string folder = platform_.inHome(profile_.android.emulators) + "/";
    if (!standard.starts_with(folder)) return false;
    const std::string_view name = std::string_view(standard).substr(folder.size());
    return name.size() > kAvd.size() && name.ends_with(kAvd) && name.find('/') == std::string_view::npos;
}

bool SafetyCheck::allowsItem(const CleanItem& item) const {
    using Kind = CleanAction::Kind;
    // No default: a new action must say here what it is judged by.
    switch (item.action.kind) {
        case Kind::remove:
        case Kind::removeContents:
        case Kind::trash: return item.url && allows(*item.url);
        case Kind::resetEmulator: return item.url && isEmulatorFolder(*item.url);
        case Kind::resetSimulator: return isSimulatorId(item.action.udid);
        case Kind::emptyTrash: return true;
    }
    return false;
}

bool isSafe(const platform::Platform& platform, std::string_view path, const LayoutProfile& profile) {
    return SafetyCheck(platform, profile).allows(path);
}

bool isSimulatorId(const std::string& udid) {
    if (udid.size() != 36) return false;
    for (std::size_t i = 0; i < udid.size(); ++i) {
        const char c = udid[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const bool ok = dash ? c == '-' : (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F');
        if (!ok) return false;
    }
    return true;
}

}  // namespace velmora::cleaner
