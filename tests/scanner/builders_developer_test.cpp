/*
 * Checks the scans that list Xcode build data, developer caches, device support folders and
 * archives. A test lays out folders of chosen sizes in the home of its own Rig, runs a scan over
 * rig.ctx() and compares what comes back. The folders must exist before that call. Expected names
 * stand in order of falling size, so the sizes in a layout decide both who passes a limit and
 * where the item appears.
 */
#include <gtest/gtest.h>

#include "builder_rig.h"

namespace velmora::scanner::test {
namespace {

// The name is cut at the last hyphen, not the first: My-App-abcdefgh becomes My-App. Plain has no
// hyphen and stays whole.
TEST(DerivedDataBuilder, NamesDropTheHashAndSizesFollowTheRule) {
    struct Row {
        const char* folder;
        std::int64_t bytes;
        const char* item;  // nullptr: not listed
    };
    // Allocation is in whole blocks, so the million bytes cannot be met
    // exactly: Plain fills the first block past it, Tiny stops blocks short.
    const Row rows[] = {
        {"MyApp-abcdefgh", 3'000'000, "MyApp"},
        {"My-App-abcdefgh", 2'000'000, "My-App"},
        {"Plain", 1'003'520, "Plain"},
        {"Tiny-abc", 990'000, nullptr},
        {".hidden-xyz", 1'500'000, ".hidden"},
    };
    Rig rig;
    std::vector<std::string> expected;
    for (const auto& r : rows) {
        rig.dirWith(std::string("Library/Developer/Xcode/DerivedData/") + r.folder, r.bytes);
        if (r.item) expected.push_back(r.item);
    }
    // A link to a large folder elsewhere is never listed.
    rig.home.reserve("../outside/big", 9'000'000);
    rig.home.symlink("Library/Developer/Xcode/DerivedData/Linked-abc", rig.home.outside());
    auto c = scanDerivedData(rig.ctx(), {});
    // Largest first, by 3,000,000, 2,000,000, 1,500,000 and 1,003,520 bytes; this is not the order
    // of the rows. A leading dot does not keep a folder out here, unlike in the developer caches.
    EXPECT_EQ(namesOf(c), (std::vector<std::string>{"MyApp", "My-App", ".hidden", "Plain"}));
    EXPECT_EQ(c.id, "derived");
    for (const auto& item : c.items) {
        EXPECT_EQ(item.action, CleanAction::remove());
        EXPECT_TRUE(item.selected);
        EXPECT_FALSE(item.blockedReason);
    }
    // The detail keeps the full folder name with its hash, so two projects of one name can still
    // be told apart.
    EXPECT_EQ(itemNamed(c, "MyApp")->detail, "~/Library/Developer/Xcode/DerivedData/MyApp-abcdefgh");
}

TEST(DerivedDataBuilder, WithXcodeOpenEveryItemIsListedAndBlocked) {
    const std::vector<RunningApp> xcode{{"com.apple.dt.xcode", "xcode", "Xcode"}};
    Rig rig;
    rig.dirWith("Library/Developer/Xcode/DerivedData/A-1", 5'000'000);
    rig.dirWith("Library/Developer/Xcode/DerivedData/B-2", 4'000'000);
    auto c = scanDerivedData(rig.ctx(), xcode);
    // Stops the test on a wrong count, because the loop below would pass on an empty list without
    // checking anything.
    ASSERT_EQ(c.items.size(), 2u);
    for (const auto& item : c.items) {
        // The escapes are the UTF-8 bytes of a long dash. The space after \x94 ends the escape,
        // which would otherwise take in any hex digits that follow.
        EXPECT_EQ(item.blockedReason, "Xcode is open \xE2\x80\x94 quit it to include this");
        EXPECT_FALSE(item.selected);
    }
}

TEST(DeveloperCacheName, NamesTheKnownToolsByTheEndOfThePath) {
    const std::pair<const char*, const char*> rows[] = {
        {"/h/.npm/_cacache", "npm package cache"},
        {"/h/.gradle/caches", "Gradle cache"},
        {"/h/.yarn/berry/cache", "Yarn cache"},
        {"/h/.cache/pip", "pip"},
        {"/h/.cache/ms-playwright", "ms-playwright"},
    };
    // The path is added to the message so that a failure tells which row it came from.
    for (const auto& [path, name] : rows) EXPECT_EQ(developerCacheName(path), name) << path;
}

TEST(DeveloperCachesBuilder, FixedPlacesThenCacheEntries) {
    Rig rig;
    // Runs on the still empty home. The scan further down calls rig.ctx() again and has to see the
    // folders made in between.
    EXPECT_TRUE(scanDeveloperCaches(rig.ctx(), {}).items.empty());

    // The first block past the million bytes, and blocks short of it.
    rig.dirWith(".npm/_cacache", 1'003'520);
    // With 4,096-byte blocks, 245 blocks make the 1,003,520 bytes above and 244 make only 999,424,
    // so the limit lies between the two.
    rig.dirWith(".gradle/caches", 990'000);
    rig.dirWith(".yarn/berry/cache", 8'000'000);
    rig.dirWith(".cache/pip", 2'000'000);
    // The entries that must stay out are given 90,000,000 bytes, so size cannot be what excludes
    // them; one that slipped through would head the list.
    rig.dirWith(".cache/.hidden", 90'000'000);
    rig.dirWith(".cache/claude-cli-nodejs", 90'000'000);
    rig.dirWith(".cache/small", 10);
    rig.home.reserve("../outside/big", 90'000'000);
    rig.home.symlink(".cache/linked", rig.home.outside());
    auto c = scanDeveloperCaches(rig.ctx(), {});
    EXPECT_EQ(c.id, "devcaches");
    EXPECT_EQ(namesOf(c), (std::vector<std::string>{"Yarn cache", "pip", "npm package cache"}));
    const CleanItem* npm = itemNamed(c, "npm package cache");
    ASSERT_NE(npm, nullptr);
    EXPECT_EQ(npm->detail, "~/.npm/_cacache");
    EXPECT_EQ(npm->url, rig.home.at(".npm/_cacache"));
    for (const auto& item : c.items) {
        EXPECT_EQ(item.action, CleanAction::remove());
        EXPECT_TRUE(item.selected);
    }
}

TEST(DeveloperCachesBuilder, RuntimesFolderOfAnOpenAppIsBlockedUnderItsOwnName) {
    Rig rig;
    rig.dirWith(".cache/com.sample.notes-runtimes", 3'000'000);
    auto c = scanDeveloperCaches(rig.ctx(), notesApp());
    ASSERT_EQ(c.items.size(), 1u);
    // The item keeps its folder name, while the blocked reason names the open app. An entry tied
    // to an open app is still listed, only not preselected.
    EXPECT_EQ(c.items[0].name, "com.sample.notes-runtimes");
    EXPECT_EQ(c.items[0].blockedReason, "Notes Pro is open \xE2\x80\x94 quit it to include this");
    EXPECT_FALSE(c.items[0].selected);
}

TEST(DeviceSupportBuilder, VersionFoldersOverTenMillionBytes) {
    Rig rig;
    // Allocation is in whole blocks, so ten million and one bytes cannot be
    // made: 17.2 fills the first block past ten million, 17.1 stops blocks short.
    rig.dirWith("Library/Developer/Xcode/iOS DeviceSupport/17.2", 10'002'432);
    rig.dirWith("Library/Developer/Xcode/iOS DeviceSupport/17.1", 9'990'000);
    rig.dirWith("Library/Developer/Xcode/DeviceSupport/1.0", 20'000'000);
    rig.dirWith("Library/Developer/Xcode/watchOS DeviceSupport/10.0", 30'000'000);
    // The folder name must end in DeviceSupport. This one goes on after it, so its 90,000,000
    // bytes are ignored.
    rig.dirWith("Library/Developer/Xcode/iOS DeviceSupportOld/16.0", 90'000'000);
    rig.home.reserve("../outside/big", 90'000'000);
    rig.home.symlink("Library/Developer/Xcode/iOS DeviceSupport/linked", rig.home.outside());
    rig.home.file("Library/Developer/Xcode/tvOS DeviceSupport", 100);  // a file, not a folder
    auto c = scanDeviceSupport(rig.ctx());
    EXPECT_EQ(c.id, "devicesupport");
    // The part before " DeviceSupport" becomes the prefix, and a folder without such a part is
    // shown as DeviceSupport itself. The bytes C2 B7 are a middle dot in UTF-8.
    EXPECT_EQ(namesOf(c), (std::vector<std::string>{"watchOS \xC2\xB7 10.0", "DeviceSupport \xC2\xB7 1.0",
                                                     "iOS \xC2\xB7 17.2"}));
    const CleanItem* ios = itemNamed(c, "iOS \xC2\xB7 17.2");
    EXPECT_EQ(ios->detail, "~/Library/Developer/Xcode/iOS DeviceSupport/17.2");
    EXPECT_EQ(ios->action, CleanAction::remove());
    // Not preselected although the action is the same removal as for caches; the user has to
    // choose it.
    EXPECT_FALSE(ios->selected);
}

TEST(ArchivesBuilder, ListsXcarchivesOfEverySizeUnderTheirDateFolder) {
    Rig rig;
    rig.dirWith("Library/Developer/Xcode/Archives/2024-01-02/Foo 1-2-24, 10.30.xcarchive", 40'000'000);
    // No size limit applies to archives: an empty one is listed with 0 bytes.
    rig.home.dir("Library/Developer/Xcode/Archives/2024-01-02/Empty.xcarchive");
    // The extension is matched in lower case only, so this large folder is left out, unlike
    // installers, where case is ignored.
    rig.dirWith("Library/Developer/Xcode/Archives/2024-01-02/Loud.XCARCHIVE", 90'000'000);
    rig.dirWith("Library/Developer/Xcode/Archives/2024-01-02/notes", 90'000'000);
    rig.dirWith("Library/Developer/Xcode/Archives/2023-12-30/Bar.xcarchive", 50'000'000);
    rig.home.file("Library/Developer/Xcode/Archives/stray.xcarchive", 100);
    auto c = scanArchives(rig.ctx());
    EXPECT_EQ(c.id, "archives");
    EXPECT_EQ(c.risk, Risk::caution);
    EXPECT_TRUE(c.warning);
    // Only the final .xcarchive is cut, so the dot in 10.30 survives. The date folder is not part
    // of the name and appears as the detail.
    EXPECT_EQ(namesOf(c), (std::vector<std::string>{"Bar", "Foo 1-2-24, 10.30", "Empty"}));
    EXPECT_EQ(itemNamed(c, "Foo 1-2-24, 10.30")->detail, "2024-01-02");
    EXPECT_EQ(itemNamed(c, "Bar")->detail, "2023-12-30");
    EXPECT_EQ(itemNamed(c, "Empty")->bytes, 0);
    for (const auto& item : c.items) {
        EXPECT_EQ(item.action, CleanAction::trash());
        EXPECT_FALSE(item.selected);
    }
}

// A home without these folders is a normal case: the scans return a category with no items.
TEST(DeveloperBuilders, MissingPlacesGiveEmptyCategories) {
    Rig rig;
    EXPECT_TRUE(scanDerivedData(rig.ctx(), {}).items.empty());
    EXPECT_TRUE(scanDeveloperCaches(rig.ctx(), {}).items.empty());
    EXPECT_TRUE(scanDeviceSupport(rig.ctx()).items.empty());
    EXPECT_TRUE(scanArchives(rig.ctx()).items.empty());
}

}  // namespace
}  // namespace velmora::scanner::test
