/*
 * Tests the spring formulas in layers, each leaning on the one before. springValue is held to the
 * oscillator's differential equation and its known overshoot, springSettleTime to the motion
 * springValue gives, and the QEasingCurve and duration from Springs to both. A slot ending in
 * _data fills the rows that Qt Test feeds to the slot of the same name, so a new case usually
 * needs just a new row.
 */
#include <QTest>

#include <cmath>
#include <numbers>

#include "bridge/springs.h"
#include "tests.h"

using namespace velmora::ui;

namespace {

// Samples 200,001 evenly spaced moments over twice the settle time and keeps the highest value.
// Near a maximum the curve is flat, so the small step costs far less than the 1e-5 the overshoot
// test allows.
double peak(double response, double zeta) {
    double top = 0;
    const double end = springSettleTime(response, zeta) * 2;
    for (int i = 0; i <= 200000; ++i) top = std::max(top, springValue(end * i / 200000, response, zeta));
    return top;
}

}  // namespace

class SpringsTest : public QObject {
    Q_OBJECT

private slots:
    void parameters() {
        const auto p = springParameters(0.5, 0.8);
        QCOMPARE(p.mass, 1.0);
        // With mass 1, stiffness is ω² and damping is 2ζω, where ω = 2π / response. For 0.5 and
        // 0.8, ω is about 12.57, stiffness about 157.9 and damping about 20.1.
        QVERIFY(qFuzzyCompare(p.stiffness, std::pow(2 * std::numbers::pi / 0.5, 2)));
        QVERIFY(qFuzzyCompare(p.damping, 4 * std::numbers::pi * 0.8 / 0.5));
    }

    // Covers critical, under- and overdamped motion, because the equation's solution has a
    // different form in each.
    void solvesTheOscillatorEquation_data() {
        QTest::addColumn<double>("response");
        QTest::addColumn<double>("zeta");
        QTest::addRow("critical 0.7") << 0.7 << 1.0;
        QTest::addRow("under 0.6/0.85") << 0.6 << 0.85;
        QTest::addRow("under 0.3/0.5") << 0.3 << 0.5;
        QTest::addRow("over 0.4/1.5") << 0.4 << 1.5;
    }
    void solvesTheOscillatorEquation() {
        // x'' = -k (x - 1) - c x' with x(0) = 0, x'(0) = 0, checked by finite differences.
        QFETCH(double, response);
        QFETCH(double, zeta);
        const auto p = springParameters(response, zeta);
        QCOMPARE(springValue(0, response, zeta), 0.0);
        const double h = 1e-4;
        // From rest the first step covers about stiffness × h² / 2, at response 0.3 some 2.2e-6. A
        // start at speed ω would cover about 2e-3 and fail.
        QVERIFY(std::abs(springValue(h, response, zeta)) < 1e-4);  // starts at rest
        for (double t : {0.05, 0.1, 0.2, 0.35, 0.6}) {
            const double x0 = springValue(t - h, response, zeta);
            const double x1 = springValue(t, response, zeta);
            const double x2 = springValue(t + h, response, zeta);
            const double v = (x2 - x0) / (2 * h);
            const double a = (x2 - 2 * x1 + x0) / (h * h);
            const double expected = -p.stiffness * (x1 - 1) - p.damping * v;
            // The tolerance grows with stiffness because the accelerations do.
            QVERIFY2(std::abs(a - expected) < 1e-3 * p.stiffness, qPrintable(QString::number(t)));
        }
    }

    void overshoot_data() {
        QTest::addColumn<double>("response");
        QTest::addColumn<double>("zeta");
        QTest::addRow("0.6 / 0.85 overshoots a little") << 0.6 << 0.85;
        QTest::addRow("0.6 / 1.0 does not") << 0.6 << 1.0;
        QTest::addRow("0.7 / 1.0 does not") << 0.7 << 1.0;
        QTest::addRow("0.35 / 0.5") << 0.35 << 0.5;
    }
    void overshoot() {
        QFETCH(double, response);
        QFETCH(double, zeta);
        const double top = peak(response, zeta);
        if (zeta >= 1) {
            QVERIFY(top <= 1.0);
        } else {
            // The classic overshoot of a damped oscillator: e^(−πζ/√(1−ζ²)).
            const double expected = std::exp(-std::numbers::pi * zeta / std::sqrt(1 - zeta * zeta));
            // For zeta 0.5 the formula gives about 0.163, for 0.85 about 0.0063.
            QVERIFY2(std::abs((top - 1) - expected) < 1e-5, qPrintable(QString::number(top - 1)));
        }
    }

