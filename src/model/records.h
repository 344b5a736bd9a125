// The value records every part of Velmora passes around: findings, actions,
// results and running applications. Plain values, no Qt.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Tier of a category. Raw values are stable: 0 safe, 1 review, 2 caution.
enum class Risk : int { safe = 0, review = 1, caution = 2 };

inline constexpr std::array<Risk, 3> kAllRisks{Risk::safe, Risk::review, Risk::caution};

inline int riskId(Risk r) { return static_cast<int>(r); }
const char* riskName(Risk r);  // "safe", "review", "caution"

enum class CheckState { off, mixed, on };

// The tri-state rule: off when nothing selectable is selected, on when all is.
CheckState checkStateOf(int selectedCount, int selectableCount);

// A random version-4 UUID.
struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    static Uuid random();
    static std::optional<Uuid> parse(const std::string& text);
    std::string toString() const;  // upper-case 8-4-4-4-12
    bool operator==(const Uuid&) const = default;
};

// How one item is cleaned. The kind order is the hashing index.
struct CleanAction {
    enum class Kind : int {
        removeContents = 0,
        remove = 1,
        trash = 2,
        resetSimulator = 3,
        emptyTrash = 4,
        // An Android emulator's data removed inside its folder (the item's
        // url); the emulator itself stays.
        resetEmulator = 5,
    };

    Kind kind = Kind::remove;
    std::string udid;  // only meaningful for resetSimulator

    static CleanAction removeContents() { return {Kind::removeContents, {}}; }
    static CleanAction remove() { return {Kind::remove, {}}; }
    static CleanAction trash() { return {Kind::trash, {}}; }
    static CleanAction resetSimulator(std::string udid) { return {Kind::resetSimulator, std::move(udid)}; }
    static CleanAction emptyTrash() { return {Kind::emptyTrash, {}}; }
    static CleanAction resetEmulator() { return {Kind::resetEmulator, {}}; }

    bool operator==(const CleanAction& o) const {
        return kind == o.kind && (kind != Kind::resetSimulator || udid == o.udid);
    }
};

const char* actionName(CleanAction::Kind k);  // "removeContents", "remove", ...

// One thing that can be cleaned. `url` is an absolute path kept as raw bytes;
// names may hold any bytes a file system allows and become text only for display.
struct CleanItem {
    Uuid id;
    std::string name;
    std::string detail;
    std::optional<std::string> url;
    std::int64_t bytes = 0;
    // What it shares with folders elsewhere by hard link: not in `bytes`,
    // since it stays when the item goes.
    std::int64_t sharedBytes = 0;
    // Some of that is blocks shared with other files or a snapshot, not only hard links.
    bool sharesBlocks = false;
    CleanAction action;
    bool selected = false;
    std::optional<std::string> blockedReason;

    bool selectable() const { return !blockedReason.has_value(); }
    bool effectivelySelected() const { return selected && selectable(); }
    bool operator==(const CleanItem&) const = default;
};

// One group of findings, shown as one card. Identified by `id`; no equality.
struct CleanCategory {
    std::string id;
    std::string title;
    std::string symbol;
    Risk risk = Risk::safe;
    std::string summary;
    std::string outcome;
    std::optional<std::string> warning;
    std::optional<std::string> note;
    std::vector<CleanItem> items;

    std::int64_t totalBytes() const;
    std::int64_t selectedBytes() const;
    int selectedCount() const;
    CheckState checkState() const;
    bool hasSelectableItem() const;
};

// The selected, selectable items, category by category, then in item order:
// what a clean hands to the executor.
std::vector<CleanItem> selectedItems(const std::vector<CleanCategory>& categories);

// Advice about a big space user that Velmora leaves alone. `target` is a URL
// text: a "file://" URL is revealed in the file manager, anything else opened.
struct Tip {
    Uuid id;
    std::string title;
    std::string symbol;
    std::string detail;
    std::optional<std::int64_t> bytes;
    std::optional<std::string> actionTitle;
    std::optional<std::string> target;
    // Names the largest parts of the disk outside the home folder once they
    // are measured, and then leads to them in the map.
    bool namesOutside = false;
};

// One folder of the map of the home folder. It keeps its name, not its path:
// a map thousands of folders deep stays small (pathOf makes a path).
struct UsageFolder {
    std::string name;          // empty for the folder the map starts at
    std::uint32_t parent = 0;  // in the map; the first folder is its own
    std::int64_t bytes = 0;         // what it takes, as du counts it
    std::int64_t findingBytes = 0;  // what the findings inside it take
    // Files linked from several of its subfolders: counted here, in none of them.
    std::int64_t linkedBytes = 0;
    // Everything else in it: its own files and the folders too small to list.
    std::int64_t otherBytes = 0;
    std::vector<std::uint32_t> children;  // folders of the map, biggest first
};

// Space a running program still holds: files already deleted that it keeps open.
struct HeldSpace {
    std::string program;
    std::int64_t bytes = 0;
};

// The file system holding the home folder, from one reading of it. They
// add up: used + reserved + setAside + available == total.
struct DiskFigures {
    std::int64_t total = 0;
    std::int64_t used = 0;       // blocks files take
    std::int64_t reserved = 0;   // kept free for the system: only an administrator may fill them
    std::int64_t available = 0;  // what the user may still fill
    std::int64_t setAside = 0;   // kept by the file system for information about files (btrfs); files can't use it
};

