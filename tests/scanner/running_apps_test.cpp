/*
 * Tests how running applications are recorded and how a folder name is matched to one of them, so
 * that the user can be told which application to quit. Reported processes become RunningApp
 * records with a lowercased bundle id, a lowercased name and a display name, and runningAppName
 * then looks through those records in list order. Matching depends on two text helpers, lowercased
 * and perceivedLength, which are tested on their own with Unicode, locale and invalid-byte cases.
 * The exact wording of the messages is pinned down as well.
 */
#include <gtest/gtest.h>

#include <clocale>

#include "layouts/profile.h"
#include "scanner/running_apps.h"
#include "support/fake_platform.h"

using namespace velmora;
using namespace velmora::scanner;
using velmora::platform::ProcessApp;

namespace {

// The guard's reasons as the Mac layout's words write them.
const std::string kOpenAppSuffix = fill(macosProfile().words.inUse, "");
const std::string kXcodeOpenReason = macosProfile().words.xcodeOpen;

// Spelled out here and not taken from the profile, so a change to the layout's words makes the
// tests fail.
const std::string kOpen = " is open \u2014 quit it to include this";

// Goes through the real conversion, so the records are lowercased as in production. Process 100
// differs from the own process id 1 and is therefore kept; at(0) throws if the record is dropped,
// as it is for an empty bundle id.
RunningApp app(std::string bundleId, std::optional<std::string> name) {
    return runningAppsFrom({ProcessApp{100, std::move(bundleId), std::move(name)}}, 1).at(0);
}

}  // namespace

TEST(RunningApps, RecordsFromTheWorkspace) {
    const std::vector<ProcessApp> reported = {
        {10, std::string("com.sample.Notes"), std::string("Notes Pro")},
        {11, std::nullopt, std::string("No Bundle")},
        {12, std::string(""), std::string("Empty Bundle")},
        {13, std::string("org.sample.Velmora"), std::string("Velmora")},  // this process
        {14, std::string("org.Sample.Bare"), std::nullopt},
        {15, std::string("ORG.ÉCOLE.App"), std::string("ÉCOLE")},
    };
    // Three of the six are dropped: 11 has no bundle id, 12 has an empty one and 13 is the process
    // itself. The rest keep their order.
    auto apps = runningAppsFrom(reported, 13);
    ASSERT_EQ(apps.size(), 3u);
    EXPECT_EQ(apps[0], (RunningApp{"com.sample.notes", "notes pro", "Notes Pro"}));
    // Without a name the bundle id stands in for it, lowercased for matching but with its reported
    // letter case for display.
    EXPECT_EQ(apps[1], (RunningApp{"org.sample.bare", "org.sample.bare", "org.Sample.Bare"}));
    EXPECT_EQ(apps[2], (RunningApp{"org.école.app", "école", "ÉCOLE"}));
}

TEST(RunningApps, CollectUsesThePlatformAndSkipsItsOwnProcess) {
    velmora::testing::FakePlatform platform("/nonexistent-home");
    // The own process id comes from the platform, so the entry with 42 is the one skipped.
    platform.pid = 42;
    platform.apps = {{41, std::string("org.sample.A"), std::string("A app")},
                     {42, std::string("org.sample.Self"), std::string("Self")},
                     {43, std::string("org.sample.B"), std::nullopt}};
    auto apps = collectRunningApps(platform);
    ASSERT_EQ(apps.size(), 2u);
    EXPECT_EQ(apps[0].displayName, "A app");
    EXPECT_EQ(apps[1].displayName, "org.sample.B");
}

