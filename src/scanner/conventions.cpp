/*
 * Orders items by size and splits paths purely as text, without touching the disk. The three path
 * functions share one rule for trailing slashes, so "/a/b/" and "/a/b" give the same answers.
 */
#include "scanner/conventions.h"

#include <algorithm>

namespace velmora::scanner {

std::vector<CleanItem> sortedBySize(std::vector<CleanItem> items) {
    std::stable_sort(items.begin(), items.end(),
                     [](const CleanItem& a, const CleanItem& b) { return a.bytes > b.bytes; });
    return items;
}

namespace {

// The path without trailing separators; a path made only of them stays "/".
std::string_view trimmed(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    return path;
}

}  // namespace

std::string lastComponent(std::string_view path) {
    path = trimmed(path);
    if (path == "/") return "/";
    auto slash = path.rfind('/');
    if (slash == std::string_view::npos) return std::string(path);
    return std::string(path.substr(slash + 1));
}

std::string parentPath(std::string_view path) {
    path = trimmed(path);
    if (path == "/") return "/";
    auto slash = path.rfind('/');
    // A bare name such as "notes" has no folder to report, so the result is empty, unlike
    // "/notes", which gives "/".
    if (slash == std::string_view::npos) return {};
    if (slash == 0) return "/";
    auto parent = path.substr(0, slash);
    // Doubled separators leave a slash behind: "/a//b" cuts to "/a/", trimmed to "/a".
    return std::string(trimmed(parent));
}

std::string pathExtension(std::string_view path) {
    std::string name = lastComponent(path);
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

}  // namespace velmora::scanner
