// What a clean of the current selection will do, before anything changes: the
// selected items grouped by what happens to them, and the hard-to-undo
// categories that ask for an acknowledgement. The confirmation sheet and the
// command line both show this plan; neither decides any of it on its own, and
// the presenter writes its texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "layouts/words.h"
#include "model/records.h"

namespace velmora::present {

// One family of actions, as the plan names it: what kind of group it is
// (the view picks its colour by that), its symbol and its texts.
struct PlanFamily {
    enum class Kind { regen, trash, sims, emulators, empty };
    using Word = const char* Words::*;

    Kind kind;
    const char* id;      // "regen", "trash", "sims", "emulators", "empty"
    const char* symbol;  // symbol image name
    Word title;          // what happens to the items
    Word line;           // one explanatory sentence
    Word dryRun;         // what a dry run says will happen
};

// One row of the plan: a family and the selected items that belong to it.
struct PlanGroup {
    const PlanFamily* family = nullptr;
    const Words* words = nullptr;
    std::int64_t bytes = 0;
    std::vector<CleanItem> items;  // category order, then item order

    int count() const { return static_cast<int>(items.size()); }
    std::string title() const { return words->*(family->title); }
    std::string line() const { return words->*(family->line); }
    std::string dryRunTitle() const { return words->*(family->dryRun); }
    // The size when there is one, else the count: "2 MB", "3 item".
    std::string amount() const;
};

// A caution-tier category with something selected in it.
struct RiskyCategory {
    std::string id;
    std::string title;
    std::optional<std::string> warning;
    const Words* words = nullptr;

    // "• Title: warning", nothing after the colon without a warning; the
    // warning starts as a sentence after a colon does in the language.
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

// The families in the order the plan lists them.
const std::vector<PlanFamily>& planFamilies();

// Only selected, selectable items count; blocked ones never do, whatever
// their flag says. A pure function of the categories.
Plan planFor(const std::vector<CleanCategory>& categories);

}  // namespace velmora::present
