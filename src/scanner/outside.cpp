#include "scanner/outside.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <optional>

#include "model/text.h"
#include "platform/files.h"

namespace velmora::scanner {

using platform::allocatedBytes;

namespace {

using Clock = std::chrono::steady_clock;

std::string resolved(const std::string& path) { return platform::realPath(path).value_or(path); }

// What the walks of one part's places count. A file with several links
// counts once, wherever its other links lie, as du counts it. Where the part watches a folder below one of its places
// (the journal in /var/log), what that folder takes is counted apart too.
class PartTotals final : public WalkConsumer {
public:
    // A file another part counts as its own (a swap file): where a walk
    // lists it, it is left out.
    struct Excluded {
        dev_t folderDevice;
        ino_t folderInode;
        std::string name;
        dev_t device;
        ino_t inode;
    };

    PartTotals(unsigned threads, const std::vector<Excluded>& excluded) : tallies_(threads), excluded_(excluded) {}

    // Before each walk: the place as it was checked, the names down to the
    // home folder when the place holds it, and those down to the watched
    // folder when that lies below it.
    void begin(const struct stat& place, std::vector<std::string> toHome, std::vector<std::string> toWatched) {
        place_ = place;
        toHome_ = std::move(toHome);
        toWatched_ = std::move(toWatched);
        rootWhere_ = (toHome_.empty() ? 0 : kTowardHome) | (toWatched_.empty() ? 0 : kTowardWatched);
        replaced_ = false;
    }

    void listed(const Listing& listing, std::vector<NextFolder>& next) override {
        // Stopped (its deadline, or the program ending): what is left is not known.
        if (listing.stopped) {
            cut_.store(true, std::memory_order_relaxed);
            return;
        }
        // The place was checked by path, then opened by path: what was
        // opened must be what was checked, never what a link put there since.
        if (listing.depth == 0) {
            struct stat st;
            if (::fstat(listing.fd, &st) != 0 || st.st_dev != place_.st_dev || st.st_ino != place_.st_ino) {
                replaced_ = true;
                return;
            }
        }
        if (listing.unreadable) unreadable_.store(true, std::memory_order_relaxed);
        else if (!read_.load(std::memory_order_relaxed)) read_.store(true, std::memory_order_relaxed);
        Tally& mine = tallies_.of(listing);
        mine.bytes += listing.ownBytes - excludedIn(listing);
        mine.keep(listing);
        // Where this folder lies, as its number says (the root's, as begin() found).
        const std::uint32_t where = listing.depth == 0 ? rootWhere_ : listing.number;
        if (where & kWatched) mine.watched += listing.ownBytes;
        // Files in it, beside the folder's own blocks (told once, not by every thread).
        if ((!listing.linked.empty() || !listing.extents.empty() || listing.ownBytes > listing.folderBytes) &&
            !holdsFiles_.load(std::memory_order_relaxed))
            holdsFiles_.store(true, std::memory_order_relaxed);
        // What cannot be read is left out, and the rest is still counted: at
        // least that much, the part is.
        if (!listing.subfolders || listing.subfolders->empty()) return;
        const std::size_t depth = listing.depth;
        for (const std::string& name : *listing.subfolders) {
            std::uint32_t below = where & kWatched;
            if ((where & kTowardHome) && depth < toHome_.size() && name == toHome_[depth]) {
                // The home folder itself is the home's walk's to count.
                if (depth + 1 == toHome_.size()) continue;
                below |= kTowardHome;
            }
            if ((where & kTowardWatched) && depth < toWatched_.size() && name == toWatched_[depth])
                below |= depth + 1 == toWatched_.size() ? kWatched : kTowardWatched;
            next.push_back({name, below});
        }
    }

    void addFile(const struct stat& st) {
        read_.store(true, std::memory_order_relaxed);
        if (st.st_nlink > 1) {
            files_.links.push_back(LinkedFile{static_cast<std::uint64_t>(st.st_dev),
                                              static_cast<std::uint64_t>(st.st_ino), allocatedBytes(st),
                                              static_cast<std::uint32_t>(st.st_nlink), 0});
        } else {
            files_.bytes += allocatedBytes(st);
        }
        if (allocatedBytes(st) > 0) holdsFiles_.store(true, std::memory_order_relaxed);
    }
    void markUnreadable() { unreadable_.store(true, std::memory_order_relaxed); }
    void unreadableFolder(const struct stat& st) {
        markUnreadable();
        files_.bytes += allocatedBytes(st);
    }
    void markCut() { cut_.store(true, std::memory_order_relaxed); }

