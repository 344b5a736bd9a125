// The clean plan: which selected items go to which group, in which order, with
// which amount, and which categories ask for an acknowledgement.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>

#include "present/plan.h"
#include "present/presenter.h"
#include "layouts/profile.h"
#include "support/records.h"

namespace velmora::present {
namespace {

// One category in short form, which build() turns into the real type. Leaving out the warning
// gives a category without one, and its acknowledgement line then ends right after the colon and
// space.
struct Category {
    const char* id;
    Risk risk;
    // One word per item: an action letter (C remove contents, R remove, T trash,
    // S reset simulator, E empty Trash), the size in bytes, then "s" selected or
    // "u" not; a leading "B" blocks the item.
    const char* items;
    std::optional<std::string> warning = std::nullopt;
};

// The input of one run and all that the plan must say about it. The categories' order matters,
// since items within a group and the acknowledgement lines follow it, while the groups themselves
// keep the order of their families.
struct Case {
    const char* name;
    std::vector<Category> categories;
    // "family amount item,item…" per group, in list order.
    std::vector<std::string> groups;
    std::vector<std::string> risky;  // the acknowledgement lines
    // The exact total over the selected items that are not blocked; the group lines show only
    // rounded amounts, so 3'010 bytes read "3 KB" there.
    std::int64_t bytes;
    int count;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failure would print the parameter as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// 'A' resets an emulator. 'E' has no case of its own and takes the default, as any unknown letter
// would, so a mistyped letter silently becomes an item that empties the Trash. Simulators share
// one identifier, and two of them still count as two items.
CleanAction actionFor(char letter) {
    switch (letter) {
        case 'C': return CleanAction::removeContents();
        case 'R': return CleanAction::remove();
        case 'T': return CleanAction::trash();
        case 'S': return CleanAction::resetSimulator("UDID");
        case 'A': return CleanAction::resetEmulator();
        default: return CleanAction::emptyTrash();
    }
}

// Keeps the order of the rows and of the words in them, on which the expected names and lines
// rely.
std::vector<CleanCategory> build(const std::vector<Category>& rows) {
    std::vector<CleanCategory> out;
    for (const Category& s : rows) {
        CleanCategory c = testing::category(
            {.id = s.id, .title = std::string("Title of ") + s.id, .risk = s.risk, .warning = s.warning});
        std::istringstream words(s.items);
        std::string w;
        while (words >> w) {
            std::optional<std::string> blocked;
            // The mark is erased before the word is read further, so the action letter is again
            // the first character: "BC5s" goes on as "C5s".
            if (w[0] == 'B') {
                blocked = "Editor is open";
                w.erase(0, 1);
            }
            // The name is the category's id and the item's position, counted before it is added.
            // Blocked and unselected items use up a number too, which is why the third emulator
            // item is expected as emulators2 although the second is blocked. The size lies between
            // the first and the last character: "C100u" gives "100". A word without digits there
            // makes stoll throw.
            c.items.push_back(testing::item({.name = c.id + std::to_string(c.items.size()),
                                             .action = actionFor(w[0]),
                                             .bytes = std::stoll(w.substr(1, w.size() - 2)),
                                             .selected = w.back() == 's',
                                             .blocked = std::move(blocked)}));
        }
        out.push_back(std::move(c));
    }
    return out;
}

class PlanTable : public ::testing::TestWithParam<Case> {};

TEST_P(PlanTable, GroupsTheSelectionByWhatHappens) {
    const Case& c = GetParam();
    const Words words = sharedWords();
    const Presenter presenter(words);
    const Plan plan = planFor(build(c.categories));

    std::vector<std::string> groups;
    for (const PlanGroup& g : plan.groups) {
        std::string names;
        for (const CleanItem& i : g.items) names += (names.empty() ? "" : ",") + i.name;
        groups.push_back(std::string(g.family->id) + " " + presenter.groupAmount(g) + " " + names);
        // Added up again from the items, so that a group's stored total cannot drift from what it
        // lists.
        std::int64_t sum = 0;
        for (const CleanItem& i : g.items) sum += i.bytes;
        EXPECT_EQ(g.bytes, sum) << g.family->id;
        EXPECT_EQ(g.count(), static_cast<int>(g.items.size()));
    }
    EXPECT_EQ(groups, c.groups);

    std::vector<std::string> risky;
    for (const RiskyCategory& r : plan.risky) risky.push_back(presenter.riskyLine(r));
    EXPECT_EQ(risky, c.risky);
    // An acknowledgement is needed exactly when at least one risky line exists; review categories
    // and caution categories with nothing usable selected leave the list empty.
    EXPECT_EQ(plan.needsAcknowledgement(), !c.risky.empty());
    EXPECT_EQ(plan.bytes, c.bytes);
    EXPECT_EQ(plan.count, c.count);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Selections, PlanTable, ::testing::Values(
    Case{"nothing selected", {{"caches", Risk::safe, "C100u R200u"}}, {}, {}, 0, 0},
    Case{"only trash items: one row, sizes added",
         {{"olddownloads", Risk::review, "T300000000s T2000000s T7000000000u"}},
         {"trash 302 MB olddownloads0,olddownloads1"}, {}, 302'000'000, 2},
    Case{"every action: four rows in family order, both deletions in the first",
         {{"trash", Risk::review, "E0s"},
          {"simulators", Risk::review, "S0s S0s"},
          {"olddownloads", Risk::review, "T300000000s"},
          {"caches", Risk::safe, "C100000000s R20000000s"}},
         {"regen 120 MB caches0,caches1", "trash 300 MB olddownloads0", "sims 2 items simulators0,simulators1",
          "empty 1 item trash0"},
         {}, 420'000'000, 6},
    Case{"an emulator's reset is a row of its own, after simulators; its unused image is deleted",
         {{"emulators", Risk::caution, "A3000000s BA9000000s R1500000000s A5000000u", std::string("Gone.")},
          {"simulators", Risk::review, "S0s"}},
         {"regen 1.5 GB emulators2", "sims 1 item simulators0", "emulators 3 MB emulators0"},
         {"\xE2\x80\xA2 Title of emulators: Gone."}, 1'503'000'000, 3},
    Case{"a blocked item never counts, selected or not",
         {{"caches", Risk::safe, "C100000000s BC5000000000s BR7u"}},
         {"regen 100 MB caches0"}, {}, 100'000'000, 1},
    Case{"a zero-byte group shows its count",
         {{"caches", Risk::safe, "C0s R0s"}}, {"regen 2 items caches0,caches1"}, {}, 0, 2},
    Case{"caution categories with a selection ask, in category order",
         {{"backups", Risk::caution, "R2000s", std::string("Gone for good.")},
          {"caches", Risk::safe, "C10s"},
          {"archives", Risk::caution, "R1000s R5u"}},
         {"regen 3 KB backups0,caches0,archives0"},
         {"\xE2\x80\xA2 Title of backups: Gone for good.", "\xE2\x80\xA2 Title of archives: "},
         3'010, 3},
    Case{"a caution category whose selection is all blocked does not ask",
         {{"archives", Risk::caution, "BR1000s", std::string("Blocked.")},
          {"large", Risk::caution, "T1000u", std::string("Gone.")}},
         {}, {}, 0, 0},
    Case{"review selections never ask",
         {{"large", Risk::review, "T1000s", std::string("Look first.")}},
         {"trash 1 KB large0"}, {}, 1'000, 1}
), [](const auto& info) {
    // Test names may hold only letters, digits and underscores and must be unique, so two case
    // names that differ in punctuation alone would clash. "every action: four" becomes
    // "every_action__four".
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});
// clang-format on

// A warning after the colon of its line starts as a sentence there does in
// the language: small where the catalogue says so, except a name, which
// keeps its capitals; as it is everywhere else.
TEST(RiskyLine, TheWarningStartsAsASentenceAfterAColonDoes) {
    struct Row {
        const char* rule;
        std::optional<std::string> warning;
        std::string line;
    };
    // Under the small rule an ordinary first word is lowered, accented letters included, and so is
    // a lone "A". USB, Wi-Fi and A3 stay as they are, as does text that opens with a quotation
    // mark. A missing warning leaves the line ending after the colon and its space. The capital
    // rule and an empty one change nothing.
    const Row rows[] = {
        {"after-colon:small", "C'est la seule \u00E9tape.", "\u2022 Vider : c'est la seule \u00E9tape."},
        {"after-colon:small", "\u00C9tape finale. Rien d'autre.", "\u2022 Vider : \u00E9tape finale. Rien d'autre."},
        {"after-colon:small", "Es el \u00FAnico paso.", "\u2022 Vider : es el \u00FAnico paso."},
        {"after-colon:small", "USB drives stay.", "\u2022 Vider : USB drives stay."},
        {"after-colon:small", "iCloud keeps a copy.", "\u2022 Vider : iCloud keeps a copy."},
        {"after-colon:small", "Wi-Fi stays on.", "\u2022 Vider : Wi-Fi stays on."},
        {"after-colon:small", "A3 copies stay.", "\u2022 Vider : A3 copies stay."},
        {"after-colon:small", "\u00AB Gone \u00BB.", "\u2022 Vider : \u00AB Gone \u00BB."},
        {"after-colon:small", "A", "\u2022 Vider : a"},
        {"after-colon:small", std::nullopt, "\u2022 Vider : "},
        {"after-colon:capital", "Dies ist der einzige Schritt.", "\u2022 Vider : Dies ist der einzige Schritt."},
        {"", "This is the one step.", "\u2022 Vider : This is the one step."},
    };
    for (const Row& row : rows) {
        Words words;
        // The space before the colon comes from this pattern, where %1 is the title and %2 the
        // warning, so the expected lines do not depend on any layout's own wording.
        words.riskyLine = "\u2022 %1 : %2";
        words.afterColon = row.rule;
        const RiskyCategory category{"trash", "Vider", row.warning};
        EXPECT_EQ(Presenter(words).riskyLine(category), row.line) << row.rule << " " << row.warning.value_or("(none)");
    }
}

}  // namespace
}  // namespace velmora::present
