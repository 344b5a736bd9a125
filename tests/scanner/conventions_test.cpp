/*
 * Pins down the small shared rules that scan results rely on: how paths are shown and split, how
 * items are ordered by size, and which categories the macOS profile lists. Most tests are tables
 * of inputs with exact answers and need no files on disk. The path functions work on text alone,
 * so edge cases such as an empty path or the root are given as plain strings.
 */
#include "layouts/profile.h"
#include "scanner/conventions.h"
#include "support/records.h"

#include <gtest/gtest.h>

namespace velmora::scanner {
namespace {

// The home path is replaced once, at the start, and only when the path ends there or a slash
// follows. So "/home/ann/x" is shortened while "/home/anna/x" is not.
TEST(DisplayPath, ReplacesOnlyALeadingHomePath) {
    struct Row {
        const char* path;
        const char* home;
        const char* expected;
    };
    // An empty home replaces nothing, whereas a home of "/" matches every absolute path and must
    // not produce a doubled slash: "/x/y" becomes "~/x/y". The row with the byte 0xff shows that
    // names which are not valid UTF-8 pass through untouched.
    const Row rows[] = {
        {"/home/ann/Library/Caches", "/home/ann", "~/Library/Caches"},
        {"/home/ann", "/home/ann", "~"},
        {"/var/tmp/file", "/home/ann", "/var/tmp/file"},
        {"/Home/Ann/x", "/home/ann", "/Home/Ann/x"},  // case matters
        // A copy of an old home inside the home keeps its components.
        {"/home/ann/copy/home/ann/x", "/home/ann", "~/copy/home/ann/x"},
        {"/home/ann/Old/home/ann", "/home/ann", "~/Old/home/ann"},
        // Only a whole leading component matches.
        {"/home/anna/x", "/home/ann", "/home/anna/x"},
        {"/home/ann2/x", "/home/ann", "/home/ann2/x"},
        {"/srv/home/ann/x", "/home/ann", "/srv/home/ann/x"},
        {"/home", "/home/ann", "/home"},
        {"", "/home/ann", ""},
        {"/home/ann/na\xffme", "/home/ann", "~/na\xffme"},
        {"/home/ann/x", "", "/home/ann/x"},
        {"/x/y", "/", "~/x/y"},
        {"/", "/", "~"},
    };
    for (const auto& row : rows) EXPECT_EQ(displayPath(row.path, row.home), row.expected) << row.path;
}

// The sort has to be stable. Here b and e share 10 bytes and keep their order, then a, c and f
// share 5, and d with 0 comes last. An unstable sort could let equal items change places between
// scans.
TEST(SortedBySize, LargestFirstAndEqualSizesKeepTheirOrder) {
    using testing::item;
    auto sorted = sortedBySize({item({.name = "a", .bytes = 5}), item({.name = "b", .bytes = 10}),
                                item({.name = "c", .bytes = 5}), item({.name = "d", .bytes = 0}),
                                item({.name = "e", .bytes = 10}), item({.name = "f", .bytes = 5})});
    std::vector<std::string> names;
    for (const auto& i : sorted) names.push_back(i.name);
    EXPECT_EQ(names, (std::vector<std::string>{"b", "e", "a", "c", "f", "d"}));
    EXPECT_TRUE(sortedBySize({}).empty());
}

// A trailing slash is ignored before splitting, so "/home/ann/Folder/" has the last part "Folder"
// and the parent "/home/ann". Only the text after the final dot is the extension, and a dot that
// begins the name does not start one: ".bashrc" has none, ".config.old" has "old". The root is its
// own last part and its own parent, while a bare name has an empty parent.
TEST(PathParts, SplitLikeThePlatformPathFunctions) {
    struct Row {
        const char* path;
        const char* last;
        const char* parent;
        const char* extension;
    };
    const Row rows[] = {
        {"/home/ann/Downloads/setup.dmg", "setup.dmg", "/home/ann/Downloads", "dmg"},
        {"/home/ann/archive.tar.gz", "archive.tar.gz", "/home/ann", "gz"},
        {"/home/ann/.bashrc", ".bashrc", "/home/ann", ""},
        {"/home/ann/.config.old", ".config.old", "/home/ann", "old"},
        {"/home/ann/Folder/", "Folder", "/home/ann", ""},
        {"/home/ann/App.xcarchive", "App.xcarchive", "/home/ann", "xcarchive"},
        {"/home/ann/noext", "noext", "/home/ann", ""},
        {"/top", "top", "/", ""},
        {"/", "/", "/", ""},
        {"name.txt", "name.txt", "", "txt"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(lastComponent(row.path), row.last) << row.path;
        EXPECT_EQ(parentPath(row.path), row.parent) << row.path;
        EXPECT_EQ(pathExtension(row.path), row.extension) << row.path;
    }
}

// The order is part of what is checked: four safe categories, then five to review, then three that
// call for caution. Adding, moving or rewording a category means changing this table too.
TEST(Catalogue, HoldsTheTwelveCategoriesInStageOrder) {
    struct Row {
        const char* id;
        const char* title;
        const char* symbol;
        Risk risk;
    };
    const Row expected[] = {
        {"caches", "App caches", "shippingbox", Risk::safe},
        {"logs", "Logs & crash reports", "doc.text.magnifyingglass", Risk::safe},
        {"derived", "Xcode build files", "hammer", Risk::safe},
        {"devcaches", "Developer tool caches", "terminal", Risk::safe},
        {"installers", "Leftover installers", "opticaldiscdrive", Risk::review},
        {"olddownloads", "Old downloads", "arrow.down.circle", Risk::review},
        {"devicesupport", "iPhone debug symbols", "iphone.gen3", Risk::review},
        {"simulators", "Simulator data", "ipad.and.iphone", Risk::review},
        {"large", "Very large files", "square.stack.3d.up", Risk::review},
        {"backups", "iPhone & iPad backups", "externaldrive.badge.timemachine", Risk::caution},
        {"archives", "Xcode app archives", "archivebox", Risk::caution},
        {"trash", "Empty the Trash", "trash", Risk::caution},
    };
    const auto& entries = macosProfile().catalogue;
    // Has to stop the test on a mismatch, because the loop indexes both tables with the same
    // counter.
    ASSERT_EQ(entries.size(), std::size(expected));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        // Compares the characters; a plain equality check on these C strings would compare
        // addresses.
        EXPECT_STREQ(entries[i].id, expected[i].id) << i;
        EXPECT_STREQ(entries[i].title, expected[i].title) << i;
        EXPECT_STREQ(entries[i].symbol, expected[i].symbol) << i;
        EXPECT_EQ(entries[i].risk, expected[i].risk) << i;
    }
}

}  // namespace
}  // namespace velmora::scanner
