#pragma once

#include "ui/UI.h"
#include "ui/Color.h"
#include "ui/View.h"

namespace velvane::dashboard {

// A capsule bar for an amount out of a total: a gradient fill with a thin gloss line and a soft
// glow that breathes for as long as the bar is shown. It takes the size its caller offers.
struct QuilNeonBar {
    static constexpr const char* kind = "QuilNeonBar";

    double value = 0;
    double total = 0;
    ui::Color color;
    bool useSpring = false;

    // value / total within 0...1; 0 without a positive total or for a figure that is not finite.
    double targetRatio() const;

    ui::View body(ui::ComponentContext& context) const;
};

}  // namespace velvane::dashboard
