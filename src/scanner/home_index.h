// The home folder as one walk saw it: every folder with what it takes, both
// as deleting it would free it and as du counts it, found by its path, and
// what the walk's search found on the way. The scan walks the home folder
// once, builds this, and answers every size question from it; the map of
// the home folder is read off it too.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <vector>

#include "platform/extents.h"
#include "scanner/walker.h"

namespace velmora::scanner {

// One folder of a walked tree.
struct IndexedFolder {
    std::string name;          // empty for the root
    std::uint32_t parent = 0;  // the root is its own parent
    // Its subfolders are folders firstChild .. firstChild + childCount - 1, by name.
    std::uint32_t firstChild = 0;
    std::uint32_t childCount = 0;
    // One word for both: the index is most of a big scan's memory.
    std::uint32_t depth : 28 = 0;       // the root's is 0
    std::uint32_t unreadable : 1 = 0;  // could not be opened or listed whole
    // The walk's search looked in it: HomeSearch::enter let it in, and it
    // lies below no find.
    std::uint32_t searched : 1 = 0;
    // Some of `shared` is blocks shared with other files or a snapshot.
    std::uint32_t sharesBlocks : 1 = 0;
    // Some of freedBytes is compressed with no estimate: counted before compression.
    std::uint32_t compressionUnknown : 1 = 0;
    // What its own entries take: regular files with one link (and, with
    // MeasureRules::ownBlocks, the folder's own blocks and those of its links).
    std::int64_t own = 0;
    // Filled in once the walk is done: what deleting the folder would free
    // (every file whose links all lie in it, once), what it shares with
    // folders outside it (files with links elsewhere), and what it takes as
    // du counts it (a file with several links once, in the smallest folder
    // that holds all the links the walk saw).
    std::int64_t freedBytes = 0;
    std::int64_t shared = 0;
    std::int64_t duBytes = 0;
    // Of duBytes, the files whose links lie in several of its subfolders (and
    // perhaps in it): counted here, in none of its subfolders.
    std::int64_t linked = 0;
    // What compression saves of freedBytes: freedBytes + this is its size before.
    std::int64_t compressionSaves = 0;
};

// The folders of a walked tree, by number. They stay in the fixed-size chunks
// the walk filled, so handing them on copies nothing: every page of a big
// fresh copy costs a fault, and the walk's result is read right away.
class IndexedFolders {
public:
    static constexpr std::size_t kChunk = 4096;

    IndexedFolders() = default;
    IndexedFolders(std::vector<std::unique_ptr<IndexedFolder[]>> chunks, std::size_t size)
        : chunks_(std::move(chunks)), size_(size) {}

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    IndexedFolder& operator[](std::size_t id) { return chunks_[id / kChunk][id % kChunk]; }
    const IndexedFolder& operator[](std::size_t id) const { return chunks_[id / kChunk][id % kChunk]; }

private:
    std::vector<std::unique_ptr<IndexedFolder[]>> chunks_;
    std::size_t size_ = 0;
};

// Long files and found folders, as absolute paths sorted bytewise.
struct FoundPaths {
    std::vector<std::string> files;
    std::vector<std::string> folders;
};

// What a walk may notice about each folder it lists, for finding folders by
// what they hold (a project's build output, say).
struct FolderMarks {
    // Names of files whose presence matters, then names of subfolders whose
    // presence matters; at most 32 in all.
    std::vector<std::string> names;
    std::vector<std::string> folderNames;
    // Sees one listed folder that holds at least one of them (no other is a
    // find or has one): its descriptor (to read a file of it), its path from
    // the walk's root ("" for the root), which of them it holds (bit i for
    // names[i] held as a regular file, bit names.size() + j for
    // folderNames[j] held as a folder) and its subfolders, those the search
    // does not enter included (a hidden one may be a find). True when the
    // folder itself is a find, which is then not searched further. Otherwise
    // it may move subfolders that are finds from `subfolders` into `found`
    // (by name); those are not searched. Runs on the walk's threads and must
    // not touch shared state.
    std::function<bool(int fd, std::string_view relative, unsigned held, std::vector<std::string>& subfolders,
                       std::vector<std::string>& found)>
        inspect;
};

// What the walk of the home folder looks for on the way: regular files
// longer than `longerThan`, and folders `marks` finds (when given), in the
// folders `enter` lets the search into (depth 1 for the root's own entries;
// without one, every folder).
// The walk itself goes everywhere; below a found folder, or where `enter`
// declines, it only measures. `enter` runs on the walk's threads and must not
// touch shared state.
struct HomeSearch {
    std::optional<std::int64_t> longerThan;  // none: no file is looked for
    std::function<bool(std::string_view name, int depth)> enter;
    const FolderMarks* marks = nullptr;
    // Names whose presence as an entry of any kind (a link too) the index
    // keeps for every folder, searched or not: the top of a version control
    // system's work tree (".git", ".hg"). At most 10.
    std::vector<std::string> markers;
};

class HomeIndex {
public:
    using Folder = IndexedFolder;

