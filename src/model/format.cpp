/*
 * Turns byte sizes, counts and percentages into text, taking separators and unit names from the
 * language in use. Sizes are rounded to whole steps of the last shown decimal before being split
 * into integer and fraction. Sizes and counts share a grouping helper that takes magnitudes only,
 * so callers add the sign.
 */
#include "model/format.h"

#include <cmath>
#include <cstdio>

#include "model/language.h"

namespace velmora {

namespace {

// Groups the integer part as the language spoken does: 1500 -> "1,500".
std::string grouped(std::uint64_t v) {
    const std::string& separator = groupingSeparator();
    std::string digits = std::to_string(v);
    std::string out;
    int n = static_cast<int>(digits.size());
    for (int i = 0; i < n; ++i) {
        out += digits[static_cast<std::size_t>(i)];
        int left = n - 1 - i;
        // For 1234567, six digits remain after the 1 and three after the 4, giving two separators;
        // the check for zero prevents a trailing one.
        if (left > 0 && left % 3 == 0) out += separator;
    }
    return out;
}

}  // namespace

std::string formatBytes(std::int64_t bytes) {
    if (bytes == 0) return translated(N_("Zero KB"));
    const bool negative = bytes < 0;
    // Magnitude as unsigned so INT64_MIN is representable.
    const std::uint64_t mag = negative ? (~static_cast<std::uint64_t>(bytes) + 1) : static_cast<std::uint64_t>(bytes);

    // TRANSLATORS: the units of sizes, 1000 bytes each step; French writes "ko", "Mo", "Go", "To".
    static const char* units[] = {NC_("unit", "KB"), NC_("unit", "MB"), NC_("unit", "GB"), NC_("unit", "TB")};
    // Decimals shown per unit, in the order of units: none for KB, one for MB, two for GB and TB.
    static const int digitsFor[] = {0, 1, 2, 2};
    int unit = 0;
    long double divisor = 1000.0L;
    // Stops at TB, so larger amounts keep growing there, as in 1,500 TB.
    while (unit < 3 && static_cast<long double>(mag) >= divisor * 1000.0L) {
        divisor *= 1000.0L;
        ++unit;
    }
    long double scale = std::pow(10.0L, digitsFor[unit]);
    // Counts steps of the last decimal: 1,234,000,000 bytes is 1.234 GB, scaled to 123, then split
    // into 1 and 23.
    long double scaled = std::round(static_cast<long double>(mag) / divisor * scale);
    // Rounding can reach the next unit (999,999 bytes -> 1 MB).
    if (unit < 3 && scaled >= 1000.0L * scale) {
        ++unit;
        divisor *= 1000.0L;
        scale = std::pow(10.0L, digitsFor[unit]);
        scaled = std::round(static_cast<long double>(mag) / divisor * scale);
    }
    if (scaled < 1.0L) scaled = 1.0L;  // a non-zero amount never prints as zero

    std::uint64_t whole = static_cast<std::uint64_t>(scaled) / static_cast<std::uint64_t>(scale);
    std::uint64_t frac = static_cast<std::uint64_t>(scaled) % static_cast<std::uint64_t>(scale);
    std::string text = negative ? "-" : "";
    text += grouped(whole);
    if (frac != 0) {
        int digits = digitsFor[unit];
        char buf[8];
        // Zero padding keeps 5.05 from printing as 5.5; trailing zeros are then dropped, so 5.50
        // becomes 5.5.
        std::snprintf(buf, sizeof buf, "%0*llu", digits, static_cast<unsigned long long>(frac));
        std::string f = buf;
        while (!f.empty() && f.back() == '0') f.pop_back();
        text += decimalSeparator();
        text += f;
    }
    text += ' ';
    text += translated(units[unit]);
    return text;
}

std::string formatCount(std::int64_t count) {
    // Negated as unsigned, since negating the lowest int64 value would overflow.
    if (count < 0) return "-" + grouped(~static_cast<std::uint64_t>(count) + 1);
    return grouped(static_cast<std::uint64_t>(count));
}

std::string formatPercent(std::int64_t part, std::int64_t whole) {
    if (whole <= 0) return "0";
    const long percent = std::lround(100.0 * static_cast<double>(part) / static_cast<double>(whole));
    // 1 of 1000 rounds to 0 and prints "<1", while 5 of 1000 rounds up to "1".
    if (percent == 0 && part > 0) return "<1";
    return std::to_string(percent);
}

}  // namespace velmora
