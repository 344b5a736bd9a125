// Which home-folder layout the program reads and whose words it speaks: the
// Mac home folder (Library/Caches, Xcode, the Finder) or a Linux one
// (~/.cache, Flatpak, XDG folders, Files). Chosen once per process and passed
// to what needs it; never a global.
#pragma once

#include <optional>
#include <string_view>

// GNU dialects (and moc, whose predefined macros come from the compiler in
// its GNU mode) define "linux" as 1; the system is __linux__ everywhere else.
#ifdef linux
#undef linux
#endif

namespace velmora {

enum class Layout { macos, linux };

// "macos" or "linux".
const char* layoutName(Layout layout);
std::optional<Layout> layoutFromName(std::string_view name);

// The layout of the system the program runs on.
Layout hostLayout();

}  // namespace velmora
