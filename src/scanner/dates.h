// Dates as the scanner shows them: the medium ("abbreviated") date style of the
// user's locale, without a time of day.
#pragma once

#include <optional>
#include <string>

#include "platform/platform.h"

namespace velmora::scanner {

// Formatted with ICU's medium date style in the default locale (from the
// environment: LC_ALL, LC_MESSAGES, LANG) and the default time zone.
std::string mediumDate(platform::TimePoint when);

// The instant `seconds` after 1970-01-01, or nothing for a figure that is not
// finite or that the time type cannot hold (it spans about 290 years either
// side of 1970).
std::optional<platform::TimePoint> timeFromSeconds(double seconds);

// The date used when a file reports none of its dates: the earliest instant
// the time type can hold (system_clock with nanosecond ticks, 21 September
// 1677). It sorts before every real date, so such a file always counts as old.
platform::TimePoint earliestDate();

}  // namespace velmora::scanner
