/*
 * Draws shadows, ring segments and a spinner into images with QPainter and shows each as one
 * textured scene graph node. A property or size change goes through redraw(), which marks the
 * picture stale; the next updatePaintNode() then calls the subclass's picture() and uploads the
 * result. Shadows and glows share shadowOf(), which blurs the alpha of a shape and tints it. Sizes
 * are in logical points until canvas() and shadowOf() bring in the pixel ratio.
 */
#include "bridge/effects.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>
#include <QSGImageNode>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace velmora::ui {

double blurDeviation(double radius) { return radius <= 0 ? 0 : (radius + 1) / 3.3333; }

namespace {

// Box widths whose three successive passes come closest to a Gaussian of
// deviation `sigma` (the standard construction: widths wl and wl + 2, odd).
std::array<int, 3> boxesFor(double sigma) {
    constexpr int n = 3;
    // For deviation 3.3 (radius 10) the ideal width is about 6.7, floored to 6 and lowered to the
    // odd 5, so wl is 5 and wu is 7. mIdeal is then about 0.56, which rounds to one narrow pass
    // and gives widths 5, 7, 7. Odd widths keep each box centred on its pixel.
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int wl = static_cast<int>(std::floor(ideal));
    if (wl % 2 == 0) --wl;
    wl = std::max(wl, 1);
    const int wu = wl + 2;
    const double mIdeal = (12 * sigma * sigma - n * wl * wl - 4.0 * n * wl - 3.0 * n) / (-4.0 * wl - 4);
    const int m = static_cast<int>(std::lround(mIdeal));
    std::array<int, 3> sizes{};
    for (int i = 0; i < n; ++i) sizes[i] = i < m ? wl : wu;
    return sizes;
}

// One box pass along a line of `count` values `stride` apart; outside is zero.
void boxLine(std::uint8_t* line, int count, std::ptrdiff_t stride, int r, std::vector<std::uint8_t>& scratch) {
    if (r <= 0 || count <= 0) return;
    scratch.resize(static_cast<std::size_t>(count));
    // The pass writes over the line it reads, so the sums are taken from this copy.
    for (int i = 0; i < count; ++i) scratch[static_cast<std::size_t>(i)] = line[i * stride];
    const int width = 2 * r + 1;
    int sum = 0;
    for (int i = 0; i <= std::min(r, count - 1); ++i) sum += scratch[static_cast<std::size_t>(i)];
    for (int i = 0; i < count; ++i) {
        // Dividing by the full width even near the ends is what makes outside values count as
        // zero; width / 2 rounds to nearest. The sum holds positions i - r to i + r, so it moves
        // on to the next i only after the write.
        line[i * stride] = static_cast<std::uint8_t>((sum + width / 2) / width);
        const int enter = i + r + 1;
        const int leave = i - r;
        if (enter < count) sum += scratch[static_cast<std::size_t>(enter)];
        if (leave >= 0) sum -= scratch[static_cast<std::size_t>(leave)];
    }
}

}  // namespace

void blurAlpha(QImage& alpha, double deviation) {
    if (alpha.isNull() || deviation <= 0) return;
    Q_ASSERT(alpha.format() == QImage::Format_Alpha8);
    const int w = alpha.width();
    const int h = alpha.height();
    const std::ptrdiff_t bpl = alpha.bytesPerLine();
    std::uint8_t* bits = alpha.bits();
    std::vector<std::uint8_t> scratch;
    for (const int box : boxesFor(deviation)) {
        const int r = (box - 1) / 2;
        // A Gaussian is separable, so each box runs along the rows and then down the columns. The
        // column stride is bytesPerLine, not the width, because image lines may carry padding.
        for (int y = 0; y < h; ++y) boxLine(bits + y * bpl, w, 1, r, scratch);
        for (int x = 0; x < w; ++x) boxLine(bits + x, h, bpl, r, scratch);
    }
}

QImage shadowOf(const QImage& shape, double radius, QColor color) {
    if (shape.isNull()) return {};
    QImage alpha = shape.convertToFormat(QImage::Format_Alpha8);
    // The radius is in points while the blur counts pixels: radius 10 at a ratio of 2 gives a
    // deviation of about 6.6. A radius of zero or less leaves a sharp tinted silhouette.
    blurAlpha(alpha, blurDeviation(radius) * shape.devicePixelRatio());
    QImage out(shape.size(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(shape.devicePixelRatio());
    const QRgb tint = color.rgba();
    const int ta = qAlpha(tint);
    for (int y = 0; y < out.height(); ++y) {
        const std::uint8_t* in = alpha.constScanLine(y);
        auto* px = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const int a = (in[x] * ta + 127) / 255;
            px[x] = qPremultiply(qRgba(qRed(tint), qGreen(tint), qBlue(tint), a));
        }
    }
    return out;
}

}  // namespace velmora::ui

namespace {

QImage canvas(const QQuickItem* item, qreal dpr) {
    const QSize size(static_cast<int>(std::ceil(item->width() * dpr)), static_cast<int>(std::ceil(item->height() * dpr)));
    if (size.isEmpty()) return {};
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    return image;
}

}  // namespace

PictureItem::PictureItem(QQuickItem* parent) : QQuickItem(parent) {
    // Without this flag the scene graph would not call updatePaintNode().
    setFlag(ItemHasContents, true);
    // Clicks pass through to what lies below.
    setAcceptedMouseButtons(Qt::NoButton);
}

