// One clean, from what is chosen of a scan's findings to what the executor
// did: the window and the command line both go through it, so that they
// choose, plan and clean alike. The window chooses item by item and card by
// card; the command line by the scan's own choice, by category and by path.
#pragma once

#include <atomic>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cleaner/cleaner.h"
#include "present/plan.h"
#include "layouts/profile.h"
#include "model/records.h"
#include "platform/platform.h"

namespace velmora::cleaner {

// What a person asked for by name, on the command line.
struct Selection {
    bool preselected = false;                             // what the scan pre-selects
    std::set<std::string, std::less<>> categories = {};   // whole categories, by id
    std::vector<std::string> items = {};                  // items by absolute path, added
    std::vector<std::string> excluded = {};               // items by absolute path, taken out again
};

// A selection that names what is not there, or one item both ways.
struct SelectionError {
    enum class Kind { unknownCategory, noItemAt, addedAndExcluded };
    Kind kind;
    std::string what;       // the category id, or the path
    bool excluded = false;  // the path was given to take an item out
    std::size_t index = 0;  // which of the selection's paths it is
};

class CleanSession {
public:
    CleanSession(const LayoutProfile& profile, std::vector<CleanCategory> categories);

    // Chooses as asked, from nothing: the scan's own choice and whole
    // categories, then items by path added or taken out. A blocked item is
    // never selected. The first thing the selection names that is not there
    // is the answer, and then nothing is chosen.
    std::optional<SelectionError> choose(const Selection& selection);

    const std::vector<CleanCategory>& categories() const { return categories_; }
    // What the clean will handle: the selected, selectable items in category order.
    std::vector<CleanItem> selected() const { return selectedItems(categories_); }
    // What a chosen category, the pre-selected tier or a path asked for and
    // stays out because it is blocked, with the reason it carries.
    const std::vector<CleanItem>& blocked() const { return blocked_; }
    // Whether an item asked for by its path is among them: the clean could
    // not do all it was asked.
    bool blockedByPath() const { return blockedByPath_; }
    // What will happen, grouped by outcome, in the layout's words.
    present::Plan plan() const { return present::planFor(categories_); }

    // Cleans what is selected. Each item is looked at again just before it is
    // acted on (what a program holds now, what a repository now keeps, the
    // safety check), and a Trash emptied in the same clean keeps what this
    // clean moved there. `failed`, when given, receives the failures one by
    // one. Once `*stop` is set (from any thread), no item is begun after the
    // one being cleaned.
    CleanResult run(const platform::Platform& platform, std::vector<FailedItem>* failed = nullptr,
                    const std::atomic<bool>* stop = nullptr) const;

private:
    const LayoutProfile& profile_;
    std::vector<CleanCategory> categories_;
    std::vector<CleanItem> blocked_;
    bool blockedByPath_ = false;
};

}  // namespace velmora::cleaner
