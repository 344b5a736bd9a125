/*
 * Pins the rules of the plain values that cleaning works with, and the text they are shown as. The
 * first tests build items and categories with the support helpers and check what is derived from
 * them: totals, check state, equality, hashes and ids. The later ones run tables of inputs through
 * the formatters for sizes, counts and shares, and turn paths into file URLs and back. Each test
 * makes its own values, so they can run in any order.
 */
#include <gtest/gtest.h>

#include <unordered_set>

#include "model/format.h"
#include "model/records.h"
#include "support/records.h"

using namespace velmora;

using velmora::testing::category;
using velmora::testing::item;

TEST(Risk, Order) {
    EXPECT_EQ(kAllRisks[0], Risk::safe);
    EXPECT_EQ(kAllRisks[1], Risk::review);
    EXPECT_EQ(kAllRisks[2], Risk::caution);
    EXPECT_EQ(riskId(Risk::review), 1);
}

TEST(CleanCategory, DerivedValuesAndCheckState) {
    struct Case {
        const char* name;
        std::vector<CleanItem> items;
        std::int64_t total, selectedBytes;
        int selectedCount;
        CheckState state;
    };
    const std::string reason = "Notes Pro is open";
    // A blocked item counts towards the total but never towards the selection, even when flagged
    // selected. The check state compares only unblocked items: with 1, 2 and 4 selected and 8
    // blocked, the total is 15, the selection 7, and the state still on. It goes by count, not
    // bytes, so one selected item of zero bytes is on, while an empty category is off.
    std::vector<Case> cases = {
        {"empty", {}, 0, 0, 0, CheckState::off},
        {"all blocked, some flagged selected",
         {item({.bytes = 5, .blocked = reason}), item({.bytes = 7, .selected = false, .blocked = reason})},
         12, 0, 0, CheckState::off},
        {"blocked selected does not make mixed",
         {item({.bytes = 5, .blocked = reason}), item({.bytes = 3, .selected = false})}, 8, 0, 0, CheckState::off},
        {"one of three",
         {item({.bytes = 1}), item({.bytes = 2, .selected = false}), item({.bytes = 4, .selected = false})}, 7, 1,
         1, CheckState::mixed},
        {"three of three plus blocked",
         {item({.bytes = 1}), item({.bytes = 2}), item({.bytes = 4}),
          item({.bytes = 8, .selected = false, .blocked = reason})},
         15, 7, 3, CheckState::on},
        {"zero-byte selected item", {item({.bytes = 0})}, 0, 0, 1, CheckState::on},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto cat = category({.items = c.items});
        EXPECT_EQ(cat.totalBytes(), c.total);
        EXPECT_EQ(cat.selectedBytes(), c.selectedBytes);
        EXPECT_EQ(cat.selectedCount(), c.selectedCount);
        EXPECT_EQ(cat.checkState(), c.state);
    }
}

TEST(CleanItem, EqualityCoversEveryField) {
    CleanItem a = item({.bytes = 10});
    a.url = "/home/u/x";
    CleanItem b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<CleanItem>{}(a), std::hash<CleanItem>{}(b));
    // Before each further change b is set back to a, so exactly one field differs and an
    // inequality can be put down to that field.
    b.selected = false;
    EXPECT_NE(a, b);
    b = a;
    b.url.reset();
    EXPECT_NE(a, b);
    b = a;
    b.blockedReason = "";
    EXPECT_NE(a, b);  // a present empty reason differs from an absent one
    b = a;
    b.id = Uuid::random();
    EXPECT_NE(a, b);
}

TEST(CleanAction, EqualityAndHashing) {
    EXPECT_EQ(CleanAction::remove(), CleanAction::remove());
    EXPECT_NE(CleanAction::remove(), CleanAction::trash());
    EXPECT_NE(CleanAction::resetSimulator("A"), CleanAction::resetSimulator("B"));
    EXPECT_EQ(CleanAction::resetSimulator("A"), CleanAction::resetSimulator("A"));
    // Four go in and three stay: the second remove() is a duplicate, while the resets differ by
    // their argument.
    std::unordered_set<CleanAction> set{CleanAction::remove(), CleanAction::remove(), CleanAction::resetSimulator("A"),
                                        CleanAction::resetSimulator("B")};
    EXPECT_EQ(set.size(), 3u);
}

