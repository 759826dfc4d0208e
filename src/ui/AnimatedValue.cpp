/*
 * Shows a changing value as its latest target plus a list of running offsets, each with its own
 * animation, start time and fades. Setting a target adds offsets that cancel the jump at that
 * moment, and reading sums whatever has not finished. Times passed in must share one clock, since
 * each offset measures its progress from its stored start. Reading never alters the list; pruning
 * removes finished offsets, which is also what ends the animating state.
 */
#include "ui/AnimatedValue.h"

#include <algorithm>

namespace velvane::ui {

// A fade of no length counts as complete, which avoids dividing by zero. Fading out from 2 over
// 0.5, the weight at 2.125 is 0.75.
double AnimatedVector::Fade::weight(double now) const {
    const double f = length > 0.0 ? std::clamp((now - start) / length, 0.0, 1.0) : 1.0;
    return out ? 1.0 - f : f;
}

// Weights multiply, so a segment interrupted by several blends fades by all of them.
double AnimatedVector::Segment::weight(double now) const {
    double w = 1.0;
    for (const Fade& fade : fades) w *= fade.weight(now);
    return w;
}

// A completed fade-out ends a segment whatever its animation says. It is the only end for a held
// offset, which has no animation, and for a motion that repeats for ever.
bool AnimatedVector::Segment::finished(double now) const {
    for (const Fade& fade : fades)
        if (fade.out && now >= fade.start + fade.length) return true;
    return animation && animation->progress(now - start).finished;
}

AnimatableVector AnimatedVector::Segment::contribution(double now) const {
    if (!animation) return offset * weight(now);
    const Animation::Progress p = animation->progress(now - start);
    return (offset * p.offsetShare + velocity * p.velocityShare) * weight(now);
}

// A held offset has no motion to pass on, but its zero vector keeps the component count.
AnimatableVector AnimatedVector::Segment::rate(double now) const {
    if (!animation) return offset.zeroed();
    const Animation::Progress p = animation->progress(now - start);
    return (offset * p.offsetShareRate + velocity * p.velocityShareRate) * weight(now);
}

AnimatedVector::Segment AnimatedVector::motion(const AnimatableVector& offset, const AnimatableVector& velocity,
                                               const Animation& animation, double now) const {
    Segment segment;
    segment.animation = animation;
    segment.start = now;
    segment.offset = offset;
    segment.velocity = velocity;
    return segment;
}

bool AnimatedVector::setTarget(const AnimatableVector& target, const Transaction& transaction,
                               double now, Align align) {
    // Compared with the unaligned target, so a hue borrowed in `align` is not mistaken for a
    // change. Repeating a target leaves running offsets alone, even under a transaction that
    // disables animations.
    if (target == target_) return false;
    AnimatableVector oldTarget = shownTarget_;
    AnimatableVector newTarget = target;
    if (align) align(oldTarget, newTarget);
    // Both must be read before the targets are overwritten, as they are computed from
    // `shownTarget_`.
    const AnimatableVector shownBefore = presented(now);
    const AnimatableVector velocityBefore = velocity(now);
    target_ = target;
    shownTarget_ = newTarget;

    if (transaction.disablesAnimations) {
        segments_.clear();
        return true;
    }
    const std::optional<Animation> animation = transaction.effectiveAnimation();
    if (!animation) return true;  // the target jumps; what was running keeps running around it

    // Going from 10 to 30 gives -20, so the first value shown is 30 - 20 = 10, and halfway through
    // a linear curve it is 20.
    const AnimatableVector jump = oldTarget - newTarget;
    const double blend = animation->isSpring() ? animation->blendDuration() : 0.0;
    if (blend <= 0.0 || segments_.empty()) {
        // Earlier offsets keep running; this one carries the jump, so nothing moves at once.
        segments_.push_back(motion(jump, jump.zeroed(), *animation, now));
        return true;
    }
    // Blend: the motion so far (the old target and its offsets) fades out while a spring that
    // starts from what is shown, at its velocity, fades in.
    const Fade out{true, now, blend};
    for (Segment& s : segments_) s.fades.push_back(out);
    // The earlier offsets were relative to the old target but are now added to the new one. This
    // constant offset makes up the difference while they fade.
    Segment held;
    held.offset = jump;
    held.velocity = jump.zeroed();
    held.fades.push_back(out);
    segments_.push_back(held);
    // Measured from what is shown, earlier offsets included, because this spring alone remains
    // when the blend ends.
    Segment spring = motion(shownBefore - newTarget, velocityBefore, *animation, now);
    spring.fades.push_back(Fade{false, now, blend});
    segments_.push_back(spring);
    return true;
}

void AnimatedVector::animateFrom(const AnimatableVector& from, const Animation& animation, double now,
                                 Align align) {
    AnimatableVector start = from;
    // Aligns the stored shown target itself, so a clear target takes the starting colour's hue;
    // `target_` stays as it was.
    if (align) align(start, shownTarget_);
    segments_.clear();
    segments_.push_back(motion(start - shownTarget_, start.zeroed(), animation, now));
}

// Finished segments are skipped, so the result is right even if `prune` has not run.
AnimatableVector AnimatedVector::presented(double now) const {
    AnimatableVector shown = shownTarget_;
    for (const Segment& s : segments_)
        if (!s.finished(now)) shown += s.contribution(now);
    return shown;
}

AnimatableVector AnimatedVector::velocity(double now) const {
    AnimatableVector v = shownTarget_.zeroed();
    for (const Segment& s : segments_)
        if (!s.finished(now)) v += s.rate(now);
    return v;
}

void AnimatedVector::prune(double now) {
    std::erase_if(segments_, [now](const Segment& s) { return s.finished(now); });
}

}  // namespace velvane::ui
