// The process's peak resident memory, for the benchmarks that report it.
#pragma once

#include <fcntl.h>

#include <cstdlib>
#include <string>

#include "platform/files.h"

namespace velmora::bench {

// VmHWM of /proc/self/status in kilobytes, or -1 where it cannot be read.
inline long peakKilobytes() {
    const auto status = platform::readFile(AT_FDCWD, "/proc/self/status", {.limit = 1 << 16});
    if (!status) return -1;
    const auto at = status->find("VmHWM:");
    return at == std::string::npos ? -1 : std::strtol(status->c_str() + at + 6, nullptr, 10);
}

}  // namespace velmora::bench
