/*
 * Tests the bars and the ring by stepping a controlled clock and reading widths, trims, shadows
 * and opacity from the rendered tree. The target tests check the plain mapping from figures to a
 * share between 0 and 1. The animation tests follow one path: show the gauge, run the deferred
 * work that starts the sweep, advance the clock, then compare each frame with the timing curve or
 * spring computed here. Without the call to runDeferred a gauge would stay at its empty first
 * frame.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "DeferredViewHost.h"
#include "GaugeInspection.h"
#include "dashboard/gauges/QuilNeonBar.h"
#include "dashboard/gauges/VelocityBar.h"
#include "dashboard/gauges/WidgetRingView.h"
#include "platform/Dispatch.h"
#include "support/LiveHost.h"
#include "ui/Spring.h"
#include "ui/TimingCurve.h"
#include "ui/ViewState.h"

namespace velvane::dashboard {
namespace {

using namespace ui;
using inspect::glowAround;
using inspect::neonFill;
using inspect::shapeNode;
using GaugeHost = test::DeferredViewHost;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double frame60 = 1.0 / 60.0;

TEST(GaugeTargets, NeonBarRatio) {
    struct Case {
        double value, total, ratio;
    };
    // The ratio is held between 0 and 1, so 12 of 10 gives 1 and -2 of 10 gives 0. A total that is
    // zero, negative or not finite gives 0, and so does an infinite value, which is not treated as
    // full.
    const std::vector<Case> cases = {
        {5, 10, 0.5}, {5, 0, 0},  {5, -3, 0}, {12, 10, 1}, {-2, 10, 0},
        {5, nan, 0},  {nan, 10, 0}, {inf, 10, 0}, {5, inf, 0}, {0, 0, 0},
    };
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // comma between the initialisers would otherwise split the macro's arguments.
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ((QuilNeonBar{.value = c.value, .total = c.total}.targetRatio()), c.ratio)
            << c.value << " of " << c.total;
}

TEST(GaugeTargets, VelocityBarFillIsLogarithmic) {
    struct Case {
        double speed, fill;
    };
    // The fill is half the base-10 logarithm of the speed, held between 0 and 1: 10 gives 0.5 and
    // 100 fills the bar. Speeds of 1 or less give 0, which also keeps the negative logarithms
    // below 1 out of the width.
    const std::vector<Case> cases = {
        {0, 0},  {0.5, 0}, {1, 0},    {10, 0.5}, {50, std::log10(50.0) / 2}, {100, 1},
        {5000, 1}, {-4, 0}, {nan, 0}, {inf, 0},
    };
    for (const Case& c : cases) EXPECT_NEAR(VelocityBar{.speedMBps = c.speed}.targetFill(), c.fill, 1e-12) << c.speed;
    // Checks one point against a plain number, since the table's entry for 50 repeats the formula:
    // log10(50) is about 1.699, and half of it about 0.8495.
    EXPECT_NEAR(VelocityBar{.speedMBps = 50}.targetFill(), 0.849, 5e-4);
}


// Dereferences the found node unchecked, so the fill must exist in the tree even when its width is
// 0.
double fillWidth(const RenderTree& tree) { return neonFill(tree)->frame.width(); }

TEST(QuilNeonBar, FirstFrameIsEmptyThenTheDeferredSweepEasesOutToTheTarget) {
    GaugeHost host(QuilNeonBar{.value = 8, .total = 10, .color = Color::green, .useSpring = false});
    ASSERT_NE(neonFill(host.tree()), nullptr);
    EXPECT_EQ(fillWidth(host.tree()), 0.0) << "the first frame draws empty";
    EXPECT_EQ(host.deferred.pendingCount(), 1u) << "the sweep waits for a later turn of the main queue";

    host.runDeferred();
    // Read after the deferred work has run, because the sweep's time counts from there and not
    // from the first display.
    const double start = host.live.clock.now();
    const TimingCurve easeOut = TimingCurve::easeOut();
    for (double t : {0.1, 0.25, 0.4}) {
        // at() takes a step, not a point in time, so the time already passed is subtracted to land
        // exactly t seconds after the start.
        host.live.at(start + t - host.live.clock.now());
        // The bar is 200 points wide and 8 of 10 fills 160 of them; t is divided by 0.55 because
        // the sweep lasts 0.55 seconds.
        EXPECT_NEAR(fillWidth(host.tree()), 160 * easeOut.value(t / 0.55), 1e-6) << t;
    }
    // Brings the total to 0.6 seconds, just past the end of the sweep.
    host.live.at(0.2);
    EXPECT_NEAR(fillWidth(host.tree()), 160, 1e-9) << "settled at 0.8 of 200 points";
    EXPECT_EQ(neonFill(host.tree())->frame.left(), 0.0) << "from the leading edge";
}

TEST(QuilNeonBar, TheGlowBreathesForEverAndKeepsBreathingThroughAChangeAndAHide) {
    GaugeHost host(QuilNeonBar{.value = 5, .total = 10, .color = Color::orange});
    host.runDeferred();
    // Looks the node up again on each call and returns a copy of the shadow, so a value read
    // earlier stays valid after the tree has changed.
    auto glow = [&] { return *glowAround(host.tree(), neonFill(host.tree()))->shadow; };
    const QColor orange = Color::orange.resolve(ColorScheme::light);
    EXPECT_NEAR(glow().radius, 2, 1e-9);
    EXPECT_NEAR(glow().color.alphaF(), 0.2, 0.01);
    EXPECT_EQ(glow().color.rgb(), orange.rgb());

    host.live.at(2.0);
    EXPECT_NEAR(glow().radius, 6, 1e-6) << "bright after one 2 s swing";
    EXPECT_NEAR(glow().color.alphaF(), 0.8, 0.01);
    // Three seconds in, the glow is halfway back from 6 to 2, which is 4. One more second
    // completes the 4 second cycle at 2, and it must do so although the bar's value changes in
    // between.
    host.live.at(1.0);
    const double halfWayBack = glow().radius;
    EXPECT_NEAR(halfWayBack, 4, 1e-6) << "reversing";

    // A change of value runs its own animation; the glow goes on with its swing.
    host.show(QuilNeonBar{.value = 9, .total = 10, .color = Color::orange, .useSpring = true});
    host.live.at(1.0);
    EXPECT_NEAR(glow().radius, 2, 1e-6) << "dim again at 4 s";
    host.live.at(0.5);
    EXPECT_GT(fillWidth(host.tree()), 100) << "the fill follows the new value meanwhile";

    host.live.host.hide();
    host.live.settle();
    host.live.host.show();
    host.live.settle();
    host.live.at(2.0);
    // Compares two moments one second apart instead of fixed radii, so the check does not depend
    // on where in its swing the glow is after reappearing.
    const double afterShow = glow().radius;
    host.live.at(1.0);
    EXPECT_NE(glow().radius, afterShow) << "still swinging after a hide and show";
    EXPECT_TRUE(host.live.clock.isRunning());
    EXPECT_EQ(host.deferred.pendingCount(), 0u) << "a second appearance starts no second sweep";
}

TEST(QuilNeonBar, ANewTargetMovesUnderTheChosenAnimationAndOnlyTheTargetMoves) {
    GaugeHost host(QuilNeonBar{.value = 2, .total = 10, .color = Color::green, .useSpring = false});
    host.runDeferred();
    host.live.at(1.0);
    ASSERT_NEAR(fillWidth(host.tree()), 40, 1e-9);

    // Same ratio, other colour: the colour shows at once, the width stays.
    host.show(QuilNeonBar{.value = 4, .total = 20, .color = Color::red, .useSpring = true});
    EXPECT_NEAR(fillWidth(host.tree()), 40, 1e-9);
    EXPECT_EQ(neonFill(host.tree())->shape()->fill.stops.back().color, Color::red.resolve(ColorScheme::light));

    // 14 of 20 is 0.7, so the fill goes from 40 to 140 points.
    host.show(QuilNeonBar{.value = 14, .total = 20, .color = Color::red, .useSpring = true});
    const Spring spring(0.6, 0.8);
    const double start = host.live.clock.now();
    for (int f = 1; f <= 12; ++f) {
        host.live.at(frame60);
        const double t = host.live.clock.now() - start;
        // The displacement is the share of the way still to go: it starts at 1, which gives 140 -
        // 100 = 40, and tends to 0, which gives 140. The start velocity of 0 is right because the
        // bar had settled before the change.
        EXPECT_NEAR(fillWidth(host.tree()), 140 - 100 * spring.motion(t, 1, 0).displacement, 1e-6) << t;
    }
}

TEST(QuilNeonBar, NoOfferedWidthGivesNoFillAndNoNegativeFrame) {
    // An offered width of 0 must give a fill of exactly 0 even though the target ratio is 0.8.
    GaugeHost host(QuilNeonBar{.value = 8, .total = 10, .color = Color::green}, {0, 10});
    host.runDeferred();
    host.live.at(1.0);
    EXPECT_EQ(fillWidth(host.tree()), 0.0);
}

TEST(VelocityBar, SweepsToTheLogarithmicFillWithoutAGlow) {
    GaugeHost host(VelocityBar{.speedMBps = 10, .color = Color::blue, .useSpring = true}, {60, 4});
    auto fill = [&] {
        // Picks the fill by its nearly full opacity, which tells it from any fainter capsule in
        // the bar.
        return shapeNode(host.tree(), "Capsule", [](const ShapeDrawing& s) { return s.fill.color.alphaF() > 0.99; });
    };
    ASSERT_NE(fill(), nullptr);
    EXPECT_EQ(fill()->frame.width(), 0.0);
    host.runDeferred();
    // Two seconds let the spring come to rest; the looser tolerance leaves room for its last tiny
    // movement.
    host.live.at(2.0);
    EXPECT_NEAR(fill()->frame.width(), 30, 1e-3) << "10 MB/s is half of 60 points";
    EXPECT_TRUE(host.tree().findAll([](const RenderNode& n) { return n.shadow.has_value(); }).empty());
    EXPECT_FALSE(host.live.clock.isRunning()) << "nothing breathes, so the clock stops";
}

const RenderNode* arc(const RenderTree& tree) {
    // The arc is known by its trim being below 1, so these tests need a progress under 1; a full
    // arc would no longer be found.
    return shapeNode(tree, "Circle", [](const ShapeDrawing& s) { return s.trimTo < 1; });
}

TEST(WidgetRingView, ArcSweepsFromTheTopAndIsHiddenWhileEmpty) {
    GaugeHost host(WidgetRingView{.title = "Temperature", .valueText = "31°", .iconName = "thermometer.medium",
                                  .progress = 0.8, .activeColor = Color::green, .useSpring = false},
                   {120, 120});
    ASSERT_NE(arc(host.tree()), nullptr);
    EXPECT_EQ(arc(host.tree())->shape()->trimTo, 0.0);
    // The arc node exists from the first frame but is fully transparent, so an empty ring shows no
    // mark at its starting point.
    EXPECT_EQ(host.tree().effectiveOpacity(*arc(host.tree())), 0.0) << "no arc or glow before the sweep";
    host.runDeferred();
    host.live.at(0.25);
    EXPECT_NEAR(arc(host.tree())->shape()->trimTo, 0.8 * TimingCurve::easeOut().value(0.25 / 0.55), 1e-6);
    EXPECT_GT(host.tree().effectiveOpacity(*arc(host.tree())), 0.0) << "fading in with the sweep";
    // With the 0.25 seconds before it this makes 0.75, past the 0.55 second sweep, so trim and
    // opacity have both reached their ends.
    host.live.at(0.5);
    EXPECT_NEAR(arc(host.tree())->shape()->trimTo, 0.8, 1e-9);
    EXPECT_EQ(host.tree().effectiveOpacity(*arc(host.tree())), 1.0);

    const RenderNode* rotation = arc(host.tree());
    while (rotation && std::string(rotation->kind) != "rotationEffect") rotation = host.tree().parentOf(*rotation);
    ASSERT_NE(rotation, nullptr);
    // A quarter turn backwards moves the start of the arc to the top of the ring.
    EXPECT_NEAR(rotation->rotation, -M_PI / 2, 1e-12);
    EXPECT_NE(host.tree().findText("31°"), nullptr);
    EXPECT_NE(host.tree().findText("Temperature"), nullptr);
}

TEST(WidgetRingView, ZeroOrNotANumberLeavesOnlyTrackAndIconWhileTheGlowBreathes) {
    for (double progress : {0.0, nan}) {
        GaugeHost host(WidgetRingView{.title = "Battery", .valueText = "0%", .iconName = "bolt.fill",
                                      .progress = progress, .activeColor = Color::red},
                       {120, 120});
        host.runDeferred();
        host.live.at(1.0);
        // Found by its colour and not by its trim, because the trim is what is being checked.
        const RenderNode* a = shapeNode(host.tree(), "Circle",
                                        [](const ShapeDrawing& s) { return s.stroke.color == Color::red.resolve(ColorScheme::light); });
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->shape()->trimTo, 0.0) << progress;
        EXPECT_EQ(host.tree().effectiveOpacity(*a), 0.0) << progress;
        EXPECT_TRUE(host.live.clock.isRunning()) << "the breathing runs all the same";
        EXPECT_FALSE(host.tree().findAll("Image").empty());
    }
}

TEST(WidgetRingView, SpringIsLivelierThanTheBars) {
    GaugeHost host(WidgetRingView{.title = "t", .valueText = "v", .iconName = "bolt.fill", .progress = 0.2,
                                  .activeColor = Color::green, .useSpring = true},
                   {120, 120});
    host.runDeferred();
    // Lets the first sweep to 0.2 settle, so that the change below starts from rest, as the start
    // velocity of 0 in the expected motion requires.
    host.live.at(3.0);
    host.show(WidgetRingView{.title = "t", .valueText = "v", .iconName = "bolt.fill", .progress = 0.7,
                             .activeColor = Color::green, .useSpring = true});
    // The ring's second spring figure is 0.7 where the bar uses 0.8, so the bar's spring would not
    // match these frames.
    const Spring spring(0.6, 0.7);
    const double start = host.live.clock.now();
    for (int f = 1; f <= 20; ++f) {
        host.live.at(frame60);
        const double t = host.live.clock.now() - start;
        EXPECT_NEAR(arc(host.tree())->shape()->trimTo, 0.7 - 0.5 * spring.motion(t, 1, 0).displacement, 1e-6) << t;
    }
}

TEST(GaugeChanges, TheGaugesOfOneSnapshotMoveInOneUpdateEachUnderItsOwnAnimation) {
    // A bar that eases out and a ring that springs, as one section shows them.
    auto gauges = [](double ratio) {
        // One ratio feeds both gauges, so a single call to show changes both targets. The bar's
        // frame is fixed at 200 points, which makes its fill 40 at 0.2 and 140 at 0.7.
        return View(VStack({.spacing = 0},
                           {View(QuilNeonBar{.value = ratio, .total = 1, .color = Color::green, .useSpring = false}).frame(200, 10),
                            WidgetRingView{.title = "t", .valueText = "v", .iconName = "bolt.fill", .progress = ratio,
                                           .activeColor = Color::green, .useSpring = true}}));
    };
    GaugeHost host(gauges(0.2), {200, 140});
    host.runDeferred();
    host.live.at(3.0);
    const long buildsBefore = host.live.presenter->frameCounts().builds;
    host.show(gauges(0.7));
    // Exactly one build means that neither gauge needs a follow-up update to start its animation.
    EXPECT_EQ(host.live.presenter->frameCounts().builds - buildsBefore, 1) << "the new figures and both gauges' changes in one update";
    const TimingCurve easeOut = TimingCurve::easeOut();
    const Spring spring(0.6, 0.7);
    const double start = host.live.clock.now();
    // Twenty frames are a third of a second, less than the 0.55 seconds of the easing, so the bar
    // is compared while still moving. If one gauge's animation took over the other's, the widths
    // or trims would leave their own curves.
    for (int f = 1; f <= 20; ++f) {
        host.live.at(frame60);
        const double t = host.live.clock.now() - start;
        EXPECT_NEAR(fillWidth(host.tree()), 40 + 100 * easeOut.value(t / 0.55), 1e-6) << t;
        EXPECT_NEAR(arc(host.tree())->shape()->trimTo, 0.7 - 0.5 * spring.motion(t, 1, 0).displacement, 1e-6) << t;
    }
}

}  // namespace
}  // namespace velvane::dashboard
