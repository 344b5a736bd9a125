/*
 * Drives scanSimulators from start to finish with a shell script in place of xcrun, so each test
 * controls both the tool's answer and the files on disk. A Rig supplies a temporary home folder
 * and a platform, and FakeXcrun points the platform's tool table at its script. The builder reads
 * device names and udids from the printed JSON, then measures each device's data folder under that
 * home. The script and the folders must therefore be in place before the scan is called. Most
 * expectations concern what is left out: small folders, malformed answers, and tools that fail or
 * do not finish.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "builder_rig.h"

namespace velmora::scanner::test {
namespace {

// The name is what follows the last "SimRuntime.", or the whole text when that is absent. The
// first dash becomes a space and later ones become dots, while empty pieces between dashes are
// dropped: "iOS--17--2-" leaves iOS, 17 and 2, giving "iOS 17.2".
TEST(RuntimeName, ReadsTheRuntimeIdentifier) {
    const std::pair<const char*, const char*> rows[] = {
        {"com.apple.CoreSimulator.SimRuntime.iOS-17-2", "iOS 17.2"},
        {"com.apple.CoreSimulator.SimRuntime.watchOS-10-0", "watchOS 10.0"},
        {"com.apple.CoreSimulator.SimRuntime.xrOS", "xrOS"},
        {"com.apple.CoreSimulator.SimRuntime.iOS--17--2-", "iOS 17.2"},
        {"SimRuntime.a.SimRuntime.tvOS-17-2", "tvOS 17.2"},
        {"plain-1-2", "plain 1.2"},
        {"plain", "plain"},
        {"", ""},
    };
    for (const auto& [id, name] : rows) EXPECT_EQ(runtimeName(id), name) << id;
}

// A stand-in for the developer tools: prints a prepared answer, records its arguments.
struct FakeXcrun {
    // Held by reference, so the rig must outlive this object. The members are filled in
    // declaration order by brace initialisation, as in {rig, json, status}.
    Rig& rig;
    std::string json;
    int status = 0;

    // Must run before the scan, since it writes the script and registers it. A later change to
    // json or status has no effect until it is called again.
    std::string install() {
        std::string answer = rig.home.outside() + "/answer.json";
        std::ofstream(answer, std::ios::binary) << json;
        // Each argument goes on its own line, so a test can tell where one ends. The file is
        // overwritten on every run and holds only the latest call. The answer is printed before
        // the exit, so a failing status still comes with complete output.
        std::string tool = rig.script("xcrun", "for a in \"$@\"; do echo \"$a\"; done > '" + rig.home.outside() +
                                                   "/args'\ncat '" + answer + "'\nexit " + std::to_string(status) +
                                                   "\n");
        rig.platform.tools[platform::Tool::xcrun] = tool;
        return tool;
    }
    // Gives an empty string when the script has not run, because there is no file to read.
    std::string arguments() const {
        std::ifstream in(rig.home.outside() + "/args");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

// Returns an absolute path. Rig's file helpers take paths relative to the home folder, which is
// why callers cut off the home path and the slash after it.
std::string dataFolder(Rig& rig, const std::string& udid) {
    return rig.home.at("Library/Developer/CoreSimulator/Devices/" + udid + "/data");
}

// Mixes good devices with ones that must be skipped singly: a udid that is a number, a missing
// name, and a udid that climbs out of the Devices folder. CCCC has no state, and EEEE spells its
// state in lower case.
const char* kListing = R"({"devices": {
  "com.apple.CoreSimulator.SimRuntime.iOS-17-2": [
    {"udid": "AAAA", "name": "iPhone 15", "state": "Booted"},
    {"udid": "BBBB", "name": "iPad Air", "state": "Shutdown"},
    {"udid": "CCCC", "name": "Just Under Fifty"},
    {"udid": 12, "name": "Bad udid"},
    {"udid": "DDDD"},
    {"udid": "../../../escape", "name": "Escape"}
  ],
  "com.apple.CoreSimulator.SimRuntime.iOS-16-4": [
    {"udid": "EEEE", "name": "iPhone 15", "state": "booted"}
  ]
}, "runtimes": "ignored"})";

TEST(SimulatorsBuilder, ListsLargeDevicesWithTheirRuntime) {
    Rig rig;
    FakeXcrun xcrun{rig, kListing};
    xcrun.install();
    rig.home.reserve(dataFolder(rig, "AAAA").substr(rig.home.path().size() + 1) + "/content", 90'000'000);
    // Allocation is in whole blocks, so 50,000,001 bytes cannot be made:
    // BBBB fills the first block past fifty million, CCCC stops blocks short.
    rig.home.reserve(dataFolder(rig, "BBBB").substr(rig.home.path().size() + 1) + "/content", 50'003'968);
    rig.home.reserve(dataFolder(rig, "CCCC").substr(rig.home.path().size() + 1) + "/content", 49'990'000);
    rig.home.reserve(dataFolder(rig, "DDDD").substr(rig.home.path().size() + 1) + "/content", 90'000'000);
    rig.home.reserve(dataFolder(rig, "EEEE").substr(rig.home.path().size() + 1) + "/content", 70'000'000);
    // Where the udid "../../../escape" would lead.
    rig.home.reserve("Library/escape/data/content", 90'000'000);

    auto c = scanSimulators(rig.ctx());
    EXPECT_EQ(xcrun.arguments(), "simctl\nlist\ndevices\n-j\n");
    EXPECT_EQ(c.id, "simulators");
    // Largest first: 90, 70, then just over 50 million bytes. DDDD takes 90 million too, but has
    // no name and is absent.
    EXPECT_EQ(namesOf(c), (std::vector<std::string>{"iPhone 15 \xC2\xB7 iOS 17.2", "iPhone 15 \xC2\xB7 iOS 16.4",
                                                     "iPad Air \xC2\xB7 iOS 17.2"}));
    const auto& booted = c.items[0];
    EXPECT_EQ(booted.blockedReason, "Running right now \xE2\x80\x94 shut it down to include it");
    EXPECT_FALSE(booted.selected);
    EXPECT_EQ(booted.action, CleanAction::resetSimulator("AAAA"));
    EXPECT_EQ(booted.url, dataFolder(rig, "AAAA"));
    EXPECT_EQ(booted.detail, "Test apps and data inside this simulator");
    // The expected size is measured from the disk, not taken from the reserved length, because the
    // item reports allocated space.
    EXPECT_EQ(booted.bytes, testing::allocatedTree(dataFolder(rig, "AAAA")));
    for (std::size_t i = 1; i < c.items.size(); ++i) {
        EXPECT_FALSE(c.items[i].blockedReason) << c.items[i].name;  // "booted" in another case is not running
        EXPECT_FALSE(c.items[i].selected);
    }
}

// A wrong type at the level of the runtimes or the device list discards the whole answer, valid
// devices included. That is stricter than a device object with a bad field, which is skipped
// alone.
TEST(SimulatorsBuilder, AnythingButTheExpectedShapeGivesNoItems) {
    struct Row {
        const char* label;
        std::string json;
        int status;
    };
    // The first row reuses the good listing, so only its exit status can empty the result. The
    // truncated row stops inside the first device's object. The last row nests 100,000 lists, a
    // depth that could exhaust the stack of a parser that recurses without a limit.
    const Row rows[] = {
        {"non-zero exit", kListing, 1},
        {"not JSON", "xcrun: error: unable to find utility \"simctl\"", 0},
        {"truncated", std::string(kListing).substr(0, 120), 0},
        {"empty output", "", 0},
        {"top level is a list", "[1,2]", 0},
        {"top level is a string", "\"devices\"", 0},
        {"no devices key", R"({"runtimes": {}})", 0},
        {"devices is a list", R"({"devices": []})", 0},
        {"one runtime is not a list",
         R"({"devices": {"a": [{"udid": "AAAA", "name": "x"}], "b": "oops"}})", 0},
        {"one device is not an object",
         R"({"devices": {"a": [{"udid": "AAAA", "name": "x"}, 7]}})", 0},
        {"deeply nested", std::string(100000, '[') + std::string(100000, ']'), 0},
    };
    for (const auto& row : rows) {
        Rig rig;
        FakeXcrun xcrun{rig, row.json, row.status};
        xcrun.install();
        // AAAA is large enough to be listed in every row, so an empty result comes from the answer
        // and not from a missing folder.
        rig.home.reserve(dataFolder(rig, "AAAA").substr(rig.home.path().size() + 1) + "/content", 90'000'000);
        EXPECT_TRUE(scanSimulators(rig.ctx()).items.empty()) << row.label;
    }
}

TEST(SimulatorsBuilder, WithoutTheToolNothingRuns) {
    Rig rig;
    // The path is registered but no file is created there, so the lookup succeeds and the start of
    // the tool cannot.
    rig.platform.tools[platform::Tool::xcrun] = rig.home.outside() + "/no-xcrun";
    rig.home.reserve(dataFolder(rig, "AAAA").substr(rig.home.path().size() + 1) + "/content", 90'000'000);
    EXPECT_TRUE(scanSimulators(rig.ctx()).items.empty());
}

TEST(SimulatorsBuilder, MeasuresTheRealDataFolder) {
    Rig rig;
    FakeXcrun xcrun{rig, R"({"devices": {"r": [{"udid": "REAL", "name": "Real"}]}})"};
    xcrun.install();
    EXPECT_TRUE(scanSimulators(rig.ctx()).items.empty());  // no data folder: 0 bytes
    // Added between two scans of the same rig: the second scan has to measure the disk again to
    // find it.
    rig.home.file("Library/Developer/CoreSimulator/Devices/REAL/data/blob", 51'000'000);
    auto c = scanSimulators(rig.ctx());
    ASSERT_EQ(c.items.size(), 1u);
    // The runtime key "r" has neither prefix nor dashes, so it appears unchanged after the dot.
    EXPECT_EQ(c.items[0].name, "Real \xC2\xB7 r");
    EXPECT_EQ(c.items[0].bytes, testing::allocatedTree(dataFolder(rig, "REAL")));
}

// Valid listings, then behaviour no tool should show: the category stays empty
// rather than waiting for it or holding what it floods.
TEST(SimulatorsBuilder, AToolThatDoesNotFinishGivesNoItems) {
    const std::string listing = R"({"devices": {"com.apple.CoreSimulator.SimRuntime.iOS-17-2": [)"
                                R"({"udid": "AAAA", "name": "iPhone 15", "state": "Shutdown"}]}})";
    // Each row breaks a different way of waiting. A closed output ends the stream while the
    // process lives on; a child that inherits the output keeps the stream open after the shell has
    // exited. The flood is only spaces and newlines, which are valid after JSON, so the limit and
    // not the parser has to reject it.
    const std::pair<const char*, std::string> rows[] = {
        {"never exits", "sleep 30\n"},
        {"closes its output and sleeps", "exec >&-\nsleep 30\n"},
        {"leaves a child holding the output", "sleep 30 &\nexit 0\n"},
        {"floods", "yes ' ' | head -c 8000000\n"},
    };
    for (const auto& [label, behaviour] : rows) {
        Rig rig;
        rig.dirWith("Library/Developer/CoreSimulator/Devices/AAAA/data", 60'000'000);
        std::ofstream(rig.home.outside() + "/listing.json") << listing;
        rig.platform.tools[platform::Tool::xcrun] =
            rig.script("xcrun", "cat '" + rig.home.outside() + "/listing.json'\n" + behaviour);
        // Half a second against sleeps of 30 seconds, and 1,048,576 against a flood of 8,000,000
        // bytes. The limits stay in force for the second scan below, so the plain script has to
        // meet them too.
        rig.platform.limits[platform::ToolTask::listing] = platform::ToolLimits{std::chrono::milliseconds(500), 1 << 20};
        EXPECT_TRUE(scanSimulators(rig.ctx()).items.empty()) << label;
        // The same tool, finishing in time and quietly, is read.
        rig.platform.tools[platform::Tool::xcrun] =
            rig.script("xcrun", "cat '" + rig.home.outside() + "/listing.json'\n");
        EXPECT_EQ(namesOf(scanSimulators(rig.ctx())), std::vector<std::string>{"iPhone 15 \xC2\xB7 iOS 17.2"}) << label;
    }
}

}  // namespace
}  // namespace velmora::scanner::test
