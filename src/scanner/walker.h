// The scanner's one seam to the file system: a walk of a folder tree that
// lists each folder once, relative to open descriptors, and hands what it
// lists to one consumer. Sizes are allocated bytes (st_blocks x 512); a link
// is never followed, a mount point (another file system, or a bind mount of
// the same one) is never entered, and access times are left as they were.
// Nothing here reports an error: what cannot be read is said to be so. A
// file system that allocates late (ext4) adds a fresh file's extent blocks
// only when it writes the data out: until then it takes a little less, for
// du as here. On a file system that shares or compresses blocks (btrfs,
// XFS; told once per walk by the root's statfs), a file's size is what its
// blocks really hold (platform/extents.h): blocks it may share with others
// and compressed ones are handed on apart, to be counted once the walk has
// seen every reference to them; nothing else runs per file elsewhere.
//
// Contract, in the order of calls:
//  1. Walker::walk(root, notice, consumer) opens the folder `root` (a link
//     at `root` itself is followed: a home folder may be reached through
//     one) and lists it, then every subfolder the consumer asks for, on the
//     walker's threads (the calling thread among them), and returns once
//     every folder asked for is done.
//  2. For each folder, exactly once, on one of those threads:
//     consumer.listed(listing, next). `listing` says which folder it is (the
//     number the consumer gave it, 0 for the root), what its own entries
//     take (regular files with one link, and under MeasureRules::ownBlocks
//     the folder's own blocks and its links'), each regular file with
//     several links, on btrfs and XFS the blocks its files may share with
//     others or hold compressed (each stamped with the folder's number,
//     so that what is counted once the walk is done can tell where it
//     lies), what `notice` asked to be noticed, its subfolders by name and
//     the mount points among its entries, which are never listed. The
//     descriptor in it is open during the call only. The consumer appends
//     to `next` the subfolders to list, each with its number: nothing else
//     is listed. What else a consumer knows of a folder it keeps itself,
//     by that number.
//  3. A folder's call begins after its parent's has returned. Calls for
//     different folders may run at the same time; `listing.thread` (below
//     threadCount()) names the thread: what a consumer adds up goes to that
//     thread's tally (PerThread), touching nothing shared, and the tallies
//     are merged once the walk is done.
//  4. When walk() returns, every call has returned and every descriptor the
//     walk opened is closed.
//  5. Given a WalkStop, the walk looks at it before each folder it opens and
//     each entry it looks at: once it is due, what is left is not listed,
//     and each folder not listed whole is still told, with `stopped` set.
// The walker is the program's one ListingSource; tests hand consumers a
// scripted one that keeps the same contract.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/records.h"

