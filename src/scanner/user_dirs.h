// The user's download and desktop folders on a Linux desktop, as the
// xdg-user-dirs settings name them (a French home keeps its downloads in
// "Téléchargements").
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace velmora::scanner {

struct UserFolders {
    std::optional<std::string> download;
    std::optional<std::string> desktop;
};

// From the text of user-dirs.dirs: "$HOME/..." and absolute values are read;
// a folder outside the home folder, or the home folder itself (which the
// settings use to turn a folder off), is none. A missing entry falls back to
// "Downloads" and "Desktop".
UserFolders parseUserFolders(std::string_view text, const std::string& home);

// The platform's configuration folder's user-dirs.dirs, read once per call.
UserFolders userFolders(const platform::Platform& platform);

}  // namespace velmora::scanner
