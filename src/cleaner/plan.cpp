/*
 * Builds the plan in one pass over the categories and a second over the families. planFor copies
 * each selected item into the bucket that familyOf picks for its action, adding up sizes on the
 * way, then moves the filled buckets into the plan. Bucket numbers are positions in the
 * planFamilies() table, so the table's order and familyOf's numbers must change together.
 */
#include "cleaner/plan.h"

#include "model/format.h"

namespace velmora::cleaner {

namespace {

// Index into planFamilies() of the family that carries out an action.
std::size_t familyOf(CleanAction::Kind kind) {
    switch (kind) {
        case CleanAction::Kind::removeContents:
        case CleanAction::Kind::remove: return 0;
        case CleanAction::Kind::trash: return 1;
        case CleanAction::Kind::resetSimulator: return 2;
        case CleanAction::Kind::emptyTrash: return 3;
    }
    return 0;
}

}  // namespace

const std::vector<PlanFamily>& planFamilies() {
    // Built on the first call and constant afterwards, so the family pointers that plans keep into
    // it stay valid after planFor returns.
    static const std::vector<PlanFamily> families{
        {"regen", "arrow.triangle.2.circlepath", "Cleared for good",
         "Caches, logs and build files. They rebuild themselves, so they're deleted directly \xE2\x80\x94 "
         "that's what actually frees the space.",
         "mint"},
        {"trash", "trash", "Moved to the Trash",
         "Your files. Drag anything back out if you change your mind. The space frees up when you empty the Trash.",
         "amber"},
        {"sims", "ipad.and.iphone", "Simulators reset",
         "Test apps and data inside these simulators are erased. The simulators stay.", "amber"},
        {"empty", "trash.slash", "Trash emptied", "Everything already in the Trash is permanently deleted.", "coral"},
    };
    return families;
}

std::string PlanGroup::amount() const {
    if (bytes >= 1) return formatBytes(bytes);
    return std::to_string(items.size()) + " item";
}

std::string RiskyCategory::line() const { return "\xE2\x80\xA2 " + title + ": " + warning.value_or(""); }

Plan planFor(const std::vector<CleanCategory>& categories) {
    const auto& families = planFamilies();
    // One bucket per family, filled or not, keeps familyOf's 0 to 3 within range.
    std::vector<PlanGroup> byFamily(families.size());
    Plan plan;
    for (const CleanCategory& category : categories) {
        int selected = 0;
        for (const CleanItem& item : category.items) {
            if (!item.effectivelySelected()) continue;
            PlanGroup& group = byFamily[familyOf(item.action.kind)];
            group.items.push_back(item);
            group.bytes += item.bytes;
            plan.bytes += item.bytes;
            ++selected;
        }
        plan.count += selected;
        if (selected > 0 && category.risk == Risk::caution)
            plan.risky.push_back({category.id, category.title, category.warning});
    }
    // With one item to trash and one simulator to reset, only buckets 1 and 2 hold something, so
    // the plan gets two groups, the Trash first.
    for (std::size_t i = 0; i < families.size(); ++i) {
        if (byFamily[i].items.empty()) continue;
        byFamily[i].family = &families[i];
        plan.groups.push_back(std::move(byFamily[i]));
    }
    return plan;
}

}  // namespace velmora::cleaner