TEST(RunningAppName, FiveRulesWithNotesPro) {
    const std::vector<RunningApp> apps = {app("com.sample.Notes", "Notes Pro")};
    ASSERT_EQ(apps[0], (RunningApp{"com.sample.notes", "notes pro", "Notes Pro"}));
    struct Case {
        const char* folder;
        bool matches;
        const char* why;
    } cases[] = {
        {"com.sample.notes", true, "rule 1"},
        {"COM.Sample.NOTES", true, "rule 1, any case"},
        {"Notes Pro", true, "rule 2"},
        {"notes pro", true, "rule 2, any case"},
        {"com.sample", true, "rule 3"},
        {"com.sample.", true, "rule 3, trailing dot is still a prefix"},
        {"com.sample.notes.cache", false, "rule 3: the bundle id does not start with it"},
        {"com.sam", true, "rule 3: plain prefix with a dot"},
        {"notes", true, "rule 4: a four-character part"},
        {"NOTES", true, "rule 4, any case"},
        {"sample", true, "rule 4: any part"},
        {"com", false, "rule 4: three characters"},
        {"NotesCache", true, "rule 5"},
        {"notes-backup", true, "rule 5"},
        {"note", false, "no rule: shorter than the first word and no such part"},
        {"pro", false, "no rule: second word"},
        {"samples", false, "no rule"},
        {"", false, "empty"},
    };
    for (const auto& c : cases) {
        auto name = runningAppName(c.folder, apps);
        if (c.matches) {
            EXPECT_EQ(name, "Notes Pro") << c.folder << " (" << c.why << ")";
        } else {
            EXPECT_EQ(name, std::nullopt) << c.folder << " (" << c.why << ")";
        }
    }
    // The suffix brings its own leading space, so name and suffix join without a separator.
    EXPECT_EQ(*runningAppName("com.sample.notes", apps) + std::string(kOpenAppSuffix), "Notes Pro" + kOpen);
}

TEST(RunningAppName, ShortFirstWordsAndEmptyNames) {
    // The parts "dev" and "zed" have three characters each, so rule 4 cannot match them, and the
    // first word "zed" is just as short.
    const std::vector<RunningApp> apps = {app("dev.zed.Zed", "Zed"), app("org.x.Tool", "  ")};
    EXPECT_EQ(runningAppName("zedcache", apps), std::nullopt);  // "zed" is too short for rule 5
    EXPECT_EQ(runningAppName("zed", apps), "Zed");               // rule 2 still applies
    EXPECT_EQ(runningAppName("dev.zed", apps), "Zed");           // and rule 3
    // A name of spaces only: its first word is the whole name.
    EXPECT_EQ(runningAppName("  ", apps), "  ");
    // The folder does begin with the name, but two spaces are too short for rule 5.
    EXPECT_EQ(runningAppName("  x", apps), std::nullopt);
}

TEST(RunningAppName, FirstMatchingApplicationWins) {
    const std::vector<RunningApp> apps = {app("org.first.Notes", "First Notes"),
                                          app("com.sample.Notes", "Notes Pro")};
    // Both bundle ids have the part "notes", so only the position in the list decides.
    EXPECT_EQ(runningAppName("notes", apps), "First Notes");
    // Rule order does not outrank list order: the second app would match by rule 1.
    EXPECT_EQ(runningAppName("com.sample.notes", apps), "Notes Pro");
    const std::vector<RunningApp> swapped = {apps[1], apps[0]};
    EXPECT_EQ(runningAppName("notes", swapped), "Notes Pro");
    EXPECT_EQ(runningAppName("notes", {}), std::nullopt);
}

TEST(RunningAppName, CountsUserPerceivedCharacters) {
    // "été" spelled with combining accents: six code points, three characters.
    const std::string ete = "e\u0301te\u0301";
    // One letter more than ete: six code points and eight bytes, but four characters. Counting
    // code points or bytes would let ete, with five and seven, pass the four-character minimum as
    // well.
    const std::string etes = "e\u0301te\u0301s";
    const std::vector<RunningApp> apps = {app("org.x." + ete, "Other"), app("org.y." + etes, etes + " Studio")};
    EXPECT_EQ(perceivedLength(ete), 3u);
    // The first app does have this exact part in its bundle id, so the length is the only reason
    // for no match.
    EXPECT_EQ(runningAppName(ete, apps), std::nullopt);  // rule 4 needs four characters
    EXPECT_EQ(runningAppName(etes, apps), etes + " Studio");
    // Rule 5 with a first word of four characters made of seven code points.
    EXPECT_EQ(runningAppName(etes + "-cache", apps), etes + " Studio");
    // The bundle id shares nothing with the folder here, which leaves rule 5 alone to be refused
    // for a three-character first word.
    const std::vector<RunningApp> short5 = {app("org.z.Z", ete + " Studio")};
    EXPECT_EQ(runningAppName(ete + "-cache", short5), std::nullopt);
}

