/*
 * Turns a selection into flags on the scan's items and passes the flagged ones to the executor.
 * choose() edits a copy of the categories and stores it, with the blocked items, only after the
 * last check, so an error leaves the session as it was. run() uses the flags stored at that
 * moment; before a successful choose() these are the ones the constructor was given.
 */
#include "cleaner/session.h"

#include "platform/platform.h"

namespace velmora::cleaner {

// The profile is held by reference, so it must outlive the session.
CleanSession::CleanSession(const LayoutProfile& profile, std::vector<CleanCategory> categories)
    : profile_(profile), categories_(std::move(categories)) {}

std::optional<SelectionError> CleanSession::choose(const Selection& selection) {
    // Ids are checked against the profile, not the findings: a known category the scan didn't
    // return passes and selects nothing.
    for (const auto& id : selection.categories)
        if (!profile_.category(id)) return SelectionError{SelectionError::Kind::unknownCategory, id};

    std::vector<CleanCategory> chosen = categories_;
    for (auto& category : chosen) {
        const bool whole = selection.categories.contains(category.id);
        for (auto& item : category.items) item.selected = whole || (selection.preselected && item.selected);
    }
    // The scan's items at a path: usually one.
    auto itemsAt = [&](const std::string& path) {
        // Both sides are standardized, so another spelling of a path still matches; items without
        // a path can't be named.
        const std::string standard = platform::standardizePath(path);
        std::vector<CleanItem*> found;
        for (auto& category : chosen)
            for (auto& item : category.items)
                if (item.url && platform::standardizePath(*item.url) == standard) found.push_back(&item);
        return found;
    };
    // These pointers lead into `chosen`, whose vectors must not grow or shrink while they are in
    // use.
    std::set<const CleanItem*> asked, excluded;
    for (std::size_t i = 0; i < selection.items.size(); ++i) {
        const std::string& path = selection.items[i];
        const auto found = itemsAt(path);
        if (found.empty()) return SelectionError{SelectionError::Kind::noItemAt, path, false, i};
        for (CleanItem* item : found) {
            // A blocked item is recorded as asked for even though it stays unselected; the blocked
            // list below relies on that.
            if (!asked.insert(item).second) continue;
            if (item->selectable()) item->selected = true;
        }
    }
    for (std::size_t i = 0; i < selection.excluded.size(); ++i) {
        const std::string& path = selection.excluded[i];
        const auto found = itemsAt(path);
        if (found.empty()) return SelectionError{SelectionError::Kind::noItemAt, path, true, i};
        for (CleanItem* item : found) {
            if (asked.contains(item)) return SelectionError{SelectionError::Kind::addedAndExcluded, path, true, i};
            item->selected = false;
            excluded.insert(item);
        }
    }
    // What was asked for and stays out, with why: blocked items of a chosen
    // category, of the tier whose items are pre-selected, or named by path.
    std::vector<CleanItem> blocked;
    bool byPath = false;
    for (const auto& category : chosen) {
        const bool wanted =
            selection.categories.contains(category.id) || (selection.preselected && category.risk == Risk::safe);
        for (const auto& item : category.items) {
            if (item.selectable() || excluded.contains(&item)) continue;
            const bool named = asked.contains(&item);
            if (wanted || named) blocked.push_back(item);
            byPath = byPath || named;
        }
    }
    categories_ = std::move(chosen);
    blocked_ = std::move(blocked);
    blockedByPath_ = byPath;
    return std::nullopt;
}

CleanResult CleanSession::run(const platform::Platform& platform, std::vector<FailedItem>* failed,
                              const std::atomic<bool>* stop) const {
    // Unqualified, `run` would find this member instead of the free function.
    return cleaner::run(platform, selected(), profile_, failed, stop);
}

}  // namespace velmora::cleaner
