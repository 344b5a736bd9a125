#include "scanner/measure.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "platform/files.h"

namespace velmora::scanner {

using platform::allocatedBytes;

namespace {

// Totals of a tree: each listing adds its own entries' bytes.
class TreeTotals final : public WalkConsumer {
public:
    explicit TreeTotals(unsigned threads) : tallies_(threads) {}

    void listed(const Listing& listing, std::vector<NextFolder>& next) override {
        WalkTally& mine = tallies_.of(listing);
        mine.bytes += listing.ownBytes;
        mine.keep(listing);
        for (const std::string& name : *listing.subfolders) next.push_back({name, 0});
    }

    Measured total() {
        WalkTally all = tallies_.merged();
        Measured out;
        out.bytes = all.bytes;
        forEachLinkedFile(all.links, [&](std::span<const LinkedFile> file, bool allSeen) {
            (allSeen ? out.bytes : out.shared) += file.front().bytes;
        });
        // Blocks count as links do; none that something outside may share.
        const auto groups = sharedExtentGroups(all.extents, all.starts);
        const bool outside = sharedOutside(groups);
        std::int64_t saves = 0;
        for (const ExtentGroup& group : groups) {
            if (blocksFreed(group, outside)) {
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
    PerThread<WalkTally> tallies_;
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
