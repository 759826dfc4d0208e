/*
 * Stacks a faint full circle, a trimmed arc and a symbol, and sets two lines of text below them.
 * GaugeMotion supplies the arc's drawn length and the bright or dim state of its glow, and its
 * handlers wrap the whole column.
 */
#include "dashboard/gauges/WidgetRingView.h"

#include "dashboard/gauges/GaugeMotion.h"

namespace velvane::dashboard {

using namespace ui;

View WidgetRingView::body(ComponentContext& context) const {
    // Runs on each body call because the constructor also stores the current target, which the
    // deferred first sweep reads. It replaces a progress that is not finite with 0 but does not
    // limit it to 0...1, so the caller keeps that range.
    const GaugeMotion motion(context, progress, true);
    const double drawnProgress = motion.drawn();
    const bool breathing = motion.isBreathing();
    const StrokeStyle line{.lineWidth = 6, .lineCap = LineCap::round, .lineJoin = LineJoin::miter, .miterLimit = 10};

    // The arc is turned by -90 degrees so that it starts at the top. It is hidden at 0 because
    // round caps could leave a dot even on an arc without length.
    const View ring = ZStack({
                                 Circle().stroke(Color::primary.opacity(0.15), line),
                                 Circle()
                                     .trim(0, drawnProgress)
                                     .stroke(activeColor, line)
                                     .rotationEffect(Angle::degrees(-90))
                                     .shadow(activeColor.opacity(breathing ? 0.8 : 0.3), breathing ? 7 : 3, 0, 0)
                                     .opacity(drawnProgress > 0 ? 1 : 0),
                                 Image::system(iconName)
                                     .font(Font::system(20))
                                     .foregroundColor(iconColor.value_or(Color::primary.opacity(0.8))),
                             })
                          .frame(56, 56);
    const View texts = VStack({.alignment = HorizontalAlignment::center, .spacing = 2},
                              {
                                  Text(valueText).font(
                                      Font::system(16, Weight::semibold, FontDesign::monospaced).monospacedDigit()),
                                  Text(title).font(Font::system(10, Weight::medium)).foregroundStyle(ShapeStyle::secondary),
                              });
    const View content = VStack({.alignment = HorizontalAlignment::center, .spacing = 12}, {ring, texts});
    // The ring's spring is a little livelier than the bars'.
    return motion.attachHandlers(content, gaugeChangeAnimation(useSpring, 0.7));
}

}  // namespace velvane::dashboard
