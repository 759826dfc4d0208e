#pragma once

#include "platform/desktop/DesktopView.h"

#include <functional>
#include <memory>
#include <vector>

namespace velvane::platform {

// The animations of one group: each moves a property of a view from the value it has when the
// group starts to a target, evenly over the group's duration.
class AnimationGroup {
public:
    explicit AnimationGroup(double duration) : duration_(duration) {}

    double duration() const { return duration_; }
    void animateAlphaValue(DesktopView& view, double alpha);

    // Puts every animated property `progress` (0 to 1) of the way to its target. A view that is
    // gone by then is skipped.
    void setProgress(double progress);

private:
    struct AlphaAnimation {
        std::weak_ptr<DesktopView> view;
        double from;
        double to;
    };
    double duration_;
    std::vector<AlphaAnimation> alphaAnimations_;
};

// Runs groups of animations, each with a block to run when it has completed.
class AnimationContext {
public:
    virtual ~AnimationContext() = default;
    // `changes` names the animations of a group of `duration` seconds, which then starts; once
    // every property has reached its target, `completion` runs on a later turn of the main run loop.
    virtual void runAnimationGroup(double duration, const std::function<void(AnimationGroup&)>& changes,
                                   std::function<void()> completion) = 0;
};

// Animations that move only when a test advances them.
class InMemoryAnimationContext final : public AnimationContext {
public:
    void runAnimationGroup(double duration, const std::function<void(AnimationGroup&)>& changes,
                           std::function<void()> completion) override;

    // Moves every running group on by `seconds`; a group that reaches its end completes, in the
    // order the groups started. Groups started by a completion start from their beginning.
    void advance(double seconds);
    // Advances until no group runs, completions included.
    void finishAll();

    // Durations of the groups running now, in the order they started.
    std::vector<double> runningDurations() const;
    // Durations of every group started so far, in order.
    const std::vector<double>& startedDurations() const { return startedDurations_; }

private:
    struct Running {
        std::unique_ptr<AnimationGroup> group;
        std::function<void()> completion;
        double elapsed = 0;
    };
    std::vector<Running> running_;
    std::vector<double> startedDurations_;
};

// Animations on Qt's animation timer.
class QtAnimationContext final : public AnimationContext {
public:
    void runAnimationGroup(double duration, const std::function<void(AnimationGroup&)>& changes,
                           std::function<void()> completion) override;
};

}  // namespace velvane::platform
