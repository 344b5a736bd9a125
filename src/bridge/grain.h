// The window background and its film grain: a fixed pseudo-random field of
// 1×1 white squares, one per 90 square units, identical for the same size.
#pragma once

#include <QImage>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <vector>

#include "bridge/effects.h"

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

// The whole window background as one image: ink, the teal glow near the
// top-left corner, the ember glow at the bottom-right corner, and the grain
// at 7% in screen blend over them. One picture, one texture: the first frame
// needs no gradient or blend shaders.
QImage renderAtmosphere(double width, double height, qreal devicePixelRatio = 1.0);

}  // namespace velmora::ui

// The window's background, drawn once per size.
class Atmosphere : public PictureItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit Atmosphere(QQuickItem* parent = nullptr);

protected:
    QImage picture(qreal devicePixelRatio) override;
};
