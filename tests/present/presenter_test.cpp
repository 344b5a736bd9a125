// The presenter: every count in its form for one and for more, the rows that
// explain the rest of the disk only where they have something to say, and
// the figures the window and the command line both show decided once.
#include "present/presenter.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "layouts/profile.h"
#include "model/format.h"
#include "model/language.h"

#include <cstdlib>

namespace velmora::present {
namespace {

// Counts are written with their digits grouped, but where a Mac's window
// writes them as plain integers (its card, button, result and Trash counts
// in English); the map's count is grouped in both layouts.
TEST(Presenter, EveryCountIsSingularForOne) {
    struct Row {
        std::int64_t count;
        const char* selection;
        const char* spoken;
        const char* skipped;
        const char* entries;
        const char* folders;  // the map's caption, up to its first full stop
    };
    const Row common[] = {
        {0, "0 items \u00B7 Zero KB", "Review & clean, 0 items, Zero KB", "", "0 items", "Zero KB in 0 folders."},
        {1, "1 item \u00B7 Zero KB", "Review & clean, 1 item, Zero KB", "1 skipped", "1 item", "Zero KB in 1 folder."},
        {2, "2 items \u00B7 Zero KB", "Review & clean, 2 items, Zero KB", "2 skipped", "2 items", "Zero KB in 2 folders."},
    };
    const Row linux{12'345, "12,345 items \u00B7 Zero KB", "Review & clean, 12,345 items, Zero KB", "12,345 skipped",
                    "12,345 items", "Zero KB in 12,345 folders."};
    const Row mac{12'345, "12345 items \u00B7 Zero KB", "Review & clean, 12345 items, Zero KB", "12345 skipped",
                  "12345 items", "Zero KB in 12,345 folders."};
    for (const LayoutProfile* profile : {&linuxProfile(), &macosProfile()}) {
        const Presenter p(profile->words);
        std::vector<Row> rows(std::begin(common), std::end(common));
        rows.push_back(profile == &linuxProfile() ? linux : mac);
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(profile == &linuxProfile() ? "linux " : "macos ") + std::to_string(row.count));
            EXPECT_EQ(p.selection(row.count, 0), row.selection);
            const CleanButtonText button = p.cleanButton(Activity::ready, "", row.count, 0);
            EXPECT_EQ(button.subtitle, row.selection);
            EXPECT_EQ(button.spoken, row.spoken);
            CleanResult result;
            for (std::int64_t i = 0; i < row.count; ++i) result.failures.push_back("x: why");
            EXPECT_EQ(p.result(result).skipped, row.skipped);
            EXPECT_EQ(counted(p.words().trashEntries, row.count), row.entries);
            EXPECT_EQ(p.categoryCount(row.count, 0, 0), row.entries);
            if (row.count > 0) {
                EXPECT_EQ(p.categoryCount(row.count, row.count, 2'000'000), "2 MB selected");
            }
            UsageMap map;
            map.folderCount = row.count;
            const std::string caption = p.mapCaption(map).caption;
            EXPECT_EQ(caption.substr(0, caption.find('.') + 1), row.folders);
        }
    }
    const Presenter p(linuxProfile().words);
    // Busy, the button speaks of what is under way, and the status is data.
    const CleanButtonText busy = p.cleanButton(Activity::scanning, "Reading\nlogs", 3, 10);
    EXPECT_EQ(busy.title, "Scanning\u2026");
    EXPECT_EQ(busy.subtitle, "Reading?logs");
    EXPECT_EQ(busy.spoken, "Scanning\u2026, Reading?logs");
}

