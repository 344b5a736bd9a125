/*
 * Turns a layout into its lower-case name and back, and picks the host's layout at compile time:
 * macOS for Apple targets, Linux otherwise.
 */
#include "layouts/layout.h"

namespace velmora {

const char* layoutName(Layout layout) {
    switch (layout) {
        case Layout::macos: return "macos";
        case Layout::linux: return "linux";
    }
    return "";
}

std::optional<Layout> layoutFromName(std::string_view name) {
    if (name == "macos") return Layout::macos;
    if (name == "linux") return Layout::linux;
    return std::nullopt;
}

Layout hostLayout() {
#ifdef __APPLE__
    return Layout::macos;
#else
    return Layout::linux;
#endif
}

}  // namespace velmora
