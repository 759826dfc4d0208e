#pragma once
// What the three gauges share: how a drawn value sweeps in from empty on the first appearance and
// follows its target afterwards, and the glow that breathes for as long as the gauge is shown.

#include <memory>

#include "ui/Animation.h"
#include "ui/ViewState.h"

namespace velvane::dashboard {

// The change animation: a spring (response 0.6 s, blend 0) or a 0.55 s ease-out.
ui::Animation gaugeChangeAnimation(bool useSpring, double springDampingFraction = 0.8);
// The glow's swing: a 2 s ease-in-out, for ever, reversing each time.
ui::Animation breathingAnimation();

// A target that is not a finite number draws as 0.
double finiteOrZero(double value);

// The view-local state of a gauge and the handlers that move it.
class GaugeMotion {
public:
    // Claims the gauge's state: the drawn value (0), whether it has appeared (false) and, for
    // gauges with a glow, whether the glow is bright (false).
    GaugeMotion(ui::ComponentContext& context, double target, bool hasGlow);

    double drawn() const { return drawn_.get(); }
    bool isBreathing() const { return hasGlow_ && breathing_.get(); }

    // The view with the appearance handler (empty at once, the target on a later turn of the
    // main queue under `animation`, the glow switched on) and the change handler (each new
    // target under `animation`).
    ui::View attachHandlers(ui::View view, const ui::Animation& animation) const;

private:
    double target_;
    ui::State<double> drawn_;
    ui::State<bool> hasAppeared_;
    bool hasGlow_;
    ui::State<bool> breathing_;   // claimed by every gauge, used by those with a glow
    // The latest target, read by the deferred sweep when it runs; changing it draws nothing.
    std::shared_ptr<double> latestTarget_;
    platform::DispatchQueue* mainQueue_;
};

}  // namespace velvane::dashboard
