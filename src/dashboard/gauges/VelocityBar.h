#pragma once

#include "ui/UI.h"
#include "ui/Color.h"
#include "ui/View.h"

namespace velvane::dashboard {

// A capsule bar for a throughput in MB/s on a logarithmic scale: 1 MB/s and below is empty,
// 10 MB/s half full, 100 MB/s and above full. No glow. It takes the size its caller offers.
struct VelocityBar {
    static constexpr const char* kind = "VelocityBar";

    double speedMBps = 0;
    ui::Color color;
    bool useSpring = false;

    // log10(speed) / 2 within 0...1; 0 for no speed, a negative one or one that is not finite.
    double targetFill() const;

    ui::View body(ui::ComponentContext& context) const;
};

}  // namespace velvane::dashboard
