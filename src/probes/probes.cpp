// Placeholder until the probes land.
#include "probes/probes.h"

namespace velmora {

MemoryInfo MemoryInfo::current(const platform::Platform&) { return {}; }
MemoryInfo memoryFromSources(std::int64_t, const std::optional<std::string>&, const std::optional<std::string>&) { return {}; }
std::optional<std::int32_t> pressureLevel(const std::string&) { return std::nullopt; }
DiskInfo DiskInfo::current(const platform::Platform&) { return {}; }
DiskInfo diskFromCapacity(const std::optional<platform::VolumeCapacity>&) { return {}; }

}  // namespace velmora
