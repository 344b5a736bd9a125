// The user's own folders on a Linux desktop (desktop, downloads, documents,
// music, pictures, videos, templates, public share), as the xdg-user-dirs
// settings name them: a French home keeps its downloads in "Téléchargements".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace velmora::platform {

struct UserFolders {
    std::optional<std::string> download;
    std::optional<std::string> desktop;
    std::optional<std::string> documents;
    std::optional<std::string> music;
    std::optional<std::string> pictures;
    std::optional<std::string> videos;
    std::optional<std::string> templates;
    std::optional<std::string> publicShare;
    // The settings send downloads, or the desktop, to the home folder itself:
    // no folder of its own (`download` or `desktop` is none), yet that is
    // where they land.
    bool downloadIsHome = false;
    bool desktopIsHome = false;

    // Every folder named, in the order above, each once.
    std::vector<std::string> all() const;
};

// From the text of user-dirs.dirs: "$HOME/..." and absolute values are read;
// a folder outside the home folder, or the home folder itself (which the
// settings use to turn a folder off), is none. A missing entry falls back to
// the folder the desktop makes by default ("Downloads", "Desktop",
// "Documents", "Music", "Pictures", "Videos", "Templates", "Public").
UserFolders parseUserFolders(std::string_view text, const std::string& home);

// The platform's configuration folder's user-dirs.dirs, read once per call.
UserFolders userFolders(const Platform& platform);

}  // namespace velmora::platform