namespace velmora::scanner {

// How sizes are counted. A file with several hard links counts once, and
// only where all its links lie (forEachLinkedFile); a file whose other links
// lie elsewhere is not freed by deleting what holds one of them.
struct MeasureRules {
    // A folder's own blocks and a link's own block count too, as du counts
    // them (deleting frees them); otherwise only regular files add anything.
    bool ownBlocks = false;
};

// What a file or a folder tree takes, as deleting it would free it.
struct Measured {
    std::int64_t bytes = 0;
    // Files in it whose other links lie outside it, and blocks it shares
    // with files or snapshots elsewhere: they stay.
    std::int64_t shared = 0;
    // Some of `shared` is blocks shared with other files, not only hard links.
    bool sharesBlocks = false;
    // What `bytes` would be before compression; 0 where nothing in it is compressed.
    std::int64_t beforeCompression = 0;
    // Some of it is compressed with no estimate of what it takes: it counts
    // as long as it was before compression, more than it takes.
    bool compressionUnknown = false;
};

// A regular file with several links, at one of them.
struct LinkedFile {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t bytes = 0;
    std::uint32_t links = 0;   // its link count
    std::uint32_t folder = 0;  // the number of the folder this link lies in
};

// The one rule for files with several links: sorts `links` by file, then
// calls visit(group, allSeen) once per file with the links of it that were
// seen. A file counts where all its links were seen (`allSeen`); otherwise
// what holds the links seen shares it with folders elsewhere.
template <typename Visit>
void forEachLinkedFile(std::vector<LinkedFile>& links, Visit&& visit);

// An extent of a file that the file system may share with other files (a
// reflink, a snapshot) or stores compressed, at one file that refers to it.
// Blocks count as hard-linked files do: once, and in what holds them only
// where every reference seen lies in it (sharedExtentGroups). Only walks of
// file systems that share or compress blocks (btrfs, XFS) make them.
struct SharedExtent {
    std::uint64_t volume = 0;  // the file system: a physical address means one place in it
    std::uint64_t physical = 0;
    std::uint64_t length = 0;   // before compression
    std::int64_t estimate = 0;  // platform::FileExtent::estimate
    std::uint64_t device = 0;   // the file that refers to it
    std::uint64_t inode = 0;
    std::uint32_t links = 1;   // that file's link count
    std::uint32_t folder = 0;  // the number of the folder this reference lies in
    bool shared = false;       // flagged shared: some other reference exists
    bool encoded = false;      // stored compressed
};

// One extent as every reference the walk saw of it.
struct ExtentGroup {
    std::span<const SharedExtent> refs;
    std::int64_t bytes = 0;   // what it takes on the disk, once
    std::int64_t before = 0;  // the same before compression
    // Flagged shared, yet one file refers to it: what shares it lies
    // elsewhere (a snapshot, a copy outside the walk).
    bool seenOnce = false;
    bool flaggedShared = false;
    // Every link of every file referring to it lies among the references seen.
    bool allLinksSeen = true;
    bool unknown = false;  // compressed, no estimate: `bytes` is its length before
};

// The one rule for shared and compressed blocks: sorts `extents` by place
// on the disk and groups the references that overlap there; each group's
// size is what it takes once (a compressed extent no more than the room
// before the next extent start among `starts`, which is sorted here too).
// The groups' spans point into `extents`.
std::vector<ExtentGroup> sharedExtentGroups(std::vector<SharedExtent>& extents, std::vector<std::uint64_t>& starts);

// Whether something outside the walk shares the blocks it saw: a group
// flagged shared that one file alone refers to (a snapshot, a copy
// elsewhere). Nobody can tell which, so no shared block is freed then.
inline bool sharedOutside(std::span<const ExtentGroup> groups) {
    return std::any_of(groups.begin(), groups.end(), [](const ExtentGroup& g) { return g.seenOnce; });
}

// Whether deleting what holds every reference the walk saw of `group`
// frees its blocks: every link of the files referring to it is among them,
// and it is not shared with what lies outside (sharedOutside).
inline bool blocksFreed(const ExtentGroup& group, bool sharedOutside) {
    return group.allLinksSeen && !(group.flaggedShared && sharedOutside);
}

// Where on the disk an extent's blocks lie, as a record of what was counted
// keeps them (a compressed one no further than what it stores).
CountedOnce::Blocks placeOf(const ExtentGroup& group);

// What a walk notices while it lists, for a consumer that searches: regular
// files longer (in length, not allocation) than `longerThan`, and which of
// these names a folder holds as regular files, then as folders, then as
// entries of any kind, links included (at most 32 names in all).
struct Notice {
    std::optional<std::int64_t> longerThan;
    std::vector<std::string> fileNames;
    std::vector<std::string> folderNames;
    std::vector<std::string> entryNames;
};

// One listed folder, as the walker hands it to its consumer.
struct Listing {
    std::uint32_t number = 0;  // as the consumer gave it; the root's is 0
    std::uint32_t depth = 0;   // the root's is 0
    unsigned thread = 0;       // the walker's thread making the call
    int fd = -1;               // the open folder, to read a file of it; -1 when it could not be opened
    // The folder's device and inode, where it was opened under MeasureRules::ownBlocks.
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool unreadable = false;   // could not be opened or listed whole
    bool stopped = false;      // the walk stopped (WalkStop) before listing it whole
    std::int64_t ownBytes = 0;
    std::int64_t folderBytes = 0;  // of ownBytes, the folder's own blocks (under MeasureRules::ownBlocks)
    std::span<const LinkedFile> linked;  // each with `number` as its folder
    // On a file system that shares or compresses blocks: the extents of its
    // files that may be shared or are compressed (each with `number` as its
    // folder; not in ownBytes or in `linked`), and where every extent of
    // its files that hold compressed ones starts on the disk.
    std::span<const SharedExtent> extents;
    std::span<const std::uint64_t> extentStarts;
    // bit i: Notice::fileNames[i]; bit fileNames.size() + j: folderNames[j];
    // then bit fileNames.size() + folderNames.size() + k: entryNames[k]
    unsigned noticed = 0;
    std::vector<std::string>* longFiles = nullptr;    // names
    std::vector<std::string>* subfolders = nullptr;   // names, mount points left out, in listing order
    std::vector<std::string>* mountPoints = nullptr;  // names of entries that are mount points
};

// A subfolder the consumer asks the walker to list. The name's text must
// stay valid until the consumer's next call on the same thread: a view of
// the listing's own name, or of a copy the consumer keeps.
struct NextFolder {
    std::string_view name;
    std::uint32_t number = 0;
};

// When a walk stops before its end: at `deadline`, or once `*requested` is
// set (from any thread). Looked at between entries, so that a file system
// that answers each call slowly keeps a walk past it by about one call.
struct WalkStop {
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    const std::atomic<bool>* requested = nullptr;

