/*
 * Checks what a scan offers to delete from device backups and from the Trash, by building small
 * home folders on disk and reading the categories that result. A case makes a Rig, lays out files,
 * and passes a context from ctx() to scanBackups or scanTrash. A context describes the home at the
 * moment of its walk, so the files must be in place first and a changed fixture needs a new ctx().
 * Items come largest first and the tables are compared by position, which is why the backup tables
 * give their rows falling sizes.
 */
#include <gtest/gtest.h>
#include <plist/plist.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>

#include "builder_rig.h"
#include "cleaner/safety.h"
#include "plist_writer.h"
#include "scanner/dates.h"
#include "support/namespaces.h"

namespace velmora::scanner::test {
namespace {

constexpr const char* kBackups = "Library/Application Support/MobileSync/Backup";
const platform::TimePoint kNoon{std::chrono::seconds(1'704'196'800)};  // 2024-01-02 12:00 UTC

std::string xmlPlist(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
           "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
           "<plist version=\"1.0\"><dict>" +
           body + "</dict></plist>\n";
}

// Builds the list with the library's own writer. With a date, the stored number is 1,704,196,800 -
// 978,307,200 = 725,889,600 seconds after 2001, the same instant as kNoon. Each value node belongs
// to the dictionary once it is set there, so freeing the dictionary frees them too. The buffer is
// a separate allocation, copied by length because a binary list holds zero bytes.
std::string binaryPlist(const char* name, bool withDate) {
    plist_t dict = plist_new_dict();
    plist_dict_set_item(dict, "Device Name", plist_new_string(name));
    // Property-list dates count from 2001-01-01.
    if (withDate) plist_dict_set_item(dict, "Last Backup Date", plist_new_date(1'704'196'800 - 978'307'200, 0));
    char* data = nullptr;
    std::uint32_t length = 0;
    plist_to_bin(dict, &data, &length);
    std::string out(data, length);
    std::free(data);
    plist_free(dict);
    return out;
}

// Name and date fall back separately: a list without a name still shows its date, and one whose
// date has the wrong type still shows its name. A list that cannot be read, or whose top is no
// dictionary, loses both.
TEST(BackupsBuilder, ReadsNameAndDateOrFallsBack) {
    const std::string dated = "Backed up " + mediumDate(kNoon);
    const std::string undated = "Backed up unknown date";
    const std::string fullXml = xmlPlist(
        "<key>Device Name</key><string>Anna\xE2\x80\x99s iPhone</string>"
        "<key>Last Backup Date</key><date>2024-01-02T12:00:00Z</date>");
    struct Row {
        const char* folder;
        std::optional<std::string> plist;  // nothing: no Info.plist
        std::int64_t bytes;
        const char* name;
        std::string detail;
    };
    // Bytes fall from 9,000,000 to 1 so that the items come back in this order. Cutting the binary
    // list to 30 bytes takes away the trailer at its end, which a reader needs to find anything.
    // The garbage row passes its length, 20, because the zero byte inside would otherwise end the
    // string early.
    const Row rows[] = {
        {"xml", fullXml, 9'000'000, "Anna\xE2\x80\x99s iPhone", dated},
        {"binary", binaryPlist("Work iPad", true), 8'000'000, "Work iPad", dated},
        {"binary-undated", binaryPlist("Old iPod", false), 7'000'000, "Old iPod", undated},
        {"no-name", xmlPlist("<key>Last Backup Date</key><date>2024-01-02T12:00:00Z</date>"), 6'000'000,
         "Device backup", dated},
        {"name-not-string", xmlPlist("<key>Device Name</key><integer>7</integer>"), 5'000'000, "Device backup",
         undated},
        {"date-not-date", xmlPlist("<key>Device Name</key><string>X</string><key>Last Backup Date</key>"
                                   "<string>yesterday</string>"),
         4'000'000, "X", undated},
        {"truncated", fullXml.substr(0, fullXml.size() / 2), 3'000'000, "Device backup", undated},
        {"truncated-binary", binaryPlist("Cut", true).substr(0, 30), 2'500'000, "Device backup", undated},
        {"garbage", std::string("bplist00\xFF\xFF\x00\x01garbage", 20), 2'000'000, "Device backup", undated},
        {"top-level-list", "<plist version=\"1.0\"><array><string>Device Name</string></array></plist>",
         1'500'000, "Device backup", undated},
        {"missing", std::nullopt, 1, "Device backup", undated},
    };
    Rig rig;
    for (const auto& row : rows) {
        const std::string rel = std::string(kBackups) + "/" + row.folder;
        rig.home.dir(rel);
        if (row.plist) rig.home.write(rel + "/Info.plist", *row.plist);
        rig.home.reserve(rel + "/content", row.bytes);
    }
    // A FIFO posing as the property list must not stall the scan.
    rig.home.dir(std::string(kBackups) + "/fifo");
    // Opening a FIFO for reading blocks until something opens it for writing, and nothing does
    // here, so a plain open would hang the test. The check is fatal because without the FIFO the
    // case would prove nothing.
    ASSERT_EQ(::mkfifo(rig.home.at(std::string(kBackups) + "/fifo/Info.plist").c_str(), 0644), 0);
    // A link to a backup that is already listed. Followed, it would offer the same backup twice.
    rig.home.symlink(std::string(kBackups) + "/linked", rig.home.at(std::string(kBackups) + "/xml"));

    auto out = scanBackups(rig.ctx());
    EXPECT_FALSE(out.needsFullDiskAccess);
    const auto& c = out.category;
    EXPECT_EQ(c.id, "backups");
    EXPECT_FALSE(c.note);
    // The extra item is the FIFO's folder; the link adds none. The check has to be fatal, as the
    // loop below indexes the items by row.
    ASSERT_EQ(c.items.size(), std::size(rows) + 1);
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(c.items[i].name, rows[i].name) << rows[i].folder;
        EXPECT_EQ(c.items[i].detail, rows[i].detail) << rows[i].folder;
        EXPECT_EQ(c.items[i].url, rig.home.at(std::string(kBackups) + "/" + rows[i].folder));
        EXPECT_EQ(c.items[i].action, CleanAction::trash());
        EXPECT_FALSE(c.items[i].selected);
    }
    EXPECT_EQ(c.items.back().name, "Device backup");
    EXPECT_EQ(c.items.back().url, rig.home.at(std::string(kBackups) + "/fifo"));
}

// Opens all the arrays before closing them, so each lies inside the one before. A level costs 15
// characters: 100,000 levels make about 1.5 MB of text.
std::string deepArrays(std::size_t levels) {
    std::string out;
    for (std::size_t i = 0; i < levels; ++i) out += "<array>";
    for (std::size_t i = 0; i < levels; ++i) out += "</array>";
    return out;
}

// A list nested far deeper than any backup's would overflow the stack of the
// library's recursive reader; such a list is not read at all.
TEST(BackupsBuilder, ADeeplyNestedListFallsBackWithoutCrashing) {
    // A valid name and date, put ahead of the deep part. A reader that kept what it had parsed
    // before giving up would show Deep, so the fallback name expected at 100,000 levels proves
    // that nothing was kept.
    const std::string named = "<key>Device Name</key><string>Deep</string>"
                              "<key>Last Backup Date</key><date>2024-01-02T12:00:00Z</date>";
    struct Row {
        const char* folder;
        std::string plist;
        std::int64_t bytes;
        const char* name;
        bool dated;
    };
    // A folder measures its list too, and the deepest list is 15 MB: contents
    // 20 MB apart keep the folders in the table's order.
    const Row rows[] = {
        {"normal", binaryPlist("Work iPad", true), 120'000'000, "Work iPad", true},
        {"binary-100000", nestedArraysBinary(100'000), 100'000'000, "Device backup", false},
        {"xml-100000", nestedArraysXml(100'000), 80'000'000, "Device backup", false},
        // 15 MB: deep enough to overflow an 8 MB stack in the library's freeing alone.
        {"xml-1000000", nestedArraysXml(1'000'000), 60'000'000, "Device backup", false},
        // The name sits beside the deep part: the whole list is refused, not just that part.
        {"xml-named", xmlPlist(named + "<key>Deep</key>" + deepArrays(100'000)), 40'000'000, "Device backup", false},
        // The dictionary and 63 arrays: as deep as a list may be.
        {"xml-64", xmlPlist(named + "<key>Deep</key>" + deepArrays(63)), 20'000'000, "Deep", true},
    };
    Rig rig;
    for (const auto& row : rows) {
        const std::string rel = std::string(kBackups) + "/" + row.folder;
        rig.home.write(rel + "/Info.plist", row.plist);
        rig.home.reserve(rel + "/content", row.bytes);
    }
    const auto c = scanBackups(rig.ctx()).category;
    // A refused list costs a backup its name and date, not its place among the items.
    ASSERT_EQ(c.items.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(c.items[i].name, rows[i].name) << rows[i].folder;
        EXPECT_EQ(c.items[i].detail, rows[i].dated ? "Backed up " + mediumDate(kNoon) : "Backed up unknown date")
            << rows[i].folder;
    }
}

// Dates the time type cannot hold read as unknown; dates past 2038 that it
// can hold are shown.
TEST(BackupsBuilder, OutOfRangeDatesAreUnknown) {
    // Property-list dates count seconds from 2001-01-01.
    const double epoch = 978'307'200;
    const double year2100 = 4'102'444'800 - epoch;  // 2100-01-01 00:00 UTC
    struct Row {
        const char* folder;
        std::string plist;
        std::optional<platform::TimePoint> shown;
    };
    // Writes the seconds as a floating-point number straight into a binary list, so a row can
    // carry NaN, infinity or 1e300, which no integer count can express. Keys and values pair up by
    // position.
    auto binaryDated = [](double seconds) {
        BinaryPlist list;
        const std::size_t nameKey = list.ascii("Device Name");
        const std::size_t dateKey = list.ascii("Last Backup Date");
        const std::size_t name = list.ascii("Phone");
        const std::size_t date = list.date(seconds);
        const std::size_t top = list.dict({nameKey, dateKey}, {name, date});
        return list.bytes(top);
    };
    auto xmlDated = [](const std::string& text) {
        return xmlPlist("<key>Device Name</key><string>Phone</string><key>Last Backup Date</key><date>" + text +
                        "</date>");
    };
    // A 64-bit count of nanoseconds from 1970 covers roughly the years 1677 to 2262. Year 2100 is
    // about 4.1e18 nanoseconds, below the limit of about 9.2e18, while the years 1000, 9999 and
    // 99999 fall outside. NaN needs care of its own: it compares false with both ends of a range,
    // so a test for too small or too large lets it through.
    const Row rows[] = {
        {"noon", binaryDated(1'704'196'800 - epoch), kNoon},
        {"year-2100", binaryDated(year2100), platform::TimePoint(std::chrono::seconds(4'102'444'800))},
        {"huge", binaryDated(1e300), std::nullopt},
        {"huge-negative", binaryDated(-1e300), std::nullopt},
        {"nan", binaryDated(std::numeric_limits<double>::quiet_NaN()), std::nullopt},
        {"infinite", binaryDated(std::numeric_limits<double>::infinity()), std::nullopt},
        {"year-99999", binaryDated(3'093'527'980'800.0 - epoch), std::nullopt},
        {"year-1000", binaryDated(-30'610'224'000.0 - epoch), std::nullopt},
        {"xml-year-2100", xmlDated("2100-01-01T00:00:00Z"), platform::TimePoint(std::chrono::seconds(4'102'444'800))},
        {"xml-year-9999", xmlDated("9999-12-31T00:00:00Z"), std::nullopt},
        {"xml-year-99999", xmlDated("99999-01-01T00:00:00Z"), std::nullopt},
    };
    Rig rig;
    // Allocation is in whole blocks: contents a megabyte apart keep the table's order.
    std::int64_t bytes = 100'000'000;
    for (const auto& row : rows) {
        const std::string rel = std::string(kBackups) + "/" + row.folder;
        rig.home.write(rel + "/Info.plist", row.plist);
        rig.home.reserve(rel + "/content", bytes);
        bytes -= 1'000'000;
    }
    const auto c = scanBackups(rig.ctx()).category;
    ASSERT_EQ(c.items.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        // A date out of range costs only the date; the name in the same list is still used.
        EXPECT_EQ(c.items[i].name, "Phone") << rows[i].folder;
        EXPECT_EQ(c.items[i].detail, rows[i].shown ? "Backed up " + mediumDate(*rows[i].shown) : "Backed up unknown date")
            << rows[i].folder;
    }
}

// An absent folder and an empty one both mean that there are no backups, and neither raises the
// flag. A folder that is there but cannot be listed also gives no items, so the note and the flag
// are what tell the two situations apart.
TEST(BackupsBuilder, AbsentEmptyAndUnreadableFolders) {
    {
        Rig rig;
        auto out = scanBackups(rig.ctx());
        EXPECT_TRUE(out.category.items.empty());
        EXPECT_FALSE(out.category.note);
        EXPECT_FALSE(out.needsFullDiskAccess);
        rig.home.dir(kBackups);
        out = scanBackups(rig.ctx());
        EXPECT_TRUE(out.category.items.empty());
        EXPECT_FALSE(out.needsFullDiskAccess);
    }
    {
        // Something that exists but cannot be listed, even by root.
        Rig rig;
        // A plain file where the folder should be makes the listing fail for every user, whereas
        // permission bits would not stop root. The failure is reported in the same way as a
        // refused permission.
        rig.home.file(kBackups, 100);
        auto out = scanBackups(rig.ctx());
        EXPECT_TRUE(out.category.items.empty());
        EXPECT_EQ(out.category.note, "Needs Full Disk Access to check for backups.");
        EXPECT_TRUE(out.needsFullDiskAccess);
    }
    {
        // A folder its permissions close, as root's are given up.
        Rig rig;
        rig.home.dir(kBackups);
        ::chmod(rig.home.at(kBackups).c_str(), 0);
        rig.home.letOthersIn();
        auto seen = testing::withoutPrivileges([&] {
            auto out = scanBackups(rig.ctx());
            return std::string(out.needsFullDiskAccess ? "needs access" : "no access needed") +
                   (out.category.note ? ", with a note" : ", without a note");
        });
        // Leaves the test at once, before the empty result would be read. It would also cut off
        // any block added after this one, so this one belongs last.
        if (!seen) GTEST_SKIP() << "root cannot give up its privileges here";
        EXPECT_EQ(*seen, "needs access, with a note");
    }
}

TEST(TrashBuilder, OneItemForEverythingInTheTrash) {
    Rig rig;
    const std::string files = rig.platform.trashFilesFolder();
    const std::string rel = rig.platform.trashRelative() + "/files";
    // Each call walks the home again; a reused context would not see the files added since.
    auto scanned = [&] { return scanTrash(rig.ctx()); };

    auto out = scanned();  // no Trash at all
    EXPECT_TRUE(out.category.items.empty());
    EXPECT_FALSE(out.needsFullDiskAccess);

    rig.home.dir(rel);
    EXPECT_TRUE(scanned().category.items.empty());
    rig.home.file(rel + "/.DS_Store", 50'000);
    EXPECT_TRUE(scanned().category.items.empty());
    // Two entries that are listed but measure nothing. While the total is zero there is no item,
    // even with entries present.
    rig.home.dir(rel + "/empty-folder");
    rig.home.symlink(rel + "/link", rig.home.outside());
    EXPECT_TRUE(scanned().category.items.empty());

    // The first entry with a size brings the item out, and the entries without one now count as
    // well: the folder, the link and this file make 3, with .DS_Store left out.
    rig.fileWith(rel + "/one", 10'000);
    out = scanned();
    ASSERT_EQ(out.category.items.size(), 1u);
    // Every listed entry counts, whatever it measures.
    EXPECT_EQ(out.category.items[0].detail, "3 items");
    ::unlink(rig.home.at(rel + "/link").c_str());
    ::rmdir(rig.home.at(rel + "/empty-folder").c_str());
    rig.fileWith(rel + "/one", 4'000'000);
    out = scanned();
    EXPECT_EQ(out.category.items[0].detail, "1 item");
    rig.fileWith(rel + "/two", 5'000'000);
    rig.dirWith(rel + "/three", 1'000'000);
    out = scanned();
    ASSERT_EQ(out.category.items.size(), 1u);
    const auto& item = out.category.items[0];
    EXPECT_EQ(item.name, "Everything in the Trash");
    EXPECT_EQ(item.detail, "3 items");
    // The entries' blocks; the unlisted .DS_Store adds nothing.
    EXPECT_EQ(item.bytes, testing::allocated(files + "/one") + testing::allocated(files + "/two") +
                              testing::allocatedTree(files + "/three"));
    EXPECT_EQ(item.url, files);
    EXPECT_EQ(item.action, CleanAction::emptyTrash());
    EXPECT_FALSE(item.selected);
    EXPECT_FALSE(out.needsFullDiskAccess);
    EXPECT_EQ(out.category.id, "trash");
    EXPECT_TRUE(out.category.warning);
}

// In the Linux layout the item is what emptying removes: the entries
// together (a file two of them link to once, one whose other link lies
// outside the Trash not at all), the record of each entry and the cache of
// folder sizes; never the Trash's own folders, nor a record with no entry
// (emptying leaves it).
TEST(TrashBuilder, TheLinuxTrashCountsWhatEmptyingRemoves) {
    Rig rig;
    rig.profile = &linuxProfile();
    const std::string t = rig.platform.trashRelative();
    const std::string files = rig.home.at(t + "/files");
    // A record belongs to the entry whose name it carries before .trashinfo. That pairing decides
    // whether its size counts.
    auto record = [&](const std::string& name) {
        rig.home.write(t + "/info/" + name + ".trashinfo", "[Trash Info]\nPath=/x\n");
    };

    // Two trashed names of one file: it counts once, and the Trash shows.
    rig.fileWith(t + "/files/video.mp4", 5'000'000);
    rig.home.dir(t + "/files/clips");
    // Both links lie inside the Trash, so emptying it does free the blocks: they must count, but
    // only once.
    std::filesystem::create_hard_link(files + "/video.mp4", files + "/clips/video.mp4");
    auto out = scanTrash(rig.ctx());
    ASSERT_EQ(out.category.items.size(), 1u);
    const std::int64_t linked = testing::allocated(files + "/video.mp4") + testing::allocated(files + "/clips");
    EXPECT_EQ(out.category.items[0].bytes, linked);
    EXPECT_EQ(out.category.items[0].detail, "2 items");

    // Records, the size cache, and what stays out.
    record("video.mp4");
    record("clips");
    // No entry has this name, so the sum of records below leaves it out.
    record("long-gone");
    rig.home.write(t + "/directorysizes", "4096 1700000000 clips\n");
    rig.fileWith(t + "/files/report.pdf", 1'000'000);
    record("report.pdf");
    rig.fileWith("Documents/kept.txt", 200'000);
    // Emptying removes this name only; the blocks stay with the link in Documents. The entry adds
    // nothing to the size but is still one of the 4 items, and its record is counted.
    std::filesystem::create_hard_link(rig.home.at("Documents/kept.txt"), files + "/kept.txt");
    record("kept.txt");
    out = scanTrash(rig.ctx());
    ASSERT_EQ(out.category.items.size(), 1u);
    std::int64_t records = testing::allocated(rig.home.at(t + "/directorysizes"));
    for (const char* name : {"video.mp4", "clips", "report.pdf", "kept.txt"})
        records += testing::allocated(rig.home.at(t + "/info/" + name + ".trashinfo"));
    EXPECT_EQ(out.category.items[0].bytes, linked + testing::allocated(files + "/report.pdf") + records);
    EXPECT_EQ(out.category.items[0].detail, "4 items");
}

// An app packaged as a snap trashes into its own home: each of those Trashes
// that holds anything is an item of its own, named after the app, its size
// what emptying it frees (what it holds, its records, its size cache).
TEST(TrashBuilder, EachSnapAppsOwnTrashIsAnItemOfItsOwn) {
    Rig rig;
    rig.profile = &linuxProfile();
    // The application entries are looked up below this root, so the test reads its own and not
    // those installed on the machine. It has to be set before the scan.
    rig.platform.systemRoot = rig.home.outside() + "/system";
    const std::string entries = rig.platform.systemRoot + "/var/lib/snapd/desktop/applications/";
    std::filesystem::create_directories(entries);
    // The part of the id before the underscore is the snap's folder name under ~/snap, the part
    // after it the app. The temporary stream closes at the end of the statement, so the file is
    // complete when the scan reads it.
    auto entry = [&](const std::string& id, const std::string& name) {
        std::ofstream(entries + id + ".desktop") << "[Desktop Entry]\nType=Application\nName=" << name << "\nExec=x\n";
    };
    entry("firefox_firefox", "Firefox");
    entry("libreoffice_writer", "LibreOffice Writer");
    // Created after Writer, yet expected below as the name for this snap: the choice must not
    // follow the order of creation.
    entry("libreoffice_calc", "LibreOffice Calc");
    entry("vlc_vlc", "VLC");
    rig.fileWith(".local/share/Trash/files/home.txt", 10'000);

    const std::string older = "snap/firefox/4173/.local/share/Trash/";
    rig.fileWith(older + "files/photo.jpg", 3'000'000);
    rig.dirWith(older + "files/album", 2'000'000);
    rig.fileWith(older + "files/notes.txt", 5'000);
    // The last record has no entry. In an app's own Trash it is counted all the same, unlike in
    // the home's Trash, where a record without an entry is left out.
    for (const char* record : {"photo.jpg", "album", "notes.txt", "gone-long-ago"})
        rig.home.write(older + "info/" + record + ".trashinfo", "[Trash Info]\nPath=/x\nDeletionDate=2024-01-01T00:00:00\n");
    rig.home.write(older + "directorysizes", "4096 1704067200 album\n");
    // Another revision with a Trash of its own, whose records are missing.
    const std::string newer = "snap/firefox/4200/.local/share/Trash/";
    rig.fileWith(newer + "files/page.html", 1'000'000);
    // Leads to revision 4200, whose Trash is already found under its number. Followed, it would
    // give that Trash a second item.
    rig.home.symlink("snap/firefox/current", rig.home.at("snap/firefox/4200"));
    // No entry of its own name: the first of its apps; no entry at all: the snap's name.
    rig.fileWith("snap/libreoffice/330/.local/share/Trash/files/report.odt", 40'000);
    rig.fileWith("snap/code/150/.local/share/Trash/files/x.py", 40'000);
    // What holds nothing, or is reached through a link, is no item.
    rig.home.dir("snap/vlc/3777/.local/share/Trash/files");
    // A record alone does not make an item: the files folder beside it is empty.
    rig.home.write("snap/vlc/3777/.local/share/Trash/info/old.trashinfo", "[Trash Info]\n");
    rig.dirWith("../outside/elsewhere/files", 2'000'000);
    rig.home.dir("snap/gimp/400/.local/share/Trash");
    rig.home.symlink("snap/gimp/400/.local/share/Trash/files", rig.home.outside() + "/elsewhere/files");
    rig.home.dir("snap/gimp/401");
    rig.home.symlink("snap/gimp/401/.local", rig.home.outside() + "/elsewhere");
    // A folder whose name starts with a dot is passed over, although its Trash holds 40,000 bytes.
    rig.fileWith("snap/.hidden/1/.local/share/Trash/files/x", 40'000);

    const auto out = scanTrash(rig.ctx());
    EXPECT_FALSE(out.needsFullDiskAccess);
    struct Expected {
        std::string name, detail, trash;
        std::vector<std::string> parts;
    };
    const std::string dot = " \xC2\xB7 ";
    // Largest first: about 5 MB, 1 MB, the two of 40,000 bytes, then 10,000. The home's own Trash
    // differs from the others: its url is the files folder while theirs is the Trash folder above
    // it, and its detail gives no path.
    const std::vector<Expected> expected{
        {"Trash of Firefox", "3 items" + dot + "~/" + older.substr(0, older.size() - 1), older,
         {"files/photo.jpg", "files/album", "files/notes.txt", "info/photo.jpg.trashinfo", "info/album.trashinfo",
          "info/notes.txt.trashinfo", "info/gone-long-ago.trashinfo", "directorysizes"}},
        {"Trash of Firefox", "1 item" + dot + "~/" + newer.substr(0, newer.size() - 1), newer, {"files/page.html"}},
        {"Trash of LibreOffice Calc", "1 item" + dot + "~/snap/libreoffice/330/.local/share/Trash",
         "snap/libreoffice/330/.local/share/Trash/", {"files/report.odt"}},
        {"Trash of code", "1 item" + dot + "~/snap/code/150/.local/share/Trash", "snap/code/150/.local/share/Trash/",
         {"files/x.py"}},
        {"Everything in the Trash", "1 item", ".local/share/Trash/files/", {"home.txt"}},
    };
    ASSERT_EQ(out.category.items.size(), expected.size()) << ::testing::PrintToString(namesOf(out.category));
    // The cleaner has a check of its own before deleting, so each item offered is also put to it:
    // one that it refused could be shown but not emptied.
    const cleaner::SafetyCheck safety(rig.platform, linuxProfile());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const CleanItem& item = out.category.items[i];
        const Expected& e = expected[i];
        EXPECT_EQ(item.name, e.name) << i;
        EXPECT_EQ(item.detail, e.detail) << i;
        std::string trash = rig.home.at(e.trash);
        trash.pop_back();
        EXPECT_EQ(item.url, trash) << i;
        std::int64_t bytes = 0;
        for (const auto& part : e.parts) bytes += rig.sizeOf(trash + "/" + part);
        EXPECT_EQ(item.bytes, bytes) << i;
        EXPECT_EQ(item.action, CleanAction::emptyTrash()) << i;
        EXPECT_FALSE(item.selected) << i;
        EXPECT_TRUE(safety.allowsItem(item)) << i;
    }
    // The Mac has no snaps: its Trash alone.
    rig.profile = &macosProfile();
    EXPECT_EQ(namesOf(scanTrash(rig.ctx()).category), std::vector<std::string>{"Everything in the Trash"});
}

TEST(TrashBuilder, AnUnreadableTrashIsOneZeroByteItemAndTheFlag) {
    Rig rig;
    rig.home.file(rig.platform.trashRelative() + "/files", 100);
    auto out = scanTrash(rig.ctx());
    EXPECT_TRUE(out.needsFullDiskAccess);
    // A Trash known to measure zero gives no item. Here the size is unknown, so the item stays,
    // with 0 bytes, and can still be emptied.
    ASSERT_EQ(out.category.items.size(), 1u);
    EXPECT_EQ(out.category.items[0].detail, "Size unknown without Full Disk Access \xE2\x80\x94 Finder will empty it");
    EXPECT_EQ(out.category.items[0].bytes, 0);
    EXPECT_EQ(out.category.items[0].action, CleanAction::emptyTrash());
}

}  // namespace
}  // namespace velmora::scanner::test
