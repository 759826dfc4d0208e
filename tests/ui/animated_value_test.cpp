/*
 * Checks what AnimatedValue shows at given times after its target changes, for numbers, colours
 * and geometry. The tests pass times in directly, so nothing waits on a real clock: setTarget
 * takes a value, a transaction and the time of the change, and presented is then sampled at chosen
 * moments. Expected values come from the timing curves and springs themselves. The central idea is
 * that a change in mid-flight continues from what is shown rather than jumping. The last test
 * covers how withAnimation and withTransaction set and restore the current transaction.
 */
#include <gtest/gtest.h>

#include "ui/AnimatedValue.h"
#include "ui/Transaction.h"

namespace velvane::ui {
namespace {

// Carries no animation, so a change made with it moves the target at once.
const Transaction plain{};

Transaction animated(const Animation& a) { return Transaction::animated(a); }

TEST(AnimatedValue, PlainChangeShowsAtOnce) {
    AnimatedValue<double> value(10.0);
    EXPECT_TRUE(value.setTarget(20.0, plain, 1.0));
    EXPECT_EQ(value.presented(1.0), 20.0);
    EXPECT_FALSE(value.isAnimating());
    EXPECT_FALSE(value.setTarget(20.0, animated(Animation::linear(1)), 2.0)) << "an equal value is no change";
    EXPECT_FALSE(value.isAnimating());
}

TEST(AnimatedValue, AnimatedChangeStartsFromTheOldValueAndFollowsTheCurve) {
    AnimatedValue<double> value(0.0);
    value.setTarget(100.0, animated(Animation::easeOut(0.55)), 10.0);
    for (double t : {0.0, 0.1, 0.3, 0.5}) {
        // The curve takes progress from 0 to 1, so elapsed time is divided by the duration of 0.55
        // s.
        EXPECT_NEAR(value.presented(10.0 + t), 100.0 * TimingCurve::easeOut().value(t / 0.55), 1e-9) << t;
    }
    EXPECT_EQ(value.presented(10.55), 100.0);
    // The finished motion is dropped by prune, after which the value counts as at rest.
    value.prune(10.55);
    EXPECT_FALSE(value.isAnimating());
}

TEST(AnimatedValue, ChangeInMidFlightStartsFromWhatIsShown) {
    AnimatedValue<double> value(0.0);
    value.setTarget(100.0, animated(Animation::easeOut(1.0)), 0.0);
    const double shownBefore = value.presented(0.4);
    value.setTarget(-50.0, animated(Animation::easeInOut(1.0)), 0.4);
    EXPECT_NEAR(value.presented(0.4), shownBefore, 1e-9);
    // Each change runs its own jump down: the first from 0 to 100, the second from 100 to -50.
    for (double t : {0.5, 0.9, 1.2}) {
        // What is left of the first change: -100 at its start, 0 once its second is over. The
        // clamp holds it at 0 for t = 1.2, where the curve would otherwise be asked for progress
        // beyond 1.
        const double first = -100.0 * (1.0 - TimingCurve::easeOut().value(std::min(t, 1.0)));
        // The second change begins at 0.4 with the full offset 100 - (-50) = 150. At that moment
        // the sum is -50 + first + 150, which is 100 + first, just what was shown before, so
        // nothing jumps.
        const double second = 150.0 * (1.0 - TimingCurve::easeInOut().value(t - 0.4));
        EXPECT_NEAR(value.presented(t), -50.0 + first + second, 1e-9) << t;
    }
    EXPECT_EQ(value.presented(1.4), -50.0);
}

TEST(AnimatedValue, SpringRetargetKeepsPositionAndVelocity) {
    const Animation spring = Animation::spring(0.6, 0.8);
    AnimatedValue<double> value(0.0);
    value.setTarget(100.0, animated(spring), 0.0);
    const double h = 1e-5;
    const double at = 0.15;
    const double shown = value.presented(at);
    // The slope is measured just before the new target is set, and after it the slope is taken
    // forwards from the same moment. The two must agree within 1 %.
    const double velocity = (value.presented(at) - value.presented(at - h)) / h;
    value.setTarget(40.0, animated(spring), at);
    EXPECT_NEAR(value.presented(at), shown, 1e-9);
    EXPECT_NEAR((value.presented(at + h) - value.presented(at)) / h, velocity, 1e-2 * std::abs(velocity));
    // One spring retargeted in flight moves as a fresh spring from the shown state.
    const Spring reference(0.6, 0.8);
    for (double t : {0.05, 0.2, 0.5}) {
        // A spring works on the distance from its target, so the shown value goes in as shown - 40
        // and 40 is added back to the result.
        const double expected = 40.0 + reference.motion(t, shown - 40.0, velocity).displacement;
        EXPECT_NEAR(value.presented(at + t), expected, 1e-2) << t;
    }
}

TEST(AnimatedValue, DisabledAnimationsStopWhatIsMoving) {
    AnimatedValue<double> offset(0.0);
    offset.setTarget(8.0, animated(Animation::linear(1.0)), 0.0);
    offset.setTarget(0.0, animated(Animation::linear(1.0)), 0.0);  // a slide back, as the graph does
    // The two slides cancel out: at time t they leave -8 * (1 - t) and 8 * (1 - t), so the value
    // stays at 0 while both are still running. The jump below must therefore clear motions that
    // cannot be seen in the value.
    ASSERT_TRUE(offset.isAnimating());
    offset.setTarget(8.0, Transaction::disabled(), 0.5);
    EXPECT_EQ(offset.presented(0.5), 8.0);
    EXPECT_FALSE(offset.isAnimating());
    // A transaction that carries an animation but disables animations also jumps.
    offset.setTarget(3.0, Transaction{Animation::linear(1.0), true}, 0.6);
    EXPECT_EQ(offset.presented(0.6), 3.0);
}

TEST(AnimatedValue, PlainChangeKeepsARepeatingAnimationRunning) {
    const Animation breathing = Animation::easeInOut(2.0).repeatForever(true);
    AnimatedValue<double> radius(2.0);
    // One swing takes 2 s and then reverses, so a full cycle is 4 s: 2 at the start, 4 at 1 s, 6
    // at 2 s and 2 again at 4 s.
    radius.setTarget(6.0, animated(breathing), 0.0);
    EXPECT_NEAR(radius.presented(1.0), 4.0, 1e-9);
    EXPECT_NEAR(radius.presented(2.0), 6.0, 1e-9);
    EXPECT_NEAR(radius.presented(4.0), 2.0, 1e-9);
    // The same swing, now around a new target.
    radius.setTarget(7.0, plain, 5.0);
    EXPECT_NEAR(radius.presented(6.0), 7.0, 1e-9);
    // The phase still counts from time 0. At 6 s the swing is at its far end and shows the target
    // 7; at 8 s it is at its near end, 4 below, at 3.
    EXPECT_NEAR(radius.presented(8.0), 3.0, 1e-9);
    // A motion that repeats forever has no end, so prune keeps it however late it is called.
    radius.prune(1000.0);
    EXPECT_TRUE(radius.isAnimating());
}

TEST(AnimatedValue, ColourFadesInFromClearOnItsOwnHue) {
    AnimatedValue<QColor> glow(QColor::fromRgbF(0, 0, 0, 0));
    const QColor tint = QColor::fromRgbF(0.0f, 0.85f, 0.45f, 0.4f);
    glow.setTarget(tint, animated(Animation::linear(1.0)), 0.0);
    const QColor half = glow.presented(0.5);
    // Green is already at its full 0.85 halfway through, and only alpha is at half, 0.2 of 0.4.
    // Mixing the channels plainly with the clear black would give 0.425 and a dark tinge.
    EXPECT_NEAR(half.greenF(), 0.85, 1e-3);
    EXPECT_NEAR(half.blueF(), 0.45, 1e-3);
    EXPECT_NEAR(half.alphaF(), 0.2, 1e-3);
    // And back out to clear, still on the hue.
    glow.setTarget(QColor::fromRgbF(0, 0, 0, 0), animated(Animation::linear(1.0)), 2.0);
    // On the way out the hue comes from the old colour, since the clear target has none to show.
    // Half a second into the fade, alpha is again 0.2.
    EXPECT_NEAR(glow.presented(2.5).greenF(), 0.85, 1e-3);
    EXPECT_NEAR(glow.presented(2.5).alphaF(), 0.2, 1e-3);
}

TEST(AnimatedValue, OpacityPulseOfAColourSurvivesAHueChange) {
    const Animation breathing = Animation::easeInOut(2.0).repeatForever(true);
    AnimatedValue<QColor> glow(QColor::fromRgbF(0, 1, 0, 0.2f));
    glow.setTarget(QColor::fromRgbF(0, 1, 0, 0.8f), animated(breathing), 0.0);
    glow.setTarget(QColor::fromRgbF(1, 0.5f, 0, 0.8f), plain, 0.5);  // the bar turns orange
    const QColor atRest = glow.presented(4.0);                     // back at the dim end
    EXPECT_NEAR(atRest.redF(), 1.0, 1e-3);
    EXPECT_NEAR(atRest.greenF(), 0.5, 1e-3);
    EXPECT_NEAR(atRest.alphaF(), 0.2, 1e-3);
    // At 6 s the pulse is at its bright end. The plain change replaced the hue but left the alpha
    // swing from 0.2 to 0.8 and its timing alone.
    EXPECT_NEAR(glow.presented(6.0).alphaF(), 0.8, 1e-3);
}

TEST(AnimatedValue, RectAndPointMoveComponentWise) {
    AnimatedValue<QRectF> frame(QRectF(0, 0, 10, 20));
    frame.setTarget(QRectF(100, 50, 30, 40), animated(Animation::linear(2.0)), 0.0);
    // Halfway through, each component has covered half its own distance: x goes from 0 to 50, the
    // width from 10 to 20, the height from 20 to 30.
    EXPECT_EQ(frame.presented(1.0), QRectF(50, 25, 20, 30));
    AnimatedValue<QPointF> point(QPointF(-4, 4));
    point.setTarget(QPointF(4, -4), animated(Animation::linear(1.0)), 0.0);
    EXPECT_EQ(point.presented(0.25), QPointF(-2, 2));
    AnimatedValue<QSizeF> size(QSizeF(0, 0));
    size.setTarget(QSizeF(8, 2), animated(Animation::linear(1.0)), 0.0);
    EXPECT_EQ(size.presented(0.5), QSizeF(4, 1));
}

TEST(AnimatedValue, SpringBlendFadesTheOldMotionIntoTheNew) {
    const double blend = 0.3;
    AnimatedValue<double> value(0.0);
    value.setTarget(100.0, animated(Animation::linear(1.0)), 0.0);
    const double h = 1e-6;
    const double at = 0.5;
    const double shown = value.presented(at);
    // Taken before the new target is set, while the linear motion still runs alone: it shows 50 at
    // 0.5 s and moves at 100 per second.
    const double velocity = (value.presented(at) - value.presented(at - h)) / h;
    value.setTarget(20.0, animated(Animation::spring(0.5, 1.0, blend)), at);
    EXPECT_NEAR(value.presented(at), shown, 1e-9);
    // Past the blend only the spring is left, started from what was shown, at its velocity.
    const Spring spring(0.5, 1.0);
    for (double t : {blend, blend + 0.1, blend + 0.4}) {
        EXPECT_NEAR(value.presented(at + t), 20.0 + spring.motion(t, shown - 20.0, velocity).displacement, 1e-3) << t;
    }
    // Halfway through the blend the two motions are mixed evenly.
    const double oldMotion = 100.0 - 100.0 * (1.0 - (at + blend / 2));
    // The old motion keeps heading for 100 during the blend and would be at 65 by 0.65 s. The
    // spring has run for 0.15 s from 50 towards 20, and each counts for half.
    const double newMotion = 20.0 + spring.motion(blend / 2, shown - 20.0, velocity).displacement;
    EXPECT_NEAR(value.presented(at + blend / 2), 0.5 * oldMotion + 0.5 * newMotion, 1e-3);
}

TEST(AnimatedValue, AnimateFromRunsFromAGivenValue) {
    AnimatedValue<double> opacity(1.0);
    // The target stays at 1 and only the start is given, so the value drops to 0 at 3 s and is
    // back at 1 by 3.5 s.
    opacity.animateFrom(0.0, Animation::linear(0.5), 3.0);
    EXPECT_EQ(opacity.presented(3.0), 0.0);
    EXPECT_NEAR(opacity.presented(3.25), 0.5, 1e-12);
    EXPECT_EQ(opacity.presented(3.5), 1.0);
}

TEST(Transaction, WithAnimationSetsTheCurrentTransactionForItsChangesOnly) {
    EXPECT_FALSE(Transaction::current().animation.has_value());
    withAnimation(Animation::easeOut(0.25), [] {
        EXPECT_EQ(Transaction::current().animation, Animation::easeOut(0.25));
        withTransaction(Transaction::disabled(), [] {
            EXPECT_TRUE(Transaction::current().disablesAnimations);
            // Inside the nested call no animation applies, although the outer withAnimation is
            // still in progress.
            EXPECT_FALSE(Transaction::current().effectiveAnimation().has_value());
        });
        // Leaving the inner scope brings back the outer transaction, not an empty one.
        EXPECT_EQ(Transaction::current().animation, Animation::easeOut(0.25));
    });
    EXPECT_FALSE(Transaction::current().animation.has_value());
    // The exception must reach the caller, and the previous transaction must be put back on the
    // way out; otherwise later changes would be animated by mistake.
    EXPECT_THROW(withAnimation(Animation::linear(1), [] { throw std::runtime_error("x"); }), std::runtime_error);
    EXPECT_FALSE(Transaction::current().animation.has_value()) << "restored when the changes throw";
}

}  // namespace
}  // namespace velvane::ui