TEST(Uuid, RandomVersion4) {
    std::unordered_set<Uuid> seen;
    for (int i = 0; i < 1000; ++i) {
        Uuid u = Uuid::random();
        // The high half of byte 6 holds the version, 4; the top two bits of byte 8 are binary 10,
        // the standard variant.
        EXPECT_EQ(u.bytes[6] >> 4, 4);
        EXPECT_EQ(u.bytes[8] & 0xC0, 0x80);
        seen.insert(u);
        auto text = u.toString();
        ASSERT_EQ(text.size(), 36u);
        EXPECT_EQ(Uuid::parse(text), u);
    }
    EXPECT_EQ(seen.size(), 1000u);
    EXPECT_FALSE(Uuid::parse("not-a-uuid").has_value());
}

TEST(FormatBytes, UnitBoundaries) {
    struct Case {
        std::int64_t bytes;
        const char* text;
    };
    // Units step by 1000. KB shows no decimals, MB up to one and GB up to two, without trailing
    // zeros. Rounding can carry into the next unit: 999,999 bytes would be 1000 KB, so it reads 1
    // MB. TB is the largest unit, hence 1,500 TB.
    const Case cases[] = {
        {0, "Zero KB"},
        {1, "1 KB"},
        {999, "1 KB"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"},
        {999'499, "999 KB"},
        {999'999, "1 MB"},
        {1'000'000, "1 MB"},
        {1'234'567, "1.2 MB"},
        {10'000'000, "10 MB"},
        {1'500'000'000, "1.5 GB"},
        {1'234'567'890, "1.23 GB"},
        {999'999'999'999, "1 TB"},
        {2'000'000'000'000, "2 TB"},
        {1'500'000'000'000'000, "1,500 TB"},
        {-1'500'000, "-1.5 MB"},
        {-1, "-1 KB"},
    };
    for (const auto& c : cases) EXPECT_EQ(formatBytes(c.bytes), c.text) << c.bytes;
    // The smallest 64-bit value has no positive counterpart, so a formatter that simply negates it
    // would overflow.
    EXPECT_EQ(formatBytes(INT64_MIN), "-9,223,372.04 TB");
}

// Counts and shares as the map of the home folder shows them.
TEST(FormatCount, GroupsThousandsAndRoundsShares) {
    const std::pair<std::int64_t, const char*> counts[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {41'203, "41,203"}, {1'234'567, "1,234,567"}, {-4'100, "-4,100"}};
    for (const auto& [count, text] : counts) EXPECT_EQ(formatCount(count), text) << count;
    EXPECT_EQ(formatCount(INT64_MIN), "-9,223,372,036,854,775,808");

    struct Share {
        std::int64_t part, whole;
        const char* text;
    };
    // A share above zero that would round to 0 reads "<1": 1 of 1000 is 0.1%. 5 of 1000 is 0.5%
    // and rounds up to 1. A whole of zero gives "0" instead of dividing.
    const Share shares[] = {
        {18, 100, "18"}, {1, 1000, "<1"}, {0, 1000, "0"}, {5, 1000, "1"}, {1, 0, "0"}, {1000, 1000, "100"},
    };
    for (const auto& s : shares) EXPECT_EQ(formatPercent(s.part, s.whole), s.text) << s.part << "/" << s.whole;
}

TEST(FileUrl, RoundTripsAnyBytes) {
    // Paths are bytes, not text: \xff is not valid UTF-8 and must survive. The literal "%x"
    // returns intact only if its percent sign is itself encoded.
    for (const std::string& path : std::vector<std::string>{"/home/u/Library/CloudStorage", "/a b/ü/%x", "/bad\xff\n/name"}) {
        auto url = fileUrlFromPath(path);
        EXPECT_TRUE(isFileUrl(url));
        EXPECT_EQ(percentDecoded(std::string_view(url).substr(7)), path);
    }
    EXPECT_EQ(fileUrlFromPath("/a b/\xc3\xbc/%x-_.~"), "file:///a%20b/%C3%BC/%25x-_.~");
    EXPECT_FALSE(isFileUrl("x-apple.systempreferences:com.apple.settings.Storage"));
    // A percent sign without two hex digits after it fails the whole decoding, with no partial
    // text returned.
    for (const char* broken : {"%", "%4", "a%zz", "%g0"}) EXPECT_EQ(percentDecoded(broken), std::nullopt) << broken;
}
