#include "scanner/home_index.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <mutex>
#include <utility>

#include "platform/files.h"
#include "platform/platform.h"
#include "scanner/conventions.h"

namespace velmora::scanner {

using platform::allocatedBytes;

namespace {


// The folders of an index, made while the walk runs. They live in chunks that
// never move, so a thread fills in the folder it lists while others add more.
class FolderStore {
public:
    FolderStore() : chunks_(new std::atomic<IndexedFolder*>[kMostChunks]) {
        for (std::size_t i = 0; i < kMostChunks; ++i) chunks_[i].store(nullptr, std::memory_order_relaxed);
    }
    ~FolderStore() {
        for (std::size_t i = 0; i < kMostChunks; ++i) delete[] chunks_[i].load(std::memory_order_relaxed);
    }
    FolderStore(const FolderStore&) = delete;
    FolderStore& operator=(const FolderStore&) = delete;

    // The first of `n` new folders, in order; nothing when the index is full.
    std::optional<std::uint32_t> add(std::size_t n) {
        std::lock_guard lock(mutex_);
        if (size_ + n > kMostChunks * kChunk) return std::nullopt;
        const std::size_t first = size_;
        size_ += n;
        for (std::size_t chunk = first / kChunk; chunk <= (size_ - 1) / kChunk; ++chunk) {
            if (!chunks_[chunk].load(std::memory_order_relaxed))
                chunks_[chunk].store(new IndexedFolder[kChunk], std::memory_order_release);
        }
        return static_cast<std::uint32_t>(first);
    }
    IndexedFolder& at(std::uint32_t id) {
        return chunks_[id / kChunk].load(std::memory_order_acquire)[id % kChunk];
    }
    // Every folder, once the walk is done: the chunks change hands.
    IndexedFolders take() {
        std::vector<std::unique_ptr<IndexedFolder[]>> chunks;
        for (std::size_t chunk = 0; chunk < kMostChunks; ++chunk) {
            IndexedFolder* held = chunks_[chunk].exchange(nullptr, std::memory_order_relaxed);
            if (!held) break;
            chunks.emplace_back(held);
        }
        const std::size_t size = std::exchange(size_, 0);
        return IndexedFolders(std::move(chunks), size);
    }

private:
    static constexpr std::size_t kChunk = IndexedFolders::kChunk;
    static constexpr std::size_t kMostChunks = std::size_t{1} << 14;  // 67 million folders
    std::unique_ptr<std::atomic<IndexedFolder*>[]> chunks_;
    std::mutex mutex_;
    std::size_t size_ = 0;
};

// The path of folder `id` from the walked root ("" for the root), where
// `folder(n)` is folder n.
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

std::string below(const std::string& relative, std::string_view name) {
    return relative.empty() ? std::string(name) : relative + "/" + std::string(name);
}

}  // namespace

// What one walk of a whole tree saw: every folder (a folder comes after its
// parent, and a folder's subfolders after one another; 0 is the root), every
// link of a file with several, the mount points it did not enter (relative
// to the root), and what its search found on the way (absolute).
struct HomeIndex::Raw {
    IndexedFolders folders;
    WalkTally tally;  // its files with several links, and its shared or compressed blocks
    platform::BlockSharing sharing;
    std::vector<std::string> mountPoints;
    FoundPaths found;
    std::vector<std::pair<std::string, unsigned>> marked;  // absolute
};

namespace {

// Keeps every folder the walker lists, numbers each folder's subfolders in
// name order, and searches where the search goes.
class HomeIndexer final : public WalkConsumer {
public:
    HomeIndexer(unsigned threads, const HomeSearch& search, unsigned markerShift)
        : tallies_(threads), search_(search), markerShift_(markerShift) {
        const std::uint32_t root = *store_.add(1);
        store_.at(root) = IndexedFolder{};
        store_.at(root).searched = 1;
        if (search_.marks)
            marksMask_ = (std::uint64_t{1} << (search_.marks->names.size() + search_.marks->folderNames.size())) - 1;
    }

