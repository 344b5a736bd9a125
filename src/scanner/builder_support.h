// Small pieces every category builder shares: the category shell with its fixed
// texts, item construction, the running-application name guard and a few
// string tests on raw file-name bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "layouts/profile.h"
#include "model/records.h"
#include "scanner/builders.h"

namespace velmora::scanner::detail {

// What a category says when its place cannot be read.
std::string unreadableText(const LayoutProfile& profile, std::string_view id);

// An item of what was measured: its size is what deleting it frees, and
// what it shares with folders elsewhere (which stays) is said in its detail.
CleanItem makeItem(const ScanContext& ctx, std::string name, std::string detail, std::string url,
                   const Measured& size, CleanAction action, bool selected,
                   std::optional<std::string> blockedReason = std::nullopt);
// An item whose size is a sum of its own (the Trash's entries, what resetting an emulator erases).
CleanItem makeItem(std::string name, std::string detail, std::string url, std::int64_t bytes, CleanAction action,
                   bool selected,
                   std::optional<std::string> blockedReason = std::nullopt);

// What the running-application guard decides for one folder name.
struct GuardDecision {
    std::optional<std::string> blockedReason;
    bool selected = true;
};
GuardDecision nameGuard(const Words& words, std::string_view folderName, const std::vector<RunningApp>& apps);
// The name guard when a name is given, then, where the profile blocks what
// processes hold, whether one holds the path.
GuardDecision inUseGuard(const ScanContext& ctx, const std::string& path, const std::vector<RunningApp>& apps = {},
                         std::optional<std::string_view> folderName = std::nullopt);

// True when the lower-cased name contains one of the fragments.
bool isProtectedName(std::string_view name, const std::vector<std::string>& fragments);

// Whether `path` is a folder itself, not a link to one.
bool isRealFolder(const std::string& path);
// Whether `relative` below `folder` is a real folder at every step, no link
// on the way ("Service Worker/CacheStorage" is two steps).
bool isRealFolderBelow(const std::string& folder, std::string_view relative);
// Whether `path` is a regular file itself, not a link to one.
bool isRegularFile(const std::string& path);

// The direct entries of a folder; an unreadable folder counts as empty.
std::vector<std::string> entriesOrEmpty(const std::string& folder);

inline bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
inline bool endsWith(std::string_view s, std::string_view p) {
    return s.size() >= p.size() && s.substr(s.size() - p.size()) == p;
}
// Every occurrence of `what` removed, scanning left to right.
std::string removingAll(std::string_view s, std::string_view what);
// Pieces between separators, empty pieces dropped.
std::vector<std::string> splitNonEmpty(std::string_view s, std::string_view separator);

}  // namespace velmora::scanner::detail
