/*
 * Puts a speed on a logarithmic scale, hands the result to GaugeMotion as the target and draws a
 * flat fill over a paler track of the same colour.
 */
#include "dashboard/gauges/VelocityBar.h"

#include <algorithm>
#include <cmath>

#include "dashboard/gauges/GaugeMotion.h"

namespace velvane::dashboard {

using namespace ui;

double VelocityBar::targetFill() const {
    if (!(speedMBps > 0) || !std::isfinite(speedMBps)) return 0;
    // Two decades fill the bar: 30 MB/s gives 1.48 * 0.5 = 0.74, and 1000 MB/s gives 1.5, cut to
    // 1. Speeds under 1 are raised to 1, whose logarithm is 0.
    return std::clamp(std::log10(std::max(speedMBps, 1.0)) * 0.5, 0.0, 1.0);
}

View VelocityBar::body(ComponentContext& context) const {
    const GaugeMotion motion(context, targetFill(), false);
    const double fillFraction = motion.drawn();
    const Color tint = color;

    const View fill = GeometryReader([=](const GeometryProxy& proxy) {
        return View(Capsule(CornerStyle::continuous)
                        .fill(tint)
                        .frame(std::max(0.0, proxy.size.width() * fillFraction), proxy.size.height()));
    });
    const View bar = Capsule(CornerStyle::continuous)
                         .fill(tint.opacity(0.15))
                         .overlay(fill, Alignment::leading)
                         .clipShape(Capsule(CornerStyle::continuous));
    return motion.attachHandlers(bar, gaugeChangeAnimation(useSpring));
}

}  // namespace velvane::dashboard
