// Advice cards about space Velmora leaves alone, as the profile lists them.
#include "platform/files.h"
#include "scanner/builders.h"
#include "model/format.h"

namespace velmora::scanner {

// Cards keep the order of the profile's list. Each entry passes two gates, held space and then
// places, before its card is built, so a skipped entry measures nothing.
std::vector<Tip> gatherTips(const ScanContext& ctx, const std::vector<HeldSpace>& held, bool snapshots) {
    std::vector<Tip> tips;
    for (const TipEntry& entry : ctx.profile.tips) {
        // Space not free yet is worth a word only where some is.
        if (entry.aboutHeldSpace && held.empty() && !snapshots) continue;
        // Existence follows links: a cloud folder moved elsewhere and linked back still counts.
        std::vector<std::string> present;
        for (const char* place : entry.places) {
            const std::string path = ctx.inHome(place);
            if (platform::fileExists(path)) present.push_back(path);
        }
        // An entry that lists no places passes here whatever is on disk; one that lists some needs
        // at least one of them present.
        if (!entry.places.empty() && present.empty()) continue;

        Tip tip;
        tip.id = Uuid::random();
        tip.title = entry.title;
        tip.symbol = entry.symbol;
        tip.detail = entry.detail;
        tip.namesOutside = entry.namesOutside;
        if (entry.aboutHeldSpace) {
            const Words& w = ctx.profile.words;
            // The profile's own detail gives way to one or two sentences built from the scan. The
            // first gate guarantees that at least one applies. Only the first held program is
            // named, even when several hold space.
            tip.detail.clear();
            if (!held.empty()) tip.detail = fill(w.heldTipHeld, held.front().program, formatBytes(held.front().bytes));
            if (snapshots) tip.detail += (tip.detail.empty() ? "" : " ") + std::string(w.heldTipSnapshots);
        }
        std::string largest;
        // Starting below zero lets an empty folder become the target. Sizes 0, 700, 700 give the
        // second path, as a tie keeps the earlier one.
        std::int64_t largestBytes = -1;
        if (entry.measured) {
            std::int64_t total = 0;
            for (const auto& path : present) {
                const std::int64_t bytes = ctx.measure(path).bytes;
                total += bytes;
                if (bytes > largestBytes) {
                    largestBytes = bytes;
                    largest = path;
                }
            }
            tip.bytes = total;
        } else if (!present.empty()) {
            largest = present.front();
        }
        if (entry.actionTitle) {
            tip.actionTitle = entry.actionTitle;
            // A fixed url wins over any path found on disk.
            tip.target = entry.url ? std::string(entry.url) : fileUrlFromPath(largest);
        }
        tips.push_back(std::move(tip));
    }
    return tips;
}

}  // namespace velmora::scanner
