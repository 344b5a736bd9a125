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
// allowed as an allowed place, a place the user's settings moved (`moved`)
// or inside the trash, else by the ordinary rule.
bool judgeRelative(std::string_view relative, std::string_view trashRelative, const SafetyPolicy& policy,
                   const std::vector<MovedPlace>& moved) {
    auto isProtected = [&](std::string_view place) {
        return relative.starts_with(place) || contains(relative, "/", place) || contains(relative, place, "/");
    };
    for (std::string_view place : policy.protectedPlaces)
        if (isProtected(place)) return false;
    for (std::string_view place : policy.allowedPlaces)
        if (atOrInsidePlace(relative, place)) return true;
    // A place moved elsewhere in the home: its folder as the settings name it, then the place below.
    for (const auto& place : moved) {
        if (relative.size() > place.folder.size() && relative.starts_with(place.folder) &&
            relative[place.folder.size()] == '/' && atOrInsidePlace(relative.substr(place.folder.size() + 1), place.below))
            return true;
    }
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
            const LayoutProfile& profile, const std::vector<MovedPlace>& moved) {
    const std::string standard = platform::standardizePath(path);
    std::string_view p = standard;

    if (p.size() <= homePath.size() || !p.starts_with(homePath) || p[homePath.size()] != '/') return false;
    if (p.find("/../") != std::string_view::npos) return false;

    // Byte-exact: the home folder's text and its separator come off the front.
    return judgeRelative(p.substr(homePath.size() + 1), trashRelative, profile.safety, moved);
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

namespace {

// The version managers the user's environment moves to another folder of
// the home folder: their versions are allowed there as they are in their
// own folders.
std::vector<MovedPlace> movedManagers(const platform::Platform& platform, const LayoutProfile& profile) {
    std::vector<MovedPlace> moved;
    const std::string& home = platform.homeFolder();
    for (const auto& manager : profile.versionManagers) {
        if (!manager.variable) continue;
        const auto value = platform.folderVariable(manager.variable);
        if (!value || value->front() != '/') continue;
        const std::string folder = platform::standardizePath(*value);
        if (folder.size() <= home.size() + 1 || !isAtOrBelow(folder, home)) continue;
        const std::string relative = folder.substr(home.size() + 1);
        if (relative == manager.folder) continue;
        moved.push_back({relative, std::string(manager.versions) + (manager.perTool ? "/*/*" : "/*")});
    }
    return moved;
}

// Whether `relative` is exactly `place`, component by component.
bool isPlace(std::string_view relative, std::string_view place) {
    while (true) {
        const std::size_t p = place.find('/'), r = relative.find('/');
        const std::string_view piece = relative.substr(0, r);
        if (piece.empty() || !componentMatches(piece, place.substr(0, p), false)) return false;
        if (p == std::string_view::npos || r == std::string_view::npos) return p == r;
        place.remove_prefix(p + 1);
        relative.remove_prefix(r + 1);
    }
}

}  // namespace

SafetyCheck::SafetyCheck(const platform::Platform& platform, const LayoutProfile& profile)
    : platform_(platform),
      profile_(profile),
      userFolders_(ownFolders(platform, profile)),
      moved_(movedManagers(platform, profile)) {}

bool SafetyCheck::allows(std::string_view path) const {
    if (!isSafe(path, platform_.homeFolder(), platform_.trashRelative(), profile_, moved_)) return false;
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

bool SafetyCheck::isAppTrash(std::string_view path) const {
    const auto& snaps = profile_.snaps;
    if (!*snaps.homes || !*snaps.trash) return false;
    const std::string standard = platform::standardizePath(path);
    const std::string& home = platform_.homeFolder();
    if (standard.size() <= home.size() + 1 || !isAtOrBelow(standard, home)) return false;
    const std::string place = std::string(snaps.homes) + "/*/*/" + snaps.trash;
    return isPlace(std::string_view(standard).substr(home.size() + 1), place);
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
        // The home Trash has no path of its own to judge; an app's own Trash
        // is judged as a place of the layout.
        case Kind::emptyTrash:
            return !item.url || !isAppTrash(*item.url) ||
                   (allows(*item.url + "/files") && allows(*item.url + "/info"));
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