    void listed(const Listing& listing, std::vector<NextFolder>& next) override {
        Tally& mine = tallies_.of(listing);
        bool searched = false;
        {
            IndexedFolder& folder = store_.at(listing.number);
            folder.own = listing.ownBytes;
            folder.unreadable = listing.unreadable;
            searched = folder.searched;
        }
        mine.keep(listing);
        // This folder's path from the root, made only when something needs it.
        std::optional<std::string> path;
        auto here = [&]() -> const std::string& {
            if (!path) path = pathBelowRoot(listing.number, [&](std::uint32_t n) -> IndexedFolder& { return store_.at(n); });
            return *path;
        };
        for (const auto& name : *listing.mountPoints) mine.mounts.push_back(below(here(), name));
        if (!search_.markers.empty()) {
            if (const unsigned markers = listing.noticed >> markerShift_; markers != 0)
                mine.marked.emplace_back(here(), markers);
        }

        std::vector<std::string>& subfolders = *listing.subfolders;
        // Folders walked into without being searched: below a find.
        std::vector<std::string> enteredUnsearched;
        if (searched) {
            for (const auto& name : *listing.longFiles) mine.foundFiles.push_back(below(here(), name));
            const FolderMarks* marks = search_.marks;
            // Without any of the marked names a folder is never a find.
            const unsigned held = static_cast<unsigned>(listing.noticed & marksMask_);
            if (marks && held != 0) {
                std::vector<std::string> foundHere;
                if (marks->inspect(listing.fd, here(), held, subfolders, foundHere)) {
                    mine.foundFolders.push_back(here());
                    enteredUnsearched = std::move(subfolders);
                    subfolders.clear();
                }
                for (auto& name : foundHere) {
                    mine.foundFolders.push_back(below(here(), name));
                    enteredUnsearched.push_back(std::move(name));
                }
            }
        }
        if (subfolders.empty() && enteredUnsearched.empty()) return;

        const std::optional<std::uint32_t> first = store_.add(subfolders.size() + enteredUnsearched.size());
        if (!first) return;  // an index that cannot grow keeps what it has
        // A folder's subfolders take consecutive numbers in name order: the
        // index finds them by name with nothing left to sort.
        std::sort(subfolders.begin(), subfolders.end());
        std::sort(enteredUnsearched.begin(), enteredUnsearched.end());
        {
            IndexedFolder& self = store_.at(listing.number);
            self.firstChild = *first;
            self.childCount = static_cast<std::uint32_t>(subfolders.size() + enteredUnsearched.size());
        }
        std::uint32_t number = *first;
        const int depth = static_cast<int>(listing.depth) + 1;
        auto add = [&](std::string& name, bool searchedBelow) {
            IndexedFolder& folder = store_.at(number);
            folder = IndexedFolder{};
            folder.name = std::move(name);
            folder.parent = listing.number;
            folder.depth = static_cast<std::uint32_t>(depth);
            // Where the search does not go: declined by `enter`, or below a find.
            folder.searched = searchedBelow && (!search_.enter || search_.enter(folder.name, depth));
            next.push_back({folder.name, number});
            ++number;
        };
        // Both lists in one name order.
        for (std::size_t a = 0, b = 0; a < subfolders.size() || b < enteredUnsearched.size();) {
            if (b == enteredUnsearched.size() || (a < subfolders.size() && subfolders[a] < enteredUnsearched[b]))
                add(subfolders[a++], searched);
            else
                add(enteredUnsearched[b++], false);
        }
    }

