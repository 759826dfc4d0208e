#pragma once

#include <optional>
#include <vector>

#include "ui/AnimatedValue.h"
#include "ui/RenderTree.h"

namespace velvane::ui {

// A fill, stroke or foreground over time. Colours move; a gradient moves stop by stop while its
// stops and end points stay put, and no paint counts as clear. Any other change of kind jumps.
class AnimatedPaint {
public:
    explicit AnimatedPaint(const Paint& paint);
    void setTarget(const Paint& paint, const Transaction& transaction, double now);
    Paint presented(double now) const;
    bool isAnimating() const;
    void prune(double now);

private:
    // Starts over at `paint`, its colours unmoving; no paint is laid out as `clearLayout`.
    void reset(const Paint& paint, const Paint& clearLayout);

    Paint target_;
    Paint layout_;  // the colour or gradient the moving colours are drawn in
    std::vector<AnimatedValue<QColor>> colors_;
};

// A shadow over time; no shadow counts as a clear one of no radius.
class AnimatedShadow {
public:
    explicit AnimatedShadow(const std::optional<Shadow>& shadow);
    void setTarget(const std::optional<Shadow>& shadow, const Transaction& transaction, double now);
    std::optional<Shadow> presented(double now) const;
    bool isAnimating() const;
    void prune(double now);

private:
    static Shadow orNone(const std::optional<Shadow>& shadow);

    std::optional<Shadow> target_;
    AnimatedValue<QColor> color_;
    AnimatedValue<double> radius_;
    AnimatedValue<QPointF> offset_;
};

// Every drawn property of one render node over time.
class AnimatedProperties {
public:
    explicit AnimatedProperties(const DrawableProperties& properties);
    void setTarget(const DrawableProperties& properties, const Transaction& transaction, double now);
    DrawableProperties presented(double now) const;
    bool isAnimating() const;
    void prune(double now);

    AnimatedValue<QRectF> frame;
    AnimatedValue<double> opacity;
    AnimatedValue<QPointF> offset;
    AnimatedValue<QSizeF> scale;
    AnimatedValue<double> rotation;
    AnimatedShadow shadow;
    AnimatedPaint fill, stroke, foreground;
    AnimatedValue<double> strokeWidth, trimFrom, trimTo;
};

}  // namespace velvane::ui
