#pragma once

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

#include "ui/Layout.h"
#include "ui/ViewState.h"

namespace velvane::ui {

// The controls the views use. Their look follows settings in the environment, set on any view
// above them with View's control modifiers: the button style, the control size, the tint, the
// toggle style and whether controls are enabled (`.buttonStyle(ButtonStyle::plain)`).

enum class ButtonStyle {
    plain,               // the label alone, as drawn (the default)
    borderedProminent,   // the label in white on a rounded fill of the tint
    link,                // the label in the link colour, without chrome
};
enum class ControlSize { mini, small, regular, large };

// Reading the settings, for controls and styles written elsewhere.
bool isEnabled(const Environment& environment);
ControlSize controlSizeOf(const Environment& environment);
Color tintOf(const Environment& environment);

// Runs `action` on a click (press and release on the button).
View Button(View label, std::function<void()> action);
View Button(const QString& title, std::function<void()> action);

// A switch. Its look comes from the toggle style in force (ToggleStyle): a function from the label
// and the two-way binding to the value to the view that draws and operates the switch.
struct ToggleConfiguration {
    View label;
    Binding<bool> isOn;
};
View Toggle(View label, Binding<bool> isOn);

// A value moved by a step within a range with two small arrows after the label; the value
// never leaves the range.
struct StepperRange {
    double lower;
    double upper;
};
View Stepper(View label, Binding<double> value, StepperRange range, double step);

// An indeterminate progress indicator: a spinning arc, sized by the control size (mini 10,
// small 16, regular 32 and large 32 points).
View ProgressSpinner();

// Opens `destination` with the desktop's default handler when clicked (for a mail address, the
// user's mail program); drawn in the link style.
View Link(View label, QUrl destination);
// How links open their destination; tests set another.
using OpenURL = std::function<void(const QUrl&)>;
inline const Key<OpenURL> openURLKey{nullptr, "openURL"};

}  // namespace velvane::ui
