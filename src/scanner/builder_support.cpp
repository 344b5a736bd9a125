/*
 * Turns paths and measured sizes into the items a category lists, and decides which of them start
 * selected or blocked. A builder typically gets a size through listable, asks a guard whether a
 * running program uses the place, and hands both results to makeItem. The file tests use lstat, so
 * a link is judged as a link and not as its target. Nothing here keeps state between calls;
 * failures come back as empty values or false.
 */
#include "scanner/builder_support.h"

#include <sys/stat.h>

#include "platform/files.h"
#include "scanner/builders.h"
#include "scanner/conventions.h"
#include "scanner/running_apps.h"

#include "model/format.h"

#include <algorithm>

namespace velmora::scanner::detail {

std::string unreadableText(const LayoutProfile& profile, std::string_view id) {
    const CategoryEntry* entry = profile.category(id);
    // An unknown id and an entry without a text both give an empty string, so the null pointer
    // never reaches std::string.
    return entry && entry->unreadable ? entry->unreadable : "";
}

CleanItem makeItem(std::string name, std::string detail, std::string url, std::int64_t bytes, CleanAction action,
                   bool selected, std::optional<std::string> blockedReason) {
    CleanItem item;
    item.id = Uuid::random();
    item.name = std::move(name);
    item.detail = std::move(detail);
    item.url = std::move(url);
    item.bytes = bytes;
    item.action = std::move(action);
    // A blocked item starts unselected even when the caller asks for it selected.
    item.selected = selected && !blockedReason;
    item.blockedReason = std::move(blockedReason);
    return item;
}

CleanItem makeItem(const ScanContext& ctx, std::string name, std::string detail, std::string url,
                   const Measured& size, CleanAction action, bool selected, std::optional<std::string> blockedReason) {
    // The detail grows in steps, compression first and sharing last, and must be complete before
    // it is moved into the item below.
    const Words& words = ctx.profile.words;
    auto more = [&](std::string_view text) { detail = detail.empty() ? std::string(text) : fill(words.detailMore, detail, text); };
    // Compressed, it takes less than it holds: what it takes is its size.
    if (size.compressionUnknown)
        more(words.compressedUnknown);
    else if (size.beforeCompression > size.bytes)
        more(fill(words.compressedAbout, formatBytes(size.bytes), formatBytes(size.beforeCompression)));
    // What it shares with folders outside it, or with other files or a
    // snapshot, stays when it goes: said in its detail, since its size leaves it out.
    if (size.shared > 0)
        detail = fill(size.sharesBlocks ? words.sharedBlocksStays : words.sharedStays, detail, formatBytes(size.shared));
    CleanItem item = makeItem(std::move(name), std::move(detail), std::move(url), size.bytes, std::move(action),
                              selected, std::move(blockedReason));
    item.sharedBytes = size.shared;
    item.sharesBlocks = size.sharesBlocks;
    return item;
}

GuardDecision nameGuard(const Words& words, std::string_view folderName, const std::vector<RunningApp>& apps) {
    if (auto app = runningAppName(folderName, apps)) return {fill(words.inUse, *app), false};
    return {std::nullopt, true};
}

GuardDecision inUseGuard(const ScanContext& ctx, const std::string& path, const std::vector<RunningApp>& apps,
                         std::optional<std::string_view> folderName) {
    // The name is tried first, and a block found there ends the check; a null ctx.inUse skips the
    // path test.
    if (folderName) {
        GuardDecision byName = nameGuard(ctx.profile.words, *folderName, apps);
        if (byName.blockedReason) return byName;
    }
    if (ctx.inUse) {
        if (auto program = ctx.inUse->holderOf(path)) return {fill(ctx.profile.words.inUse, *program), false};
    }
    return {std::nullopt, true};
}

bool isProtectedName(std::string_view name, const std::vector<std::string>& fragments) {
    // Only the name is lowercased, so fragments must already be lowercase to match; an empty
    // fragment matches every name.
    const std::string lower = lowercased(name);
    for (const auto& fragment : fragments) {
        if (lower.find(fragment) != std::string::npos) return true;
    }
    return false;
}

bool isRealFolder(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRealFolderBelow(const std::string& folder, std::string_view relative) {
    // lstat refuses a link only in the last component, so each step is tested in turn. The
    // starting folder itself is not tested, and an empty relative path gives true.
    std::string path = folder;
    for (const auto& piece : splitNonEmpty(relative, "/")) {
        path += '/';
        path += piece;
        if (!isRealFolder(path)) return false;
    }
    return true;
}

bool isRegularFile(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::vector<std::string> entriesOrEmpty(const std::string& folder) {
    auto listed = platform::listChildren(folder);
    return listed ? std::move(*listed) : std::vector<std::string>{};
}

std::string removingAll(std::string_view s, std::string_view what) {
    // An empty search text is found at every position without advancing, so the loop below would
    // never end.
    if (what.empty()) return std::string(s);
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t j = s.find(what, i);
        if (j == std::string_view::npos) {
            out.append(s.substr(i));
            break;
        }
        out.append(s.substr(i, j - i));
        // The search resumes in the source, so text joined by a removal is not matched again:
        // "aabb" without "ab" gives "ab".
        i = j + what.size();
    }
    return out;
}

std::vector<std::string> splitNonEmpty(std::string_view s, std::string_view separator) {
    std::vector<std::string> pieces;
    std::size_t i = 0;
    while (i <= s.size()) {
        // An empty separator yields the whole text as one piece. With "/", "a//b" gives "a" and
        // "b", since the empty stretch between the slashes fails j > i.
        std::size_t j = separator.empty() ? std::string_view::npos : s.find(separator, i);
        if (j == std::string_view::npos) j = s.size();
        if (j > i) pieces.emplace_back(s.substr(i, j - i));
        i = j + (separator.empty() ? 1 : separator.size());
    }
    return pieces;
}

}  // namespace velmora::scanner::detail

namespace velmora::scanner {

std::optional<Measured> ScanContext::listable(const std::string& path, std::int64_t minimum, bool contentsOnly) const {
    if (platform::resourceFlag(path, platform::ResourceKey::isSymbolicLink)) return std::nullopt;
    Measured size = measure(path);
    if (contentsOnly && profile.countsOwnBlocks) {
        // The folder's own blocks stay with it.
        struct stat st;
        // st_blocks counts 512-byte units, so 8 blocks take off 4096 bytes. The minimum is tested
        // afterwards: 1,003,000 bytes become 998,904 and miss a minimum of 1,000,000. If lstat
        // fails, the size stays as measured.
        if (::lstat(path.c_str(), &st) == 0)
            size.bytes = std::max<std::int64_t>(0, size.bytes - static_cast<std::int64_t>(st.st_blocks) * 512);
    }
    if (size.bytes < minimum) return std::nullopt;
    return size;
}

}  // namespace velmora::scanner
