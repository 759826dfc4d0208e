/*
 * Draws a switch from a toggle's configuration and flips its binding on a tap. Colours and knob
 * position are chosen from the value read at build time, so the change shows once the view is
 * built again.
 */
#include "settings/QuilSwitchStyle.h"

namespace velvane {

using namespace ui;

Animation settingsSpring() { return Animation::spring(0.3, 0.7, 0); }

View QuilSwitchStyle::makeBody(const ToggleConfiguration& configuration) const {
    const bool on = configuration.isOn.get();
    const View track = Capsule(CornerStyle::continuous)
                           .fill(on ? tint.opacity(0.2) : Color::primary.opacity(0.06))
                           .frame(34, 20)
                           .overlay(Capsule(CornerStyle::continuous)
                                        .stroke(on ? tint.opacity(0.5) : Color::primary.opacity(0.1),
                                                StrokeStyle{.lineWidth = 1}));
    // The 14-point knob moves 7 either way from the centre of the 34-point track, which leaves 17
    // - 7 - 7 = 3 points at the end, the same gap as above and below.
    const View knob = Circle()
                          .fill(on ? tint : Color::primary.opacity(0.2))
                          .frame(14, 14)
                          .shadow(on ? tint.opacity(0.4) : Color::clear, 4, 0, 0)
                          .offset(on ? 7 : -7, 0);
    const Binding<bool> isOn = configuration.isOn;
    return HStack({
                      configuration.label.font(Font::body).foregroundStyle(ShapeStyle::primary),
                      Spacer(),
                      ZStack({track, knob}),
                  })
        .padding(Edges::vertical, 2)
        .contentShape(Rectangle())
        .onTapGesture([isOn] { withAnimation(settingsSpring(), [&] { isOn.set(!isOn.get()); }); });
}

QuilSwitchStyle::operator ToggleStyle() const {
    // Copies the style, since callers convert a temporary.
    return [style = *this](const ToggleConfiguration& configuration) { return style.makeBody(configuration); };
}

}  // namespace velvane
