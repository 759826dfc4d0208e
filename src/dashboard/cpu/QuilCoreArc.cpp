/*
 * Draws one core's load as a ring with the core's number below it. body bounds the usage, hands it
 * to GaugeMotion, draws the value the motion gives back and attaches the motion's handlers to the
 * ring.
 */
#include "dashboard/cpu/QuilCoreArc.h"

#include <algorithm>
#include <cmath>

#include "dashboard/gauges/GaugeMotion.h"

namespace velvane::dashboard {

using namespace ui;

double QuilCoreArc::heldUsage(double usage) {
    // clamp would return NaN unchanged, and it would then reach the trim and the shadow.
    if (std::isnan(usage)) return 0;
    return std::clamp(usage, 0.0, 100.0);
}

View QuilCoreArc::body(ComponentContext& context) const {
    const GaugeMotion motion(context, heldUsage(usage), false);
    // Bounded again because this value comes from the motion. A drawn 50 gives a half ring and a
    // glow of 0.5 * 0.8 = 0.4 opacity.
    const double fraction = heldUsage(motion.drawn()) / 100;
    const StrokeStyle track{.lineWidth = 4.5, .lineCap = LineCap::butt, .lineJoin = LineJoin::miter, .miterLimit = 10};
    const StrokeStyle arc{.lineWidth = 4.5, .lineCap = LineCap::round, .lineJoin = LineJoin::miter, .miterLimit = 10};

    // The quarter turn back moves the arc's start from the right-hand side to the top.
    const View ring = ZStack({
                                 Circle().stroke(Color::primary.opacity(0.1), track),
                                 Circle()
                                     .trim(0, fraction)
                                     .stroke(color, arc)
                                     .rotationEffect(Angle::degrees(-90))
                                     .shadow(color.opacity(fraction * 0.8), 5, 0, 0),
                             })
                          .frame(38, 38);
    const View label = Text(QString::fromUtf8(QuilCoreArcTexts::coreLabel).arg(index))
                           .font(Font::system(10, Weight::medium))
                           .foregroundStyle(ShapeStyle::secondary);
    return VStack({.alignment = HorizontalAlignment::center, .spacing = 8},
                  {motion.attachHandlers(ring, Animation::easeOut(0.35)), label});
}

}  // namespace velvane::dashboard
