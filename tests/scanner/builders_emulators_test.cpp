// Android emulators: each emulator by what resetting it erases, each system
// image no emulator names; settings files, links and names that try to point
// elsewhere are read as data and never followed.
#include <gtest/gtest.h>

#include <fstream>

#include "builder_rig.h"

namespace velmora::scanner::test {
namespace {

constexpr const char* kDot = " \xC2\xB7 ";
constexpr const char* kAvds = ".android/avd/";
constexpr const char* kImages = "Android/Sdk/system-images/";

struct EmulatorRig : Rig {
    EmulatorRig() { profile = &linuxProfile(); }

    void config(const std::string& avd, const std::string& text) {
        std::ofstream(home.at(kAvds + avd + "/config.ini"), std::ios::binary) << text;
    }
    std::string image(const std::string& relative, std::int64_t bytes) {
        return dirWith(kImages + relative, bytes);
    }
};

TEST(AndroidEmulators, EachEmulatorAndEachUnusedImageFromWhatItsSettingsSay) {
    EmulatorRig rig;
    // Erased by a reset: the user data, the cache and the snapshots; never the SD card.
    rig.fileWith(std::string(kAvds) + "Pixel_8_API_34.avd/userdata-qemu.img", 2'000'000);
    rig.fileWith(std::string(kAvds) + "Pixel_8_API_34.avd/cache.img", 500'000);
    rig.dirWith(std::string(kAvds) + "Pixel_8_API_34.avd/snapshots", 700'000);
    rig.fileWith(std::string(kAvds) + "Pixel_8_API_34.avd/sdcard.img", 9'000'000);
    rig.config("Pixel_8_API_34.avd",
               "avd.ini.displayname = Pixel 8 Pro\r\nimage.sysdir.1=system-images/android-34/google_apis/x86_64/\n");
    // An image named by its absolute path inside the SDK is used too.
    rig.fileWith(std::string(kAvds) + "Tablet.avd/userdata-qemu.img", 1'200'000);
    rig.config("Tablet.avd", "image.sysdir.1=" + rig.home.at(kImages) + "android-35/default/arm64-v8a\n");
    // Without settings, the folder's name, spoken.
    rig.fileWith(std::string(kAvds) + "My-test__phone.avd/userdata-qemu.img.qcow2", 1'000'000);
    // Under a million bytes, not worth a card (blocks short of it: allocation
    // is in whole blocks, so a byte short cannot be made).
    rig.fileWith(std::string(kAvds) + "Tiny.avd/userdata-qemu.img", 990'000);
    // A folder that is not an emulator's, and a hidden one.
    rig.fileWith(std::string(kAvds) + "notes/userdata-qemu.img", 5'000'000);
    rig.fileWith(std::string(kAvds) + ".hidden.avd/userdata-qemu.img", 5'000'000);

    rig.image("android-34/google_apis/x86_64", 1'500'000'000);
    rig.image("android-35/default/arm64-v8a", 1'400'000'000);
    rig.image("android-33/default/x86_64", 1'300'000'000);
    // Under a million with the folder's own block.
    rig.image("android-30/google_apis/tiny", 990'000);

    const CleanCategory c = scanAndroidEmulators(rig.ctx());
    ASSERT_EQ(c.items.size(), 4u) << ::testing::PrintToString(namesOf(c));
    EXPECT_EQ(c.items[0].name, std::string("System image") + kDot + "android-33" + kDot + "default" + kDot + "x86_64");
    EXPECT_EQ(c.items[0].url, rig.home.at(std::string(kImages) + "android-33/default/x86_64"));
    EXPECT_EQ(c.items[0].action.kind, CleanAction::Kind::remove);
    // This layout counts a folder's own blocks with what it holds.
    const auto folderBytes = [](const std::string& folder) {
        return testing::allocated(folder) + testing::allocatedTree(folder);
    };
    EXPECT_EQ(c.items[0].bytes, folderBytes(rig.home.at(std::string(kImages) + "android-33/default/x86_64")));

    const CleanItem* pixel = itemNamed(c, "Pixel 8 Pro");
    ASSERT_NE(pixel, nullptr);
    // What a reset erases: the SD card is not counted.
    const std::string pixelAvd = rig.home.at(std::string(kAvds) + "Pixel_8_API_34.avd");
    EXPECT_EQ(pixel->bytes, testing::allocated(pixelAvd + "/userdata-qemu.img") +
                                testing::allocated(pixelAvd + "/cache.img") + folderBytes(pixelAvd + "/snapshots"));
    EXPECT_EQ(pixel->url, pixelAvd);
    EXPECT_EQ(pixel->action.kind, CleanAction::Kind::resetEmulator);
    EXPECT_FALSE(pixel->selected);
    ASSERT_NE(itemNamed(c, "Tablet"), nullptr);
    ASSERT_NE(itemNamed(c, "My test phone"), nullptr);
    EXPECT_EQ(itemNamed(c, "My test phone")->bytes,
              testing::allocated(rig.home.at(std::string(kAvds) + "My-test__phone.avd/userdata-qemu.img.qcow2")));
}

// Settings that are missing, too long, binary, links, or name an image
// outside the SDK: the emulator is still listed under its folder's name, and
// no image counts as used by it.
TEST(AndroidEmulators, SettingsThatCannotBeTrustedNameNoImage) {
    struct Case {
        const char* what;
        std::function<void(EmulatorRig&, const std::string& avd)> make;
    };
    const std::string uses = "avd.ini.displayname=Phone\nimage.sysdir.1=system-images/android-33/default/x86_64\n";
    const Case cases[] = {
        {"missing", [](EmulatorRig&, const std::string&) {}},
        {"huge", [&](EmulatorRig& r, const std::string& avd) { r.config(avd, uses + std::string(70'000, '#')); }},
        {"binary", [&](EmulatorRig& r, const std::string& avd) { r.config(avd, uses + std::string(1, '\0')); }},
        {"a folder", [](EmulatorRig& r, const std::string& avd) { r.home.dir(kAvds + avd + "/config.ini"); }},
        {"a link",
         [&](EmulatorRig& r, const std::string& avd) {
             const std::string elsewhere = r.home.outside() + "/config.ini";
             std::ofstream(elsewhere) << uses;
             r.home.symlink(kAvds + avd + "/config.ini", elsewhere);
         }},
        {"an image above the SDK",
         [](EmulatorRig& r, const std::string& avd) {
             r.config(avd, "image.sysdir.1=system-images/../../../Documents/x86_64\n");
         }},
        {"an image through dots",
         [](EmulatorRig& r, const std::string& avd) {
             r.config(avd, "image.sysdir.1=system-images/android-33/./default/x86_64\n");
         }},
        {"an absolute image outside the SDK",
         [](EmulatorRig& r, const std::string& avd) {
             r.config(avd, "image.sysdir.1=" + r.home.outside() + "/Sdk/system-images/android-33/default/x86_64\n");
         }},
        {"an absolute image beside the SDK",
         [](EmulatorRig& r, const std::string& avd) {
             r.config(avd, "image.sysdir.1=" + r.home.at("Android/Sdk2/system-images/android-33/default/x86_64\n"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EmulatorRig rig;
        rig.fileWith(std::string(kAvds) + "Work_phone.avd/userdata-qemu.img", 2'000'000);
        c.make(rig, "Work_phone.avd");
        rig.image("android-33/default/x86_64", 1'300'000'000);
        rig.dirWith("Documents/x86_64", 1'300'000'000);

        const CleanCategory found = scanAndroidEmulators(rig.ctx());
        EXPECT_EQ(nameSet(found), (std::set<std::string>{"Work phone", std::string("System image") + kDot +
                                                                          "android-33" + kDot + "default" + kDot +
                                                                          "x86_64"}));
        for (const auto& item : found.items)
            EXPECT_TRUE(item.url->starts_with(rig.home.at(".android/avd/")) ||
                        item.url->starts_with(rig.home.at(kImages)))
                << *item.url;
    }
}

// What resetting counts is what it erases: a link among the data is neither
// counted nor followed, a folder under a data name is data; an emulator's
// folder or image folder that is a link is not an emulator of this home.
TEST(AndroidEmulators, LinksAreNeverFollowed) {
    EmulatorRig rig;
    const std::string avd = std::string(kAvds) + "Pixel.avd";
    const std::string outsideData = rig.home.outside() + "/userdata-qemu.img";
    rig.home.reserve("../outside/userdata-qemu.img", 50'000'000);
    rig.home.symlink(avd + "/userdata-qemu.img", outsideData);
    rig.fileWith(avd + "/cache.img", 1'100'000);
    rig.dirWith(avd + "/userdata-qemu.img.qcow2", 1'000'000);

    const std::string outsideAvd = rig.home.outside() + "/Other.avd";
    rig.home.reserve("../outside/Other.avd/userdata-qemu.img", 50'000'000);
    rig.home.symlink(std::string(kAvds) + "Other.avd", outsideAvd);

    const std::string outsideImage = rig.home.outside() + "/x86_64";
    rig.home.reserve("../outside/x86_64/content", 1'000'000'000);
    rig.home.dir(std::string(kImages) + "android-33/default");
    rig.home.symlink(std::string(kImages) + "android-33/default/x86_64", outsideImage);

    const CleanCategory c = scanAndroidEmulators(rig.ctx());
    ASSERT_EQ(namesOf(c), std::vector<std::string>{"Pixel"});
    // Only what lies in the folder: neither the link's blocks nor its target's.
    const std::string qcow2 = rig.home.at(avd + "/userdata-qemu.img.qcow2");
    EXPECT_EQ(c.items[0].bytes, testing::allocated(rig.home.at(avd + "/cache.img")) + testing::allocated(qcow2) +
                                    testing::allocatedTree(qcow2));
}

}  // namespace
}  // namespace velmora::scanner::test
