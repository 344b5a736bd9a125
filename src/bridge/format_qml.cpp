/*
 * Rounds a QML number to whole bytes for the engine's formatter; NaN and extremes are settled
 * first, since llround() has no defined result for them.
 */
#include "bridge/format_qml.h"

#include <cmath>
#include <cstdint>

#include "model/format.h"

QString Format::bytes(double count) const {
    std::int64_t n = 0;
    if (std::isnan(count)) {
        n = 0;
    } else if (count >= 9.2e18) {
        n = INT64_MAX;
    } else if (count <= -9.2e18) {
        n = INT64_MIN;
    } else {
        n = static_cast<std::int64_t>(std::llround(count));
    }
    return QString::fromStdString(velmora::formatBytes(n));
}
