#pragma once

#include "ui/UI.h"

namespace velvane {

// The settings form's switch: the label, then a capsule track with a sliding knob that glows in
// the tint while on. The whole row takes the tap, and the value flips under a spring.
struct QuilSwitchStyle {
    ui::Color tint;

    ui::View makeBody(const ui::ToggleConfiguration& configuration) const;
    // As a toggle style for `View::toggleStyle`.
    operator ui::ToggleStyle() const;
};

// The spring every settings control changes its value in.
ui::Animation settingsSpring();

}  // namespace velvane