    bool due() const {
        return (requested && requested->load(std::memory_order_relaxed)) ||
               (deadline != std::chrono::steady_clock::time_point::max() && std::chrono::steady_clock::now() >= deadline);
    }
};

class WalkConsumer {
public:
    virtual ~WalkConsumer() = default;
    virtual void listed(const Listing& listing, std::vector<NextFolder>& next) = 0;
};

// `from` appended to `to`, moved: the whole of it where `to` is empty.
template <typename T>
void appendAll(std::vector<T>& to, std::vector<T>&& from) {
    if (to.empty()) {
        to = std::move(from);
        return;
    }
    to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
    from.clear();
}

// What a consumer adds up of the folders one thread lists: the bytes it
// counts as they come, and what counts only once every folder has been seen
// (files with several links, blocks that may be shared or are compressed),
// for the rules above to count once the walk is done.
struct WalkTally {
    std::int64_t bytes = 0;
    std::vector<LinkedFile> links;
    std::vector<SharedExtent> extents;
    std::vector<std::uint64_t> starts;  // Listing::extentStarts

    // The listing's files with several links and its blocks that may be
    // shared or are compressed.
    void keep(const Listing& listing) {
        links.insert(links.end(), listing.linked.begin(), listing.linked.end());
        extents.insert(extents.end(), listing.extents.begin(), listing.extents.end());
        starts.insert(starts.end(), listing.extentStarts.begin(), listing.extentStarts.end());
    }
    void add(WalkTally&& other) {
        bytes += other.bytes;
        appendAll(links, std::move(other.links));
        appendAll(extents, std::move(other.extents));
        appendAll(starts, std::move(other.starts));
    }
};

// One `Tally` per thread of a walk, each on cache lines of its own: a
// consumer adds what a listing brings to of(listing), the tally of the
// thread making the call, so that threads never wait on one another. Once
// the walk is done, merged() adds them all into one. A Tally is a WalkTally,
// or one that adds up more and says how to add another to it
// (add(Tally&&)).
template <typename Tally>
class PerThread {
public:
    explicit PerThread(unsigned threads) : slots_(threads) {}

