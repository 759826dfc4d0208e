/*
 * Builds the standard controls out of plain shapes, stacks and tap gestures. Modifiers such as
 * buttonStyle and disabled only write a value into the environment under a private key; the
 * controls read those keys when their component body runs, so a modifier has to wrap a control to
 * affect it. Values the user changes live behind bindings, which the tap handlers read again at
 * the moment of the tap. A disabled control keeps its views and gestures but is dimmed and ignores
 * taps.
 */
#include "ui/Controls.h"

#include <QDesktopServices>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velvane::ui {
namespace {

const Key<ButtonStyle> buttonStyleKey{ButtonStyle::plain, "buttonStyle"};
const Key<ControlSize> controlSizeKey{ControlSize::regular, "controlSize"};
const Key<std::optional<Color>> tintKey{std::nullopt, "tint"};
const Key<bool> disabledKey{false, "disabled"};
// An empty style means that Toggle falls back to standardSwitch.
const Key<ToggleStyle> toggleStyleKey{nullptr, "toggleStyle"};

// Controls that are off draw at this opacity.
constexpr double disabledOpacity = 0.5;

// A view that reads the environment where it is built.
View withEnvironment(const char* kind, std::function<View(const Environment&)> body) {
    // The body is owned by the component's closure because it runs later, once the environment
    // around the view is known.
    return Component(kind, [body = std::move(body)](ComponentContext& c) { return body(c.environment()); });
}

// Padding and corner radius of a prominent button's fill, by control size.
struct ProminentMetrics {
    double horizontal, vertical, cornerRadius;
};
ProminentMetrics prominentMetrics(ControlSize size) {
    switch (size) {
    case ControlSize::mini: return {4, 1, 3};
    case ControlSize::small: return {6, 2, 4};
    case ControlSize::regular: return {8, 3, 5};
    case ControlSize::large: return {12, 6, 6};
    }
    return {8, 3, 5};
}

View styledLabel(const View& label, ButtonStyle style, const Environment& environment) {
    switch (style) {
    case ButtonStyle::plain: return label;
    case ButtonStyle::link: return label.foregroundColor(Color::blue);
    case ButtonStyle::borderedProminent: {
        const ProminentMetrics m = prominentMetrics(controlSizeOf(environment));
        // The padding comes before the background so that the fill covers it too: a regular
        // button's fill reaches 8 points past the label on the left and right, and 3 above and
        // below.
        return label.foregroundColor(Color::white)
            .padding(EdgeInsets{m.vertical, m.horizontal, m.vertical, m.horizontal})
            .background(RoundedRectangle(m.cornerRadius, CornerStyle::continuous).fill(tintOf(environment)));
    }
    }
    return label;
}

// A filled triangle pointing up or down inside its frame.
Shape arrow(bool up) {
    return Path([up](const QRectF& r) {
        QPainterPath p;
        // Y grows downwards here, so the top edge is the smaller coordinate and an upward arrow
        // has its tip there.
        const double tip = up ? r.top() : r.bottom();
        const double base = up ? r.bottom() : r.top();
        p.moveTo(r.left(), base);
        p.lineTo(r.center().x(), tip);
        p.lineTo(r.right(), base);
        p.closeSubpath();
        return p;
    });
}

// The platform's standard switch.
View standardSwitch(const ToggleConfiguration& configuration) {
    const bool on = configuration.isOn.get();
    const Color accent = Color::accent;
    const View track = Capsule().fill(on ? ShapeStyle(accent) : ShapeStyle(Color::primary.opacity(0.1))).frame(26, 15);
    // With the knob centred in the 26 by 15 track, a shift of 5.5 puts its edges at 12 and 25,
    // leaving the same 1 point gap at the end as above and below.
    const View knob = Circle().fill(Color::white).shadow(Color::black.opacity(0.3), 1).frame(13, 13).offset(on ? 5.5 : -5.5, 0);
    const Binding<bool> isOn = configuration.isOn;
    // The rectangular content shape lets the whole row take the tap, including the empty stretch
    // made by the spacer. The handler negates the binding's value at tap time, not the one the
    // switch was drawn with.
    return HStack({configuration.label, Spacer(), ZStack({track, knob})})
        .contentShape(Rectangle())
        .onTapGesture([isOn] { isOn.set(!isOn.get()); });
}

double clampedToRange(double value, StepperRange range) {
    // NaN needs its own case, since it compares false with both bounds and std::clamp would hand
    // it back unchanged. The lower bound must not exceed the upper one, as std::clamp requires.
    return std::isnan(value) ? range.lower : std::clamp(value, range.lower, range.upper);
}

double spinnerSide(ControlSize size) {
    switch (size) {
    case ControlSize::mini: return 10;
    case ControlSize::small: return 16;
    case ControlSize::regular:
    case ControlSize::large: return 32;
    }
    return 32;
}

}  // namespace

View View::buttonStyle(ButtonStyle style) const {
    return transformEnvironment([style](Environment& e) { e.extensions.set(buttonStyleKey, style); });
}

View View::controlSize(ControlSize size) const {
    return transformEnvironment([size](Environment& e) { e.extensions.set(controlSizeKey, size); });
}

View View::tint(const Color& color) const {
    return transformEnvironment([color](Environment& e) { e.extensions.set(tintKey, std::optional<Color>(color)); });
}

View View::disabled(bool isDisabled) const {
    return transformEnvironment([isDisabled](Environment& e) {
        // Disabling accumulates: once the flag is set around a view, disabled(false) further in
        // cannot clear it.
        e.extensions.set(disabledKey, e.extensions.get(disabledKey) || isDisabled);
    });
}

