#pragma once

#include <QString>

#include <optional>

#include "ui/UI.h"
#include "ui/Color.h"
#include "ui/View.h"

namespace velvane::dashboard {

// A 56-point progress ring with a symbol in its centre and, below it, a value and a caption. The
// arc's glow breathes for as long as the ring is shown.
struct WidgetRingView {
    static constexpr const char* kind = "WidgetRingView";

    QString title;
    QString valueText;
    QString iconName;
    std::optional<ui::Color> iconColor;   // absent: the primary colour at opacity 0.8
    double progress = 0;                   // of the full circle, 0...1
    ui::Color activeColor;
    bool useSpring = false;

    ui::View body(ui::ComponentContext& context) const;
};

}  // namespace velvane::dashboard
