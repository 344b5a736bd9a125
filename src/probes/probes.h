// Memory and disk snapshots. Probes never fail: a source that does not answer
// leaves its fixed fallback value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/records.h"
#include "platform/platform.h"

namespace velmora {

// How hard memory is pressed, as the window says it.
enum class MemoryState { healthy, busy, strained };

struct MemoryInfo {
    std::int64_t total = 0;
    std::int64_t used = 0;
    std::int64_t compressed = 0;
    std::int64_t swap = 0;
    std::int32_t pressure = 1;  // 1 normal, 2 warning, 4 critical

    // Swap from which a restart is worth suggesting: four gigabytes in bytes,
    // whatever the shown figure rounds to.
    static constexpr std::int64_t kLargeSwap = 4'000'000'000;

    static MemoryInfo current(const platform::Platform& platform);
    bool operator==(const MemoryInfo&) const = default;

    // Warning is busy, critical is strained; any other level reads as healthy.
    MemoryState state() const;
    bool swapIsLarge() const { return swap >= kLargeSwap; }
};

// Builds the snapshot from the raw sources: installed memory, the text of
// /proc/meminfo, of /proc/pressure/memory and of each zram device's mm_stat
// (nothing for a failed read).
MemoryInfo memoryFromSources(std::int64_t physicalMemory, const std::optional<std::string>& meminfo,
                             const std::optional<std::string>& pressure,
                             const std::vector<std::optional<std::string>>& zramStats = {});

// Memory a zram device uses for its compressed pages: the third figure
// (mem_used_total, bytes) of its mm_stat; nothing when it cannot be read.
std::optional<std::int64_t> zramMemoryUsed(const std::string& mmStat);

// PSI memory pressure text -> level 1, 2 or 4; nothing when it cannot be parsed.
std::optional<std::int32_t> pressureLevel(const std::string& psiText);

// The volume holding the home folder. In use, reserved and free add up to
// the total: the blocks kept for the administrator are never called used.
struct DiskInfo {
    std::int64_t total = 1;
    std::int64_t free = 0;      // what the user may still fill
    std::int64_t used = 0;      // blocks files take
    std::int64_t reserved = 0;  // kept free for the system
    std::int64_t setAside = 0;  // kept by the file system for information about files

    static DiskInfo current(const platform::Platform& platform);
    // The same figures as the scan read them.
    static DiskInfo of(const DiskFigures& figures);
    DiskFigures figures() const { return DiskFigures{total, used, reserved, free, setAside}; }
    bool operator==(const DiskInfo&) const = default;
};

DiskInfo diskFromCapacity(const std::optional<platform::VolumeCapacity>& capacity);

}  // namespace velmora
