/*
 * Checks the tips gathered for the macOS layout against folders made in a temporary home. Two tips
 * are unconditional and come first and last; the cloud and workspace tips appear between them when
 * their paths exist. The tests cover that order, the fields each tip carries, and how links, plain
 * files and empty folders count as present.
 */
#include <gtest/gtest.h>

#include "builder_rig.h"

namespace velmora::scanner::test {
namespace {

// Both paths are relative to the home folder, as the rig's helpers expect.
constexpr const char* kCloud = "Library/CloudStorage";
constexpr const char* kVm = "Library/Application Support/Claude/vm_bundles";

std::vector<std::string> titles(const std::vector<Tip>& tips) {
    std::vector<std::string> out;
    for (const auto& t : tips) out.push_back(t.title);
    return out;
}

// All four combinations are tried, so a tip that depended on the other one's folder would show up.
TEST(TipsCatalogue, ConditionalTipsFollowTheirFolders) {
    struct Row {
        const char* label;
        bool cloud;
        bool vm;
        std::vector<std::string> expected;
    };
    const std::string storage = "Apple's own storage tools";
    const std::string cloud = "Dropbox & cloud folders";
    const std::string vm = "Claude's workspace";
    const std::string data = "\"System Data\" shrinks itself";
    const Row rows[] = {
        {"neither", false, false, {storage, data}},
        {"cloud only", true, false, {storage, cloud, data}},
        {"workspace only", false, true, {storage, vm, data}},
        {"both", true, true, {storage, cloud, vm, data}},
    };
    for (const auto& row : rows) {
        Rig rig;
        if (row.cloud) rig.dirWith(kCloud, 3'000'000'000);
        if (row.vm) rig.dirWith(kVm, 9'000'000'000);
        auto tips = gatherTips(rig.ctx());
        EXPECT_EQ(titles(tips), row.expected) << row.label;
    }
}

TEST(TipsCatalogue, FieldsOfEachTip) {
    Rig rig;
    const std::string cloudPath = rig.dirWith(kCloud, 3'000'000'000);
    const std::string vmPath = rig.dirWith(kVm, 9'000'000'000);
    auto tips = gatherTips(rig.ctx());
    // Stops the test here on a wrong count, since the lines below index the tips by position.
    ASSERT_EQ(tips.size(), 4u);

    EXPECT_EQ(tips[0].symbol, "gearshape.2");
    EXPECT_FALSE(tips[0].bytes);
    EXPECT_EQ(tips[0].actionTitle, "Open Storage Settings");
    EXPECT_EQ(tips[0].target, "x-apple.systempreferences:com.apple.settings.Storage");
    // Searching backwards from position 0 can match only at the start, so this tests a prefix and
    // leaves the rest of the text free.
    EXPECT_EQ(tips[0].detail.rfind("System Settings \xE2\x86\x92 General \xE2\x86\x92 Storage can", 0), 0u);

    EXPECT_EQ(tips[1].symbol, "icloud.and.arrow.down");
    EXPECT_EQ(tips[1].bytes, testing::allocatedTree(cloudPath));
    EXPECT_EQ(tips[1].actionTitle, "Show in Finder");
    // The target is a file URL built from the path, not the bare path.
    EXPECT_EQ(tips[1].target, fileUrlFromPath(cloudPath));

    EXPECT_EQ(tips[2].symbol, "cpu");
    EXPECT_EQ(tips[2].bytes, testing::allocatedTree(vmPath));
    EXPECT_FALSE(tips[2].actionTitle);
    EXPECT_FALSE(tips[2].target);

    EXPECT_EQ(tips[3].symbol, "internaldrive");
    EXPECT_FALSE(tips[3].bytes);
    EXPECT_FALSE(tips[3].actionTitle);
    EXPECT_FALSE(tips[3].target);

    // Ids are new on every gathering, even when nothing on disk has changed, so they cannot be
    // used to match tips between scans.
    auto again = gatherTips(rig.ctx());
    for (std::size_t i = 0; i < tips.size(); ++i) EXPECT_NE(tips[i].id, again[i].id);
}

TEST(TipsCatalogue, ExistenceFollowsLinksAndEmptyFoldersMeasureZero) {
    {
        Rig rig;
        rig.home.dir(kCloud);
        auto tips = gatherTips(rig.ctx());
        ASSERT_EQ(tips.size(), 3u);
        // A present but empty folder gives a size of 0, which differs from the absent size of the
        // unconditional tips.
        EXPECT_EQ(tips[1].bytes, 0);
    }
    {
        // A link to a folder elsewhere counts as present; the link itself measures 0.
        Rig rig;
        // The leading ".." leaves the home folder, so the linked data lies outside it and must not
        // be counted.
        rig.home.file("../outside/cloud/file", 100'000);
        rig.home.symlink(kCloud, rig.home.outside() + "/cloud");
        rig.home.file(kVm, 100'000);  // a file satisfies the test as well
        auto tips = gatherTips(rig.ctx());
        ASSERT_EQ(tips.size(), 4u);
        EXPECT_EQ(tips[1].bytes, 0);
        EXPECT_GT(*tips[2].bytes, 0);
    }
    {
        Rig rig;
        rig.home.symlink(kCloud, rig.home.outside() + "/nowhere");
        // A link whose target is missing does not count as present, so just the two unconditional
        // tips remain.
        EXPECT_EQ(gatherTips(rig.ctx()).size(), 2u);
    }
}

}  // namespace
}  // namespace velmora::scanner::test
