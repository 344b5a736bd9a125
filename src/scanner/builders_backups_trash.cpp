// Device backups and the Trash: the two places whose unreadability means the
// program lacks Full Disk Access.
#include <fcntl.h>
#include <plist/plist.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/desktop_entries.h"
#include "platform/files.h"
#include "scanner/builder_support.h"
#include "scanner/builders.h"
#include "scanner/conventions.h"
#include "scanner/dates.h"
#include "scanner/property_list.h"

namespace velmora::scanner {

using namespace detail;

namespace {

// Real backup property lists are a few megabytes at most; anything far larger
// is not one, and is not worth holding in memory.
constexpr std::size_t kMaximumPlistBytes = 64u << 20;

// Seconds from 1970-01-01 to 2001-01-01, the epoch of property-list dates.
constexpr std::int64_t kPlistEpoch = 978'307'200;

struct PlistFree {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};

std::uint64_t bigEndian(const unsigned char* p, std::size_t n) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

// A date node's own figure: seconds from 2001-01-01 as a double. The library
// hands dates out only as 32-bit seconds, which cannot hold anything before
// 1933 or after 2069 (and a date of 1e300 or NaN does not convert at all); its
// binary form of the node keeps the double itself: the marker 0x33 and eight
// bytes, big-endian.
std::optional<double> dateSeconds(plist_t date) {
    char* raw = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(date, &raw, &length);
    if (!raw) return std::nullopt;
    std::unique_ptr<char, void (*)(char*)> owned(raw, [](char* p) { plist_to_bin_free(p); });
    constexpr std::size_t kHeader = 8, kTrailer = 32;
    if (length < kHeader + 9 + kTrailer) return std::nullopt;
    const auto* bytes = reinterpret_cast<const unsigned char*>(raw);
    const unsigned char* trailer = bytes + length - kTrailer;
    const std::size_t offsetSize = trailer[6];
    const std::uint64_t top = bigEndian(trailer + 16, 8);
    const std::uint64_t table = bigEndian(trailer + 24, 8);
    if (offsetSize < 1 || offsetSize > 8 || table > length - kTrailer || top >= (length - kTrailer - table) / offsetSize)
        return std::nullopt;
    const std::uint64_t at = bigEndian(bytes + table + top * offsetSize, offsetSize);
    if (at < kHeader || at + 9 > table || bytes[at] != 0x33) return std::nullopt;
    const std::uint64_t bits = bigEndian(bytes + at + 1, 8);
    double seconds = 0;
    static_assert(sizeof seconds == sizeof bits);
    std::memcpy(&seconds, &bits, sizeof seconds);
    return seconds;
}

struct BackupInfo {
    std::optional<std::string> deviceName;
    std::optional<platform::TimePoint> lastBackup;
};

BackupInfo readBackupInfo(const std::string& plistPath) {
    BackupInfo info;
    // Only a regular file is read, so a FIFO planted as "Info.plist" cannot stall the scan.
    const auto data =
        platform::readFile(AT_FDCWD, plistPath.c_str(), {.limit = kMaximumPlistBytes, .regularOnly = true});
    if (!data || data->empty()) return info;
    // The library reads and frees nested lists recursively: a deep enough one
    // would overflow the scan thread's stack.
    if (!propertyListNestingWithin(*data)) return info;
    plist_t raw = nullptr;
    plist_from_memory(data->data(), static_cast<std::uint32_t>(data->size()), &raw);
    std::unique_ptr<void, PlistFree> root(raw);
    if (!raw || plist_get_node_type(raw) != PLIST_DICT) return info;

    if (plist_t name = plist_dict_get_item(raw, "Device Name"); name && plist_get_node_type(name) == PLIST_STRING) {
        char* text = nullptr;
        plist_get_string_val(name, &text);
        if (text) {
            info.deviceName = std::string(text);
            std::free(text);
        }
    }
    if (plist_t date = plist_dict_get_item(raw, "Last Backup Date"); date && plist_get_node_type(date) == PLIST_DATE) {
        // A date the time type cannot hold reads as unknown.
        if (auto seconds = dateSeconds(date)) info.lastBackup = timeFromSeconds(*seconds + kPlistEpoch);
    }
    return info;
}

// What emptying the Trash whose entries are in `files` (`listed` as
// listChildren lists them) frees: the entries together, so that a file two
// of them link to counts once, without the folder itself, which stays. With
// the layout's records, every entry emptying removes, each listed entry's
// record and the cache of folder sizes too; without, only the listed entries.
std::int64_t trashBytes(const ScanContext& ctx, const std::string& files, const std::vector<std::string>& listed) {
    std::int64_t total = ctx.measure(files).bytes;
    if (ctx.profile.countsOwnBlocks) {
        struct stat st;
        if (::lstat(files.c_str(), &st) == 0) total -= platform::allocatedBytes(st);
    }
    if (!ctx.profile.trashCountsRecords) {
        for (const char* unlisted : {".DS_Store", ".localized"}) total -= ctx.measure(files + "/" + unlisted).bytes;
        return std::max<std::int64_t>(0, total);
    }
    total = std::max<std::int64_t>(0, total);
    const std::string trash = parentPath(files);
    for (const auto& entry : listed)
        total += ctx.measure(trash + "/info/" + std::string(platform::baseName(entry)) + ".trashinfo").bytes;
    return total + ctx.measure(trash + "/directorysizes").bytes;
}

}  // namespace

std::optional<CleanItem> backupItem(const ScanContext& ctx, const std::string& folder) {
    if (platform::resourceFlag(folder, platform::ResourceKey::isSymbolicLink)) return std::nullopt;
    const BackupInfo info = readBackupInfo(folder + "/Info.plist");
    const Words& words = ctx.profile.words;
    std::string detail = fill(words.backedUp, info.lastBackup ? mediumDate(*info.lastBackup) : words.unknownDate);
    return makeItem(ctx, info.deviceName.value_or(words.deviceBackup), std::move(detail), folder, ctx.measure(folder),
                    CleanAction::trash(), false);
}

GuardedCategory scanBackups(const ScanContext& ctx) {
    GuardedCategory out{ctx.profile.categoryShell("backups"), false};
    auto listed = platform::listChildren(ctx.inHome("Library/Application Support/MobileSync/Backup"));
    if (!listed) {
        out.category.note = unreadableText(ctx.profile, "backups");
        out.needsFullDiskAccess = true;
        return out;
    }
    for (const auto& entry : *listed) {
        if (auto item = backupItem(ctx, entry)) out.category.items.push_back(std::move(*item));
    }
    out.category.items = sortedBySize(std::move(out.category.items));
    return out;
}

namespace {

// Each app packaged as a snap trashes into its own home folder
// ("snap/SNAP/REVISION/.local/share/Trash"): one item for each such Trash
// that holds anything, named after the app. Its size is what emptying it
// frees: what its files/ folder holds, its records in info/ and its size
// cache. A Trash that cannot be read, or is reached through a link, is left alone.
void addAppTrashes(const ScanContext& ctx, std::vector<CleanItem>& items) {
    const auto& snaps = ctx.profile.snaps;
    const std::string& home = ctx.home();
    if (!*snaps.homes || !isRealFolderBelow(home, snaps.homes)) return;
    const Words& words = ctx.profile.words;
    const std::string entries = ctx.platform.systemPlace(snaps.desktopEntries);
    const auto locale = platform::localeKeys(platform::messagesLocale());
    for (const auto& snap : entriesOrEmpty(ctx.inHome(snaps.homes))) {
        const std::string name = lastComponent(snap);
        if (startsWith(name, ".") || !isRealFolder(snap)) continue;
        std::optional<std::string> app;
        bool named = false;
        for (const auto& revision : entriesOrEmpty(snap)) {
            // "current" is a link to one of the revisions.
            if (startsWith(lastComponent(revision), ".") || !isRealFolder(revision)) continue;
            if (!isRealFolderBelow(revision, snaps.trash)) continue;
            const std::string trash = revision + "/" + snaps.trash;
            const std::string files = trash + "/files";
            if (!ctx.walked(trash) || !isRealFolder(files) || !ctx.walked(files)) continue;
            const auto listed = platform::listChildren(files);
            if (!listed || listed->empty()) continue;
            std::int64_t total = 0;
            for (const auto& entry : *listed) total += ctx.measure(entry).bytes;
            const std::string info = trash + "/info";
            if (isRealFolder(info) && ctx.walked(info))
                for (const auto& record : entriesOrEmpty(info)) total += ctx.measure(record).bytes;
            const std::string sizes = trash + "/directorysizes";
            if (isRegularFile(sizes)) total += ctx.measure(sizes).bytes;
            if (total < 1) continue;
            if (!named) {
                app = platform::snapApplicationName(entries, name, locale);
                named = true;
            }
            std::string detail = counted(words.trashEntries, static_cast<std::int64_t>(listed->size()));
            detail += " \xC2\xB7 ";
            detail += displayPath(trash, home);
            items.push_back(makeItem(fill(words.appTrash, app.value_or(name)), std::move(detail), trash, total,
                                     CleanAction::emptyTrash(), false));
        }
    }
}

}  // namespace

GuardedCategory scanTrash(const ScanContext& ctx) {
    GuardedCategory out{ctx.profile.categoryShell("trash"), false};
    const Words& words = ctx.profile.words;
    const std::string folder = ctx.platform.trashFilesFolder();
    auto listed = platform::listChildren(folder);
    if (!listed) {
        out.category.items.push_back(makeItem(words.trashItem, unreadableText(ctx.profile, "trash"), folder, 0,
                                              CleanAction::emptyTrash(), false));
        out.needsFullDiskAccess = true;
    } else if (const std::int64_t total = listed->empty() ? 0 : trashBytes(ctx, folder, *listed); total >= 1) {
        out.category.items.push_back(makeItem(words.trashItem,
                                              counted(words.trashEntries, static_cast<std::int64_t>(listed->size())),
                                              folder, total, CleanAction::emptyTrash(), false));
    }
    // The Trash each app packaged as a snap keeps in its own home.
    addAppTrashes(ctx, out.category.items);
    out.category.items = sortedBySize(std::move(out.category.items));
    return out;
}

}  // namespace velmora::scanner
