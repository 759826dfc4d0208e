/*
 * Works out how much of a starting offset and velocity is left at a given time after a change.
 * Curves and springs are both reduced to shares and their rates per second, which the caller
 * scales by its own offset and velocity. A single run ends with zero shares and the finished flag;
 * a repeating one of positive length never finishes by itself.
 */
#include "ui/Animation.h"

#include <algorithm>
#include <cmath>

namespace velvane::ui {

// A negative duration becomes zero, which `progress` treats as finished at once.
Animation Animation::curve(TimingCurve curve, double duration) {
    return Animation(Curve{curve, std::max(0.0, duration)});
}

Animation Animation::spring(double response, double dampingFraction, double blendDuration) {
    Animation animation(Spring(response, dampingFraction));
    animation.blendDuration_ = std::max(0.0, blendDuration);
    return animation;
}

Animation Animation::repeatForever(bool autoreverses) const {
    Animation animation = *this;
    animation.repeats_ = true;
    animation.autoreverses_ = autoreverses;
    return animation;
}

double Animation::duration() const {
    if (const auto* c = std::get_if<Curve>(&motion_)) return c->duration;
    return std::get<Spring>(motion_).settlingDuration();
}

// Returns the share of the change completed and writes its rate per second to `rate`.
double Animation::runProgress(double runElapsed, double& rate) const {
    if (const auto* c = std::get_if<Curve>(&motion_)) {
        if (c->duration <= 0.0) {
            rate = 0.0;
            return 1.0;
        }
        const double fraction = std::clamp(runElapsed / c->duration, 0.0, 1.0);
        // The slope is per unit of time fraction, so dividing by the duration makes it per second.
        rate = c->curve.slope(fraction) / c->duration;
        return c->curve.value(fraction);
    }
    // The spring starts one unit away at rest; its displacement is the share still to go, hence
    // the subtraction and the changed sign.
    const Spring::Motion m = std::get<Spring>(motion_).motion(runElapsed, 1.0, 0.0);
    rate = -m.velocity;
    return 1.0 - m.displacement;
}

Animation::Progress Animation::progress(double elapsed) const {
    elapsed = std::max(0.0, elapsed);
    const double run = duration();
    if (!repeats_) {
        if (const auto* spring = std::get_if<Spring>(&motion_)) {
            // A unit offset and a unit velocity are run separately so that the caller can scale
            // each and add them.
            const Spring::Motion fromOffset = spring->motion(elapsed, 1.0, 0.0);
            const Spring::Motion fromVelocity = spring->motion(elapsed, 0.0, 1.0);
            const bool finished = elapsed >= spring->settlingDuration();
            if (finished) return {};
            return {fromOffset.displacement, fromVelocity.displacement, fromOffset.velocity,
                    fromVelocity.velocity, false};
        }
        if (elapsed >= run) return {};
        double rate = 0.0;
        const double done = runProgress(elapsed, rate);
        // A linear curve of 2 seconds at 0.5 has done 0.25, leaving an offset share of 0.75 that
        // changes by -0.5 per second.
        return {1.0 - done, 0.0, -rate, 0.0, false};
    }
    // A repetition starts again from the old value; a reversed one plays the run backwards in
    // time, from the new value back to the old one. Velocity carried into a repeating animation
    // is not repeated.
    if (run <= 0.0) return {};
    const double cycles = elapsed / run;
    const double index = std::floor(cycles);
    const double within = (cycles - index) * run;
    // Odd runs play backwards. With runs of 1 second, 1.25 falls in run 1 at 0.25, so the curve is
    // read at 0.75.
    const bool backwards = autoreverses_ && std::fmod(index, 2.0) == 1.0;
    double rate = 0.0;
    const double done = runProgress(backwards ? run - within : within, rate);
    // Backwards, the completed share shrinks as time passes, so the remaining offset grows and its
    // rate keeps the sign of the curve's.
    return {1.0 - done, 0.0, backwards ? rate : -rate, 0.0, false};
}

}  // namespace velvane::ui
