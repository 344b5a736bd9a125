#pragma once

#include <cstdint>
#include <string>

namespace velmora {

// The one way a byte count becomes text: decimal units (1 KB = 1000 bytes),
// KB to TB, the largest unit that fits after rounding, 0 fraction digits for KB,
// 1 for MB, 2 for GB and TB, trailing zeros dropped, "Zero KB" for 0.
// A non-zero count below half a kilobyte still reads "1 KB", never zero.
std::string formatBytes(std::int64_t bytes);

// A count with its thousands grouped as formatBytes groups them: "41,203".
std::string formatCount(std::int64_t count);

// `part` of `whole` in whole percent, as a number for a text to hold: "18";
// "<1" for a sliver of something, which is not nothing; "0" without a whole.
std::string formatPercent(std::int64_t part, std::int64_t whole);

}  // namespace velmora
