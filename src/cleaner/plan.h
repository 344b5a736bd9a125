// What a clean of the current selection will do, before anything changes: the
// selected items grouped by what happens to them, and the hard-to-undo
// categories that ask for an acknowledgement. The confirmation sheet and the
// command line both show this plan; neither decides any of it on its own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/records.h"

namespace velmora::cleaner {

// One family of actions, as the plan names it.
struct PlanFamily {
    const char* id;      // "regen", "trash", "sims", "empty"
    const char* symbol;  // symbol image name
    const char* title;   // what happens to the items
    const char* line;    // one explanatory sentence
    const char* tone;    // palette colour of the row: "mint", "amber" or "coral"
};

// One row of the plan: a family and the selected items that belong to it.
struct PlanGroup {
    const PlanFamily* family = nullptr;
    std::int64_t bytes = 0;
    std::vector<CleanItem> items;  // category order, then item order

    int count() const { return static_cast<int>(items.size()); }
    // The size when there is one, else the count: "2 MB", "3 item".
    std::string amount() const;
};

// A caution-tier category with something selected in it.
struct RiskyCategory {
    std::string id;
    std::string title;
    std::optional<std::string> warning;

    // "• Title: warning", nothing after the colon without a warning.
    std::string line() const;
};

struct Plan {
    std::vector<PlanGroup> groups;       // family order, empty families left out
    std::vector<RiskyCategory> risky;    // category order
    std::int64_t bytes = 0;              // every selected item
    int count = 0;

    // Nothing runs until the user says the risky part is understood.
    bool needsAcknowledgement() const { return !risky.empty(); }
};

// The four families in the order the plan lists them.
const std::vector<PlanFamily>& planFamilies();

// Heading of the acknowledgement block.
inline constexpr const char* kHardToUndo = "You picked something that's hard to undo";

// Only selected, selectable items count; blocked ones never do, whatever
// their flag says. A pure function of the categories.
Plan planFor(const std::vector<CleanCategory>& categories);

}  // namespace velmora::cleaner