TEST(XcodeGuard, AnyLetterCase) {
    EXPECT_TRUE(isXcodeRunning({app("com.apple.dt.Xcode", "Xcode")}));
    EXPECT_TRUE(isXcodeRunning({app("org.other.App", "Other"), app("COM.APPLE.DT.XCODE", std::nullopt)}));
    // The whole bundle id has to match: neither a longer id that begins with it nor an application
    // merely named Xcode counts.
    EXPECT_FALSE(isXcodeRunning({app("com.apple.dt.Xcode.helper", "Xcode Helper"), app("org.x.Xcode", "Xcode")}));
    EXPECT_FALSE(isXcodeRunning({}));
}

TEST(ReasonTexts, Exact) {
    // kOpenAppSuffix is the layout's sentence filled with an empty name, so putting a name in
    // front must give the full sentence.
    EXPECT_EQ(std::string("Notes Pro") + std::string(kOpenAppSuffix), "Notes Pro is open \u2014 quit it to include this");
    EXPECT_EQ(kXcodeOpenReason, "Xcode is open \u2014 quit it to include this");
}

TEST(Lowercased, UnicodeDefaultMapping) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"ÉCOLE", "école"},
        {"Com.Sample.NOTES", "com.sample.notes"},
        {"ΣΊΣΥΦΟΣ", "σίσυφος"},   // final sigma by context, as the default mapping does
        {"İSTANBUL", "i\u0307stanbul"},  // dotted capital I keeps its dot outside Turkish
        {"IRMAK", "irmak"},      // and plain I gets its dot
        {"ẞ", "ß"},
        {"Ǆ", "ǆ"},
        {"日本語", "日本語"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(lowercased(in), out) << in;
}

TEST(Lowercased, IndependentOfTheProcessLocale) {
    const char* old = std::setlocale(LC_ALL, nullptr);
    // Copied at once, because later setlocale calls may overwrite the string that old points to.
    const std::string saved = old ? old : "C";
    for (const char* locale : {"tr_TR.UTF-8", "C.UTF-8", "C"}) {
        std::setlocale(LC_ALL, locale);  // may fail when not installed; the mapping must not care
        EXPECT_EQ(lowercased("IRMAK İ"), "irmak i\u0307") << locale;
    }
    // The locale belongs to the whole process, so it is put back for later tests. The loop uses
    // EXPECT and not ASSERT, so a mismatch does not skip this line.
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(Lowercased, InvalidUtf8DoesNotCrash) {
    // The literal is split because "\xC3C" would be read as a single hex escape. FF can never
    // occur in UTF-8, and C3 needs a continuation byte that "C" is not.
    const std::string bad = std::string("AB\xFF\xC3") + "C";
    auto out = lowercased(bad);
    EXPECT_TRUE(out.starts_with("ab")) << out;
    // The cut-off sequence must not swallow the valid letter after it.
    EXPECT_TRUE(out.ends_with("c")) << out;
    EXPECT_NE(out.find("\uFFFD"), std::string::npos) << out;
    EXPECT_GT(perceivedLength(bad), 0u);
    EXPECT_EQ(runningAppName(bad, {app("org.x.Y", "Y")}), std::nullopt);
}

TEST(PerceivedLength, GraphemeClusters) {
    // Joiners bind three emoji into one character, and regional indicators pair up, so four of
    // them make two flags. A carriage return with its line feed counts once, which gives "a\r\nb"
    // three characters.
    const std::vector<std::pair<std::string, std::size_t>> cases = {
        {"", 0},
        {"notes", 5},
        {"e\u0301te\u0301", 3},
        {"\u00e9t\u00e9", 3},
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467", 1},  // one family emoji
        {"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", 2},     // two flags
        {"\r\n", 1},
        {"a\r\nb", 3},
        {"한국어", 3},
        {"\u1112\u1161\u11AB", 1},  // one syllable from three jamo
    };
    for (const auto& [text, count] : cases) EXPECT_EQ(perceivedLength(text), count) << text;
}