    Tally& of(const Listing& listing) { return slots_[listing.thread].tally; }

    // Every thread's tally in one; the threads' are left empty.
    Tally merged() {
        Tally all;
        for (Slot& slot : slots_) {
            all.add(std::move(slot.tally));
            slot.tally = Tally{};
        }
        return all;
    }

private:
    struct alignas(64) Slot {
        Tally tally;
    };
    std::vector<Slot> slots_;
};

// Where a consumer's listings come from: the walker, on the disk; in tests,
// a scripted source that keeps the same contract. Walker says what each
// call does.
class ListingSource {
public:
    virtual ~ListingSource() = default;
    virtual bool walk(const std::string& root, const Notice& notice, WalkConsumer& consumer,
                      const WalkStop* stop = nullptr) = 0;
    virtual bool isMountPoint(const std::string& path) = 0;
    virtual const MeasureRules& rules() const = 0;
    virtual unsigned threadCount() const = 0;
};

// Running totals of what the walks have listed so far, for showing progress:
// folders listed, regular files counted and their allocated bytes. The walker
// adds to them once per folder with relaxed atomics; any thread may read
// them, and a reading is a recent count, not a consistent snapshot of the three.
struct MeasureProgress {
    std::atomic<std::uint64_t> folders{0};
    std::atomic<std::uint64_t> files{0};
    std::atomic<std::int64_t> bytes{0};
};

class Walker final : public ListingSource {
public:
    // When a pool of open size takes on more threads: once a walk is seen
    // waiting on the disk, or right after its first folder (which tests use to
    // grow the pool in the middle of a walk on a warm cache).
    enum class Growth { whenWaitingOnDisk, afterFirstFolder };

    // threads == 0: one per CPU to start with, more (up to 16) while a walk
    // waits on the disk rather than on the CPUs; otherwise exactly `threads`.
    // `progress`, when given, must outlive the Walker.
    explicit Walker(unsigned threads = 0, MeasureProgress* progress = nullptr,
                    Growth growth = Growth::whenWaitingOnDisk, MeasureRules rules = {});
    ~Walker();
    Walker(const Walker&) = delete;
    Walker& operator=(const Walker&) = delete;

    // Walks the tree below `root` as the contract above says, until `stop`
    // (when given) is due. Calls come from one thread at a time; false when
    // `root` is no folder that can be opened (the consumer then hears nothing).
    bool walk(const std::string& root, const Notice& notice, WalkConsumer& consumer,
              const WalkStop* stop = nullptr) override;

    // Whether something is mounted at `path`, whose last name is no link
    // (another file system, or a bind mount of a file or folder).
    bool isMountPoint(const std::string& path) override;

    const MeasureRules& rules() const override { return rules_; }
    // The most threads a walk uses, the calling one included.
    unsigned threadCount() const override;

private:
    // The process's mount points, read on first need: a walk never enters one.
    const std::vector<std::string>& mounts();

    struct Pool;
    std::unique_ptr<Pool> pool_;
    std::optional<std::vector<std::string>> mounts_;
    MeasureProgress* progress_ = nullptr;
    MeasureRules rules_;
};

template <typename Visit>
void forEachLinkedFile(std::vector<LinkedFile>& links, Visit&& visit) {
    std::sort(links.begin(), links.end(), [](const LinkedFile& a, const LinkedFile& b) {
        if (a.device != b.device) return a.device < b.device;
        if (a.inode != b.inode) return a.inode < b.inode;
        return a.folder < b.folder;
    });
    for (std::size_t i = 0; i < links.size();) {
        std::size_t j = i;
        while (j < links.size() && links[j].device == links[i].device && links[j].inode == links[i].inode) ++j;
        const std::span<const LinkedFile> group(links.data() + i, j - i);
        visit(group, group.size() >= group.front().links);
        i = j;
    }
}

}  // namespace velmora::scanner