    void settleTime_data() {
        QTest::addColumn<double>("response");
        QTest::addColumn<double>("zeta");
        QTest::addColumn<double>("expected");
        // Critically damped: e^(−ωt)(1 + ωt) = 0.001 at ωt = 9.2334 (ω = 2π/r).
        QTest::addRow("0.7 / 1.0") << 0.7 << 1.0 << 9.2334 * 0.7 / (2 * std::numbers::pi);
        // Settle time scales with response: half of 0.7 halves about 1.029 s to 0.514 s.
        QTest::addRow("0.35 / 1.0") << 0.35 << 1.0 << 9.2334 * 0.35 / (2 * std::numbers::pi);
        QTest::addRow("0.25 / 1.0") << 0.25 << 1.0 << 9.2334 * 0.25 / (2 * std::numbers::pi);
    }
    void settleTime() {
        QFETCH(double, response);
        QFETCH(double, zeta);
        QFETCH(double, expected);
        QVERIFY(std::abs(springSettleTime(response, zeta) - expected) < 1e-3);
    }

    void settleTimeIsWhereTheMotionStaysInside() {
        for (double zeta : {0.5, 0.85, 1.0, 1.3}) {
            const double settle = springSettleTime(0.6, zeta);
            for (int i = 0; i <= 2000; ++i) {
                // Runs from the settle time to three times it, so a later swing back out is caught
                // too.
                const double t = settle + settle * i / 1000;
                QVERIFY(std::abs(springValue(t, 0.6, zeta) - 1) < 1e-3);
            }
            // Just before it, the motion was still outside.
            bool outside = false;
            // Steps back by 0.01 % of the settle time, up to 2 %, so a settle time reported much
            // too late fails.
            for (int i = 1; i <= 200 && !outside; ++i)
                outside = std::abs(springValue(settle - settle * i / 10000, 0.6, zeta) - 1) >= 1e-3;
            QVERIFY(outside);
        }
    }

    void easingCurveIsTheNormalisedSpring_data() {
        QTest::addColumn<double>("response");
        QTest::addColumn<double>("zeta");
        QTest::addRow("publish") << 0.7 << 1.0;
        QTest::addRow("card") << 0.35 << 1.0;
        QTest::addRow("dial") << 0.6 << 0.85;
    }
    void easingCurveIsTheNormalisedSpring() {
        QFETCH(double, response);
        QFETCH(double, zeta);
        QVERIFY(springCurveSupports(zeta));
        Springs springs;
        const QEasingCurve curve = springs.curve(response, zeta);
        const int ms = springs.duration(response, zeta);
        QCOMPARE(ms, int(std::lround(springSettleTime(response, zeta) * 1000)));
        QCOMPARE(curve.valueForProgress(0), 0.0);
        // Exactly 1, although the spring itself may still be almost 1e-3 away at its settle time.
        // That is why the comparison with springValue below stops at progress 0.9.
        QCOMPARE(curve.valueForProgress(1), 1.0);
        const double settle = springSettleTime(response, zeta);
        for (double p : {0.1, 0.25, 0.5, 0.75, 0.9}) {
            QVERIFY(std::abs(curve.valueForProgress(p) - springValue(p * settle, response, zeta)) < 1e-9);
        }
        // An underdamped curve has to keep its overshoot: clamping it to 1 would fail here.
        if (zeta < 1) {
            bool above = false;
            for (int i = 0; i < 1000; ++i) above = above || curve.valueForProgress(i / 1000.0) > 1.0;
            QVERIFY(above);
        }
    }
};

// The constructor adds a factory to testObjects() during static initialization; without this
// object main would not run the class.
static RegisterTest<SpringsTest> registerSprings;
#include "springs_test.moc"
