#pragma once

#include "ui/Color.h"
#include "ui/UI.h"
#include "ui/View.h"

namespace velvane::dashboard {

// The ring of one core: a 38-point track with the core's load as an arc from the top, clockwise,
// whose glow grows with the load, and "Core N" under it. The arc sweeps in from empty on the
// first appearance and eases to each later load in 0.35 s.
struct QuilCoreArc {
    static constexpr const char* kind = "QuilCoreArc";

    double usage = 0;   // busy percentage, 0...100
    ui::Color color;
    int index = 0;      // the core number in the label

    // The load as drawn: held inside 0...100, 0 for a figure that is not a number.
    static double heldUsage(double usage);

    ui::View body(ui::ComponentContext& context) const;
};

// The texts of the core ring.
struct QuilCoreArcTexts {
    static constexpr const char* coreLabel = "Core %1";
};

}  // namespace velvane::dashboard
