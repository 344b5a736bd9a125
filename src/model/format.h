#pragma once

#include <cstdint>
#include <string>

namespace velmora {

// The one way a byte count becomes text: decimal units (1 KB = 1000 bytes),
// KB to TB, the largest unit that fits after rounding, 0 fraction digits for KB,
// 1 for MB, 2 for GB and TB, trailing zeros dropped, "Zero KB" for 0.
// A non-zero count below half a kilobyte still reads "1 KB", never zero.
std::string formatBytes(std::int64_t bytes);

}  // namespace velmora
