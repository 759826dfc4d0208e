/*
 * Runs animation groups on a context whose time moves only when the test advances it, then checks
 * which changes of activity reach an application's delegate. A group is started with its length, a
 * block that names the target alpha values and a completion. Values and completions are then read
 * between advances, so progress can be checked exactly.
 */
#include "platform/desktop/Desktop.h"

#include <gtest/gtest.h>

namespace velvane::platform {
namespace {

TEST(AnimationContextTest, AlphaMovesEvenlyAndTheCompletionRunsAtTheEnd) {
    InMemoryAnimationContext animations;
    auto view = std::make_shared<DesktopView>();
    bool completed = false;
    animations.runAnimationGroup(
        0.2, [&](AnimationGroup& group) { group.animateAlphaValue(*view, 0); }, [&] { completed = true; });
    EXPECT_DOUBLE_EQ(view->alphaValue(), 1) << "starts from where it is";

    // Steps are added up, not absolute times. Against a length of 0.2, the sums 0.05, 0.10 and
    // 0.19 leave alpha at 0.75, 0.5 and 0.05. At 0.20 the completion runs, and a further advance
    // changes nothing.
    const struct {
        double step;
        double alpha;
        bool completed;
    } steps[] = {{0.05, 0.75, false}, {0.05, 0.5, false}, {0.09, 0.05, false}, {0.01, 0, true}, {0.1, 0, true}};
    for (const auto& step : steps) {
        animations.advance(step.step);
        EXPECT_NEAR(view->alphaValue(), step.alpha, 1e-9);
        EXPECT_EQ(completed, step.completed);
    }
    EXPECT_TRUE(animations.runningDurations().empty());
}

TEST(AnimationContextTest, ACompletionCanStartTheNextGroup) {
    InMemoryAnimationContext animations;
    auto view = std::make_shared<DesktopView>();
    std::vector<std::string> events;
    animations.runAnimationGroup(
        0.15, [&](AnimationGroup& group) { group.animateAlphaValue(*view, 0); },
        [&] {
            events.push_back("out");
            // Starts a group while the context is still finishing another. The new group gets none
            // of the advance that ended the first, so alpha is still 0 afterwards and 0.075 of
            // 0.15 brings it to 0.5.
            animations.runAnimationGroup(
                0.15, [&](AnimationGroup& group) { group.animateAlphaValue(*view, 1); },
                [&] { events.push_back("in"); });
        });
    animations.advance(0.15);
    EXPECT_EQ(events, std::vector<std::string>{"out"});
    EXPECT_DOUBLE_EQ(view->alphaValue(), 0);
    EXPECT_EQ(animations.runningDurations(), std::vector<double>{0.15});
    animations.advance(0.075);
    EXPECT_NEAR(view->alphaValue(), 0.5, 1e-9);
    animations.finishAll();
    EXPECT_EQ(events, (std::vector<std::string>{"out", "in"}));
    EXPECT_DOUBLE_EQ(view->alphaValue(), 1);
    // Started lengths stay listed after their groups end, unlike the running ones.
    EXPECT_EQ(animations.startedDurations(), (std::vector<double>{0.15, 0.15}));
}

TEST(AnimationContextTest, AViewGoneBeforeTheEndIsLeftAloneAndTheCompletionStillRuns) {
    InMemoryAnimationContext animations;
    auto view = std::make_shared<DesktopView>();
    bool completed = false;
    animations.runAnimationGroup(
        0.15, [&](AnimationGroup& group) { group.animateAlphaValue(*view, 0); }, [&] { completed = true; });
    // Drops the last reference in the middle of the animation: the context must neither keep the
    // view alive nor write to it.
    view.reset();
    animations.finishAll();
    EXPECT_TRUE(completed);
}

TEST(AnimationContextTest, AGroupWithNoLengthEndsAtTheFirstAdvance) {
    InMemoryAnimationContext animations;
    auto view = std::make_shared<DesktopView>();
    bool completed = false;
    animations.runAnimationGroup(
        0, [&](AnimationGroup& group) { group.animateAlphaValue(*view, 0.25); }, [&] { completed = true; });
    EXPECT_FALSE(completed) << "never inside the call that starts it";
    // An advance of zero is enough. With no length, progress cannot be worked out as time over
    // length, so the target value has to be set outright.
    animations.advance(0);
    EXPECT_TRUE(completed);
    EXPECT_DOUBLE_EQ(view->alphaValue(), 0.25);
}

class RecordingDelegate final : public ApplicationDelegate {
public:
    void applicationDidFinishLaunching() override { events.push_back("launched"); }
    void applicationDidBecomeActive() override { events.push_back("active"); }
    std::vector<std::string> events;
};

TEST(ApplicationTest, TheDelegateHearsOfEachChangeToActive) {
    InMemoryApplication application;
    RecordingDelegate delegate;
    application.setDelegate(&delegate);
    application.finishLaunching();
    application.activateIgnoringOtherApps(true);
    // Already active, so the call is counted but the delegate hears nothing. Only after resigning
    // does a further activation report again, which gives three calls and two events.
    application.activateIgnoringOtherApps(true);
    application.resignActive();
    application.activateIgnoringOtherApps(true);
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"launched", "active", "active"}));
    EXPECT_EQ(application.activationCount(), 3);
    EXPECT_TRUE(application.isActive());
}

}  // namespace
}  // namespace velvane::platform