void PictureItem::redraw() {
    stale_ = true;
    update();
}

void PictureItem::geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) redraw();
}

QSGNode* PictureItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<QSGImageNode*>(old);
    if (!window() || width() <= 0 || height() <= 0) {
        delete node;
        return nullptr;
    }
    if (!node) {
        node = window()->createImageNode();
        // The node deletes its texture when it is replaced or destroyed, so repeated redraws don't
        // pile up textures.
        node->setOwnsTexture(true);
        node->setFiltering(QSGTexture::Linear);
        // A new node has no texture yet, so it must get one below even if nothing changed.
        stale_ = true;
    }
    if (stale_) {
        stale_ = false;
        QImage image = picture(window()->effectiveDevicePixelRatio());
        if (image.isNull()) {
            // Nothing to show: an empty picture keeps the node for later.
            image = QImage(1, 1, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
        }
        node->setTexture(window()->createTextureFromImage(image));
    }
    node->setRect(boundingRect());
    return node;
}

SoftShadow::SoftShadow(QQuickItem* parent) : PictureItem(parent) {}

QImage SoftShadow::picture(qreal dpr) {
    QImage shape = canvas(this, dpr);
    if (shape.isNull()) return {};
    {
        QPainter p(&shape);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        // An item 140 wide with margin 20 holds a rectangle 100 wide; the offsets move it without
        // resizing it.
        const QRectF rect = boundingRect().adjusted(margin_, margin_, -margin_, -margin_).translated(dx_, dy_);
        p.drawRoundedRect(rect, cornerRadius_, cornerRadius_);
    }
    return velmora::ui::shadowOf(shape, radius_, color_);
}

RingArc::RingArc(QQuickItem* parent) : PictureItem(parent) {}

// Start 0.25 and end 0.5 give 90 degrees; an end at or before the start gives 0.
qreal RingArc::sweep() const { return std::max(0.0, std::min(1.0, end_) - std::max(0.0, start_)) * 360; }

QImage RingArc::picture(qreal dpr) {
    const qreal degrees = sweep();
    if (degrees <= 0.05) return {};
    QImage arc = canvas(this, dpr);
    if (arc.isNull()) return {};
    const QPointF c = boundingRect().center();
    const QRectF outer(c.x() - outer_, c.y() - outer_, 2 * outer_, 2 * outer_);
    const QRectF inner(c.x() - inner_, c.y() - inner_, 2 * inner_, 2 * inner_);
    // Painter angles run counter-clockwise from 3 o'clock.
    const qreal from = 90 - std::max(0.0, start_) * 360;
    QPainterPath path;
    path.arcMoveTo(outer, from);
    // Clockwise along the outer edge, then back along the inner one; arcTo() joins the two with a
    // straight line.
    path.arcTo(outer, from, -degrees);
    path.arcTo(inner, from - degrees, degrees);
    path.closeSubpath();
    {
        QPainter p(&arc);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(Qt::NoPen);
        if (fadeEnd_ > 0) {
            // Positions run counter-clockwise from 12 o'clock, so clockwise
            // fraction f sits at 1 − f.
            QConicalGradient gradient(c, 90);
            QColor faint = color_;
            faint.setAlphaF(color_.alphaF() * fadeOpacity_);
            gradient.setColorAt(0, color_);
            // With fadeEnd 0.75, full colour holds from 0 to 0.25 and then fades to faint at 1,
            // which is 12 o'clock again.
            gradient.setColorAt(std::max(0.0, 1 - fadeEnd_), color_);
            gradient.setColorAt(1, faint);
            p.setBrush(gradient);
        } else {
            p.setBrush(color_);
        }
        p.drawPath(path);
    }
    if (!glowing_) return arc;
    QColor tightColor = color_;
    tightColor.setAlphaF(0.8);
    QColor wideColor = color_;
    wideColor.setAlphaF(0.4);
    // The tight glow with the arc over it is what casts the wide glow.
    QImage tight = velmora::ui::shadowOf(arc, 10, tightColor);
    {
        QPainter p(&tight);
        p.drawImage(QPointF(0, 0), arc);
    }
    QImage out = velmora::ui::shadowOf(tight, 22, wideColor);
    {
        QPainter p(&out);
        p.drawImage(QPointF(0, 0), tight);
    }
    return out;
}

SpinnerRing::SpinnerRing(QQuickItem* parent) : PictureItem(parent) {}

QImage SpinnerRing::picture(qreal dpr) {
    QImage image = canvas(this, dpr);
    if (image.isNull()) return {};
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing, true);
    // Drawn on a 16-point square, scaled to the item.
    p.scale(width() / 16, height() / 16);
    // A 2-point stroke centred on this circle reaches exactly to the edges of the 16-point square.
    const QRectF circle(1, 1, 14, 14);
    QColor faint = color_;
    faint.setAlphaF(color_.alphaF() * 0.2);
    p.setPen(QPen(faint, 2));
    p.drawEllipse(circle);
    p.setPen(QPen(color_, 2, Qt::SolidLine, Qt::RoundCap));
    // Angles are in sixteenths of a degree, and a negative span runs clockwise.
    p.drawArc(circle, 90 * 16, -100 * 16);
    return image;
}
