/*
 * Checks how kernel text and volume figures become the memory and disk snapshots, from the pure
 * conversions up to the calls that read through a platform. The table tests feed
 * memoryFromSources, pressureLevel and diskFromCapacity directly, so unreadable, malformed and
 * overflowing input needs no special machine. The tests of current() then put the same kind of
 * input into a FakePlatform, which shows that the reads are wired to those conversions. Two tests
 * also read the running machine through LinuxPlatform; its figures are unknown beforehand, so they
 * assert only bounds and sums.
 */
#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "platform/linux_platform.h"
#include "probes/probes.h"
#include "support/fake_platform.h"
#include "support/fixture_home.h"

using namespace velmora;
using velmora::platform::VolumeCapacity;
using velmora::testing::FakePlatform;
using velmora::testing::FixtureHome;

namespace {

// The kernel's "kB" in meminfo means 1024 bytes, so expected values from that text are multiplied
// by KiB. Installed memory and disk sizes in the tables use the decimal GB below.
constexpr std::int64_t KiB = 1024;
constexpr std::int64_t GB = 1'000'000'000;

// Holds both Zswap and Zswapped, so a parser that matched names by prefix could pick up the wrong
// line, and HugePages_Total, which has no unit. The tests below rely on its differences:
// 10,000,000 kB of memory used and 500,000 kB of swap used.
const char* kMeminfo =
    "MemTotal:       16000000 kB\n"
    "MemFree:         1000000 kB\n"
    "MemAvailable:    6000000 kB\n"
    "Buffers:          100000 kB\n"
    "SwapTotal:       2000000 kB\n"
    "SwapFree:        1500000 kB\n"
    "Zswap:             30000 kB\n"
    "Zswapped:          90000 kB\n"
    "HugePages_Total:       0\n";

const char* kCalm =
    "some avg10=0.00 avg60=0.00 avg300=0.00 total=0\n"
    "full avg10=0.00 avg60=0.00 avg300=0.00 total=0\n";

// Builds pressure text in which only the avg10 figures vary; the fixed averages all lie below the
// thresholds, so a level above 1 can come only from avg10. A null full leaves its line out
// altogether.
std::string psi(const char* some, const char* full) {
    std::string text = std::string("some avg10=") + some + " avg60=1.00 avg300=0.50 total=1234\n";
    if (full) text += std::string("full avg10=") + full + " avg60=0.00 avg300=0.00 total=99\n";
    return text;
}

}  // namespace

