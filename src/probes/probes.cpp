#include "probes/probes.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "platform/lines.h"

namespace velmora {

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

// The value of one "/proc/meminfo" line such as "MemTotal:  16318412 kB", in
// bytes; nothing when the line is missing or does not parse.
std::optional<std::int64_t> meminfoBytes(std::string_view text, std::string_view key) {
    for (std::string_view line : platform::Lines(text)) {
        if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != ':') continue;
        line.remove_prefix(key.size() + 1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        std::int64_t value = 0;
        auto [rest, ec] = std::from_chars(line.data(), line.data() + line.size(), value);
        if (ec != std::errc() || value < 0) return std::nullopt;
        std::string_view unit(rest, static_cast<std::size_t>(line.data() + line.size() - rest));
        while (!unit.empty() && (unit.front() == ' ' || unit.front() == '\t')) unit.remove_prefix(1);
        while (!unit.empty() && (unit.back() == ' ' || unit.back() == '\r')) unit.remove_suffix(1);
        if (unit == "kB") {
            if (value > kMax / 1024) return std::nullopt;
            return value * 1024;
        }
        if (unit.empty()) return value;
        return std::nullopt;
    }
    return std::nullopt;
}

std::int64_t difference(std::optional<std::int64_t> a, std::optional<std::int64_t> b) {
    if (!a || !b || *a < *b) return 0;
    return *a - *b;
}

// The avg10 figure of the PSI line that starts with `kind` ("some" or "full").
std::optional<double> psiAvg10(std::string_view text, std::string_view kind) {
    for (std::string_view line : platform::Lines(text)) {
        if (!line.starts_with(kind) || line.size() <= kind.size() || line[kind.size()] != ' ') continue;
        auto at = line.find("avg10=");
        if (at == std::string_view::npos) return std::nullopt;
        line.remove_prefix(at + 6);
        double value = 0;
        auto [rest, ec] = std::from_chars(line.data(), line.data() + line.size(), value);
        (void)rest;
        if (ec != std::errc() || !std::isfinite(value) || value < 0) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

}  // namespace

// Pressure levels from the kernel's pressure-stall information, using the
// share of the last 10 seconds that tasks stalled on memory:
//  - critical (4): "full" >= 10 % (every runnable task stalled a tenth of the
//    time: the machine is thrashing) or "some" >= 40 %;
//  - warning (2): "some" >= 10 % (reclaim is visibly slowing work down);
//  - normal (1) otherwise. A missing "full" line counts as 0.
std::optional<std::int32_t> pressureLevel(const std::string& psiText) {
    auto some = psiAvg10(psiText, "some");
    if (!some) return std::nullopt;
    double full = psiAvg10(psiText, "full").value_or(0.0);
    if (full >= 10.0 || *some >= 40.0) return 4;
    if (*some >= 10.0) return 2;
    return 1;
}

std::optional<std::int64_t> zramMemoryUsed(const std::string& mmStat) {
    std::string_view rest = mmStat;
    std::int64_t value = 0;
    for (int field = 0; field < 3; ++field) {
        while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
        auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
        if (ec != std::errc() || value < 0) return std::nullopt;
        rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
        // Figures are separated by blanks; anything else glued on is not one.
        if (!rest.empty() && rest.front() != ' ' && rest.front() != '\t' && rest.front() != '\n') return std::nullopt;
    }
    return value;
}

MemoryInfo memoryFromSources(std::int64_t physicalMemory, const std::optional<std::string>& meminfo,
                             const std::optional<std::string>& pressure,
                             const std::vector<std::optional<std::string>>& zramStats) {
    MemoryInfo info;
    std::optional<std::int64_t> memTotal;
    if (meminfo) {
        memTotal = meminfoBytes(*meminfo, "MemTotal");
        info.used = difference(memTotal, meminfoBytes(*meminfo, "MemAvailable"));
        info.compressed = meminfoBytes(*meminfo, "Zswap").value_or(0);
        info.swap = difference(meminfoBytes(*meminfo, "SwapTotal"), meminfoBytes(*meminfo, "SwapFree"));
    }
    // Swapping to compressed RAM is the other way Linux compresses memory.
    for (const auto& stat : zramStats) {
        const std::int64_t used = stat ? zramMemoryUsed(*stat).value_or(0) : 0;
        info.compressed = used > kMax - info.compressed ? kMax : info.compressed + used;
    }
    info.total = physicalMemory > 0 ? physicalMemory : memTotal.value_or(0);
    if (pressure) info.pressure = pressureLevel(*pressure).value_or(1);
    return info;
}

MemoryState MemoryInfo::state() const {
    switch (pressure) {
    case 2: return MemoryState::busy;
    case 4: return MemoryState::strained;
    default: return MemoryState::healthy;
    }
}

MemoryInfo MemoryInfo::current(const platform::Platform& platform) {
    std::vector<std::optional<std::string>> zramStats;
    for (const auto& device : platform.zramDevices())
        zramStats.push_back(platform.readSystemFile("/sys/block/" + device + "/mm_stat"));
    return memoryFromSources(platform.physicalMemory(), platform.readSystemFile("/proc/meminfo"),
                             platform.readSystemFile("/proc/pressure/memory"), zramStats);
}

DiskInfo diskFromCapacity(const std::optional<platform::VolumeCapacity>& capacity) {
    DiskInfo disk;
    if (!capacity) return disk;
    if (capacity->availableForImportantUsage) {
        disk.free = *capacity->availableForImportantUsage;
    } else if (capacity->available) {
        disk.free = *capacity->available;
    }
    if (disk.free < 0) disk.free = 0;
    if (capacity->total && *capacity->total > 0) disk.total = *capacity->total;
    // What no file takes and the user may not fill is the administrator's.
    const std::int64_t notInUse = std::max(capacity->notInUse.value_or(disk.free), disk.free);
    disk.reserved = notInUse - disk.free;
    // What the file system keeps for itself is named as such, never more than the reserve it is part of.
    disk.setAside = std::clamp<std::int64_t>(capacity->setAside.value_or(0), 0, disk.reserved);
    disk.reserved -= disk.setAside;
    disk.used = std::max<std::int64_t>(0, disk.total - notInUse);
    return disk;
}

DiskInfo DiskInfo::of(const DiskFigures& figures) {
    DiskInfo disk;
    if (figures.total <= 0) return disk;
    disk.total = figures.total;
    disk.free = figures.available;
    disk.used = figures.used;
    disk.reserved = figures.reserved;
    disk.setAside = figures.setAside;
    return disk;
}

DiskInfo DiskInfo::current(const platform::Platform& platform) {
    return diskFromCapacity(platform.volumeCapacity());
}

}  // namespace velmora
