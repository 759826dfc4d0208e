#include "dashboard/gauges/GaugeMotion.h"

#include <cmath>

#include "ui/UI.h"


namespace velvane::dashboard {

ui::Animation gaugeChangeAnimation(bool useSpring, double springDampingFraction) {
    return useSpring ? ui::Animation::spring(0.6, springDampingFraction, 0) : ui::Animation::easeOut(0.55);
}

ui::Animation breathingAnimation() { return ui::Animation::easeInOut(2.0).repeatForever(true); }

double finiteOrZero(double value) { return std::isfinite(value) ? value : 0.0; }

GaugeMotion::GaugeMotion(ui::ComponentContext& context, double target, bool hasGlow)
    : target_(finiteOrZero(target)),
      drawn_(context.state(0.0)),
      hasAppeared_(context.state(false)),
      hasGlow_(hasGlow),
      breathing_(context.state(false)),
      latestTarget_(context.state(std::make_shared<double>(0.0)).get()),
      mainQueue_(&context.mainQueue()) {
    *latestTarget_ = target_;
}

ui::View GaugeMotion::attachHandlers(ui::View view, const ui::Animation& animation) const {
    auto appear = [drawn = drawn_, hasAppeared = hasAppeared_, hasGlow = hasGlow_, breathing = breathing_, latest = latestTarget_,
                   queue = mainQueue_, animation] {
        if (hasAppeared.get()) return;
        ui::withTransaction(ui::Transaction::disabled(), [&] { drawn.set(0.0); });
        queue->async([drawn, hasAppeared, latest, animation] {
            ui::withAnimation(animation, [&] { drawn.set(*latest); });
            hasAppeared.set(true);
        });
        if (hasGlow) ui::withAnimation(breathingAnimation(), [&] { breathing.set(true); });
    };
    // Each new target moves under `animation`, which the gauge carries for changes of its drawn
    // value: the gauge keeps its size, so nothing outside it moves with it, and the gauges of one
    // snapshot (springs and ease-outs alike) and other plain changes of that turn are drawn in one
    // update.
    auto follow = [drawn = drawn_](const double&, const double& target) { drawn.set(target); };
    return view.animation(animation, drawn_.get()).onAppear(appear).onChange(target_, follow);
}

}  // namespace velvane::dashboard