TEST(MemoryProbe, ParsesMeminfo) {
    auto info = memoryFromSources(17'179'869'184, std::string(kMeminfo), std::string(kCalm));
    EXPECT_EQ(info.total, 17'179'869'184);  // installed memory, not what the kernel keeps for itself
    // Used memory is MemTotal less MemAvailable, even though the total reported is the installed
    // figure. Subtracting from the installed size would give 11,035,869,184 bytes instead of
    // 10,240,000,000.
    EXPECT_EQ(info.used, (16'000'000 - 6'000'000) * KiB);
    EXPECT_EQ(info.compressed, 30'000 * KiB);  // the pool, not the pages it stands for
    EXPECT_EQ(info.swap, 500'000 * KiB);
    EXPECT_EQ(info.pressure, 1);
}

// A missing or bad source costs only the figures that depend on it. Those become 0, or 1 for the
// pressure, while the rest are still filled in; MemTotal stands in for the total when the physical
// figure is 0.
TEST(MemoryProbe, EachSourceFallsBackOnItsOwn) {
    // Expected values are in the order total, used, compressed, swap, pressure. A difference needs
    // both its lines: SwapTotal 10 kB without SwapFree gives 0, not 10 kB. Available 140 kB of 100
    // kB gives 0 rather than -40 kB. The overflow row's numbers fit in 64 bits as written and
    // overflow only once multiplied by 1024, so the check has to cover the multiplication too.
    struct Case {
        const char* name;
        std::int64_t physical;
        std::optional<std::string> meminfo;
        std::optional<std::string> pressure;
        MemoryInfo expected;
    } cases[] = {
        {"nothing readable", 8 * GB, std::nullopt, std::nullopt, {8 * GB, 0, 0, 0, 1}},
        {"meminfo unreadable, pressure high", 8 * GB, std::nullopt, psi("50.00", "0.00"), {8 * GB, 0, 0, 0, 4}},
        {"no physical memory figure", 0, std::string(kMeminfo), std::nullopt,
         {16'000'000 * KiB, 10'000'000 * KiB, 30'000 * KiB, 500'000 * KiB, 1}},
        {"no figure anywhere", 0, std::string("garbage\n"), std::nullopt, {0, 0, 0, 0, 1}},
        {"no MemAvailable", 8 * GB, std::string("MemTotal: 100 kB\nSwapTotal: 10 kB\nSwapFree: 4 kB\n"), std::nullopt,
         {8 * GB, 0, 0, 6 * KiB, 1}},
        {"no MemTotal", 8 * GB, std::string("MemAvailable: 100 kB\nZswap: 3 kB\n"), std::nullopt,
         {8 * GB, 0, 3 * KiB, 0, 1}},
        {"no zswap, no SwapFree", 8 * GB, std::string("MemTotal: 100 kB\nMemAvailable: 40 kB\nSwapTotal: 10 kB\n"),
         std::nullopt, {8 * GB, 60 * KiB, 0, 0, 1}},
        {"Zswapped alone is not the pool", 8 * GB, std::string("Zswapped: 90 kB\n"), std::nullopt,
         {8 * GB, 0, 0, 0, 1}},
        {"available above total", 8 * GB, std::string("MemTotal: 100 kB\nMemAvailable: 140 kB\n"), std::nullopt,
         {8 * GB, 0, 0, 0, 1}},
        {"unparseable numbers", 8 * GB, std::string("MemTotal: lots kB\nMemAvailable: 1 kB\nSwapTotal: -5 kB\n"),
         std::nullopt, {8 * GB, 0, 0, 0, 1}},
        {"overflowing numbers", 8 * GB,
         std::string("MemTotal: 99999999999999999 kB\nMemAvailable: 1 kB\nZswap: 9223372036854775807 kB\n"),
         std::nullopt, {8 * GB, 0, 0, 0, 1}},
        {"pressure unparseable", 8 * GB, std::nullopt, std::string("nonsense"), {8 * GB, 0, 0, 0, 1}},
        {"pressure empty", 8 * GB, std::nullopt, std::string(), {8 * GB, 0, 0, 0, 1}},
    };
    for (const auto& c : cases) {
        auto info = memoryFromSources(c.physical, c.meminfo, c.pressure);
        EXPECT_EQ(info.total, c.expected.total) << c.name;
        EXPECT_EQ(info.used, c.expected.used) << c.name;
        EXPECT_EQ(info.compressed, c.expected.compressed) << c.name;
        EXPECT_EQ(info.swap, c.expected.swap) << c.name;
        EXPECT_EQ(info.pressure, c.expected.pressure) << c.name;
    }
}

// The limits are inclusive: "some" from 10 gives level 2 and from 40 level 4, while "full" from 10
// gives level 4 by itself. So 15.00 with 10.00 is 4, though "some" alone would make it 2. Negative
// values and "nan" can pass as floating-point numbers and still must yield no level.
TEST(MemoryProbe, PressureThresholds) {
    struct Case {
        const char* some;
        const char* full;
        std::optional<std::int32_t> level;
    } cases[] = {
        {"0.00", "0.00", 1},
        {"9.99", "9.99", 1},
        {"10.00", "0.00", 2},
        {"39.99", "9.99", 2},
        {"40.00", "0.00", 4},
        {"15.00", "10.00", 4},
        {"10.00", nullptr, 2},  // older kernels may leave out the "full" line
        {"95.5", nullptr, 4},
        {"abc", "50.00", std::nullopt},
        {"-1.00", "0.00", std::nullopt},
        {"nan", "0.00", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pressureLevel(psi(c.some, c.full)), c.level) << c.some << " / " << (c.full ? c.full : "-");
    }
    EXPECT_EQ(pressureLevel(""), std::nullopt);
    // A "full" line cannot stand alone: 50.00 would mean level 4 beside a valid "some" line, but
    // without one there is no level.
    EXPECT_EQ(pressureLevel("full avg10=50.00 avg60=0 avg300=0 total=0\n"), std::nullopt);
    EXPECT_EQ(pressureLevel("some avg60=50.00\n"), std::nullopt);
    // The line name must match as a whole word. Taking "something" for "some" would read 50.00 and
    // give 4 instead of the 2 that 12.50 stands for.
    EXPECT_EQ(pressureLevel("something avg10=50.00\nsome avg10=12.50 avg60=0\n"), 2);
}

// What the window says of a snapshot: the state its pressure level reads as,
// and whether its swap is large enough to suggest a restart.
TEST(MemoryProbe, StateAndLargeSwap) {
    // Only the exact values 2 and 4 leave the healthy state. Levels 3 and 5 are healthy too, so
    // the mapping is not a range comparison.
    struct Case {
        std::int32_t pressure;
        MemoryState state;
    } levels[] = {
        {0, MemoryState::healthy}, {1, MemoryState::healthy}, {2, MemoryState::busy},
        {3, MemoryState::healthy}, {4, MemoryState::strained}, {5, MemoryState::healthy},
    };
    for (const auto& c : levels) {
        MemoryInfo info;
        info.pressure = c.pressure;
        EXPECT_EQ(info.state(), c.state) << c.pressure;
    }
    // The limit is 4,000,000,000 bytes, inclusive and decimal; one byte less is not large.
    struct Swap {
        std::int64_t bytes;
        bool large;
    } swaps[] = {{0, false}, {1, false}, {3'999'999'999, false}, {4'000'000'000, true}, {40'000'000'000, true}};
    for (const auto& c : swaps) {
        MemoryInfo info;
        info.swap = c.bytes;
        EXPECT_EQ(info.swapIsLarge(), c.large) << c.bytes;
    }
}

TEST(MemoryProbe, CurrentReadsThroughThePlatform) {
    FakePlatform fake("/nonexistent-home");
    fake.memory = 8 * GB;
    fake.systemFiles["/proc/meminfo"] = std::string(kMeminfo);
    fake.systemFiles["/proc/pressure/memory"] = psi("12.00", "1.00");
    auto info = MemoryInfo::current(fake);
    EXPECT_EQ(info, (MemoryInfo{8 * GB, 10'000'000 * KiB, 30'000 * KiB, 500'000 * KiB, 2}));

    // With no files and no memory figure the snapshot is still complete: zeros, and pressure 1
    // rather than 0.
    fake.systemFiles.clear();
    fake.memory = 0;
    EXPECT_EQ(MemoryInfo::current(fake), (MemoryInfo{0, 0, 0, 0, 1}));
}

TEST(MemoryProbe, CompressedMemoryAddsEveryZramDevice) {
    // mm_stat: orig_data_size compr_data_size mem_used_total mem_limit mem_used_max same_pages
    // pages_compacted huge_pages huge_pages_since; the third is what the device takes from memory.
    const std::string zram0 = "  4096000   1024000   1200000        0  1300000        5        0        0        0\n";
    // The third figures, 1,200,000 and 2,500,000, are already bytes and are added without the
    // factor of 1024 that meminfo needs. The padded columns of zram0 check that runs of spaces are
    // accepted.
    const std::string zram1 = "8192000 2048000 2500000 0 2600000 0 0 0 0\n";
    // A device whose text is missing, short or malformed adds 0 and does not spoil the others.
    // "77kB" is refused whole, not read as 77. A sum that would overflow stops at the largest
    // 64-bit value instead of wrapping to a negative one.
    struct Case {
        const char* name;
        std::optional<std::string> meminfo;
        std::vector<std::string> devices;
        std::map<std::string, std::optional<std::string>> stats;  // device -> mm_stat text
        std::int64_t compressed;
    } cases[] = {
        {"zswap only", std::string(kMeminfo), {}, {}, 30'000 * KiB},
        {"one zram device, no zswap line", std::string("MemTotal: 100 kB\n"), {"zram0"}, {{"zram0", zram0}},
         1'200'000},
        {"zswap and two devices", std::string(kMeminfo), {"zram0", "zram1"}, {{"zram0", zram0}, {"zram1", zram1}},
         30'000 * KiB + 1'200'000 + 2'500'000},
        {"meminfo unreadable", std::nullopt, {"zram0"}, {{"zram0", zram0}}, 1'200'000},
        {"an unreadable device adds nothing", std::string(kMeminfo), {"zram0", "zram1"},
         {{"zram0", std::nullopt}, {"zram1", zram1}}, 30'000 * KiB + 2'500'000},
        {"a device without statistics", std::string(kMeminfo), {"zram0"}, {}, 30'000 * KiB},
        {"too few figures", std::string(kMeminfo), {"zram0"}, {{"zram0", std::string("4096 1024\n")}}, 30'000 * KiB},
        {"not numbers", std::string(kMeminfo), {"zram0"}, {{"zram0", std::string("a b c d\n")}}, 30'000 * KiB},
        {"a figure with letters glued on", std::string(kMeminfo), {"zram0"},
         {{"zram0", std::string("4096 1024 77kB 0\n")}}, 30'000 * KiB},
        {"a negative figure", std::string(kMeminfo), {"zram0"}, {{"zram0", std::string("4096 1024 -5 0\n")}},
         30'000 * KiB},
        {"empty statistics", std::string(kMeminfo), {"zram0"}, {{"zram0", std::string()}}, 30'000 * KiB},
        {"a sum past the largest figure", std::nullopt, {"zram0", "zram1"},
         {{"zram0", std::string("1 1 9223372036854775807 0\n")}, {"zram1", zram1}},
         std::numeric_limits<std::int64_t>::max()},
    };
    for (const auto& c : cases) {
        FakePlatform fake("/nonexistent-home");
        fake.memory = 8 * GB;
        if (c.meminfo) fake.systemFiles["/proc/meminfo"] = *c.meminfo;
        fake.zram = c.devices;
        // A device listed in zram but absent from stats gets no entry here, which is a different
        // case from an entry holding nullopt; both must add nothing.
        for (const auto& [device, text] : c.stats) fake.systemFiles["/sys/block/" + device + "/mm_stat"] = text;
        const MemoryInfo info = MemoryInfo::current(fake);
        EXPECT_EQ(info.compressed, c.compressed) << c.name;
        // The other figures do not move.
        const MemoryInfo without = memoryFromSources(8 * GB, c.meminfo, std::nullopt);
        // The same meminfo text converted without any devices is the reference, so zram bytes may
        // show up in compressed alone and never in used or swap.
        EXPECT_EQ(info.used, without.used) << c.name;
        EXPECT_EQ(info.swap, without.swap) << c.name;
        EXPECT_EQ(info.total, without.total) << c.name;
    }
}

TEST(MemoryProbe, RealSystemIsSane) {
    FixtureHome fx;
    platform::LinuxPlatform platform(platform::LinuxPlatformOptions{fx.path(), {}, {}});
    auto info = MemoryInfo::current(platform);
    EXPECT_GT(info.total, 0);
    EXPECT_GT(info.used, 0);
    EXPECT_LE(info.used, info.total);
    // Zero is allowed here and for swap, since a machine may have neither compressed memory nor
    // swap in use.
    EXPECT_GE(info.compressed, 0);
    EXPECT_GE(info.swap, 0);
    EXPECT_TRUE(info.pressure == 1 || info.pressure == 2 || info.pressure == 4);
}

// The second capacity figure is the free space if present, even when negative, then the third,
// then 0. The fourth counts free blocks including those kept for the administrator: 105 GB against
// 80 GB free gives 25 GB reserved and 500 - 105 = 395 GB used. Where it is below the free figure,
// reserved is 0. A total that is missing or not positive becomes 1, and a failed query differs
// from an empty answer in reporting nothing used.
TEST(DiskProbe, Precedence) {
    struct Case {
        const char* name;
        std::optional<VolumeCapacity> capacity;
        DiskInfo expected;  // total, free, used, reserved
    } cases[] = {
        {"important usage wins", VolumeCapacity{500 * GB, 50 * GB, 20 * GB, {}, {}}, {500 * GB, 50 * GB, 450 * GB, 0}},
        {"plain capacity next", VolumeCapacity{500 * GB, std::nullopt, 20 * GB, {}, {}}, {500 * GB, 20 * GB, 480 * GB, 0}},
        {"no free figure", VolumeCapacity{500 * GB, std::nullopt, std::nullopt, {}, {}}, {500 * GB, 0, 500 * GB, 0}},
        {"no total", VolumeCapacity{std::nullopt, std::nullopt, 20 * GB, {}, {}}, {1, 20 * GB, 0, 0}},
        {"zero total", VolumeCapacity{0, 0, 0, {}, {}}, {1, 0, 1, 0}},
        {"negative figures", VolumeCapacity{-5, -1, 7, {}, {}}, {1, 0, 1, 0}},
        {"empty answer", VolumeCapacity{}, {1, 0, 1, 0}},
        {"failed query", std::nullopt, {1, 0, 0, 0}},
        // The blocks kept for the administrator are neither used nor the user's.
        {"reserved blocks", VolumeCapacity{500 * GB, 80 * GB, 80 * GB, 105 * GB, {}}, {500 * GB, 80 * GB, 395 * GB, 25 * GB}},
        {"more free than no file takes", VolumeCapacity{500 * GB, 80 * GB, 80 * GB, 70 * GB, {}}, {500 * GB, 80 * GB, 420 * GB, 0}},
    };
    for (const auto& c : cases) {
        const DiskInfo disk = diskFromCapacity(c.capacity);
        EXPECT_EQ(disk, c.expected) << c.name;
        // The sum is checked only for a known, positive total. With the substitute total of 1 it
        // need not hold: the "no total" row has 20 GB free.
        if (c.capacity && c.capacity->total && *c.capacity->total > 0) {
            EXPECT_EQ(disk.used + disk.reserved + disk.free, disk.total) << c.name << ": the figures add up";
        }
    }
}

TEST(DiskProbe, CurrentReadsThroughThePlatform) {
    FakePlatform fake("/nonexistent-home");
    // A fake with no capacity set gives the failed-query result.
    EXPECT_EQ(DiskInfo::current(fake), (DiskInfo{1, 0, 0, 0}));
    // Free is 40, not 30; reserved is 45 - 40 = 5 and used is 100 - 45 = 55.
    fake.capacity = VolumeCapacity{100, 40, 30, 45, {}};
    EXPECT_EQ(DiskInfo::current(fake), (DiskInfo{100, 40, 55, 5}));

    FixtureHome fx;
    platform::LinuxPlatform real(platform::LinuxPlatformOptions{fx.path(), {}, {}});
    auto disk = DiskInfo::current(real);
    // Above 1 rather than above 0, because 1 is the substitute total and would hide a failed
    // query.
    EXPECT_GT(disk.total, 1);
    EXPECT_GE(disk.free, 0);
    EXPECT_LE(disk.free, disk.total);
    // One reading of this machine's disk: the figures add up to its size.
    EXPECT_EQ(disk.used + disk.reserved + disk.free, disk.total);
}
