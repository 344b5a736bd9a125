#include <QTest>

#include <cmath>

#include "bridge/effects.h"
#include "tests.h"

using velmora::ui::blurAlpha;
using velmora::ui::blurDeviation;
using velmora::ui::shadowOf;

namespace {

QImage dotImage(int size) {
    QImage image(size, size, QImage::Format_Alpha8);
    image.fill(0);
    image.scanLine(size / 2)[size / 2] = 255;
    return image;
}

}  // namespace

class EffectsTest : public QObject {
    Q_OBJECT

private slots:
    void blurSpreadsOneDotLikeAGaussian_data() {
        QTest::addColumn<double>("deviation");
        QTest::addRow("tight glow") << blurDeviation(10);
        QTest::addRow("wide glow") << blurDeviation(22);
        QTest::addRow("small") << 1.5;
    }
    void blurSpreadsOneDotLikeAGaussian() {
        QFETCH(double, deviation);
        // A brighter dot than one pixel can hold: a 9×9 square of full alpha,
        // so rounding to 8 bits does not swamp the tails.
        const int size = 161, c = size / 2;
        QImage image(size, size, QImage::Format_Alpha8);
        image.fill(0);
        for (int y = c - 4; y <= c + 4; ++y)
            for (int x = c - 4; x <= c + 4; ++x) image.scanLine(y)[x] = 255;
        double before = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) before += image.constScanLine(y)[x];
        blurAlpha(image, deviation);
        double after = 0, second = 0;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const double a = image.constScanLine(y)[x];
                after += a;
                second += a * (x - c) * (x - c);
                // Symmetric across both axes; across the diagonal up to the
                // rounding of the passes, which run rows first.
                QCOMPARE(a, double(image.constScanLine(size - 1 - y)[x]));
                QCOMPARE(a, double(image.constScanLine(y)[size - 1 - x]));
                QVERIFY(std::abs(a - image.constScanLine(x)[y]) <= 2);
            }
        // Nothing lost or made up beyond rounding, and the spread is the
        // Gaussian's (the square's own spread added: 9² − 1 over 12 per axis).
        QVERIFY2(std::abs(after - before) / before < 0.03, qPrintable(QString::number(after / before)));
        const double spread = std::sqrt(second / after - (81.0 - 1) / 12);
        QVERIFY2(std::abs(spread - deviation) / deviation < 0.12, qPrintable(QString::number(spread)));
    }

    void noBlurLeavesTheImageAlone() {
        QImage image = dotImage(9);
        const QImage before = image;
        blurAlpha(image, 0);
        QCOMPARE(image, before);
        QImage empty;
        blurAlpha(empty, 3);
        QVERIFY(empty.isNull());
    }

    void shadowIsTheShapeBlurredInItsColour() {
        QImage shape(120, 120, QImage::Format_ARGB32_Premultiplied);
        shape.fill(Qt::transparent);
        for (int y = 30; y < 90; ++y)
            for (int x = 30; x < 90; ++x) shape.setPixel(x, y, qRgba(0, 0, 0, 255));
        const QColor mint = QColor::fromRgbF(0.435f, 0.906f, 0.718f, 0.5f);
        const QImage shadow = shadowOf(shape, 12, mint);
        QCOMPARE(shadow.size(), shape.size());
        // Deep inside: the colour at its own opacity, premultiplied.
        const QRgb inside = shadow.pixel(60, 60);
        QVERIFY(std::abs(qAlpha(inside) - 128) <= 1);
        QVERIFY(std::abs(qGreen(inside) - int(0.906 * 128)) <= 2);
        // Past the edge it fades, and far off there is nothing.
        QVERIFY(qAlpha(shadow.pixel(92, 60)) > 0);
        QVERIFY(qAlpha(shadow.pixel(92, 60)) < qAlpha(inside) / 2);
        QCOMPARE(qAlpha(shadow.pixel(2, 2)), 0);
    }
};

static RegisterTest<EffectsTest> registerEffects;
#include "effects_test.moc"
