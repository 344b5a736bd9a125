#include "scanner/measure.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "platform/files.h"

namespace velmora::scanner {

using platform::allocatedBytes;

namespace {

// Totals of a tree: each thread adds what it lists to its own slot.
class TreeTotals final : public WalkConsumer {
public:
    explicit TreeTotals(unsigned threads) : slots_(threads) {}

    void listed(const Listing& listing, std::vector<NextFolder>& next) override {
        Slot& mine = slots_[listing.thread];
        mine.bytes += listing.ownBytes;
        mine.links.insert(mine.links.end(), listing.linked.begin(), listing.linked.end());
        mine.extents.insert(mine.extents.end(), listing.extents.begin(), listing.extents.end());
        mine.starts.insert(mine.starts.end(), listing.extentStarts.begin(), listing.extentStarts.end());
        for (const std::string& name : *listing.subfolders) next.push_back({name, 0, true});
    }

    Measured total() {
        Measured out;
        std::vector<LinkedFile> links;
        std::vector<SharedExtent> extents;
        std::vector<std::uint64_t> starts;
        for (Slot& slot : slots_) {
            out.bytes += slot.bytes;
            links.insert(links.end(), slot.links.begin(), slot.links.end());
            extents.insert(extents.end(), slot.extents.begin(), slot.extents.end());
            starts.insert(starts.end(), slot.starts.begin(), slot.starts.end());
        }
        forEachLinkedFile(links, [&](std::span<const LinkedFile> file, bool allSeen) {
            (allSeen ? out.bytes : out.shared) += file.front().bytes;
        });
        // Blocks count as links do; none that something outside may share.
        const auto groups = sharedExtentGroups(extents, starts);
        const bool outside = std::any_of(groups.begin(), groups.end(), [](const ExtentGroup& g) { return g.seenOnce; });
        std::int64_t saves = 0;
        for (const ExtentGroup& group : groups) {
            if (group.allLinksSeen && !(group.flaggedShared && outside)) {
                out.bytes += group.bytes;
                saves += group.before - group.bytes;
                out.compressionUnknown = out.compressionUnknown || group.unknown;
            } else {
                out.shared += group.bytes;
                out.sharesBlocks = out.sharesBlocks || group.flaggedShared;
            }
        }
        if (saves > 0 || out.compressionUnknown) out.beforeCompression = out.bytes + saves;
        return out;
    }

private:
    struct alignas(64) Slot {
        std::int64_t bytes = 0;
        std::vector<LinkedFile> links;
        std::vector<SharedExtent> extents;
        std::vector<std::uint64_t> starts;
    };
    std::vector<Slot> slots_;
};

}  // namespace

Measured measure(Walker& walker, const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return {};
    if (S_ISLNK(st.st_mode)) return {};
    // Another drive mounted right here is not ours to measure.
    if ((S_ISREG(st.st_mode) || S_ISDIR(st.st_mode)) && walker.isMountPoint(path)) return {};
    if (S_ISREG(st.st_mode)) {
        // The file alone: its other links lie elsewhere, and keep its data.
        if (st.st_nlink > 1) return {0, allocatedBytes(st)};
        return {allocatedBytes(st), 0};
    }
    if (!S_ISDIR(st.st_mode)) return {};
    TreeTotals totals(walker.threadCount());
    if (!walker.walk(path, Notice{}, totals)) return {};
    return totals.total();
}

}  // namespace velmora::scanner
