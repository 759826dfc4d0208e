#include "ui/PixelSteps.h"

#include <cmath>

namespace velvane::ui {
namespace {

constexpr double smallestMove = 1.0 / 16;    // of a device pixel
constexpr double smallestLevel = 1.0 / 255;  // of a colour channel or an opacity

// `value` moved to a whole number of device pixels from `target`.
double wholePixelsFrom(double value, double target, double pixelRatio) {
    return target + std::round((value - target) * pixelRatio) / pixelRatio;
}

bool closeLevels(double a, double b) { return std::abs(a - b) < smallestLevel; }

bool closeColors(const QColor& a, const QColor& b) {
    if (a == b) return true;
    return closeLevels(a.redF(), b.redF()) && closeLevels(a.greenF(), b.greenF()) && closeLevels(a.blueF(), b.blueF()) &&
           closeLevels(a.alphaF(), b.alphaF());
}

bool closePaints(const Paint& a, const Paint& b) {
    if (a.kind != b.kind || a.stops.size() != b.stops.size() || !(a.startPoint == b.startPoint) ||
        !(a.endPoint == b.endPoint) || !closeColors(a.color, b.color))
        return false;
    for (std::size_t i = 0; i < a.stops.size(); ++i)
        if (a.stops[i].location != b.stops[i].location || !closeColors(a.stops[i].color, b.stops[i].color)) return false;
    return true;
}

// Whether a length in points changes by less than the smallest move that shows.
struct Pixels {
    double ratio;
    bool close(double a, double b, double lever = 1) const { return std::abs(a - b) * lever * ratio < smallestMove; }
    bool close(QPointF a, QPointF b) const { return close(a.x(), b.x()) && close(a.y(), b.y()); }
    bool close(const QRectF& a, const QRectF& b) const {
        return close(a.topLeft(), b.topLeft()) && close(a.bottomRight(), b.bottomRight());
    }
};

bool closeShadows(const std::optional<Shadow>& a, const std::optional<Shadow>& b, const Pixels& pixels) {
    if (!a || !b) return a.has_value() == b.has_value();
    return closeColors(a->color, b->color) && pixels.close(a->radius, b->radius) && pixels.close(a->offset, b->offset);
}

}  // namespace

bool drawAlike(const RenderNode& node, const DrawableProperties& a, const DrawableProperties& b, double pixelRatio) {
    if (pixelRatio <= 0) return a == b;
    const Pixels pixels{pixelRatio};
    const QSizeF size = b.frame.size();
    // How far a scale or a turn moves the farthest point of the frame.
    const double reach = std::max(size.width(), size.height());
    const double halfDiagonal = std::hypot(size.width(), size.height()) / 2;
    if (!pixels.close(a.frame, b.frame) || !pixels.close(a.offset, b.offset) ||
        !pixels.close(a.scale.width(), b.scale.width(), reach) || !pixels.close(a.scale.height(), b.scale.height(), reach) ||
        !pixels.close(a.rotation, b.rotation, halfDiagonal) || !closeLevels(a.opacity, b.opacity) ||
        !closeShadows(a.shadow, b.shadow, pixels) || !closePaints(a.fill, b.fill) || !closePaints(a.stroke, b.stroke) ||
        !closePaints(a.foreground, b.foreground) || !pixels.close(a.strokeWidth, b.strokeWidth))
        return false;
    if (a.trimFrom == b.trimFrom && a.trimTo == b.trimTo) return true;
    // A trim moves the ends of the outline along it. The built-in outlines are no longer than
    // their frame's perimeter; a custom path may be, so its trim shows every change.
    const ShapeDrawing* shape = node.shape();
    if (!shape || shape->geometry.kind() == ShapeGeometry::Kind::path) return false;
    const double perimeter = 2 * (size.width() + size.height());
    return pixels.close(a.trimFrom, b.trimFrom, perimeter) && pixels.close(a.trimTo, b.trimTo, perimeter);
}

DrawableProperties onPixelsFrom(const DrawableProperties& next, const DrawableProperties& target, double pixelRatio) {
    if (pixelRatio <= 0) return next;
    DrawableProperties step = next;
    step.offset = {wholePixelsFrom(next.offset.x(), target.offset.x(), pixelRatio),
                   wholePixelsFrom(next.offset.y(), target.offset.y(), pixelRatio)};
    if (next.frame.size() == target.frame.size()) {
        step.frame.moveTopLeft({wholePixelsFrom(next.frame.x(), target.frame.x(), pixelRatio),
                                wholePixelsFrom(next.frame.y(), target.frame.y(), pixelRatio)});
    }
    return step;
}

DrawableProperties pixelStep(const RenderNode& node, const DrawableProperties& shown, const DrawableProperties& next,
                             const DrawableProperties& target, double pixelRatio) {
    if (pixelRatio <= 0) return next;
    const DrawableProperties step = onPixelsFrom(next, target, pixelRatio);
    return drawAlike(node, shown, step, pixelRatio) ? shown : step;
}

}  // namespace velvane::ui