    HomeIndex() = default;

    // Walks `root` (absolute) once: every folder, hidden ones included, never
    // through a link, never into a mount point, searching on the way.
    // `source` is the walker (a scripted one in tests).
    static HomeIndex walk(ListingSource& source, const std::string& root, const HomeSearch& search);

    const std::string& root() const { return root_; }
    bool empty() const { return folders_.empty(); }
    const IndexedFolders& folders() const { return folders_; }
    const Folder& at(std::uint32_t id) const { return folders_[id]; }
    // Subfolders of a folder, by name: consecutive numbers.
    using Ids = std::ranges::iota_view<std::uint32_t, std::uint32_t>;
    Ids children(std::uint32_t id) const;
    // The folder at an absolute path, or nothing when the walk did not see it
    // (outside the root, a file, a link, a mount point, never reached).
    std::optional<std::uint32_t> find(std::string_view path) const;
    // The absolute path of a folder.
    std::string pathOf(std::uint32_t id) const;

    // What deleting a file or folder inside the root would free, read off
    // the walk: a folder's totals, a file's own blocks (a file with several
    // links is shared). Nothing for a link, a mount point or what lies in
    // one, or a folder the walk did not reach.
    Measured measure(const std::string& path) const;

    // Mount points below the root the walk did not enter, as absolute paths.
    const std::vector<std::string>& mountPoints() const { return mountPoints_; }
    // What the walk's search found on the way (absolute paths).
    const FoundPaths& found() const { return found_; }
    std::size_t unreadableFolders() const { return unreadable_; }
    // Which of the search's markers the folder at `path` (absolute) or any
    // folder below it holds: bit i for markers[i].
    unsigned markersAtOrBelow(std::string_view path) const;
    // How the walk measured the files of the root's file system.
    const platform::BlockSharing& blockSharing() const { return sharing_; }
    // Blocks the walk saw flagged shared with only one file referring to
    // them: something outside it shares them (a snapshot, a copy elsewhere),
    // and no shared block counts in any item.
    bool sharedOutside() const { return sharedOutside_; }
    // What the walk counted that walks elsewhere on the disk may meet again:
    // its files with several links, and the blocks several files refer to.
    const std::shared_ptr<const CountedOnce>& counted() const { return counted_; }
    // The folders that could not be read, by path, the first `most` of them
    // in path order.
    std::vector<std::string> unreadablePaths(std::size_t most) const;

    // What one walk saw before the totals are made (home_index.cpp).
    struct Raw;

private:
    HomeIndex(std::string root, Raw raw);
    // A regular file's blocks, where they may be shared or compressed, into `m`.
    void measureBlocks(const std::string& path, const struct stat& st, Measured& m) const;

    std::string root_;
    IndexedFolders folders_;
    std::vector<std::string> mountPoints_;
    FoundPaths found_;
    // Folders holding a marker, by absolute path in bytewise order, with
    // which they hold.
    std::vector<std::pair<std::string, unsigned>> marked_;
    std::size_t unreadable_ = 0;
    platform::BlockSharing sharing_;
    std::vector<std::uint64_t> starts_;  // where the extents the walk saw start, sorted (compressing file systems)
    bool sharedOutside_ = false;
    std::shared_ptr<const CountedOnce> counted_;
};

}  // namespace velmora::scanner