    bool replaced() const { return replaced_; }
    bool unreadable() const { return unreadable_.load(std::memory_order_relaxed); }
    // Whether anything of it could be read.
    bool readAny() const { return read_.load(std::memory_order_relaxed); }
    bool cut() const { return cut_.load(std::memory_order_relaxed); }
    // Whether any file in it takes space: folders alone, however many, hold nothing.
    bool holdsFiles() const { return holdsFiles_.load(std::memory_order_relaxed); }

    // What the part takes, and of it what the watched folder takes.
    struct Total {
        std::int64_t bytes = 0;
        std::int64_t watched = 0;
    };
    // What the part takes, less what `counted` holds already (the home
    // folder's files linked from here too, or an earlier part's), and what
    // it counts that others may meet again.
    Total total(const CountedOnce& counted, std::vector<CountedOnce::File>& files,
                std::vector<CountedOnce::Blocks>& blocks) {
        Tally all = tallies_.merged();
        all.add(std::move(files_));
        Total out{all.bytes, all.watched};
        forEachLinkedFile(all.links, [&](std::span<const LinkedFile> file, bool) {
            if (counted.hasFile(file.front().device, file.front().inode)) return;
            files.push_back({file.front().device, file.front().inode});
            out.bytes += file.front().bytes;
            if (std::any_of(file.begin(), file.end(), [](const LinkedFile& link) { return link.folder & kWatched; }))
                out.watched += file.front().bytes;
        });
        // Shared blocks once, compressed ones as stored.
        for (const ExtentGroup& group : sharedExtentGroups(all.extents, all.starts)) {
            const CountedOnce::Blocks place = placeOf(group);
            if (group.flaggedShared) {
                if (counted.hasBlocks(place.volume, place.start, place.end)) continue;
                blocks.push_back(place);
            }
            out.bytes += group.bytes;
            if (std::any_of(group.refs.begin(), group.refs.end(),
                            [](const SharedExtent& ref) { return ref.folder & kWatched; }))
                out.watched += group.bytes;
        }
        return out;
    }

private:
    // What of a listed folder's own entries another part counts.
    std::int64_t excludedIn(const Listing& listing) const {
        if (excluded_.empty() || listing.fd < 0 || listing.unreadable) return 0;
        std::int64_t bytes = 0;
        for (const Excluded& file : excluded_) {
            if (file.folderDevice != listing.device || file.folderInode != listing.inode) continue;
            struct stat st;
            if (::fstatat(listing.fd, file.name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
                st.st_nlink == 1 && st.st_dev == file.device && st.st_ino == file.inode)
                bytes += allocatedBytes(st);
        }
        return bytes;
    }

    // A folder's number: where it lies.
    static constexpr std::uint32_t kTowardHome = 1;     // on the way down to the home folder
    static constexpr std::uint32_t kTowardWatched = 2;  // on the way down to the watched folder
    static constexpr std::uint32_t kWatched = 4;        // in the watched folder

    struct Tally : WalkTally {
        std::int64_t watched = 0;  // of the bytes, the watched folder's
        void add(Tally&& other) {
            WalkTally::add(std::move(other));
            watched += other.watched;
        }
    };
    PerThread<Tally> tallies_;
    Tally files_;  // places that are files, added on the calling thread
    struct stat place_ {};
    std::vector<std::string> toHome_;
    std::vector<std::string> toWatched_;
    std::uint32_t rootWhere_ = 0;
    bool replaced_ = false;  // written by the root's call only, read after the walk
    const std::vector<Excluded>& excluded_;
    std::atomic<bool> unreadable_{false};
    std::atomic<bool> read_{false};
    std::atomic<bool> cut_{false};
    std::atomic<bool> holdsFiles_{false};
};

OutsidePart heldPart(const std::vector<platform::HeldSpace>& heldDeleted) {
    OutsidePart part;
    part.id = "held";
    std::map<std::string, std::int64_t> byProgram;
    for (const auto& space : heldDeleted)
        if (!space.inside && space.bytes > 0) byProgram[space.program] += space.bytes;
    std::int64_t total = 0;
    for (const auto& [program, bytes] : byProgram) {
        part.held.push_back({program, bytes});
        total += bytes;
    }
    // The map yields programs by name and the sort is stable, so equal sizes stay in name order: a
    // 300, b 300, c 500 becomes c, a, b.
    std::stable_sort(part.held.begin(), part.held.end(),
                     [](const HeldSpace& a, const HeldSpace& b) { return a.bytes > b.bytes; });
    part.bytes = total;
    return part;
}

}  // namespace

std::vector<OutsidePart> measureOutside(const platform::Platform& platform, ListingSource& source,
                                        const std::string& home, const std::vector<platform::HeldSpace>& heldDeleted,
                                        Clock::time_point deadline, MeasureProgress* progress,
                                        const std::atomic<bool>* cancel, const CountedOnce* inHome) {
    std::optional<Walker> duWalker;
    if (!source.rules().ownBlocks)
        duWalker.emplace(0, progress, Walker::Growth::whenWaitingOnDisk, MeasureRules{.ownBlocks = true});
    ListingSource& measurer = duWalker ? *duWalker : source;
    // One stop for every walk and every look at a place: past it, nothing
    // more is asked of the disk.
    const WalkStop stop{deadline, cancel};

    std::vector<OutsidePart> out;
    struct stat homeStat;
    const bool homeKnown = ::stat(home.c_str(), &homeStat) == 0;
    const std::string realHome = resolved(platform::standardizePath(home));
    // One file system may give its files several devices: each btrfs
    // subvolume ("/" and "/home" as one disk) has its own. The mount table
    // names the file system a mount shows.
    std::optional<std::optional<std::string>> mountTable;  // read when first needed
    auto fileSystemOf = [&](const std::string& path) -> std::optional<std::string> {
        if (!mountTable) mountTable = platform::mountTable();
        const auto id = *mountTable ? platform::mountIdAt(AT_FDCWD, path.c_str()) : std::nullopt;
        return id ? platform::parseMountDevice(**mountTable, *id) : std::nullopt;
    };
    std::optional<std::optional<std::string>> homeFileSystem;
    auto onHomesFileSystem = [&](const std::string& place, const struct stat& st) {
        if (st.st_dev == homeStat.st_dev) return true;
        if (!homeFileSystem) homeFileSystem = fileSystemOf(realHome);
        const auto own = *homeFileSystem ? fileSystemOf(place) : std::nullopt;
        return own && *own == **homeFileSystem;
    };

    const auto parts = homeKnown ? platform.systemParts(home) : std::vector<platform::SystemPart>{};
    // What the home folder's walk counted, then what each part counts, in
    // order: a file or a block met again counts where it was met first.
    CountedOnce counted = inHome ? *inHome : CountedOnce{};
    // Swap files are the swap's alone, also where they lie inside another
    // part's place (a swap file in /var/tmp).
    std::vector<PartTotals::Excluded> filePlaces;
    for (const platform::SystemPart& part : parts) {
        if (part.id != "swap") continue;
        for (const std::string& place : part.places) {
            if (stop.due()) break;
            struct stat st, folder;
            const std::string real = resolved(place);
            const std::size_t slash = real.rfind('/');
            if (::lstat(place.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || slash == std::string::npos) continue;
            if (::stat(slash == 0 ? "/" : real.substr(0, slash).c_str(), &folder) != 0) continue;
            filePlaces.push_back({folder.st_dev, folder.st_ino, real.substr(slash + 1), st.st_dev, st.st_ino});
        }
    }
    bool stopped = false;
    for (const platform::SystemPart& part : parts) {
        OutsidePart measured;
        measured.id = part.id;
        const bool perPlace = part.commandPerPlace && part.commands.size() == part.places.size();
        PartTotals totals(measurer.threadCount(), filePlaces);
        std::size_t i = 0;
        for (; i < part.places.size(); ++i) {
            if (stop.due()) break;
            const std::string& place = part.places[i];
            struct stat st;
            if (::lstat(place.c_str(), &st) != 0 || !onHomesFileSystem(place, st)) continue;
            if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) continue;  // a link, or nothing that holds data
            if (measurer.isMountPoint(place)) continue;                   // another file system, or a view of one
            const std::string real = resolved(place);
            if (isAtOrBelow(real, realHome)) continue;                      // the home's walk counts it
            if (S_ISREG(st.st_mode)) {
                totals.addFile(st);
                if (progress) {
                    progress->files.fetch_add(1, std::memory_order_relaxed);
                    progress->bytes.fetch_add(allocatedBytes(st), std::memory_order_relaxed);
                }
            } else {
                // A place that holds the home folder is counted without it.
                const auto toHome = namesBelow(real, realHome).value_or(std::vector<std::string_view>{});
                std::vector<std::string_view> toWatched;
                if (part.commandsWhen) {
                    const auto names = namesBelow(place, part.commandsWhen->folder);
                    if (names && !names->empty()) toWatched = *names;
                }
                totals.begin(st, {toHome.begin(), toHome.end()}, {toWatched.begin(), toWatched.end()});
                // A folder that cannot be opened still takes its own blocks, as du counts them.
                if (!measurer.walk(place, Notice{}, totals, &stop)) totals.unreadableFolder(st);
                if (totals.replaced()) continue;
            }
            measured.places.push_back(place);
            if (perPlace) measured.commands.push_back(part.commands[i]);
        }
        // Past the stop, the places not looked at are told as the system
        // names them, and what they take is not known.
        if (i < part.places.size()) {
            stopped = true;
            totals.markCut();
            for (; i < part.places.size(); ++i) {
                measured.places.push_back(part.places[i]);
                if (perPlace) measured.commands.push_back(part.commands[i]);
            }
        }
        if (measured.places.empty()) continue;
        if (!perPlace) measured.commands = part.commands;
        measured.unfinished = stopped || totals.cut();
        std::vector<CountedOnce::File> files;
        std::vector<CountedOnce::Blocks> blocks;
        const PartTotals::Total total = totals.total(counted, files, blocks);
        counted.add(std::move(files), std::move(blocks));
        // What could be read counts, at least; where nothing could, its size is not known.
        if (totals.readAny() && !part.partlyUnlisted) {
            measured.bytes = total.bytes;
            measured.partial = totals.unreadable();
        }
        // Commands that free only what lies beyond a size: shown where it is
        // known to be beyond it.
        if (part.commandsWhen &&
            (!measured.bytes || measured.unfinished || total.watched <= part.commandsWhen->moreThan))
            measured.commands.clear();
        // An empty part (the folders a package manager keeps after its
        // cleanup, say) is not shown: there is nothing to free. Its folders'
        // own blocks stay with what no part explains.
        if (measured.bytes && !totals.holdsFiles() && !measured.unfinished) continue;
        out.push_back(std::move(measured));
    }

    OutsidePart held = heldPart(heldDeleted);
    if (held.bytes > 0) out.push_back(std::move(held));
    return out;
}

std::vector<OutsidePart> outsideOf(const platform::Platform& platform, const UsageMap& map, MeasureProgress* progress,
                                   const std::atomic<bool>* cancel) {
    Walker walker(0, progress, Walker::Growth::whenWaitingOnDisk, MeasureRules{true});
    std::vector<platform::HeldSpace> held;
    for (const HeldSpace& space : map.heldOutside) {
        platform::HeldSpace outside;
        outside.program = space.program;
        outside.bytes = space.bytes;
        outside.inside = false;
        held.push_back(std::move(outside));
    }
    const auto deadline = std::chrono::steady_clock::now() + platform.outsideDeadline();
    std::vector<OutsidePart> parts =
        measureOutside(platform, walker, map.homePath, held, deadline, progress, cancel, map.counted.get());
    // What only snapshots keep: no place a user may read, and no size; the rest includes it.
    if (const auto snapshots = platform.snapshotPart(map.homePath, map.blocksSharedOutside)) {
        OutsidePart part;
        part.id = snapshots->id;
        part.commands = snapshots->commands;
        parts.insert(parts.begin(), std::move(part));
    }
    return parts;
}

}  // namespace velmora::scanner
