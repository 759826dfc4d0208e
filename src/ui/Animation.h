#pragma once

#include <variant>

#include "ui/Spring.h"
#include "ui/TimingCurve.h"

namespace velvane::ui {

// How a change moves on screen: a timing curve over a duration, or a spring; optionally
// repeating for ever, each repetition reversing the previous one.
//
// An animation is applied to a jump of a drawn value: at the change the value jumps to its new
// target and the animation carries an offset, the old value minus the new one, that it runs down
// to nothing. `progress` gives, for the time since the change, how much of that offset (and of a
// starting velocity, for springs) is still shown.
class Animation {
public:
    static Animation linear(double duration) { return curve(TimingCurve::linear(), duration); }
    static Animation easeIn(double duration) { return curve(TimingCurve::easeIn(), duration); }
    static Animation easeOut(double duration) { return curve(TimingCurve::easeOut(), duration); }
    static Animation easeInOut(double duration) { return curve(TimingCurve::easeInOut(), duration); }
    static Animation curve(TimingCurve curve, double duration);
    // `blendDuration`: for this long after the change, the motion that was running before it is
    // faded into the spring's, so that interrupting one spring with another has no kink.
    static Animation spring(double response, double dampingFraction, double blendDuration = 0.0);

    // The same animation, repeating for ever; with `autoreverses` every second run plays backwards.
    Animation repeatForever(bool autoreverses = true) const;

    bool isSpring() const { return std::holds_alternative<Spring>(motion_); }
    double blendDuration() const { return blendDuration_; }
    // One run: the curve's duration, or the time the spring takes to settle.
    double duration() const;

    struct Progress {
        // Share of the starting offset still shown, and of the starting velocity (springs only),
        // such that shown = target + offsetShare·offset + velocityShare·velocity.
        double offsetShare = 0.0;
        double velocityShare = 0.0;
        // Their rates of change per second, for handing the velocity on.
        double offsetShareRate = 0.0;
        double velocityShareRate = 0.0;
        bool finished = true;
    };
    Progress progress(double elapsed) const;

    friend bool operator==(const Animation&, const Animation&) = default;

private:
    struct Curve {
        TimingCurve curve;
        double duration;
        friend bool operator==(const Curve&, const Curve&) = default;
    };
    using Motion = std::variant<Curve, Spring>;
    explicit Animation(Motion motion) : motion_(motion) {}

    // Share of the change completed by one forward run at time fraction f, and its rate per second.
    double runProgress(double runElapsed, double& rate) const;

    Motion motion_;
    double blendDuration_ = 0.0;
    bool repeats_ = false;
    bool autoreverses_ = false;
};

}  // namespace velvane::ui
