/*
 * Checks animation timing in three layers: curves that turn elapsed time into progress, springs
 * given by a response and a damping fraction, and animations built from either. Curves are held
 * against points worked out separately, and springs against their own differential equation, so
 * those expectations do not come from the code under test. The animation tests then compare
 * progress() with a curve or spring made from the same parameters, so they mean something only
 * while the earlier tests pass. An offset share of 1 is the old value and 0 the new one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ui/Animation.h"
#include "ui/Spring.h"
#include "ui/TimingCurve.h"

namespace velvane::ui {
namespace {

struct CurvePoint {
    const char* name;
    TimingCurve curve;
    double time;
    double progress;  // worked out separately by bisection on the curve's x coordinate
};

TEST(TimingCurve, StandardCurvesPassThroughTheirReferencePoints) {
    const CurvePoint points[] = {
        {"easeOut", TimingCurve::easeOut(), 0.1, 0.160572},
        {"easeOut", TimingCurve::easeOut(), 0.25, 0.378138},
        {"easeOut", TimingCurve::easeOut(), 0.5, 0.684643},
        {"easeOut", TimingCurve::easeOut(), 0.9, 0.982973},
        {"easeInOut", TimingCurve::easeInOut(), 0.1, 0.019722},
        {"easeInOut", TimingCurve::easeInOut(), 0.5, 0.5},
        {"easeInOut", TimingCurve::easeInOut(), 0.75, 0.870838},
        {"easeIn", TimingCurve::easeIn(), 0.25, 0.093465},
        {"easeIn", TimingCurve::easeIn(), 0.9, 0.839428},
        {"linear", TimingCurve::linear(), 0.3, 0.3},
        {"linear", TimingCurve::linear(), 0.77, 0.77},
    };
    for (const CurvePoint& p : points)
        EXPECT_NEAR(p.curve.value(p.time), p.progress, 1e-5) << p.name << " at " << p.time;
}

TEST(TimingCurve, ClampsOutsideTheUnitInterval) {
    for (const TimingCurve curve : {TimingCurve::easeOut(), TimingCurve::easeInOut(), TimingCurve::linear()}) {
        // The ends are compared exactly, because a value slightly short of 1.0 would leave a
        // finished motion just off its target.
        EXPECT_EQ(curve.value(-0.5), 0.0);
        EXPECT_EQ(curve.value(0.0), 0.0);
        EXPECT_EQ(curve.value(1.0), 1.0);
        EXPECT_EQ(curve.value(3.0), 1.0);
    }
}

TEST(TimingCurve, SlopeMatchesTheCurvesOwnDifferences) {
    // The central difference magnifies errors in value() by 1/(2h), here 50000 times: an error of
    // 1e-9 already shows as 5e-5, half the tolerance below.
    const double h = 1e-5;
    for (const TimingCurve curve : {TimingCurve::easeOut(), TimingCurve::easeInOut(), TimingCurve::easeIn()}) {
        for (double t : {0.1, 0.3, 0.5, 0.8}) {
            const double numeric = (curve.value(t + h) - curve.value(t - h)) / (2 * h);
            EXPECT_NEAR(curve.slope(t), numeric, 1e-4) << t;
        }
    }
    // Where both control points sit on an end, the slope there is the limit along the curve.
    EXPECT_NEAR(TimingCurve::easeOut().slope(0.0), 1.0 / 0.58, 1e-3);
    // Ease-in is ease-out turned about its middle, so its slope at the end equals ease-out's slope
    // at the start, about 1.724.
    EXPECT_NEAR(TimingCurve::easeIn().slope(1.0), 1.0 / 0.58, 1e-3);
    EXPECT_NEAR(TimingCurve::easeOut().slope(1.0), 0.0, 1e-9);
}

struct SpringCase {
    double response;
    double dampingFraction;
};

// Four of these swing past the target, one is critically damped (1.0) and one overdamped (1.6), so
// each of the three forms of the solution is exercised.
const SpringCase springCases[] = {{0.6, 0.8}, {0.6, 0.7}, {0.3, 0.7}, {0.5, 1.0}, {0.4, 1.6}, {1.0, 0.2}};

TEST(Spring, StiffnessAndDampingFollowResponseAndDampingFraction) {
    for (const SpringCase c : springCases) {
        const Spring spring(c.response, c.dampingFraction);
        const double twoPi = 2 * std::numbers::pi;
        // This is for unit mass. Response 0.5 gives a stiffness of (4π)², about 157.9, and with
        // damping fraction 1 a coefficient of 8π, about 25.1, which is the critical value 2√157.9.
        EXPECT_NEAR(spring.stiffness(), (twoPi / c.response) * (twoPi / c.response), 1e-9);
        EXPECT_NEAR(spring.dampingCoefficient(), 4 * std::numbers::pi * c.dampingFraction / c.response, 1e-9);
    }
}

TEST(Spring, MotionSolvesTheSpringEquationFromItsStart) {
    const double h = 1e-4;
    for (const SpringCase c : springCases) {
        const Spring spring(c.response, c.dampingFraction);
        // The starts are a release from rest, a displaced one already moving towards the target,
        // and a push away from the target itself.
        for (const auto& [x0, v0] : {std::pair{1.0, 0.0}, std::pair{-3.0, 12.0}, std::pair{0.0, -5.0}}) {
            const Spring::Motion start = spring.motion(0.0, x0, v0);
            EXPECT_NEAR(start.displacement, x0, 1e-12);
            EXPECT_NEAR(start.velocity, v0, 1e-12);
            for (double t : {0.05, 0.2, 0.45, 0.9}) {
                const double x = spring.motion(t, x0, v0).displacement;
                const double v = spring.motion(t, x0, v0).velocity;
                const double before = spring.motion(t - h, x0, v0).displacement;
                const double after = spring.motion(t + h, x0, v0).displacement;
                // Dividing by h², 1e-8, magnifies rounding in the three displacements, so a much
                // smaller h would drown the acceleration in noise.
                const double acceleration = (after - 2 * x + before) / (h * h);
                EXPECT_NEAR((after - before) / (2 * h), v, 1e-4 * (std::abs(v) + 1));
                // For a true solution these three terms cancel. The tolerance grows with the
                // stiffness and the start, as the terms do, and |v0| keeps it above zero for the
                // start with x0 = 0.
                const double residual = acceleration + spring.dampingCoefficient() * v + spring.stiffness() * x;
                EXPECT_NEAR(residual, 0.0, 1e-3 * spring.stiffness() * (std::abs(x0) + std::abs(v0)))
                    << c.response << "/" << c.dampingFraction << " t=" << t;
            }
        }
    }
}

TEST(Spring, OvershootsOnlyBelowCriticalDamping) {
    for (const SpringCase c : springCases) {
        const Spring spring(c.response, c.dampingFraction);
        // This is the displacement at t = 0. It turns negative only if the spring crosses the
        // target.
        double lowest = 1.0;
        for (double t = 0; t < 3.0; t += 0.001) lowest = std::min(lowest, spring.motion(t, 1.0, 0.0).displacement);
        if (c.dampingFraction < 1.0) {
            // The first swing past the target reaches exp(-ζπ/√(1-ζ²)).
            const double z = c.dampingFraction;
            // Damping 0.2 swings past by exp(-0.641), about 0.527 of the start, while 0.8 reaches
            // only about 0.015.
            EXPECT_NEAR(-lowest, std::exp(-z * std::numbers::pi / std::sqrt(1 - z * z)), 1e-3) << z;
        } else {
            EXPECT_GE(lowest, -1e-12) << c.dampingFraction;
        }
    }
}

TEST(Spring, SettlesWhenWhatIsLeftStaysWithinTolerance) {
    for (const SpringCase c : springCases) {
        const Spring spring(c.response, c.dampingFraction);
        const double settle = spring.settlingDuration();
        ASSERT_GT(settle, 0.0);
        for (double t = settle; t < settle + 3.0; t += 0.002)
            EXPECT_LE(spring.remainder(t), Spring::settleTolerance * 1.0001) << t;
        // The loop above would also accept a settling time that is far too long. So the last
        // sample over the tolerance must fall within the final 10 ms, which steps of 2 ms cannot
        // skip.
        double lastLoud = 0.0;
        for (double t = 0.0; t < settle; t += 0.002)
            if (spring.remainder(t) > Spring::settleTolerance) lastLoud = t;
        EXPECT_GT(lastLoud, settle - 0.01) << "settles later than it needs to";
    }
}

TEST(Animation, CurveRunsItsOffsetDownOverItsDuration) {
    // At 0.275, half the duration, the share left is 1 - 0.684643 = 0.315357. The end itself,
    // 0.55, already counts as finished.
    const Animation easeOut = Animation::easeOut(0.55);
    for (double t : {0.0, 0.1, 0.275, 0.5}) {
        const Animation::Progress p = easeOut.progress(t);
        EXPECT_FALSE(p.finished);
        EXPECT_NEAR(p.offsetShare, 1.0 - TimingCurve::easeOut().value(t / 0.55), 1e-12);
        EXPECT_EQ(p.velocityShare, 0.0);
    }
    EXPECT_TRUE(easeOut.progress(0.55).finished);
    EXPECT_TRUE(easeOut.progress(2.0).finished);
    EXPECT_EQ(easeOut.progress(2.0).offsetShare, 0.0);
    // With no duration the elapsed fraction would be 0/0, so the animation must count as finished
    // at once.
    EXPECT_TRUE(Animation::linear(0.0).progress(0.0).finished);
}

TEST(Animation, SpringProgressIsTheSpringsMotion) {
    const Animation animation = Animation::spring(0.6, 0.8);
    const Spring spring(0.6, 0.8);
    for (double t : {0.0, 0.1, 0.3, 0.6}) {
        const Animation::Progress p = animation.progress(t);
        // The spring equation is linear, so a start with offset x and velocity v moves as x *
        // offsetShare + v * velocityShare. That is why unit starts are enough here.
        EXPECT_NEAR(p.offsetShare, spring.motion(t, 1, 0).displacement, 1e-12);
        EXPECT_NEAR(p.velocityShare, spring.motion(t, 0, 1).displacement, 1e-12);
        EXPECT_NEAR(p.offsetShareRate, spring.motion(t, 1, 0).velocity, 1e-12);
    }
    EXPECT_TRUE(animation.progress(spring.settlingDuration()).finished);
    EXPECT_FALSE(animation.progress(spring.settlingDuration() - 0.01).finished);
}

TEST(Animation, RepeatingReversingAnimationSwingsBackAndForth) {
    // One full swing takes 4 s, two runs of 2 s. At 102.5 s, 25 swings have passed and the time
    // counts as 2.5: half a second into the way back, with share 1 - curve(0.75), about 0.129.
    const Animation breathing = Animation::easeInOut(2.0).repeatForever(true);
    const TimingCurve curve = TimingCurve::easeInOut();
    struct Sample {
        double time;
        double offsetShare;
    };
    // Forward runs go from the old value (share 1) to the new (share 0); reversed runs go back.
    const Sample samples[] = {
        {0.0, 1.0},
        {0.5, 1.0 - curve.value(0.25)},
        {1.0, 0.5},
        {2.0, 0.0},
        {2.5, 1.0 - curve.value(0.75)},
        {3.0, 0.5},
        {4.0, 1.0},
        {4.5, 1.0 - curve.value(0.25)},
        {100.5, 1.0 - curve.value(0.25)},
        {102.5, 1.0 - curve.value(0.75)},
    };
    for (const Sample s : samples) {
        const Animation::Progress p = breathing.progress(s.time);
        EXPECT_FALSE(p.finished);
        EXPECT_NEAR(p.offsetShare, s.offsetShare, 1e-9) << s.time;
    }
}

TEST(Animation, ReversalPlaysTheRunBackwardsInTime) {
    // An ease-out played backwards leaves the new value slowly and arrives at the old one fast.
    const Animation reversing = Animation::easeOut(1.0).repeatForever(true);
    // Ease-in-out is symmetric, so the test above cannot tell a run played backwards from a fresh
    // run towards the old value. Ease-out can: 0.1 s into the way back the share is 1 - 0.982973 =
    // 0.017, where a fresh run would already have reached 0.161.
    const Animation restarting = Animation::easeOut(1.0).repeatForever(false);
    const TimingCurve curve = TimingCurve::easeOut();
    for (double within : {0.1, 0.4, 0.8}) {
        EXPECT_NEAR(reversing.progress(1.0 + within).offsetShare, 1.0 - curve.value(1.0 - within), 1e-9);
        EXPECT_NEAR(restarting.progress(1.0 + within).offsetShare, 1.0 - curve.value(within), 1e-9);
        EXPECT_NEAR(reversing.progress(2.0 + within).offsetShare, 1.0 - curve.value(within), 1e-9);
    }
}

}  // namespace
}  // namespace velvane::ui