View View::toggleStyle(ToggleStyle style) const {
    return transformEnvironment([style = std::move(style)](Environment& e) { e.extensions.set(toggleStyleKey, style); });
}

bool isEnabled(const Environment& environment) { return !environment.extensions.get(disabledKey); }
ControlSize controlSizeOf(const Environment& environment) { return environment.extensions.get(controlSizeKey); }
// The tint stays unset by default so that the accent colour is chosen here, at the point of use.
Color tintOf(const Environment& environment) { return environment.extensions.get(tintKey).value_or(Color::accent); }

View Button(View label, std::function<void()> action) {
    return withEnvironment("Button", [label = std::move(label), action = std::move(action)](const Environment& e) {
        const bool enabled = isEnabled(e);
        // The same nodes whether enabled or not, so that a change of state does not replace them.
        return styledLabel(label, e.extensions.get(buttonStyleKey), e)
            .opacity(enabled ? 1.0 : disabledOpacity)
            .onTapGesture([enabled, action] {
                if (enabled && action) action();
            });
    });
}

View Button(const QString& title, std::function<void()> action) { return Button(Text(title), std::move(action)); }

View Toggle(View label, Binding<bool> isOn) {
    return withEnvironment("Toggle", [label = std::move(label), isOn = std::move(isOn)](const Environment& e) {
        const bool enabled = isEnabled(e);
        // A disabled toggle still reads the real value but gets a setter that does nothing, so a
        // custom style cannot change the value even though it knows nothing of the disabled state.
        const Binding<bool> binding = enabled ? isOn : Binding<bool>{isOn.get, [](bool) {}};
        const ToggleStyle& style = e.extensions.get(toggleStyleKey);
        const ToggleConfiguration configuration{label, binding};
        return (style ? style(configuration) : standardSwitch(configuration)).opacity(enabled ? 1.0 : disabledOpacity);
    });
}

View Stepper(View label, Binding<double> value, StepperRange range, double step) {
    return withEnvironment("Stepper", [label = std::move(label), value = std::move(value), range, step](const Environment& e) {
        const bool enabled = isEnabled(e);
        // A value outside the range (stored by hand, say) steps from the nearest bound.
        const double current = clampedToRange(value.get(), range);
        // An arrow goes inactive at its own bound: in a range of 0 to 10, a stored 15 counts as
        // 10, so only the down arrow works.
        const bool canIncrement = enabled && current < range.upper;
        const bool canDecrement = enabled && current > range.lower;
        // The small arrow sits in a 15 by 11 frame, and the content shape makes that whole frame
        // the tap target. The tap handler copies what it needs, because it outlives this body and
        // its locals.
        auto half = [&](bool up, bool active) {
            return arrow(up)
                .fill(Color::primary.opacity(active ? 0.85 : 0.25))
                .frame(7, 4)
                .frame(15, 11)
                .contentShape(Rectangle())
                .onTapGesture([value, range, step, up, active] {
                    if (!active) return;
                    // Clamped before the step and again after it: in a range of 0 to 10 with a
                    // step of 3, a stored 15 steps down to 7, while 9 steps up to 10 rather than
                    // 12.
                    const double moved = clampedToRange(value.get(), range) + (up ? step : -step);
                    value.set(std::clamp(moved, range.lower, range.upper));
                });
        };
        const View arrows = VStack(VStackOptions{HorizontalAlignment::center, 0}, {half(true, canIncrement), half(false, canDecrement)})
                                .background(RoundedRectangle(4, CornerStyle::continuous)
                                                .fill(Color::controlBackground)
                                                .overlay(RoundedRectangle(4, CornerStyle::continuous).stroke(Color::separator, 1)));
        return HStack({label, arrows}).opacity(enabled ? 1.0 : disabledOpacity);
    });
}

View ProgressSpinner() {
    return Component("ProgressSpinner", [](ComponentContext& c) {
        const State<bool> spinning = c.state(false);
        const double side = spinnerSide(controlSizeOf(c.environment()));
        // An eighth of the side, but at least 1.5: a side of 32 gives a line of 4, while 10 would
        // give 1.25 and is raised. Half the line is then used as padding, because a stroke
        // straddles its path and would otherwise spill out of the frame.
        const double line = std::max(1.5, side / 8);
        return Circle()
            .trim(0, 0.75)
            .stroke(Color::secondary, StrokeStyle{line, LineCap::round})
            .padding(line / 2)
            .rotationEffect(Angle::ofRadians(spinning.get() ? 2 * std::numbers::pi : 0))
            .frame(side, side)
            .onAppear([spinning] {
                // The state starts false so that there is a change to animate once the view
                // appears. The angle runs from 0 to a full turn, which look the same, so each
                // repeat joins the next without a jump.
                withAnimation(Animation::linear(1.0).repeatForever(false), [&] { spinning.set(true); });
            });
    });
}

View Link(View label, QUrl destination) {
    return withEnvironment("Link", [label = std::move(label), destination = std::move(destination)](const Environment& e) {
        const OpenURL& open = e.extensions.get(openURLKey);
        // An opener set in the environment takes precedence; without one, the desktop's default
        // handler opens the address.
        const OpenURL opener = open ? open : [](const QUrl& url) { QDesktopServices::openUrl(url); };
        // The link style is set right around the button, so it wins over a button style set
        // further out. Going through Button also gives the link its disabled behaviour.
        return Button(label, [opener, destination] { opener(destination); }).buttonStyle(ButtonStyle::link);
    });
}

}  // namespace velvane::ui
