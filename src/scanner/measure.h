// Disk-usage measurement: allocated bytes (st_blocks x 512), never following a
// symbolic link, never entering a mount point (another file system or a bind
// mount of the same one), skipping what cannot be read, and leaving access
// times as they were. Nothing here reports an error. A file system that
// allocates late (ext4) adds a fresh file's extent blocks only when it writes
// the data out: until then it takes a little less, for du as here.
//
// Contract: a Measurer owns one worker pool that a whole scan shares. Calls
// come from one thread at a time (the scan's); a tree walk inside one call
// fans out over the pool and joins before the call returns, so every result
// is identical to a single-threaded walk.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora::scanner {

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
    // folderNames[j] held as a folder) and its subfolders, those `enter`
    // declines included (a hidden one may be a find). True when the folder
    // itself is a find, which is then not walked further. Otherwise it may
    // move subfolders that are finds from `subfolders` into `found` (by
    // name); those are not entered. Runs on the pool's threads and must not
    // touch shared state.
    std::function<bool(int fd, std::string_view relative, unsigned present, std::vector<std::string>& subfolders,
                       std::vector<std::string>& found)>
        inspect;
};

// Long files and found folders, as absolute paths sorted bytewise.
struct FoundPaths {
    std::vector<std::string> files;
    std::vector<std::string> folders;
};

// How sizes are counted. A file with several hard links counts once in one
// measured tree, and only when all its links lie in that tree: one whose
// other links lie elsewhere is not freed by deleting the tree, so it adds
// nothing there and is counted as shared instead.
struct MeasureRules {
    // A folder's own blocks and a link's own block count too, as du counts
    // them (deleting frees them); otherwise only regular files add anything.
    bool ownBlocks = false;
};

// What a file or a folder tree takes, as deleting it would free it.
struct Measured {
    std::int64_t bytes = 0;
    // Files in it whose other links lie outside it: they stay.
    std::int64_t shared = 0;
};

// One folder of a walked tree, as an index of the tree keeps it.
struct IndexedFolder {
    std::string name;         // empty for the root
    std::uint32_t parent = 0;  // the root is its own parent
    std::uint32_t depth = 0;   // the root's is 0
    // Its subfolders are folders firstChild .. firstChild + childCount - 1, by name.
    std::uint32_t firstChild = 0;
    std::uint32_t childCount = 0;
    bool unreadable = false;  // could not be opened or listed whole
    // Regular files with one link (and, with MeasureRules::ownBlocks, the
    // folder's own blocks and those of its links).
    std::int64_t own = 0;
    // Filled in once the walk is done (see HomeIndex): what deleting the
    // folder would free, what it shares with folders outside it, and what it
    // takes as du counts it.
    std::int64_t bytes = 0;
    std::int64_t shared = 0;
    std::int64_t duBytes = 0;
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

// The path of folder `id` from the walked root ("" for the root), where
// `folder(n)` is the walk's folder n.
template <typename FolderOf>
std::string pathBelowRoot(std::uint32_t id, FolderOf&& folder) {
    std::vector<std::uint32_t> chain;
    for (std::uint32_t at = id; at != 0; at = folder(at).parent) chain.push_back(at);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.empty()) path += '/';
        path += folder(*it).name;
    }
    return path;
}

// A regular file with several links, at one of them.
struct IndexedLink {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t bytes = 0;
    std::uint32_t links = 0;   // its link count
    std::uint32_t folder = 0;  // the folder this link lies in
};

// What one walk of a whole tree saw: every folder (a folder comes after its
// parent, and a folder's subfolders after one another; 0 is the root), every
// link of a file with several, the mount points it did not enter, and what a
// search found on the way.
struct FolderIndex {
    IndexedFolders folders;
    std::vector<IndexedLink> links;
    std::vector<std::string> mountPoints;  // relative to the root
    FoundPaths found;
};

// Running totals of what the walks have listed so far, for showing progress:
// folders listed, regular files counted and their allocated bytes. The pool
// adds to them once per folder with relaxed atomics; any thread may read them,
// and a reading is a recent count, not a consistent snapshot of the three.
struct MeasureProgress {
    std::atomic<std::uint64_t> folders{0};
    std::atomic<std::uint64_t> files{0};
    std::atomic<std::int64_t> bytes{0};
};

class Measurer {
public:
    // When a pool of open size takes on more threads: once a walk is seen
    // waiting on the disk, or right after its first folder (which tests use to
    // grow the pool in the middle of a walk on a warm cache).
    enum class Growth { whenWaitingOnDisk, afterFirstFolder };

    // threads == 0: one per CPU to start with, more (up to 16) while a walk
    // waits on the disk rather than on the CPUs; otherwise exactly `threads`.
    // `progress`, when given, must outlive the Measurer.
    explicit Measurer(unsigned threads = 0, MeasureProgress* progress = nullptr,
                      Growth growth = Growth::whenWaitingOnDisk, MeasureRules rules = {});
    ~Measurer();
    Measurer(const Measurer&) = delete;
    Measurer& operator=(const Measurer&) = delete;

    // Allocated size of a file, or of every regular file in a folder tree,
    // counted as MeasureRules says; 0 for a mount point itself, which is
    // another drive, and for a link.
    Measured measure(const std::string& path);
    std::int64_t diskUsage(const std::string& path) { return measure(path).bytes; }

    // Regular files below a folder whose length (not allocation) is over
    // `minimumLength`, as absolute paths sorted bytewise. Walked like
    // diskUsage, on the same pool and without following links; a subfolder is
    // entered only when `enter(name, depth)` agrees (depth 1 for the folder's
    // own entries). `enter` runs on the pool's threads and must not touch
    // shared state.
    std::vector<std::string> findFiles(const std::string& folder, std::int64_t minimumLength,
                                       const std::function<bool(std::string_view name, int depth)>& enter);

    // The same walk, also finding folders by what `marks` sees in them.
    FoundPaths find(const std::string& folder, std::int64_t minimumLength,
                    const std::function<bool(std::string_view name, int depth)>& enter, const FolderMarks* marks);

    // One walk of the whole tree below `folder` (hidden folders included,
    // never through a link, never into a mount point) that keeps every folder
    // and what it holds, and searches as find() does on the way: where `enter`
    // declines a folder, or below a folder `marks` found, the walk goes on
    // but finds nothing more.
    FolderIndex index(const std::string& folder, std::int64_t minimumLength,
                      const std::function<bool(std::string_view name, int depth)>& enter, const FolderMarks* marks);

    const MeasureRules& rules() const { return rules_; }

    unsigned threadCount() const;

private:
    // The process's mount points, read on first need: a walk never enters one.
    const std::vector<std::string>& mounts();
    // Whether something is mounted at `path`, whose last name is no link
    // (another file system, or a bind mount of a file or folder).
    bool isMountPoint(const std::string& path);

    struct Pool;
    std::unique_ptr<Pool> pool_;
    std::optional<std::vector<std::string>> mounts_;
    MeasureProgress* progress_ = nullptr;
    MeasureRules rules_;
};

}  // namespace velmora::scanner
