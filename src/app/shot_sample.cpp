#include "shot_sample.h"

#include <optional>
#include <string>

using namespace velmora;

namespace shot {

namespace {

// Paths of a made-up home; the sample never touches them.
constexpr const char* kHome = "/home/sample";

CleanItem item(const LayoutProfile& profile, const LayoutProfile::SampleItem& sample) {
    CleanItem i;
    i.id = Uuid::random();
    i.name = sample.name;
    i.detail = std::string("~/") + sample.place;
    i.url = std::string(kHome) + "/" + sample.place;
    i.bytes = sample.bytes;
    i.selected = sample.selected;
    i.action.kind = sample.action;
    if (sample.blocked) i.blockedReason = fill(profile.words.inUse, sample.name);
    return i;
}

// Sizes for the tips that show one.
constexpr std::int64_t kTipBytes[] = {2'400'000'000, 9'800'000'000, 640'000'000};

}  // namespace

ScanOutput sampleFindings(const LayoutProfile& profile) {
    ScanOutput out;
    // The categories in catalogue order, each with its sample items.
    for (const CategorySpec& spec : profile.catalogue) {
        CleanCategory category = profile.categoryShell(spec.id);
        for (const auto& sample : profile.sample)
            if (std::string_view(sample.category) == spec.id) category.items.push_back(item(profile, sample));
        if (!category.items.empty()) out.categories.push_back(std::move(category));
    }
    // The Trash that could not be read: its note, and the banner.
    CleanCategory trash = profile.categoryShell("trash");
    trash.note = profile.category("trash")->unreadable;
    out.categories.push_back(std::move(trash));
    out.needsFullDiskAccess = true;
    // The first three tips, measured ones with a size, buttons revealing the sample home.
    std::size_t measured = 0;
    for (const TipSpec& spec : profile.tips) {
        if (out.tips.size() == 3) break;
        Tip tip;
        tip.id = Uuid::random();
        tip.title = spec.title;
        tip.symbol = spec.symbol;
        tip.detail = spec.detail;
        if (spec.measured) tip.bytes = kTipBytes[measured++ % std::size(kTipBytes)];
        if (spec.actionTitle) {
            tip.actionTitle = spec.actionTitle;
            tip.target = spec.url ? std::string(spec.url) : fileUrlFromPath(kHome);
        }
        out.tips.push_back(std::move(tip));
    }
    return out;
}

MemoryInfo sampleMemory() { return {16'000'000'000, 6'000'000'000, 0, 6'200'000'000, 1}; }

DiskInfo sampleDisk() { return {1'000'000'000'000, 250'000'000'000}; }

CleanResult sampleClean(const std::vector<CleanItem>& items) {
    CleanResult r;
    for (const CleanItem& i : items) {
        switch (i.action.kind) {
            case CleanAction::Kind::trash: r.trashedBytes += i.bytes; break;
            case CleanAction::Kind::resetSimulator:
                r.removedBytes += i.bytes;
                ++r.simulatorsReset;
                break;
            case CleanAction::Kind::resetEmulator:
                r.removedBytes += i.bytes;
                ++r.emulatorsReset;
                break;
            case CleanAction::Kind::emptyTrash:
                r.removedBytes += i.bytes;
                r.emptiedTrash = true;
                break;
            case CleanAction::Kind::removeContents:
            case CleanAction::Kind::remove: r.removedBytes += i.bytes; break;
        }
    }
    return r;
}

}  // namespace shot
