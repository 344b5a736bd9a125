/*
 * Paints the window background into a single image: a dark fill, two radial glows and a faint
 * field of white dots. renderAtmosphere() lays these down in that order and takes the dots from
 * renderGrain(), which draws what grainDots() computes. The generator starts from the same seed
 * each time, so the same size gives the same dots. Atmosphere hands its size to renderAtmosphere()
 * and leaves the redrawing to PictureItem.
 */
#include "bridge/grain.h"

#include <QPainter>
#include <QQuickWindow>
#include <QRadialGradient>

#include <cmath>

namespace velmora::ui {

std::uint64_t SplitMix64::next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::vector<GrainDot> grainDots(double width, double height) {
    std::vector<GrainDot> dots;
    // Written as negated comparisons so that NaN also returns no dots.
    if (!(width > 0) || !(height > 0)) return dots;
    const auto count = static_cast<std::size_t>(std::floor(width * height / 90.0));
    dots.reserve(count);
    SplitMix64 rng(7);
    for (std::size_t i = 0; i < count; ++i) {
        // Every dot takes exactly three draws, in the order x, y, alpha; another draw or another
        // order would change the whole field. A value of a ending in 2500 at width 800 puts x at
        // 200.
        const std::uint64_t a = rng.next();
        const std::uint64_t b = rng.next();
        const std::uint64_t c = rng.next();
        dots.push_back({static_cast<double>(a % 10000) / 10000.0 * width,
                        static_cast<double>(b % 10000) / 10000.0 * height,
                        static_cast<double>(c % 100) / 100.0});
    }
    return dots;
}

QImage renderGrain(double width, double height, qreal dpr) {
    const int pw = static_cast<int>(std::ceil(width * dpr));
    const int ph = static_cast<int>(std::ceil(height * dpr));
    if (pw <= 0 || ph <= 0) return {};
    QImage image(pw, ph, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    for (const GrainDot& d : grainDots(width, height)) {
        p.setBrush(QColor::fromRgbF(1, 1, 1, static_cast<float>(d.alpha)));
        p.drawRect(QRectF(d.x, d.y, 1, 1));
    }
    return image;
}

namespace {

// A radial glow: `color` within `inner` of the centre, fading to nothing at `outer`.
void paintGlow(QPainter& p, QPointF center, double inner, double outer, QColor color) {
    // Concentric circles: solid to `inner`, then a linear fade in the radius.
    QRadialGradient gradient(center, outer);
    QColor clear = color;
    clear.setAlphaF(0);
    gradient.setColorAt(0, color);
    // Stops are fractions of the outer radius: 10 / 620 is about 0.016, so the solid core is tiny.
    gradient.setColorAt(inner / outer, color);
    gradient.setColorAt(1, clear);
    // Beyond its radius the glow adds nothing: only the circle's box is filled.
    p.fillRect(QRectF(center.x() - outer, center.y() - outer, 2 * outer, 2 * outer), gradient);
}

}  // namespace

QImage renderAtmosphere(double width, double height, qreal dpr) {
    const int pw = static_cast<int>(std::ceil(width * dpr));
    const int ph = static_cast<int>(std::ceil(height * dpr));
    if (pw <= 0 || ph <= 0) return {};
    QImage image(pw, ph, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(QColor(0x0A, 0x0D, 0x12));  // ink
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    QColor teal(0x0F, 0x4A, 0x45);
    teal.setAlphaF(0.55f);
    paintGlow(p, QPointF(0.08 * width, 0), 10, 620, teal);
    QColor ember(0x4A, 0x2A, 0x14);
    ember.setAlphaF(0.45f);
    paintGlow(p, QPointF(width, height), 10, 700, ember);
    // The grain is one flattened layer; its opacity and the screen blend apply to it as a whole.
    const QImage grain = renderGrain(width, height, dpr);
    // Set only after the glows, since both settings hold for all later drawing. The strongest dot,
    // alpha 0.99, ends at about 0.07.
    p.setOpacity(0.07);
    p.setCompositionMode(QPainter::CompositionMode_Screen);
    p.drawImage(QPointF(0, 0), grain);
    return image;
}

}  // namespace velmora::ui

Atmosphere::Atmosphere(QQuickItem* parent) : PictureItem(parent) {}

QImage Atmosphere::picture(qreal dpr) { return velmora::ui::renderAtmosphere(width(), height(), dpr); }
