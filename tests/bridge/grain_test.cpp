#include <QTest>

#include <cmath>
#include <cstdint>

#include "bridge/grain.h"
#include "tests.h"

using velmora::ui::grainDots;
using velmora::ui::renderAtmosphere;
using velmora::ui::renderGrain;
using velmora::ui::SplitMix64;

class GrainTest : public QObject {
    Q_OBJECT

private slots:
    void splitMixMatchesThePublishedSequence() {
        // Reference values of SplitMix64 seeded with 0 (the generator's own
        // published test vector) and with 7, computed independently.
        SplitMix64 zero(0);
        QCOMPARE(zero.next(), 0xE220A8397B1DCDAFull);
        QCOMPARE(zero.next(), 0x6E789E6AA1B965F4ull);
        QCOMPARE(zero.next(), 0x06C45D188009454Full);
    }

    void dotCount_data() {
        QTest::addColumn<double>("width");
        QTest::addColumn<double>("height");
        QTest::addColumn<int>("dots");
        QTest::addRow("90x1 is one dot") << 90.0 << 1.0 << 1;
        QTest::addRow("89x1 is none") << 89.0 << 1.0 << 0;
        QTest::addRow("zero width") << 0.0 << 500.0 << 0;
        QTest::addRow("zero height") << 500.0 << 0.0 << 0;
        QTest::addRow("180x1 is two") << 180.0 << 1.0 << 2;
        QTest::addRow("window") << 1220.0 << 820.0 << 11115;
        QTest::addRow("fractional size truncates") << 10.5 << 17.0 << 1;
    }
    void dotCount() {
        QFETCH(double, width);
        QFETCH(double, height);
        QFETCH(int, dots);
        QCOMPARE(int(grainDots(width, height).size()), dots);
    }

    void dotsFollowTheGeneratorFromState7() {
        const auto dots = grainDots(300, 300);
        SplitMix64 rng(7);
        for (int i = 0; i < 3; ++i) {
            const std::uint64_t a = rng.next(), b = rng.next(), c = rng.next();
            QCOMPARE(dots[i].x, double(a % 10000) / 10000.0 * 300);
            QCOMPARE(dots[i].y, double(b % 10000) / 10000.0 * 300);
            QCOMPARE(dots[i].alpha, double(c % 100) / 100.0);
        }
        for (const auto& d : dots) {
            QVERIFY(d.x >= 0 && d.x < 300);
            QVERIFY(d.y >= 0 && d.y < 300);
            QVERIFY(d.alpha >= 0 && d.alpha <= 0.99);
        }
    }

    void sameSizeSamePixels() {
        const QImage a = renderGrain(240, 160);
        const QImage b = renderGrain(240, 160);
        QCOMPARE(a.size(), QSize(240, 160));
        QCOMPARE(a, b);
        // Something is drawn, and it is white (premultiplied: every channel equals alpha).
        int lit = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x) {
                const QRgb p = a.pixel(x, y);
                if (qAlpha(p) > 0) {
                    ++lit;
                    QCOMPARE(qRed(p), qAlpha(p));
                    QCOMPARE(qGreen(p), qAlpha(p));
                    QCOMPARE(qBlue(p), qAlpha(p));
                }
            }
        QVERIFY(lit > 0);
    }

    void widthChangesCountAndEveryX() {
        const auto narrow = grainDots(900, 100);
        const auto wide = grainDots(1000, 100);
        QCOMPARE(narrow.size(), std::size_t(1000));
        QCOMPARE(wide.size(), std::size_t(1111));
        for (std::size_t i = 0; i < narrow.size(); ++i) {
            QCOMPARE(wide[i].y, narrow[i].y);
            if (narrow[i].x != 0) QVERIFY(wide[i].x != narrow[i].x);
        }
        QVERIFY(renderGrain(900, 100) != renderGrain(1000, 100).copy(0, 0, 900, 100));
    }

    void oneDotIsOneSquareAtItsPlace() {
        // 90x1: one dot; its square starts at x and covers at most two pixels.
        const auto dots = grainDots(90, 1);
        QCOMPARE(dots.size(), std::size_t(1));
        const QImage image = renderGrain(90, 1);
        int lit = 0;
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, 0)) > 0) {
                ++lit;
                QVERIFY(std::abs(x - dots[0].x) < 1.0);
            }
        QVERIFY(lit >= (dots[0].alpha > 0.02 ? 1 : 0));
        QVERIFY(lit <= 2);
    }

    void atmosphereIsInkWithTwoGlowsAndTheGrain() {
        // Sizes where a point lies beyond both glows' reach, so the ink shows through.
        for (const QSize size : {QSize(1600, 1000), QSize(1900, 1200)}) {
            const QImage image = renderAtmosphere(size.width(), size.height());
            QCOMPARE(image.size(), size);
            QCOMPARE(image, renderAtmosphere(size.width(), size.height()));
            // Within rounding below, and at most the grain's lightening (7% of the way to white) above.
            const auto near = [&](int x, int y, QRgb want) {
                const QRgb got = image.pixel(x, y);
                const auto close = [](int g, int w) { return g >= w - 2 && g <= w + 2 + (255 - w) * 7 / 100; };
                return close(qRed(got), qRed(want)) && close(qGreen(got), qGreen(want)) && close(qBlue(got), qBlue(want));
            };
            // The teal glow's centre, a fraction of the width along the top edge:
            // 55% teal over ink (the grain adds at most 7% of white's distance).
            const int tx = int(0.08 * size.width());
            QVERIFY(near(tx, 0, qRgb(13, 47, 46)));
            // The ember glow at the bottom-right corner: 45% ember over ink.
            QVERIFY(near(size.width() - 1, size.height() - 1, qRgb(39, 26, 19)));
            // Beyond 620 points of the one and 700 of the other: ink and grain only.
            const int fx = size.width() - 760, fy = size.height() - 360;
            QVERIFY(std::hypot(fx - tx, fy) > 620);
            QVERIFY(near(fx, fy, qRgb(0x0A, 0x0D, 0x12)));
            // The grain lightens some pixels of the bare ink and none beyond 7% of white.
            int lit = 0;
            for (int y = fy - 20; y < fy + 20; ++y)
                for (int x = fx - 20; x < fx + 20; ++x) {
                    const QRgb p = image.pixel(x, y);
                    QVERIFY(qRed(p) >= 0x0A && qRed(p) <= 0x0A + 18);
                    if (p != qRgb(0x0A, 0x0D, 0x12)) ++lit;
                }
            QVERIFY(lit > 0);
        }
        QVERIFY(renderAtmosphere(0, 100).isNull());
        // A high-density screen gets twice the pixels of the same picture.
        QCOMPARE(renderAtmosphere(300, 200, 2.0).size(), QSize(600, 400));
    }
};

static RegisterTest<GrainTest> registerGrain;
#include "grain_test.moc"
