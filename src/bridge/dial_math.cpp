#include "bridge/dial_math.h"

#include <cmath>

namespace velmora::ui {

namespace {
// NaN becomes 0; everything else is clamped to 0-1.
double unit(double v) {
    if (!(v > 0)) return 0;
    return v < 1 ? v : 1;
}
}  // namespace

ArcFractions arcFractions(double total, double free, double selected, double reserved) {
    // Written so that a NaN total also falls back to 1.
    const double d = total >= 1 ? total : 1;
    ArcFractions f;
    const double kept = reserved > 0 ? reserved : 0;
    f.used = unit((total - free - kept) / d);
    f.reserved = unit(kept / d);
    if (f.used + f.reserved > 1) f.reserved = 1 - f.used;
    // A negative or NaN selection reclaims nothing; a large one never shows
    // as more than what is in use.
    const double wanted = unit(selected / d);
    f.reclaim = wanted < f.used ? wanted : f.used;
    f.kept = f.used - f.reclaim;
    return f;
}

bool shortOfSpace(double total, double free) {
    // A capacity below one byte (a failed snapshot) counts as one.
    const double d = total < 1 ? 1 : total;
    return free / d < 0.05;
}

}  // namespace velmora::ui

QVariantMap DialMath::arcFractions(double total, double free, double selected, double reserved) const {
    const auto f = velmora::ui::arcFractions(total, free, selected, reserved);
    return {{QStringLiteral("kept"), f.kept}, {QStringLiteral("reclaim"), f.reclaim},
            {QStringLiteral("used"), f.used}, {QStringLiteral("reserved"), f.reserved}};
}
