/*
 * Spreads a node's drawn properties over independent animated values and gathers them back into
 * one set for any moment. A new target goes to every property with the same transaction and time,
 * and each property decides for itself whether it changed. Paints and shadows break down further
 * into plain colours, numbers and points, with a missing paint or shadow stood for by a clear one
 * so that it can fade. A property counts as animating until pruning drops its finished offsets,
 * and from then on the exact target is handed back instead of interpolated numbers.
 */
#include "ui/AnimatedProperties.h"

#include <algorithm>

namespace velvane::ui {
namespace {

// Only alpha goes to zero; the other components stay, so a fade towards this colour keeps its hue.
QColor transparent(const QColor& hue) {
    QColor c = hue;
    c.setAlphaF(0);
    return c;
}

// Compares end points, stop count and stop locations exactly, and ignores colours, since those are
// what may move. The count is checked first, so the loop never indexes past the shorter list.
bool sameStopLayout(const Paint& a, const Paint& b) {
    if (a.stops.size() != b.stops.size() || !(a.startPoint == b.startPoint) || !(a.endPoint == b.endPoint)) return false;
    for (std::size_t i = 0; i < a.stops.size(); ++i)
        if (a.stops[i].location != b.stops[i].location) return false;
    return true;
}

}  // namespace

// --- AnimatedPaint

namespace {

// The order follows the stops, and both `setTarget` and `presented` rely on that to pair the
// colour at index i with stop i.
std::vector<QColor> colorsOf(const Paint& paint) {
    if (paint.kind == Paint::Kind::color) return {paint.color};
    std::vector<QColor> colors;
    for (const Paint::Stop& stop : paint.stops) colors.push_back(stop.color);
    return colors;
}

// The same paint with every colour clear.
Paint cleared(Paint paint) {
    // Both the single colour and the stops are cleared, so the result is clear whichever of them
    // the kind draws with.
    paint.color = transparent(paint.color);
    for (Paint::Stop& stop : paint.stops) stop.color = transparent(stop.color);
    return paint;
}

// Two solid colours always match, whatever else differs in them; two gradients match only when
// their stops line up. A match guarantees equal numbers of colours.
bool sameLayout(const Paint& a, const Paint& b) {
    return a.kind == b.kind && (a.kind == Paint::Kind::color || sameStopLayout(a, b));
}

}  // namespace

// With no paint to start from, the layout is a solid clear colour; `presented` still returns no
// paint, because nothing is moving.
AnimatedPaint::AnimatedPaint(const Paint& paint) { reset(paint, Paint::solid(QColor::fromRgbF(0, 0, 0, 0))); }

// Rebuilding the colours drops every running offset, so the paint jumps. Afterwards there is one
// animated colour for each colour in the layout, the invariant that the indexing elsewhere depends
// on.
void AnimatedPaint::reset(const Paint& paint, const Paint& clearLayout) {
    target_ = paint;
    layout_ = paint.kind == Paint::Kind::none ? cleared(clearLayout) : paint;
    colors_.clear();
    for (const QColor& c : colorsOf(layout_)) colors_.emplace_back(c);
}

void AnimatedPaint::setTarget(const Paint& paint, const Transaction& transaction, double now) {
    if (paint == target_) return;
    if (paint.kind == Paint::Kind::none) {
        // Fades out in the layout shown now.
        for (AnimatedValue<QColor>& c : colors_) c.setTarget(transparent(c.target()), transaction, now);
        // `layout_` keeps the old colour or gradient, which `presented` needs for drawing while
        // the colours fade. Once they are pruned, the target, no paint, is returned.
        target_ = paint;
        return;
    }
    // From no paint, the new paint comes in from clear in its own layout.
    if (target_.kind == Paint::Kind::none && !isAnimating()) reset(target_, paint);
    // During an unfinished fade-out the layout is still the old one. A new paint of the same
    // layout picks the colours up in mid-fade, while one of another layout jumps.
    if (!sameLayout(layout_, paint)) {
        reset(paint, paint);
        return;
    }
    // The layouts match here, so there are exactly as many targets as animated colours.
    const std::vector<QColor> targets = colorsOf(paint);
    for (std::size_t i = 0; i < colors_.size(); ++i) colors_[i].setTarget(targets[i], transaction, now);
    target_ = paint;
    layout_ = paint;
}

// While colours move, they are put into a copy of the layout. A red fill fading to no paint over a
// linear second is shown after half a second as a solid red at half its alpha.
Paint AnimatedPaint::presented(double now) const {
    if (!isAnimating()) return target_;
    Paint shown = layout_;
    if (shown.kind == Paint::Kind::color) shown.color = colors_.front().presented(now);
    else
        for (std::size_t i = 0; i < colors_.size(); ++i) shown.stops[i].color = colors_[i].presented(now);
    return shown;
}

// A gradient without stops has no colours and so is never animating.
bool AnimatedPaint::isAnimating() const {
    return std::any_of(colors_.begin(), colors_.end(), [](const auto& c) { return c.isAnimating(); });
}

void AnimatedPaint::prune(double now) {
    for (auto& c : colors_) c.prune(now);
}

// --- AnimatedShadow

Shadow AnimatedShadow::orNone(const std::optional<Shadow>& shadow) {
    return shadow.value_or(Shadow{QColor::fromRgbF(0, 0, 0, 0), 0.0, QPointF()});
}

// The target keeps the optional itself, so that no shadow stays distinct from a clear one once
// motion ends.
AnimatedShadow::AnimatedShadow(const std::optional<Shadow>& shadow)
    : target_(shadow), color_(orNone(shadow).color), radius_(orNone(shadow).radius), offset_(orNone(shadow).offset) {}

void AnimatedShadow::setTarget(const std::optional<Shadow>& shadow, const Transaction& transaction, double now) {
    if (shadow == target_) return;
    const Shadow s = orNone(shadow);
    // No shadow fades out on the colour it had.
    color_.setTarget(shadow ? s.color : transparent(color_.target()), transaction, now);
    // Radius and offset run to zero along with the colour: halfway through a linear removal, a
    // radius of 8 is drawn as 4.
    radius_.setTarget(s.radius, transaction, now);
    offset_.setTarget(s.offset, transaction, now);
    target_ = shadow;
}

// A shadow is returned while any part still moves, even when the target is none; pruning the last
// part makes it disappear.
std::optional<Shadow> AnimatedShadow::presented(double now) const {
    if (!isAnimating()) return target_;
    return Shadow{color_.presented(now), radius_.presented(now), offset_.presented(now)};
}

bool AnimatedShadow::isAnimating() const {
    return color_.isAnimating() || radius_.isAnimating() || offset_.isAnimating();
}

void AnimatedShadow::prune(double now) {
    color_.prune(now);
    radius_.prune(now);
    offset_.prune(now);
}

// --- AnimatedProperties

AnimatedProperties::AnimatedProperties(const DrawableProperties& p)
    : frame(p.frame), opacity(p.opacity), offset(p.offset), scale(p.scale), rotation(p.rotation),
      shadow(p.shadow), fill(p.fill), stroke(p.stroke), foreground(p.foreground),
      strokeWidth(p.strokeWidth), trimFrom(p.trimFrom), trimTo(p.trimTo) {}

// Unchanged properties ignore the call, so a change of opacity does not disturb a frame that is
// still moving. A new property must be added here and in the constructor, `presented`,
// `isAnimating` and `prune` alike.
void AnimatedProperties::setTarget(const DrawableProperties& p, const Transaction& t, double now) {
    frame.setTarget(p.frame, t, now);
    opacity.setTarget(p.opacity, t, now);
    offset.setTarget(p.offset, t, now);
    scale.setTarget(p.scale, t, now);
    rotation.setTarget(p.rotation, t, now);
    shadow.setTarget(p.shadow, t, now);
    fill.setTarget(p.fill, t, now);
    stroke.setTarget(p.stroke, t, now);
    foreground.setTarget(p.foreground, t, now);
    strokeWidth.setTarget(p.strokeWidth, t, now);
    trimFrom.setTarget(p.trimFrom, t, now);
    trimTo.setTarget(p.trimTo, t, now);
}

DrawableProperties AnimatedProperties::presented(double now) const {
    DrawableProperties p;
    p.frame = frame.presented(now);
    p.opacity = opacity.presented(now);
    p.offset = offset.presented(now);
    p.scale = scale.presented(now);
    p.rotation = rotation.presented(now);
    p.shadow = shadow.presented(now);
    p.fill = fill.presented(now);
    p.stroke = stroke.presented(now);
    p.foreground = foreground.presented(now);
    p.strokeWidth = strokeWidth.presented(now);
    p.trimFrom = trimFrom.presented(now);
    p.trimTo = trimTo.presented(now);
    return p;
}

// Takes no time, so it reports offsets still stored, including finished ones. Call `prune` first
// to learn whether motion remains.
bool AnimatedProperties::isAnimating() const {
    return frame.isAnimating() || opacity.isAnimating() || offset.isAnimating() || scale.isAnimating() ||
           rotation.isAnimating() || shadow.isAnimating() || fill.isAnimating() || stroke.isAnimating() ||
           foreground.isAnimating() || strokeWidth.isAnimating() || trimFrom.isAnimating() || trimTo.isAnimating();
}

void AnimatedProperties::prune(double now) {
    frame.prune(now);
    opacity.prune(now);
    offset.prune(now);
    scale.prune(now);
    rotation.prune(now);
    shadow.prune(now);
    fill.prune(now);
    stroke.prune(now);
    foreground.prune(now);
    strokeWidth.prune(now);
    trimFrom.prune(now);
    trimTo.prune(now);
}

}  // namespace velvane::ui
