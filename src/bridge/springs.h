// Spring animations for the views. A spring is given by its response r (the
// undamped period, in seconds) and damping fraction ζ; as a mass-spring
// system of mass 1 that is stiffness (2π/r)² and damping 4πζ/r. Qt animates
// with an easing curve over a fixed duration, so the curve is the spring's
// exact step response and the duration its settle time.
#pragma once

#include <QEasingCurve>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <utility>

namespace velmora::ui {

struct SpringParameters {
    double stiffness;
    double damping;
    double mass;
};

SpringParameters springParameters(double response, double dampingFraction);

// Position at time t (seconds) of a spring released at rest from 0 towards 1.
double springValue(double t, double response, double dampingFraction);

// Seconds after which the spring stays within `tolerance` of its target.
double springSettleTime(double response, double dampingFraction, double tolerance = 1e-3);

// The step response over [0, settle time] as an easing curve (ends exactly at 1).
// The curve shape depends only on the damping fraction; supported fractions are
// those springCurveSupports() accepts. Others fall back to the nearest one.
QEasingCurve springCurve(double dampingFraction);
bool springCurveSupports(double dampingFraction);

}  // namespace velmora::ui

class Springs : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE QEasingCurve curve(double response, double dampingFraction) const;
    // Settle time in whole milliseconds.
    Q_INVOKABLE int duration(double response, double dampingFraction) const;
    // Gives a property animation the spring's curve and duration. The curve is
    // handed over in C++: passing it through JavaScript keeps only its type.
    Q_INVOKABLE void apply(QObject* animation, double response, double dampingFraction) const;

private:
    // Settle times already worked out; the singleton lives on the interface thread.
    mutable std::map<std::pair<double, double>, int> durations_;
};
