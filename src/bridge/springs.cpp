#include "bridge/springs.h"

#include <QVariant>
#include <QtGlobal>

#include <array>
#include <cmath>
#include <numbers>

namespace velmora::ui {

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// An upper bound of |x(t) - 1| that only decreases, to bound the search.
double envelope(double t, double omega, double zeta) {
    if (zeta < 1) {
        const double wd = omega * std::sqrt(1 - zeta * zeta);
        const double k = std::sqrt(1 + (zeta * omega / wd) * (zeta * omega / wd));
        return k * std::exp(-zeta * omega * t);
    }
    if (zeta == 1) return std::exp(-omega * t) * (1 + omega * t);
    const double s = std::sqrt(zeta * zeta - 1);
    const double slow = -omega * (zeta - s);
    const double fast = -omega * (zeta + s);
    return (std::abs(fast) * std::exp(slow * t) + std::abs(slow) * std::exp(fast * t)) / (slow - fast);
}

}  // namespace

SpringParameters springParameters(double response, double dampingFraction) {
    const double w = kTwoPi / response;
    return {w * w, 4 * std::numbers::pi * dampingFraction / response, 1.0};
}

double springValue(double t, double response, double zeta) {
    if (t <= 0) return 0;
    const double omega = kTwoPi / response;
    if (zeta < 1) {
        const double wd = omega * std::sqrt(1 - zeta * zeta);
        const double decay = std::exp(-zeta * omega * t);
        return 1 - decay * (std::cos(wd * t) + (zeta * omega / wd) * std::sin(wd * t));
    }
    if (zeta == 1) return 1 - std::exp(-omega * t) * (1 + omega * t);
    const double s = std::sqrt(zeta * zeta - 1);
    const double r1 = -omega * (zeta - s);
    const double r2 = -omega * (zeta + s);
    return 1 - (r2 * std::exp(r1 * t) - r1 * std::exp(r2 * t)) / (r2 - r1);
}

double springSettleTime(double response, double zeta, double tolerance) {
    const double omega = kTwoPi / response;
    // Past `bound` the envelope, and so the motion, is inside the tolerance.
    double bound = response;
    while (envelope(bound, omega, zeta) >= tolerance) bound *= 2;
    // The last moment the motion is outside the tolerance, to a 1/10000 of the bound.
    const int steps = 10000;
    double last = 0;
    for (int i = 0; i <= steps; ++i) {
        const double t = bound * i / steps;
        if (std::abs(springValue(t, response, zeta) - 1) >= tolerance) last = t;
    }
    return last + bound / steps;
}

namespace {

// QEasingCurve takes a plain function, so each supported damping fraction
// gets its own; with time normalised by the settle time the shape no longer
// depends on the response.
constexpr std::array<int, 9> kPermille{500, 600, 700, 750, 800, 850, 900, 950, 1000};

template <int Permille>
qreal normalisedSpring(qreal progress) {
    static const double settle = springSettleTime(1.0, Permille / 1000.0);
    if (progress >= 1) return 1;
    return springValue(progress * settle, 1.0, Permille / 1000.0);
}

template <std::size_t... I>
constexpr auto curveTable(std::index_sequence<I...>) {
    return std::array<QEasingCurve::EasingFunction, sizeof...(I)>{&normalisedSpring<kPermille[I]>...};
}

const auto kCurves = curveTable(std::make_index_sequence<kPermille.size()>{});

std::size_t nearest(double zeta) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < kPermille.size(); ++i) {
        if (std::abs(kPermille[i] / 1000.0 - zeta) < std::abs(kPermille[best] / 1000.0 - zeta)) best = i;
    }
    return best;
}

}  // namespace

bool springCurveSupports(double zeta) {
    return std::abs(kPermille[nearest(zeta)] / 1000.0 - zeta) < 1e-9;
}

QEasingCurve springCurve(double zeta) {
    QEasingCurve curve;
    curve.setCustomType(kCurves[nearest(zeta)]);
    return curve;
}

}  // namespace velmora::ui

QEasingCurve Springs::curve(double response, double dampingFraction) const {
    Q_UNUSED(response);
    if (!velmora::ui::springCurveSupports(dampingFraction))
        qWarning("Springs: damping fraction %g has no curve; using the nearest", dampingFraction);
    return velmora::ui::springCurve(dampingFraction);
}

int Springs::duration(double response, double dampingFraction) const {
    // Every spring in the views asks this when it is created, and the views
    // use only a handful of (response, damping) pairs: the settle-time search
    // runs once per pair instead of once per animation.
    const std::pair key{response, dampingFraction};
    if (const auto it = durations_.find(key); it != durations_.end()) return it->second;
    const int ms = static_cast<int>(std::lround(velmora::ui::springSettleTime(response, dampingFraction) * 1000));
    durations_.emplace(key, ms);
    return ms;
}

void Springs::apply(QObject* animation, double response, double dampingFraction) const {
    if (!animation) return;
    animation->setProperty("easing", QVariant::fromValue(curve(response, dampingFraction)));
    animation->setProperty("duration", duration(response, dampingFraction));
}