    // Everything the threads saw, once the walk is done.
    HomeIndex::Raw take(const std::string& root) {
        HomeIndex::Raw raw;
        Tally all = tallies_.merged();
        raw.mountPoints = std::move(all.mounts);
        for (auto& file : all.foundFiles) raw.found.files.push_back(pathIn(root, file));
        for (auto& folder : all.foundFolders) raw.found.folders.push_back(folder.empty() ? root : pathIn(root, folder));
        for (auto& [folder, markers] : all.marked)
            raw.marked.emplace_back(folder.empty() ? root : pathIn(root, folder), markers);
        raw.tally = std::move(all);
        std::sort(raw.marked.begin(), raw.marked.end());
        std::sort(raw.mountPoints.begin(), raw.mountPoints.end());
        std::sort(raw.found.files.begin(), raw.found.files.end());
        std::sort(raw.found.folders.begin(), raw.found.folders.end());
        raw.folders = store_.take();
        return raw;
    }

private:
    // Beside what counts once the walk is done, what the search found; all relative to the root.
    struct Tally : WalkTally {
        std::vector<std::string> mounts;
        std::vector<std::string> foundFiles;
        std::vector<std::string> foundFolders;
        std::vector<std::pair<std::string, unsigned>> marked;
        void add(Tally&& other) {
            WalkTally::add(std::move(other));
            appendAll(mounts, std::move(other.mounts));
            appendAll(foundFiles, std::move(other.foundFiles));
            appendAll(foundFolders, std::move(other.foundFolders));
            appendAll(marked, std::move(other.marked));
        }
    };
    PerThread<Tally> tallies_;
    const HomeSearch& search_;
    const unsigned markerShift_;  // the first bit of the markers in Listing::noticed
    std::uint64_t marksMask_ = 0;  // the bits of the search's marks
    FolderStore store_;
};

}  // namespace

HomeIndex HomeIndex::walk(ListingSource& source, const std::string& root, const HomeSearch& search) {
    std::string standard = root;
    while (standard.size() > 1 && standard.back() == '/') standard.pop_back();
    Notice notice;
    notice.longerThan = search.longerThan;
    if (search.marks) {
        notice.fileNames = search.marks->names;
        notice.folderNames = search.marks->folderNames;
    }
    notice.entryNames = search.markers;
    HomeIndexer indexer(source.threadCount(), search,
                        static_cast<unsigned>(notice.fileNames.size() + notice.folderNames.size()));
    if (!source.walk(standard, notice, indexer)) return HomeIndex();
    HomeIndex::Raw raw = indexer.take(standard);
    // As the walk told it, from the root: a file measured alone later is measured alike.
    if (const platform::Fd root(::open(standard.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)); root)
        raw.sharing = platform::blockSharingOf(root.get());
    return HomeIndex(standard, std::move(raw));
}

HomeIndex::HomeIndex(std::string root, Raw raw)
    : root_(std::move(root)),
      folders_(std::move(raw.folders)),
      found_(std::move(raw.found)),
      marked_(std::move(raw.marked)),
      sharing_(raw.sharing) {
    const std::size_t n = folders_.size();
    if (n == 0) return;
    for (std::size_t i = 0; i < n; ++i) {
        Folder& folder = folders_[i];
        folder.freedBytes = folder.own;
        folder.duBytes = folder.own;
        folder.shared = 0;
        folder.linked = 0;
        folder.compressionSaves = 0;
        if (folder.unreadable) ++unreadable_;
    }

    // Files with several links: each counts once, in the smallest folder that
    // holds all the links seen (for du's figure) and, when those are all the
    // links it has, for what deleting frees. Every folder below that one, and
    // every folder above it when some links lie outside, shares it.
    auto lowestCommon = [&](std::uint32_t a, std::uint32_t b) {
        while (folders_[a].depth > folders_[b].depth) a = folders_[a].parent;
        while (folders_[b].depth > folders_[a].depth) b = folders_[b].parent;
        while (a != b) {
            a = folders_[a].parent;
            b = folders_[b].parent;
        }
        return a;
    };
    std::vector<std::uint32_t> stamp(n, 0);
    std::uint32_t group = 0;
    // What several places refer to counts in the lowest folder that holds
    // them all; where all its references were seen, deleting that folder
    // frees it. Every folder below it on the way to a reference, and every
    // folder above it where some lie elsewhere, shares it. Returns that folder.
    auto placeOnce = [&](auto&& foldersOf, std::int64_t bytes, bool allSeen, bool blocks) {
        ++group;
        std::optional<std::uint32_t> lowest;
        foldersOf([&](std::uint32_t folder) { lowest = lowest ? lowestCommon(*lowest, folder) : folder; });
        const std::uint32_t common = *lowest;
        folders_[common].duBytes += bytes;
        // References in subfolders of it: no subfolder shows them.
        bool below = false;
        foldersOf([&](std::uint32_t folder) { below = below || folder != common; });
        if (below) folders_[common].linked += bytes;
        if (allSeen) folders_[common].freedBytes += bytes;
        auto share = [&](std::uint32_t from, bool upToTheTop) {
            for (std::uint32_t at = from;;) {
                if (!upToTheTop && at == common) return;
                if (stamp[at] == group) return;
                stamp[at] = group;
                folders_[at].shared += bytes;
                if (blocks) folders_[at].sharesBlocks = 1;
                if (at == 0) return;
                at = folders_[at].parent;
            }
        };
        foldersOf([&](std::uint32_t folder) { share(folder, false); });
        if (!allSeen) share(common, true);
        return common;
    };
    std::vector<CountedOnce::File> countedFiles;
    std::vector<CountedOnce::Blocks> countedBlocks;
    forEachLinkedFile(raw.tally.links, [&](std::span<const LinkedFile> file, bool allSeen) {
        placeOnce([&](auto&& visit) { for (const LinkedFile& link : file) visit(link.folder); }, file.front().bytes,
                  allSeen, false);
        countedFiles.push_back({file.front().device, file.front().inode});
    });

    // Blocks shared between files, or compressed, count the same way, once
    // per extent. Where any extent flagged shared has one file referring to
    // it, something outside the walk shares the home's blocks (a snapshot, a
    // copy elsewhere) and nobody can tell which: no shared block is freed
    // with anything here.
    const std::vector<ExtentGroup> groups = sharedExtentGroups(raw.tally.extents, raw.tally.starts);
    sharedOutside_ = scanner::sharedOutside(groups);
    for (const ExtentGroup& extent : groups) {
        const bool counts = blocksFreed(extent, sharedOutside_);
        const std::uint32_t at = placeOnce(
            [&](auto&& visit) { for (const SharedExtent& ref : extent.refs) visit(ref.folder); }, extent.bytes, counts,
            extent.flaggedShared);
        if (counts) {
            folders_[at].compressionSaves += extent.before - extent.bytes;
            if (extent.unknown) folders_[at].compressionUnknown = 1;
        }
        // Only blocks shared by reference can be met again elsewhere.
        if (extent.flaggedShared) countedBlocks.push_back(placeOf(extent));
    }
    auto counted = std::make_shared<CountedOnce>();
    counted->add(std::move(countedFiles), std::move(countedBlocks));
    counted_ = std::move(counted);
    if (sharing_.compresses) starts_ = std::move(raw.tally.starts);

    // From the deepest folders up: each folder adds up what it holds.
    for (std::size_t i = n - 1; i > 0; --i) {
        Folder& parent = folders_[folders_[i].parent];
        parent.freedBytes += folders_[i].freedBytes;
        parent.duBytes += folders_[i].duBytes;
        parent.compressionSaves += folders_[i].compressionSaves;
        parent.compressionUnknown |= folders_[i].compressionUnknown;
    }

    for (auto& point : raw.mountPoints) mountPoints_.push_back(pathIn(root_, point));
}

std::vector<std::string> HomeIndex::unreadablePaths(std::size_t most) const {
    std::vector<std::string> paths;
    if (unreadable_ == 0) return paths;
    for (std::size_t i = 0; i < folders_.size(); ++i)
        if (folders_[i].unreadable) paths.push_back(pathOf(static_cast<std::uint32_t>(i)));
    const std::size_t kept = std::min(most, paths.size());
    std::partial_sort(paths.begin(), paths.begin() + static_cast<std::ptrdiff_t>(kept), paths.end());
    paths.resize(kept);
    return paths;
}

unsigned HomeIndex::markersAtOrBelow(std::string_view path) const {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    unsigned held = 0;
    // The folder itself, then every folder below it: they follow "path/" in bytewise order.
    const auto byPath = [](const std::pair<std::string, unsigned>& entry, std::string_view p) { return entry.first < p; };
    auto it = std::lower_bound(marked_.begin(), marked_.end(), path, byPath);
    if (it != marked_.end() && it->first == path) held |= it->second;
    const std::string prefix = path == "/" ? std::string("/") : std::string(path) + "/";
    for (it = std::lower_bound(marked_.begin(), marked_.end(), prefix, byPath);
         it != marked_.end() && it->first.starts_with(prefix); ++it)
        held |= it->second;
    return held;
}

HomeIndex::Ids HomeIndex::children(std::uint32_t id) const {
    if (id >= folders_.size()) return {};
    const Folder& folder = folders_[id];
    return Ids(folder.firstChild, folder.firstChild + folder.childCount);
}

std::optional<std::uint32_t> HomeIndex::find(std::string_view path) const {
    if (folders_.empty()) return std::nullopt;
    const auto names = namesBelow(root_, path);
    if (!names) return std::nullopt;
    std::uint32_t at = 0;
    for (const std::string_view name : *names) {
        const Ids ids = children(at);
        const auto it = std::ranges::lower_bound(ids, name, std::less<>{},
                                                 [&](std::uint32_t id) -> std::string_view { return folders_[id].name; });
        if (it == ids.end() || folders_[*it].name != name) return std::nullopt;
        at = *it;
    }
    return at;
}

std::string HomeIndex::pathOf(std::uint32_t id) const {
    const std::string relative = pathBelowRoot(id, [&](std::uint32_t n) -> const Folder& { return folders_[n]; });
    return relative.empty() ? root_ : pathIn(root_, relative);
}

Measured HomeIndex::measure(const std::string& path) const {
    const std::string standard = platform::standardizePath(path);
    // Only what the walk reached: a file is measured in a folder it walked,
    // never through a link on the way or on another drive mounted above it.
    if (standard != root_ && !find(parentPath(standard))) return {};
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return {};
    if (S_ISDIR(st.st_mode)) {
        if (auto id = find(standard)) {
            const Folder& folder = at(*id);
            Measured m{folder.freedBytes, folder.shared};
            m.sharesBlocks = folder.sharesBlocks;
            m.compressionUnknown = folder.compressionUnknown;
            if (folder.compressionSaves > 0 || folder.compressionUnknown)
                m.beforeCompression = folder.freedBytes + folder.compressionSaves;
            return m;
        }
        return {};
    }
    // A file with another drive mounted over it.
    if (std::ranges::find(mountPoints_, standard) != mountPoints_.end()) return {};
    if (!S_ISREG(st.st_mode)) return {};
    Measured m{allocatedBytes(st), 0};
    if (sharing_.readsExtents && st.st_blocks > 0) measureBlocks(path, st, m);
    // The file alone: its other links lie elsewhere, and keep its data.
    if (st.st_nlink > 1) return {0, m.bytes + m.shared, m.sharesBlocks};
    return m;
}

void HomeIndex::measureBlocks(const std::string& path, const struct stat& st, Measured& m) const {
    const platform::Fd file(
        platform::openatNoAtime(AT_FDCWD, path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat now;
    if (!file || ::fstat(file.get(), &now) != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev) return;
    platform::FileBlocks blocks;
    if (!platform::readFileBlocks(file.get(), now, sharing_, blocks)) return;
    // Its other references lie in other files (or a snapshot): what it shares stays.
    m = Measured{blocks.bytes, 0};
    std::int64_t before = blocks.bytes;
    bool compressed = false;
    for (const platform::FileExtent& extent : blocks.extents) {
        const std::int64_t stored =
            platform::storedBytes(extent, platform::roomBeforeNext(extent.physical, extent.length, starts_));
        if (extent.shared) {
            m.shared += stored;
            m.sharesBlocks = true;
            continue;
        }
        m.bytes += stored;
        before += static_cast<std::int64_t>(extent.length);
        if (extent.encoded) {
            compressed = true;
            if (extent.estimate < 0) m.compressionUnknown = true;
        }
    }
    if (compressed) m.beforeCompression = before;
}

}  // namespace velmora::scanner