// In another language a count groups its digits as that language does:
// ICU's narrow no-break space in French, a full stop in German, also where
// the macOS layout writes plain integers in English; the JSON's texts write
// them as the C locale does. Each language is spoken in a child of its own.
TEST(Presenter, CountsGroupTheirDigitsAsTheLanguageSpokenDoes) {
    struct Row {
        const char* language;
        const char* count;
    };
    const Row rows[] = {{"fr", "12\u202F345"}, {"de", "12.345"}};
    for (const Row& row : rows) {
        EXPECT_EXIT(
            {
                ::setenv("LANGUAGE", row.language, 1);
                speakUserLanguage();
                bool ok = true;
                // The words as the Linux layout and the macOS layout speak them.
                Words linux = localized(sharedEnglishWords());
                Words mac = linux;
                mac.itemCount.plain = true;
                for (const Words* words : {&linux, &mac}) {
                    const std::string text = Presenter(*words).categoryCount(12'345, 0, 0);
                    ok = ok && text.starts_with(row.count) && !text.ends_with("items");
                }
                std::exit(ok ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "")
            << row.language;
    }
    // A contract: as the C locale writes it, whatever the words.
    EXPECT_EXIT(
        {
            speakEnglish();
            std::exit(counted(linuxProfile().words.itemCount, 12'345) == "12345 items" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(Presenter, ExplanationsShowOnlyWithSomethingToSay) {
    const Presenter p(macosProfile().words);
    const std::string home = "/home/u";
    UsageMap map;
    map.rootPath = map.homePath = home;
    map.homeBytes = 10'000'000'000;
    // 10 GB in use, all of it the home folder's: nothing outside, nothing reserved.
    map.disk = DiskFigures{100'000'000'000, 10'000'000'000, 0, 90'000'000'000};
    EXPECT_TRUE(p.explanations(map).empty());
    EXPECT_EQ(Presenter::outsideHome(map), 0);

    map.disk = DiskFigures{100'000'000'000, 42'000'000'000, 5'000'000'000, 53'000'000'000};
    map.held = {{"Edit\u202Eor", 2'000'000'000}};
    map.mounts = {home + "/mnt/usb", "/elsewhere"};
    map.unreadableFolders = 3;
    map.unreadablePaths = {home + "/locked", home + "/x/\x1b[2J"};
    const std::vector<Explanation> rows = p.explanations(map);
    ASSERT_EQ(rows.size(), 5u);
    // In use, less the home folder and what is held in it.
    EXPECT_EQ(rows[0].kind, Explanation::Kind::outside);
    EXPECT_EQ(rows[0].figure, "30 GB");
    EXPECT_TRUE(rows[0].opens);
    EXPECT_EQ(rows[0].status, "Measuring what lies outside your home folder\u2026");
    EXPECT_TRUE(rows[0].parts.empty());
    EXPECT_EQ(rows[0].terminalLines, std::vector<std::string>{"Outside your home folder  30 GB"});
    EXPECT_EQ(rows[1].kind, Explanation::Kind::held);
    EXPECT_EQ(rows[1].lines, std::vector<std::string>{"Edit?or still holds 2 GB of deleted files \u2014 quit it to get "
                                                      "the space back"});
    // The administrator's blocks: their own row, never counted as in use.
    EXPECT_EQ(rows[2].kind, Explanation::Kind::reserved);
    EXPECT_EQ(rows[2].figure, "5 GB");
    EXPECT_EQ(rows[2].terminalLines, std::vector<std::string>{"Kept free for the system: 5 GB"});
    EXPECT_EQ(rows[3].kind, Explanation::Kind::mounts);
    EXPECT_EQ(rows[3].paths, (std::vector<std::string>{"~/mnt/usb", "/elsewhere"}));
    EXPECT_EQ(rows[3].terminalLines[0], "Other drives mounted inside: ~/mnt/usb");
    EXPECT_EQ(rows[4].kind, Explanation::Kind::unreadable);
    EXPECT_EQ(rows[4].lines, std::vector<std::string>{"3 folders, their size unknown"});
    EXPECT_EQ(rows[4].paths, (std::vector<std::string>{"~/locked", "~/x/?[2J"}));
    EXPECT_EQ(rows[4].terminalLines.front(), "Couldn't be read: 3 folders, their size unknown");

    // A home folder larger than what the disk has in use leaves nothing outside.
    map.homeBytes = 50'000'000'000;
    EXPECT_EQ(Presenter::outsideHome(map), 0);
    EXPECT_EQ(p.explanations(map).front().kind, Explanation::Kind::held);
}

// The parts of the disk outside the home folder and the system itself add up
// to what is in use: with the home folder, what is held in it, the reserve
// and the free space, to the disk's size.
TEST(Presenter, TheDiskOutsideTheHomeFolderAddsUp) {
    const Presenter p(linuxProfile().words);
    UsageMap map;
    map.rootPath = map.homePath = "/home/u";
    map.homeBytes = 10'000'000'000;
    map.held = {{"editor", 1'000'000'000}};
    const DiskFigures disk{100'000'000'000, 42'000'000'000, 5'000'000'000, 53'000'000'000};
    map.disk = disk;
    map.outsideMeasured = true;
    map.outside = {
        {"packages", {"/var/cache/apt/archives"}, {"sudo apt clean"}, 2'000'000'000, false, {}},
        {"logs", {"/var/log"}, {"sudo journalctl --vacuum-size=200M"}, std::nullopt, false, {}},
        {"crashes", {"/var/crash", "/var/lib/systemd/coredump"}, {"sudo rm /var/crash/*", "sudo rm /var/lib/systemd/coredump/*"},
         3'000'000'000, false, {}},
        {"temp", {"/tmp", "/var/tmp"}, {}, 500'000'000, false, {}},
        {"held", {}, {}, 700'000'000, false, {{"daemon", 700'000'000}}},
        // Cut off past the deadline: what its walk counted so far is no figure.
        {"homes", {"/home/other"}, {}, 800'000'000, true, {}},
    };
    const std::vector<OutsidePartText> parts = p.outsideParts(map);
    std::vector<std::string> ids;
    std::int64_t sum = 0;
    for (const auto& part : parts) {
        ids.push_back(part.id);
        sum += part.bytes;
    }
    // Biggest first, the system itself among them; what is unknown last.
    EXPECT_EQ(ids, (std::vector<std::string>{"system", "crashes", "packages", "held", "temp", "logs", "homes"}));
    EXPECT_EQ(Presenter::systemItself(map), 42'000'000'000 - 10'000'000'000 - 1'000'000'000 - 6'200'000'000);
    EXPECT_EQ(map.homeBytes + map.heldBytes() + sum + disk.reserved + disk.available, disk.total);
    EXPECT_EQ(parts[1].command, "sudo rm /var/crash/*; sudo rm /var/lib/systemd/coredump/*");
    EXPECT_EQ(parts[1].copySpoken, "Copy the command that frees Crash reports");
    EXPECT_EQ(parts[3].details, std::vector<std::string>{"daemon still holds 700 MB of deleted files \u2014 quit it to "
                                                         "get the space back"});
    EXPECT_EQ(parts[4].details, std::vector<std::string>{"Cleared when the computer restarts"});
    EXPECT_EQ(parts[5].figure, "size unknown \u2014 reading it needs administrator rights");
    EXPECT_EQ(parts[6].figure, "size unknown \u2014 measuring it took too long");
    EXPECT_EQ(p.outsideTip(map), "Outside your home folder, Crash reports (3 GB) and Package caches (2 GB) take the most. "
                                 "The map lists every part there with the command that frees it; Velmora leaves them "
                                 "to you.");

    // Files grew while the scan ran: the system itself is nothing, and the row says so.
    map.outside[0].bytes = 40'000'000'000;
    bool changed = false;
    EXPECT_EQ(Presenter::systemItself(map, &changed), 0);
    EXPECT_TRUE(changed);
    EXPECT_EQ(p.explanations(map).front().status, "The disk changed during the scan.");
}

// A part read in part shows what could be read, and says it is at least
// that; what could not lies in the rest, which is named for it. Where every
// part was read whole, the rest is the programs and the system alone.
TEST(Presenter, APartReadInPartIsAtLeastWhatCouldBeRead) {
    const Presenter p(linuxProfile().words);
    UsageMap map;
    map.rootPath = map.homePath = "/home/u";
    map.homeBytes = 10'000'000'000;
    map.disk = DiskFigures{100'000'000'000, 40'000'000'000, 5'000'000'000, 55'000'000'000};
    map.outsideMeasured = true;
    map.outside = {{"packages", {"/var/cache/apt/archives"}, {"sudo apt clean"}, 1'720'000'000, false, {}, true},
                   {"swap", {"/swapfile"}, {}, 4'000'000'000, false, {}}};
    auto named = [&](const std::vector<OutsidePartText>& parts, const std::string& id) {
        return *std::find_if(parts.begin(), parts.end(), [&](const OutsidePartText& t) { return t.id == id; });
    };
    std::vector<OutsidePartText> parts = p.outsideParts(map);
    const OutsidePartText packages = named(parts, "packages");
    EXPECT_TRUE(packages.known);
    EXPECT_TRUE(packages.partial);
    EXPECT_EQ(packages.figure, "1.72 GB");
    EXPECT_EQ(packages.details,
              std::vector<std::string>{"at least this much \u2014 part of it needs administrator rights to read"});
    EXPECT_EQ(named(parts, "system").name, "Programs, the system and what couldn't be read");
    EXPECT_EQ(Presenter::systemItself(map), 40'000'000'000 - 10'000'000'000 - 1'720'000'000 - 4'000'000'000);

    map.outside[0].partial = false;
    parts = p.outsideParts(map);
    EXPECT_TRUE(named(parts, "packages").details.empty());
    EXPECT_EQ(named(parts, "system").name, "Programs and the system itself");
}

TEST(Presenter, WhatTheFindingsCoverNeverExceedsTheRow) {
    const struct {
        std::int64_t findings, row, shown;
    } rows[] = {{-5, 100, 0}, {0, 100, 0}, {40, 100, 40}, {100, 100, 100}, {150, 100, 100}, {10, -1, 0}};
    for (const auto& r : rows) EXPECT_EQ(Presenter::covered(r.findings, r.row), r.shown) << r.findings << " of " << r.row;

    const Presenter p(macosProfile().words);
    const MapRowText plain = p.mapRow("Projects", "~/Projects", 2'000'000'000, 0, 10'000'000'000);
    EXPECT_EQ(plain.share, "20 %");
    EXPECT_EQ(plain.covered, "");
    EXPECT_EQ(plain.detail, "~/Projects");
    EXPECT_EQ(plain.spoken, "Projects, 2 GB, 20 % of your home folder");
    const MapRowText covered = p.mapRow("Projects", "~/Projects", 2'000'000'000, 500'000'000, 10'000'000'000);
    EXPECT_EQ(covered.covered, "500 MB in findings");
    EXPECT_EQ(covered.detail, "~/Projects \u00B7 500 MB in findings");
    const MapRowText other = p.mapRow(p.otherName(), "", 1'000'000'000, 0, 10'000'000'000);
    EXPECT_EQ(other.name, "Everything else in it");
    EXPECT_EQ(other.detail, "");
}

TEST(Presenter, DialAndMemoryCard) {
    const Presenter p(linuxProfile().words);
    const DialText none = p.dial(DiskInfo{1'000'000'000'000, 400'000'000'000}, 0);
    EXPECT_EQ(none.freeLabel, "Free now");
    EXPECT_EQ(none.ofTotal, "of 1 TB");
    EXPECT_EQ(none.afterClean, "");
    EXPECT_EQ(p.dial(DiskInfo{1'000'000'000'000, 400'000'000'000}, 2'500'000'000).afterClean,
              "\u2192 402.5 GB after");

    MemoryInfo m;
    m.total = 16'000'000'000;
    m.used = 8'000'000'000;
    m.swap = 0;
    MemoryText t = p.memory(m);
    EXPECT_EQ(t.title, "Healthy");
    EXPECT_EQ(t.usedOfTotal, "8 GB of 16 GB");
    EXPECT_EQ(t.swap, "");
    EXPECT_EQ(t.swapHolding, "");
    m.swap = MemoryInfo::kLargeSwap;
    m.pressure = 4;
    t = p.memory(m);
    EXPECT_EQ(t.title, "Under strain");
    EXPECT_EQ(t.swap, "swap 4 GB");
    EXPECT_EQ(t.swapHolding, "Swap is holding 4 GB of disk. Restart to get it back.");
    EXPECT_EQ(t.restartAmount, "\u2248 4 GB");
}

}  // namespace
}  // namespace velmora::present
