// Soft shadows, glows and antialiased arcs, drawn on the CPU into one texture
// each. The graphics stack here is often a software rasterizer, where every
// extra shader program costs the first frame a compile; these draw with the
// plain texture shader every other picture already uses.
#pragma once

#include <QColor>
#include <QImage>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace velmora::ui {

// The Gaussian deviation of a blur radius, as the usual shadow effects
// reckon it: a radius of r points blurs over about r points on each side.
double blurDeviation(double radius);

// Blurs an 8-bit alpha image in place with a Gaussian of the given deviation
// (in pixels), as three successive box blurs. Pixels beyond the edges count
// as transparent.
void blurAlpha(QImage& alpha, double deviation);

// `shape` (any format; only its alpha counts) blurred by `radius` points and
// tinted with `color`, as premultiplied ARGB of the same size.
QImage shadowOf(const QImage& shape, double radius, QColor color);

}  // namespace velmora::ui

// An item that shows one picture, drawn on the CPU when it is stale (a
// property or the size changed) and shown as a texture. Every such item uses
// the same texture shader, whatever it draws.
class PictureItem : public QQuickItem {
    Q_OBJECT
    QML_ANONYMOUS

public:
    explicit PictureItem(QQuickItem* parent = nullptr);

signals:
    // A property of the picture changed.
    void changed();

protected:
    // The picture for the item's size at the given pixel ratio; a null image
    // shows nothing. Runs on the render thread while the item's thread waits.
    virtual QImage picture(qreal devicePixelRatio) = 0;
    // Draws the picture again for the next frame.
    void redraw();
    // Sets a property of the picture, and draws it again when it changed.
    template <typename T>
    void set(T& field, const T& value) {
        if (field == value) return;
        field = value;
        emit changed();
        redraw();
    }

    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    bool stale_ = true;
};

// The shadow of a rounded rectangle: the item is the rectangle grown by
// `margin` on every side, so the blur has room; the rectangle itself lies
// `margin` inside, moved by the offsets.
class SoftShadow : public PictureItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY changed)
    Q_PROPERTY(qreal cornerRadius READ cornerRadius WRITE setCornerRadius NOTIFY changed)
    Q_PROPERTY(qreal horizontalOffset READ horizontalOffset WRITE setHorizontalOffset NOTIFY changed)
    Q_PROPERTY(qreal verticalOffset READ verticalOffset WRITE setVerticalOffset NOTIFY changed)
    Q_PROPERTY(qreal margin READ margin WRITE setMargin NOTIFY changed)

public:
    explicit SoftShadow(QQuickItem* parent = nullptr);

    QColor color() const { return color_; }
    qreal radius() const { return radius_; }
    qreal cornerRadius() const { return cornerRadius_; }
    qreal horizontalOffset() const { return dx_; }
    qreal verticalOffset() const { return dy_; }
    qreal margin() const { return margin_; }
    void setColor(QColor v) { set(color_, v); }
    void setRadius(qreal v) { set(radius_, v); }
    void setCornerRadius(qreal v) { set(cornerRadius_, v); }
    void setHorizontalOffset(qreal v) { set(dx_, v); }
    void setVerticalOffset(qreal v) { set(dy_, v); }
    void setMargin(qreal v) { set(margin_, v); }

protected:
    QImage picture(qreal devicePixelRatio) override;

private:

    QColor color_ = Qt::black;
    qreal radius_ = 0;
    qreal cornerRadius_ = 0;
    qreal dx_ = 0;
    qreal dy_ = 0;
    qreal margin_ = 0;
};

// A segment of a ring centred in the item, clockwise from 12 o'clock between
// two fractions of the turn, filled with `color`. With `fadeEnd` above zero
// the fill brightens clockwise from `fadeOpacity` at 12 o'clock to full at
// that fraction. With `glowing`, the segment casts a tight glow (blur 10 at
// 80%) and, with it, a wide one (blur 22 at 40%), both in its colour.
class RingArc : public PictureItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal start READ start WRITE setStart NOTIFY changed)
    Q_PROPERTY(qreal end READ end WRITE setEnd NOTIFY changed)
    Q_PROPERTY(qreal outerRadius READ outerRadius WRITE setOuterRadius NOTIFY changed)
    Q_PROPERTY(qreal innerRadius READ innerRadius WRITE setInnerRadius NOTIFY changed)
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(qreal fadeEnd READ fadeEnd WRITE setFadeEnd NOTIFY changed)
    Q_PROPERTY(qreal fadeOpacity READ fadeOpacity WRITE setFadeOpacity NOTIFY changed)
    Q_PROPERTY(bool glowing READ glowing WRITE setGlowing NOTIFY changed)
    // Degrees of the segment; under 0.05 nothing is drawn.
    Q_PROPERTY(qreal sweep READ sweep NOTIFY changed)

public:
    explicit RingArc(QQuickItem* parent = nullptr);

    qreal start() const { return start_; }
    qreal end() const { return end_; }
    qreal outerRadius() const { return outer_; }
    qreal innerRadius() const { return inner_; }
    QColor color() const { return color_; }
    qreal fadeEnd() const { return fadeEnd_; }
    qreal fadeOpacity() const { return fadeOpacity_; }
    bool glowing() const { return glowing_; }
    qreal sweep() const;
    void setStart(qreal v) { set(start_, v); }
    void setEnd(qreal v) { set(end_, v); }
    void setOuterRadius(qreal v) { set(outer_, v); }
    void setInnerRadius(qreal v) { set(inner_, v); }
    void setColor(QColor v) { set(color_, v); }
    void setFadeEnd(qreal v) { set(fadeEnd_, v); }
    void setFadeOpacity(qreal v) { set(fadeOpacity_, v); }
    void setGlowing(bool v) { set(glowing_, v); }

protected:
    QImage picture(qreal devicePixelRatio) override;

private:

    qreal start_ = 0;
    qreal end_ = 0;
    qreal outer_ = 0;
    qreal inner_ = 0;
    QColor color_ = Qt::white;
    qreal fadeEnd_ = 0;
    qreal fadeOpacity_ = 1;
    bool glowing_ = false;
};

// A small busy spinner: a faint full ring and a 100° arc with round caps,
// stroked 2 points wide in `color` (the ring at 20%). Turn it with a
// rotation animation.
class SpinnerRing : public PictureItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)

public:
    explicit SpinnerRing(QQuickItem* parent = nullptr);
    QColor color() const { return color_; }
    void setColor(QColor v) { set(color_, v); }

protected:
    QImage picture(qreal devicePixelRatio) override;

private:
    QColor color_ = Qt::black;
};
