// What a clean session chooses of a scan's findings, as the command line asks
// for it: the scan's own choice, whole categories, items by path added and
// taken out, and what was asked for that stays out because it is blocked.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "cleaner/session.h"
#include "layouts/profile.h"
#include "support/records.h"

namespace velmora::cleaner {
namespace {

using testing::category;
using testing::item;

// Findings of a Linux home: caches (pre-selected, one blocked), logs
// (pre-selected), installers (not pre-selected, one blocked).
std::vector<CleanCategory> findings() {
    // Items that leave `.selected` out count as the scan's own choice, which is why the tables
    // below expect thumbnails, fontconfig and tool from it. The two installers switch it off, so
    // they are chosen only when their category or path is asked for.
    return {
        category({.id = "caches",
                  .risk = Risk::safe,
                  .items = {item({.name = "thumbnails", .url = "/h/.cache/thumbnails", .bytes = 10}),
                            item({.name = "fontconfig", .url = "/h/.cache/fontconfig", .bytes = 20}),
                            item({.name = "Example", .url = "/h/.var/app/x/cache", .bytes = 30,
                                  .blocked = "Example is open"})}}),
        category({.id = "logs", .risk = Risk::safe, .items = {item({.name = "tool", .url = "/h/.local/state/t/t.log"})}}),
        category({.id = "installers",
                  .risk = Risk::review,
                  .items = {item({.name = "a.deb", .url = "/h/dl/a.deb", .selected = false}),
                            item({.name = "b.deb", .url = "/h/dl/b.deb", .selected = false, .blocked = "b is open"})}}),
    };
}

// A set ignores order and also hides duplicates: an item chosen twice would still compare equal
// here. The count of planned items in the first test covers that case.
std::set<std::string> names(const std::vector<CleanItem>& items) {
    std::set<std::string> out;
    for (const auto& i : items) out.insert(i.name);
    return out;
}

TEST(CleanSession, ChoosesAsAskedAndSaysWhatStaysOut) {
    struct Row {
        const char* label;
        Selection selection;
        std::set<std::string> selected;
        std::set<std::string> blocked;
        bool blockedByPath = false;
    };
    // Asking for a category overrides the scan's choice: a.deb is not pre-selected but is chosen,
    // while b.deb is only reported as blocked. Requests add up without repeating, so "both" gives
    // 3 + 1 = 4 items. Paths match by place and not by spelling, so "/h/dl//a.deb/" finds
    // "/h/dl/a.deb".
    const std::vector<Row> rows = {
        {"nothing", {}, {}, {}},
        {"the scan's choice", {.preselected = true}, {"thumbnails", "fontconfig", "tool"}, {"Example"}},
        {"a category", {.categories = {"installers"}}, {"a.deb"}, {"b.deb"}},
        {"both", {.preselected = true, .categories = {"installers"}},
         {"thumbnails", "fontconfig", "tool", "a.deb"}, {"Example", "b.deb"}},
        {"one path", {.items = {"/h/dl/a.deb"}}, {"a.deb"}, {}},
        {"a path in another form", {.items = {"/h/dl//a.deb/"}}, {"a.deb"}, {}},
        {"a blocked path", {.items = {"/h/dl/b.deb"}}, {}, {"b.deb"}, true},
        {"a path taken out", {.preselected = true, .excluded = {"/h/.cache/fontconfig"}},
         {"thumbnails", "tool"}, {"Example"}},
        {"a blocked item taken out is not reported", {.preselected = true, .excluded = {"/h/.var/app/x/cache"}},
         {"thumbnails", "fontconfig", "tool"}, {}},
        {"a path already chosen", {.preselected = true, .items = {"/h/.cache/thumbnails"}},
         {"thumbnails", "fontconfig", "tool"}, {"Example"}},
    };
    for (const Row& row : rows) {
        // Each row gets a new session, so no choice carries over from the row before.
        CleanSession session(linuxProfile(), findings());
        // `choose` returns an error or nothing, so false means the choice was made. A failure here
        // ends the whole test, later rows included.
        ASSERT_FALSE(session.choose(row.selection)) << row.label;
        EXPECT_EQ(names(session.selected()), row.selected) << row.label;
        EXPECT_EQ(names(session.blocked()), row.blocked) << row.label;
        // True only where a blocked item was named by its own path. The category row also leaves
        // b.deb blocked, yet expects false.
        EXPECT_EQ(session.blockedByPath(), row.blockedByPath) << row.label;
        // The plan is of what is selected, and nothing else.
        int planned = 0;
        // The plan is split into groups, so their counts are added up before comparing with the
        // row.
        for (const auto& group : session.plan().groups) planned += group.count();
        EXPECT_EQ(planned, static_cast<int>(row.selected.size())) << row.label;
    }
}

TEST(CleanSession, ASelectionNamingNothingChoosesNothing) {
    struct Row {
        const char* label;
        Selection selection;
        SelectionError::Kind kind;
        std::string what;
        bool excluded;
        std::size_t index;
    };
    // `excluded` tells which list the error points into and `index` the position in it:
    // "/h/dl/c.deb" is second in `.items`, hence false and 1. A path both added and taken out is
    // reported against the excluded list.
    const std::vector<Row> rows = {
        {"another layout's category", {.categories = {"derived"}}, SelectionError::Kind::unknownCategory, "derived",
         false, 0},
        {"no item there", {.items = {"/h/dl/a.deb", "/h/dl/c.deb"}}, SelectionError::Kind::noItemAt, "/h/dl/c.deb",
         false, 1},
        {"nothing to take out", {.excluded = {"/h/nowhere"}}, SelectionError::Kind::noItemAt, "/h/nowhere", true, 0},
        {"in and out", {.items = {"/h/dl/a.deb"}, .excluded = {"/h/dl/a.deb"}},
         SelectionError::Kind::addedAndExcluded, "/h/dl/a.deb", true, 0},
    };
    for (const Row& row : rows) {
        CleanSession session(linuxProfile(), findings());
        const auto error = session.choose(row.selection);
        // Must stop here when there is no error, since the lines below read through it.
        ASSERT_TRUE(error) << row.label;
        EXPECT_EQ(error->kind, row.kind) << row.label;
        EXPECT_EQ(error->what, row.what) << row.label;
        EXPECT_EQ(error->excluded, row.excluded) << row.label;
        EXPECT_EQ(error->index, row.index) << row.label;
        // The scan's own choice stands until a choice is made.
        EXPECT_EQ(names(session.selected()), (std::set<std::string>{"thumbnails", "fontconfig", "tool"})) << row.label;
        // Example is blocked in the findings, but it is not reported while no choice has
        // succeeded.
        EXPECT_TRUE(session.blocked().empty()) << row.label;
    }
}

}  // namespace
}  // namespace velmora::cleaner
