#pragma once

#include <optional>
#include <vector>

#include "ui/Animatable.h"
#include "ui/Transaction.h"

namespace velvane::ui {

// One drawn property over time. Its target jumps at each change; every animated change adds a
// running offset (the value shown just before the change minus the new target) that its animation
// runs down to nothing, while offsets of earlier changes keep running. What is shown is the
// target plus all running offsets, so a change in mid-flight starts from what is on screen now,
// and a spring hands its velocity on. A change with animations disabled drops every running
// offset; a change without animation keeps them (a breathing glow goes on breathing around a
// new colour).
class AnimatedVector {
public:
    explicit AnimatedVector(AnimatableVector initial) : target_(initial), shownTarget_(initial) {}

    // Changes the target at time `now` under `transaction`. `align` adjusts the two ends of the
    // change (see Animatable::align). Returns whether the target changed.
    using Align = void (*)(AnimatableVector& from, AnimatableVector& to);
    bool setTarget(const AnimatableVector& target, const Transaction& transaction, double now,
                   Align align = nullptr);
    // Starts a motion from `from` to the current target at `now`, as an insertion or a matched
    // geometry move does.
    void animateFrom(const AnimatableVector& from, const Animation& animation, double now,
                     Align align = nullptr);

    const AnimatableVector& target() const { return target_; }
    AnimatableVector presented(double now) const;
    AnimatableVector velocity(double now) const;

    bool isAnimating() const { return !segments_.empty(); }
    // Forgets offsets that have run down by `now`.
    void prune(double now);

private:
    // A fade multiplies a running offset by a weight that goes from 1 to 0 (out) or 0 to 1 (in)
    // over its length; a spring's blend is made of them.
    struct Fade {
        bool out;
        double start;
        double length;
        double weight(double now) const;
    };
    struct Segment {
        std::optional<Animation> animation;  // none: the offset is held as it is
        double start = 0.0;
        AnimatableVector offset;
        AnimatableVector velocity;
        std::vector<Fade> fades;

        double weight(double now) const;
        bool finished(double now) const;
        AnimatableVector contribution(double now) const;
        AnimatableVector rate(double now) const;
    };
    Segment motion(const AnimatableVector& offset, const AnimatableVector& velocity,
                   const Animation& animation, double now) const;

    AnimatableVector target_;       // the value's own numbers, for telling changes apart
    AnimatableVector shownTarget_;  // the target the running offsets are added to
    std::vector<Segment> segments_;
};

// A typed drawn property.
template <class T>
class AnimatedValue {
public:
    explicit AnimatedValue(const T& initial) : vector_(Animatable<T>::toVector(initial)), target_(initial) {}

    bool setTarget(const T& target, const Transaction& transaction, double now) {
        const bool changed = vector_.setTarget(Animatable<T>::toVector(target), transaction, now, &Animatable<T>::align);
        target_ = target;
        return changed;
    }
    void animateFrom(const T& from, const Animation& animation, double now) {
        vector_.animateFrom(Animatable<T>::toVector(from), animation, now, &Animatable<T>::align);
    }
    const T& target() const { return target_; }
    T presented(double now) const {
        return vector_.isAnimating() ? Animatable<T>::fromVector(vector_.presented(now)) : target_;
    }
    bool isAnimating() const { return vector_.isAnimating(); }
    void prune(double now) { vector_.prune(now); }

private:
    AnimatedVector vector_;
    T target_;
};

}  // namespace velvane::ui
