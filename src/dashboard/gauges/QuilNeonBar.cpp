/*
 * Draws an amount as a share of a total: the share is held inside 0...1, passed to GaugeMotion as
 * the target, and the value drawn comes back from there as a width. The fill, its gloss line and
 * its glow sit in an overlay on a faint track, and the motion handlers wrap the finished bar.
 */
#include "dashboard/gauges/QuilNeonBar.h"

#include <algorithm>
#include <cmath>

#include "dashboard/gauges/GaugeMotion.h"

namespace velvane::dashboard {

using namespace ui;

double QuilNeonBar::targetRatio() const {
    // Written as a negation so that a NaN total also gives 0.
    if (!(total > 0)) return 0;
    const double r = value / total;
    // A quotient that overflows to infinity counts as empty, not full; 12 of 8 is finite and is
    // cut to 1 below.
    if (!std::isfinite(r) || r <= 0) return 0;
    return std::min(r, 1.0);
}

View QuilNeonBar::body(ComponentContext& context) const {
    const GaugeMotion motion(context, targetRatio(), true);
    const double ratio = motion.drawn();
    const bool breathing = motion.isBreathing();
    const Color tint = color;

    const View glowingFill = GeometryReader([=](const GeometryProxy& proxy) {
        // Keeps the frame width from going below 0 if the drawn ratio does.
        const double width = std::max(0.0, proxy.size.width() * ratio);
        const double height = proxy.size.height();
        const View fill = Capsule(CornerStyle::continuous)
                              .fill(LinearGradient::of({tint.opacity(0.7), tint}, UnitPoint::leading, UnitPoint::trailing))
                              .frame(width, height);
        const View gloss = Capsule(CornerStyle::continuous)
                               .stroke(LinearGradient::of({Color::white.opacity(0.4), Color::clear}, UnitPoint::top,
                                                          UnitPoint::bottom),
                                       StrokeStyle{.lineWidth = 0.5, .lineCap = LineCap::butt, .lineJoin = LineJoin::miter,
                                                   .miterLimit = 10})
                               .frame(width, height);
        return fill.overlay(gloss).shadow(tint.opacity(breathing ? 0.8 : 0.2), breathing ? 6 : 2, 0, 0);
    });

    // The clip comes after the overlay, so the glow is cut at the track's outline as well.
    const View bar = Capsule(CornerStyle::continuous)
                         .fill(Color::primary.opacity(0.05))
                         .overlay(glowingFill, Alignment::leading)
                         .clipShape(Capsule(CornerStyle::continuous));
    return motion.attachHandlers(bar, gaugeChangeAnimation(useSpring));
}

}  // namespace velvane::dashboard
