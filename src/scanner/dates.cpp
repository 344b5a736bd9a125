#include "scanner/dates.h"

#include <unicode/datefmt.h>
#include <unicode/unistr.h>

#include <cmath>
#include <limits>
#include <memory>

namespace velmora::scanner {

std::string mediumDate(platform::TimePoint when) {
    // A fresh formatter each time picks up the current default locale and
    // zone; scans format only a handful of dates.
    std::unique_ptr<icu::DateFormat> formatter(
        icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, icu::Locale::getDefault()));
    if (!formatter) return {};
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    icu::UnicodeString text;
    formatter->format(static_cast<UDate>(ms), text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::optional<platform::TimePoint> timeFromSeconds(double seconds) {
    using Duration = platform::TimePoint::duration;
    constexpr double ticksPerSecond = static_cast<double>(Duration::period::den) / Duration::period::num;
    // A little inside the limit, so rounding cannot carry the product past it.
    const double limit = 0.999 * static_cast<double>(std::numeric_limits<Duration::rep>::max()) / ticksPerSecond;
    if (!std::isfinite(seconds) || std::fabs(seconds) >= limit) return std::nullopt;
    return platform::TimePoint(Duration(static_cast<Duration::rep>(seconds * ticksPerSecond)));
}

platform::TimePoint earliestDate() { return platform::TimePoint::min(); }

}  // namespace velmora::scanner