// One part of the disk outside the home folder, as the user running Velmora
// measured it: what the system keeps there, and what frees it.
struct OutsidePart {
    std::string id;                     // as the platform's SystemPart, or "held"
    std::vector<std::string> places;    // those measured
    std::vector<std::string> commands;  // for a person to copy and run; empty for none
    std::optional<std::int64_t> bytes;  // nothing when nothing of it could be read (needs administrator rights)
    bool unfinished = false;            // the deadline came before its walk ended: bytes says nothing then
    std::vector<HeldSpace> held;        // "held" only: what each program keeps, biggest first
    // Some of it could not be read (it needs administrator rights): bytes is
    // what could, at least what it takes.
    bool partial = false;
};

// What a walk of the disk counted that walks of other places on it may meet
// again: files with several links, by device and inode, and blocks several
// files refer to, by file system and place. Each is counted where it was met
// first, so that across the home folder and every part outside it a file
// or a block counts once.
struct CountedOnce {
    struct File {
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        auto operator<=>(const File&) const = default;
    };
    struct Blocks {
        std::uint64_t volume = 0;
        std::uint64_t start = 0;
        std::uint64_t end = 0;  // past the last byte
    };

    bool hasFile(std::uint64_t device, std::uint64_t inode) const;
    // Whether any of [start, end) on `volume` is counted.
    bool hasBlocks(std::uint64_t volume, std::uint64_t start, std::uint64_t end) const;
    // Counts more: each list in any order; sorted and merged here.
    void add(std::vector<File> files, std::vector<Blocks> blocks);
    std::size_t size() const { return files_.size() + blocks_.size(); }

private:
    std::vector<File> files_;      // sorted, each once
    std::vector<Blocks> blocks_;   // sorted by volume and start, overlapping ones merged
};

// The whole home folder as one walk measured it: its biggest folders, what
// the findings cover, and what explains the rest of the disk.
struct UsageMap {
    std::string rootPath;              // the folder it maps first (the home folder, unless asked otherwise)
    std::string homePath;              // the home folder
    std::vector<UsageFolder> folders;  // folders[0] is the first
    std::int64_t totalBytes = 0;       // that folder's
    std::int64_t homeBytes = 0;        // the whole home folder's
    std::int64_t findingBytes = 0;
    std::int64_t folderCount = 0;  // every folder the walk saw
    std::vector<HeldSpace> held;   // deleted files that lay in the home folder, biggest first
    std::vector<HeldSpace> heldOutside;  // and those that lay elsewhere on its file system
    std::vector<std::string> mounts;  // other drives mounted inside, not entered
    std::int64_t unreadableFolders = 0;
    std::vector<std::string> unreadablePaths;  // the first hundred, in path order
    // The home folder's file system keeps snapshots: deleted files come back
    // as free space only when the snapshots holding them expire.
    bool snapshots = false;
    // Blocks of the home folder that something outside it shares (a
    // snapshot, a copy elsewhere): no shared block counts in any finding.
    bool blocksSharedOutside = false;
    // What the walk of the home folder counted that the parts outside it may
    // meet again (a file linked from both): the home's, once.
    std::shared_ptr<const CountedOnce> counted;
    // The file system, read once by the scan; the outside figures come from it.
    std::optional<DiskFigures> disk;
    // What lies outside the home folder, measured after the scan (empty until
    // then, and for a map of a folder inside it).
    bool outsideMeasured = false;
    std::vector<OutsidePart> outside;

    std::int64_t heldBytes() const;
};

// The absolute path of folder `id` of the map.
std::string pathOf(const UsageMap& map, std::uint32_t id);

struct ScanOutput {
    std::vector<CleanCategory> categories;
    std::vector<Tip> tips;
    bool needsFullDiskAccess = false;
    std::optional<UsageMap> usage = std::nullopt;
};

struct CleanResult {
    std::int64_t removedBytes = 0;
    std::int64_t trashedBytes = 0;
    int simulatorsReset = 0;
    bool emptiedTrash = false;
    std::vector<std::string> failures;
    int emulatorsReset = 0;

    bool operator==(const CleanResult&) const = default;
};

struct RunningApp {
    std::string bundleID;     // lower-cased
    std::string name;         // lower-cased displayName
    std::string displayName;  // as the system gives it

    bool operator==(const RunningApp&) const = default;
};

// A path with every byte but the unreserved characters (letters, digits,
// "-", "_", ".", "~") and "/" written as "%XX", as file URLs and trash
// records carry it.
std::string percentEncoded(std::string_view path);
// Back again; nothing when a "%" is not followed by two hexadecimal digits.
std::optional<std::string> percentDecoded(std::string_view text);

// File URLs for tip targets: "file://" + percent-encoded absolute path.
std::string fileUrlFromPath(const std::string& path);
bool isFileUrl(const std::string& url);

}  // namespace velmora

template <>
struct std::hash<velmora::Uuid> {
    std::size_t operator()(const velmora::Uuid& u) const noexcept;
};
template <>
struct std::hash<velmora::CleanAction> {
    std::size_t operator()(const velmora::CleanAction& a) const noexcept;
};
template <>
struct std::hash<velmora::CleanItem> {
    std::size_t operator()(const velmora::CleanItem& i) const noexcept;
};
