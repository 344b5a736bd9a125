// The places the system keeps outside the home folder, part by part, read
// below a root folder: "/" on a running system, a fixture in tests.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace velmora::platform {

// Platform::systemParts for the system whose "/" is `root` (standardized),
// running the kernel `runningKernel` (uname's release), whose /proc/swaps
// reads `swaps`. Every place lies below `root`.
std::vector<SystemPart> systemPartsUnder(const std::string& root, const std::string& home,
                                         const std::string& runningKernel, std::string_view swaps);

// The swap files a /proc/swaps text lists, standardized: partitions and
// files already deleted are left out.
std::vector<std::string> swapFiles(std::string_view swaps);

}  // namespace velmora::platform
