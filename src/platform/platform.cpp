/*
 * Answers what depends on no system call: paths below the home folder, built from the virtual
 * homeFolder() and trashRelative() so that each implementation's own values apply, fixed texts and
 * limits for tools, and path clean-up. The path functions work on text alone, so ".." cancels the
 * name before it even where that name is a link.
 */
#include "platform/platform.h"

#include <vector>

namespace velmora::platform {

std::string Platform::inHome(std::string_view relative) const {
    std::string out = homeFolder();
    out += '/';
    out += relative;
    return out;
}

std::string Platform::trashFilesFolder() const { return inHome(trashRelative()) + "/files"; }

std::string defaultToolPath(Tool tool) {
    switch (tool) {
        case Tool::xcrun: return "/usr/bin/xcrun";
        case Tool::mdfind: return "/usr/bin/mdfind";
        case Tool::gio: return "/usr/bin/gio";
    }
    return {};
}

const char* toolName(Tool tool) {
    switch (tool) {
        case Tool::xcrun: return "xcrun";
        case Tool::mdfind: return "mdfind";
        case Tool::gio: return "gio";
    }
    return "";
}

ToolLimits defaultToolLimits(ToolTask task) {
    ToolLimits limits;
    limits.deadline = task == ToolTask::listing ? std::chrono::milliseconds(60'000) : std::chrono::milliseconds(300'000);
    return limits;
}

// Matches exactly, case included. A new Tool needs its line here as well as in both switches
// above.
std::optional<Tool> toolFromName(std::string_view name) {
    if (name == "xcrun") return Tool::xcrun;
    if (name == "mdfind") return Tool::mdfind;
    if (name == "gio") return Tool::gio;
    return std::nullopt;
}

std::string standardizePath(std::string_view path) {
    const bool absolute = !path.empty() && path.front() == '/';
    // These views point into `path`; the text is copied only when `out` is joined.
    std::vector<std::string_view> parts;
    std::size_t i = 0;
    while (i <= path.size()) {
        std::size_t j = path.find('/', i);
        if (j == std::string_view::npos) j = path.size();
        std::string_view piece = path.substr(i, j - i);
        if (piece.empty() || piece == ".") {
            // skip
        } else if (piece == "..") {
            // "/a/./b/../c" drops "b" and gives "/a/c". A relative "../../a" keeps both "..",
            // while "/.." stays at the root.
            if (!parts.empty() && parts.back() != "..") {
                parts.pop_back();
            } else if (!absolute) {
                parts.push_back(piece);
            }
        } else {
            parts.push_back(piece);
        }
        // After the last piece `j` is the size, so this steps past it and ends the loop.
        i = j + 1;
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t k = 0; k < parts.size(); ++k) {
        if (k) out += '/';
        out += parts[k];
    }
    if (out.empty()) out = absolute ? "/" : ".";
    return out;
}

// The result is a view into the caller's text and must not outlive it.
std::string_view baseName(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (auto slash = path.rfind('/'); slash != std::string_view::npos) path.remove_prefix(slash + 1);
    return path;
}

}  // namespace velmora::platform
