// The film grain over the window background: a fixed pseudo-random field of
// 1×1 white squares, one per 90 square units, identical for the same size.
#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <vector>

namespace velmora::ui {

// The published SplitMix64 generator.
class SplitMix64 {
public:
    explicit SplitMix64(std::uint64_t state) : state_(state) {}
    std::uint64_t next();

private:
    std::uint64_t state_;
};

struct GrainDot {
    double x;
    double y;
    double alpha;  // 0.00 to 0.99
};

// The dots for a width × height field (in logical units).
std::vector<GrainDot> grainDots(double width, double height);

// The field drawn into a transparent image of width × height logical units at
// the given device pixel ratio (premultiplied ARGB, gamma-encoded sRGB).
QImage renderGrain(double width, double height, qreal devicePixelRatio = 1.0);

}  // namespace velmora::ui

class Grain : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit Grain(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

protected:
    void geometryChange(const QRectF& newGeometry, const QRectF& oldGeometry) override;

private:
    QImage image_;
};
