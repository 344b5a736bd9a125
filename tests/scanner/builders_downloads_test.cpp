/*
 * Checks which files in the download folder and on the desktop a scan offers as installers or as
 * old downloads, and how dates are worded. Files are made on disk with real sizes, the home is
 * walked, and the builders read that walk; where age matters, the test sets the platform's clock
 * and the dates it reports for a path. Installers are told by their extension, whatever their
 * size, and old downloads by age, size and folder. A file with an installer's extension is left to
 * the first builder, so the two do not offer it twice.
 */
#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/timezone.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "builder_rig.h"
#include "scanner/dates.h"

namespace velmora::scanner::test {
namespace {

using namespace std::chrono_literals;
using platform::FileDates;
using platform::TimePoint;

// The default locale and zone belong to the whole process, so both are saved first and put back
// last. The checks between are non-fatal, which means a mismatch cannot leave the test before the
// defaults are restored.
TEST(MediumDate, UsesTheLocalesMediumStyleWithoutATime) {
    const icu::Locale savedLocale = icu::Locale::getDefault();
    std::unique_ptr<icu::TimeZone> savedZone(icu::TimeZone::createDefault());
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale::setDefault(icu::Locale("en_US"), status);
    icu::TimeZone::setDefault(*icu::TimeZone::getGMT());

    const TimePoint noon{std::chrono::seconds(1'704'196'800)};  // 2024-01-02 12:00 UTC
    EXPECT_EQ(mediumDate(noon), "Jan 2, 2024");
    // The earliest date lies 2^63 nanoseconds before 1970, a little over 292 years.
    EXPECT_EQ(mediumDate(earliestDate()), "Sep 21, 1677");
    icu::Locale::setDefault(icu::Locale("de_DE"), status);
    EXPECT_EQ(mediumDate(noon), "02.01.2024");

    icu::Locale::setDefault(savedLocale, status);
    icu::TimeZone::setDefault(*savedZone);
}

TEST(InstallersBuilder, FindsInstallerExtensionsDirectlyInDownloadsAndDesktop) {
    Rig rig;
    rig.fileWith("Downloads/app.pkg", 0);
    rig.fileWith("Downloads/Tool.dmg", 30'000'000);
    rig.fileWith("Desktop/disc.iso", 20'000'000);
    rig.fileWith("Downloads/.hidden.xip", 10'000'000);
    rig.dirWith("Downloads/Bundle.mpkg", 5'000'000);  // an installer package stored as a folder
    // A link is judged by its own name and measures nothing, though it leads to a folder.
    rig.home.symlink("Downloads/link.dmg", rig.home.outside());
    rig.fileWith("Downloads/sub/inner.dmg", 40'000'000);
    rig.fileWith("Downloads/notes.txt", 40'000'000);
    rig.fileWith("Downloads/dmg", 40'000'000);
    rig.fileWith("Downloads/Setup.DMG", 25'000'000);

    auto c = scanInstallers(rig.ctx());
    EXPECT_EQ(c.id, "installers");
    // Largest first. The three files of 40,000,000 bytes would head the list if their names or
    // their place in a subfolder let them in.
    const std::vector<std::string> expected{"Tool.dmg", "Setup.DMG", "disc.iso", ".hidden.xip", "Bundle.mpkg",
                                            "app.pkg",  "link.dmg"};
    auto names = namesOf(c);
    // app.pkg and link.dmg both measure 0 and keep their listing order.
    ASSERT_EQ(names.size(), expected.size());
    // The five with distinct sizes must match in order. The two of size 0 are compared as a set,
    // since their order comes from the directory listing.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.end() - 2),
              std::vector<std::string>(expected.begin(), expected.end() - 2));
    EXPECT_EQ(std::set<std::string>(names.end() - 2, names.end()), (std::set<std::string>{"app.pkg", "link.dmg"}));
    EXPECT_EQ(itemNamed(c, "disc.iso")->detail, "~/Desktop");
    EXPECT_EQ(itemNamed(c, "Tool.dmg")->detail, "~/Downloads");
    EXPECT_EQ(itemNamed(c, "link.dmg")->bytes, 0);
    for (const auto& item : c.items) {
        EXPECT_EQ(item.action, CleanAction::trash());
        EXPECT_FALSE(item.selected);
    }
}

// The summary names the folders where the installers were looked for as they
// are called on the disk, whatever language the session speaks: a French
// home's in an English session. The Mac's are fixed folders with a fixed text.
TEST(InstallersBuilder, TheSummaryNamesTheUsersOwnFolders) {
    // The literal is split because c is a hexadecimal digit and would be read as part of the
    // escape before it.
    const std::string downloads = "T\xC3\xA9l\xC3\xA9" "chargements";
    struct Row {
        const char* label;
        std::string settings;
        std::string summary;
    };
    // A folder is named by the last part of its path and a trailing slash is ignored. Two settings
    // for one folder give one name, a folder outside the home is left out, and an unset one keeps
    // its default.
    const Row rows[] = {
        {"no settings", "", "Packages, AppImages and disk images in Downloads and Desktop"},
        {"French folders",
         "XDG_DOWNLOAD_DIR=\"$HOME/" + downloads + "\"\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\n",
         "Packages, AppImages and disk images in " + downloads + " and Bureau"},
        {"one folder for both", "XDG_DOWNLOAD_DIR=\"$HOME/Bureau\"\nXDG_DESKTOP_DIR=\"$HOME/Bureau/\"\n",
         "Packages, AppImages and disk images in Bureau"},
        {"downloads in the home folder", "XDG_DOWNLOAD_DIR=\"$HOME\"\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\n",
         "Packages, AppImages and disk images in your home folder and Bureau"},
        {"the desktop is the home folder", "XDG_DESKTOP_DIR=\"$HOME/\"\n",
         "Packages, AppImages and disk images in Downloads and your home folder"},
        {"both in the home folder", "XDG_DOWNLOAD_DIR=\"$HOME\"\nXDG_DESKTOP_DIR=\"$HOME\"\n",
         "Packages, AppImages and disk images in your home folder"},
        {"downloads outside the home folder", "XDG_DOWNLOAD_DIR=\"/srv/downloads\"\nXDG_DESKTOP_DIR=\"$HOME/Bureau\"\n",
         "Packages, AppImages and disk images in Bureau"},
        {"a nested folder by its own name", "XDG_DOWNLOAD_DIR=\"$HOME/data/Incoming\"\n",
         "Packages, AppImages and disk images in Incoming and Desktop"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        Rig rig;
        rig.profile = &linuxProfile();
        rig.home.write(".config/user-dirs.dirs", row.settings);
        EXPECT_EQ(scanInstallers(rig.ctx()).summary, row.summary);
    }
    Rig mac;
    mac.home.write(".config/user-dirs.dirs", rows[1].settings);
    EXPECT_EQ(scanInstallers(mac.ctx()).summary, ".dmg and .pkg files in Downloads and Desktop");
}

// A platform whose date reading fails for chosen paths.
struct DatelessPlatform : testing::FakePlatform {
    using FakePlatform::FakePlatform;
    // Absolute paths. A failed reading differs from one that finds no dates: the test below leaves
    // the first file out and lists the second.
    std::set<std::string> unreadable;
    std::optional<FileDates> fileDates(const std::string& path) const override {
        if (unreadable.count(path)) return std::nullopt;
        return FakePlatform::fileDates(path);
    }
};

// The latest date decides: added-recently.zip has two dates 100 days back but a third only 10 days
// back, so it is left out.
TEST(OldDownloadsBuilder, LatestOfTheThreeDatesMustBeOverNinetyDaysOld) {
    const TimePoint now{std::chrono::seconds(1'750'000'000)};
    const auto daysAgo = [&](int d) { return now - std::chrono::hours(24) * d; };
    // 90 days of 86,400 seconds. A file dated exactly here is not listed; one dated a second
    // earlier is.
    const TimePoint limit = now - 7'776'000s;
    struct Row {
        const char* name;
        FileDates dates;
        std::int64_t bytes;
        bool listed;
    };
    // Allocation is in whole blocks, so five million bytes cannot be met
    // exactly: the two "just" rows lie blocks either side of it. Listed rows
    // differ in size, so their order is never left to the listing.
    const Row rows[] = {
        {"old.zip", {daysAgo(100), daysAgo(120), daysAgo(130)}, 6'500'000, true},
        {"added-recently.zip", {daysAgo(100), daysAgo(100), daysAgo(10)}, 6'000'000, false},
        {"exactly-ninety.zip", {limit, std::nullopt, std::nullopt}, 6'000'000, false},
        {"a-second-more.zip", {std::nullopt, limit - 1s, std::nullopt}, 6'000'000, true},
        {"just-under.zip", {daysAgo(200), daysAgo(200), daysAgo(200)}, 4'990'000, false},
        {"just-enough.zip", {daysAgo(200), daysAgo(200), daysAgo(200)}, 5'001'216, true},
        {"no-dates.zip", {std::nullopt, std::nullopt, std::nullopt}, 7'000'000, true},
        {"Old.dmg", {daysAgo(400), daysAgo(400), daysAgo(400)}, 9'000'000, false},
        // An installer is never an old download, whatever the letter case of its extension.
        {"Setup.DMG", {daysAgo(400), daysAgo(400), daysAgo(400)}, 9'000'000, false},
        {"recent-folder", {now, now, now}, 9'000'000, false},
    };
    testing::FixtureHome home;
    DatelessPlatform platform(home.path());
    platform.clock = now;
    for (const auto& row : rows) {
        // The returned path is the key under which the fake platform looks up dates. With 4 KB
        // blocks, 4,990,000 bytes take 1,219 of them, or 4,993,024 bytes, still under five
        // million, while 5,001,216 is exactly 1,221 blocks and over it.
        std::string p = home.reserve(std::string("Downloads/") + row.name, row.bytes);
        platform.dates[p] = row.dates;
    }
    std::string unreadable = home.reserve("Downloads/unreadable-dates.zip", 9'000'000);
    platform.unreadable.insert(unreadable);
    // Old by its dates, yet not among the expected names: a link measures nothing.
    std::string link = home.symlink("Downloads/old-link", home.outside());
    platform.dates[link] = {daysAgo(300), daysAgo(300), daysAgo(300)};
    // The context reads this walk, so walked has to outlive ctx and is made once the files are in
    // place.
    testing::WalkedHome walked(platform, macosProfile());
    walked.walk();
    const ScanContext ctx = walked.context();

    auto c = scanOldDownloads(ctx);
    EXPECT_EQ(c.id, "olddownloads");
    EXPECT_EQ(namesOf(c),
              (std::vector<std::string>{"no-dates.zip", "old.zip", "a-second-more.zip", "just-enough.zip"}));
    EXPECT_EQ(itemNamed(c, "old.zip")->detail, "Last opened " + mediumDate(daysAgo(100)));
    EXPECT_EQ(itemNamed(c, "a-second-more.zip")->detail, "Last opened " + mediumDate(limit - 1s));
    // With no date at all the earliest one stands in, which puts the file well past the limit.
    EXPECT_EQ(itemNamed(c, "no-dates.zip")->detail, "Last opened " + mediumDate(earliestDate()));
    for (const auto& item : c.items) {
        EXPECT_EQ(item.action, CleanAction::trash());
        EXPECT_FALSE(item.selected);
    }
}

// Where the desktop's settings send downloads to the desktop or the
// documents, what lies there is the user's own: installers are still told by
// their names, but nothing is an old download there.
TEST(OldDownloadsBuilder, NoneWhereTheDownloadFolderIsAnotherOfTheUsersFolders) {
    const TimePoint now{std::chrono::seconds(1'750'000'000)};
    const FileDates old{now - std::chrono::hours(24 * 400), now - std::chrono::hours(24 * 400),
                        now - std::chrono::hours(24 * 400)};
    struct Row {
        const char* label;
        const char* settings;
        const char* folder;
        bool oldDownloads;
        const char* linkToFolder = nullptr;  // a link made to `folder` first
    };
    // The first row shows that the letter is listed in a folder used for downloads alone. In the
    // last one the two settings differ as text, but Docs is a link to Incoming, so the folders
    // have to be compared by where they lead.
    const Row rows[] = {
        {"its own folder", "XDG_DOWNLOAD_DIR=\"$HOME/Incoming\"\n", "Incoming", true},
        {"the desktop", "XDG_DOWNLOAD_DIR=\"$HOME/Desktop\"\n", "Desktop", false},
        {"the documents", "XDG_DOWNLOAD_DIR=\"$HOME/Papers\"\nXDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n", "Papers", false},
        {"documents that lead to it", "XDG_DOWNLOAD_DIR=\"$HOME/Incoming\"\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n",
         "Incoming", false, "Docs"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.label);
        testing::FixtureHome home;
        home.write(".config/user-dirs.dirs", row.settings);
        if (row.linkToFolder) {
            home.dir(row.folder);
            home.symlink(row.linkToFolder, home.at(row.folder));
        }
        DatelessPlatform platform(home.path());
        platform.clock = now;
        // Large and old enough to be listed, so only the folder it lies in can keep it out.
        const std::string letter = home.reserve(std::string(row.folder) + "/letter-to-the-bank.odt", 6'000'000);
        platform.dates[letter] = old;
        // Far below the size an old download needs; installers have no such minimum.
        home.reserve(std::string(row.folder) + "/tool.deb", 100'000);
        testing::WalkedHome walked(platform, linuxProfile());
        walked.walk();
        const ScanContext ctx = walked.context();
        EXPECT_EQ(namesOf(scanOldDownloads(ctx)),
                  row.oldDownloads ? std::vector<std::string>{"letter-to-the-bank.odt"} : std::vector<std::string>{});
        EXPECT_EQ(namesOf(scanInstallers(ctx)), std::vector<std::string>{"tool.deb"});
    }
}

TEST(DownloadsBuilders, MissingFoldersGiveNoItems) {
    Rig rig;
    EXPECT_TRUE(scanInstallers(rig.ctx()).items.empty());
    EXPECT_TRUE(scanOldDownloads(rig.ctx()).items.empty());
    // A plain file under the folder's name gives the same answer as no folder at all.
    rig.home.file("Downloads", 10);
    EXPECT_TRUE(scanInstallers(rig.ctx()).items.empty());
    EXPECT_TRUE(scanOldDownloads(rig.ctx()).items.empty());
}

// A download folder that is a link out of the home: what lies there is not
// the home's, and the clean would refuse it.
TEST(DownloadsBuilders, ALinkedFolderOutsideTheHomeGivesNoItems) {
    Rig rig;
    const std::string elsewhere = rig.home.outside() + "/downloads";
    std::filesystem::create_directories(elsewhere);
    // One file for each builder: if the links were followed, the disk image would be an installer
    // and the film a candidate for the old downloads.
    for (const char* name : {"/Tool.dmg", "/film.mkv"}) {
        const std::string file = elsewhere + name;
        std::FILE* f = std::fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        // Allocates real blocks, since sizes are measured by allocation. It returns the error
        // number instead of setting errno.
        ASSERT_EQ(::posix_fallocate(::fileno(f), 0, 30'000'000), 0);
        std::fclose(f);
        // Access and modification times in 2017, set after the file is closed so that writing
        // cannot renew them.
        const timespec longAgo[2] = {{1'500'000'000, 0}, {1'500'000'000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), longAgo, 0), 0);
    }
    rig.home.symlink("Downloads", elsewhere);
    rig.home.symlink("Desktop", elsewhere);
    EXPECT_TRUE(scanInstallers(rig.ctx()).items.empty());
    EXPECT_TRUE(scanOldDownloads(rig.ctx()).items.empty());
}

}  // namespace
}  // namespace velmora::scanner::test
