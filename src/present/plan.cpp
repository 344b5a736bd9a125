/*
 * Builds the plan in one pass over the categories: each selected item is copied into the group for
 * its action, and sizes and counts are added up on the way. The groups are then listed in the
 * order of the family table, whatever order the categories came in. familyOf() returns positions
 * in that table, so reordering or inserting a family means changing both together.
 */
#include "present/plan.h"


namespace velmora::present {

namespace {

// Index into planFamilies() of the family that carries out an action.
std::size_t familyOf(CleanAction::Kind kind) {
    // Two kinds share the first family: emptying a folder and removing it read the same in the
    // plan.
    switch (kind) {
        case CleanAction::Kind::removeContents:
        case CleanAction::Kind::remove: return 0;
        case CleanAction::Kind::trash: return 1;
        case CleanAction::Kind::resetSimulator: return 2;
        case CleanAction::Kind::resetEmulator: return 3;
        case CleanAction::Kind::emptyTrash: return 4;
    }
    return 0;
}

}  // namespace

const std::vector<PlanFamily>& planFamilies() {
    using Kind = PlanFamily::Kind;
    // Built on the first call and kept until the program ends, because plan groups hold pointers
    // to its entries.
    static const std::vector<PlanFamily> families{
        {Kind::regen, "regen", "arrow.triangle.2.circlepath", &Words::regenTitle, &Words::regenLine, &Words::wouldClear},
        {Kind::trash, "trash", "trash", &Words::trashTitle, &Words::trashLine, &Words::wouldTrash},
        {Kind::sims, "sims", "ipad.and.iphone", &Words::simsTitle, &Words::simsLine, &Words::wouldReset},
        {Kind::emulators, "emulators", "ipad.and.iphone", &Words::emulatorsTitle, &Words::emulatorsLine,
         &Words::wouldReset},
        {Kind::empty, "empty", "trash.slash", &Words::emptyTitle, &Words::emptyLine, &Words::wouldEmpty},
    };
    return families;
}

Plan planFor(const std::vector<CleanCategory>& categories) {
    const auto& families = planFamilies();
    std::vector<PlanGroup> byFamily(families.size());
    Plan plan;
    for (const CleanCategory& category : categories) {
        // Counted per category, since one selected item is enough to make a caution category risky
        // and none leaves it out.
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
    for (std::size_t i = 0; i < families.size(); ++i) {
        if (byFamily[i].items.empty()) continue;
        // Set only for groups that are kept; the emptied ones left in byFamily are not read again.
        byFamily[i].family = &families[i];
        plan.groups.push_back(std::move(byFamily[i]));
    }
    return plan;
}

}  // namespace velmora::present
