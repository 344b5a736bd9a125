/*
 * Scatters faint white squares over an item, the same ones each time for a given size. The
 * generator feeds the dot list, the dot list is drawn into an image, and the item keeps that image
 * so that ordinary repaints only copy it. A change of size or of device pixel ratio makes the next
 * paint build it again.
 */
#include "grain.h"

#include <QPainter>
#include <QQuickWindow>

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
    // Written as negated comparisons so that NaN is turned away along with zero and negative
    // sizes.
    if (!(width > 0) || !(height > 0)) return dots;
    // A field of 300 × 90 units has an area of 27000 and gets 300 dots; an area under 90 gets
    // none.
    const auto count = static_cast<std::size_t>(std::floor(width * height / 90.0));
    dots.reserve(count);
    // The fixed seed is what makes the field repeatable.
    SplitMix64 rng(7);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t a = rng.next();
        const std::uint64_t b = rng.next();
        const std::uint64_t c = rng.next();
        // With a width of 400, a remainder of 2500 puts the dot at x = 100. The order of the draws
        // (x, y, alpha) is part of the pattern.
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
    // Must come before the painter is created: it lets the dots be drawn in logical units.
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

}  // namespace velmora::ui

Grain::Grain(QQuickItem* parent) : QQuickPaintedItem(parent) {
    // Clicks pass through to what lies below.
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    setAntialiasing(false);
}

void Grain::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickPaintedItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        image_ = {};
        update();
    }
}

void Grain::paint(QPainter* painter) {
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    // The ratio differs after a move to a screen with another scale, which need not change the
    // item's size.
    if (image_.isNull() || image_.devicePixelRatio() != dpr)
        image_ = velmora::ui::renderGrain(width(), height(), dpr);
    if (!image_.isNull()) painter->drawImage(QPointF(0, 0), image_);
}
