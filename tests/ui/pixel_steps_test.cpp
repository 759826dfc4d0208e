// Frames that would paint the same device pixels as the last painted one are not painted, a step
// that shows is never held back, and a motion ends on the exact look.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "support/LiveHost.h"
#include "ui/Layout.h"
#include "ui/PixelSteps.h"
#include "ui/RenderAnimator.h"
#include "ui/UI.h"

namespace velvane::ui {
namespace {

// Sixty of these make one second, so a linear animation of 1.0 ends on frame 60 in the loops
// below.
constexpr double frameInterval = 1.0 / 60;

RenderNode circleNode() {
    const RenderTree tree = layoutIn(Circle().trim(0, 0.5).stroke(Color::blue, 4).frame(38, 38), QSizeF(38, 38));
    // Returned by value, because the tree that owns the node ends with this function.
    return *tree.findAll("Circle").front();
}

TEST(PixelSteps, StepsUnderWhatAPixelShowsDrawAlikeAndStepsAtItDoNot) {
    // At 2 device pixels a point the smallest move that shows is 1/32 point, and the smallest
    // change of a colour or an opacity one level in 255.
    const RenderNode circle = circleNode();
    RenderNode path = circle;
    // Only the geometry is exchanged, so the path node can be compared with the circle's own
    // properties. The trim case for it expects even the tiny step to show, although the same step
    // on the ring does not.
    std::get<ShapeDrawing>(path.drawing).geometry = ShapeGeometry::path([](QRectF r) {
        QPainterPath p(r.topLeft());
        p.lineTo(r.bottomRight());
        return p;
    });
    const DrawableProperties base = circle.drawableProperties();
    struct Case {
        const char* what;
        const RenderNode* node;
        std::function<void(DrawableProperties&)> change;
        bool alike;
    };
    auto shiftGreen = [](double levels) {
        return [levels](DrawableProperties& p) {
            const double green = p.stroke.color.greenF();
            // The channel moves towards the middle of its range, so the step is never cut off at 0
            // or 1. The argument is a fraction of the full range, such as 0.9 / 255.
            p.stroke.color.setGreenF(float(green < 0.5 ? green + levels : green - levels));
        };
    };
    auto glowAlpha = [](double alpha) {
        // The whole shadow is replaced, so calls do not add up, and glowAlpha(0) gives the
        // starting glow with alpha 0.5 and radius 5.
        return [alpha](DrawableProperties& p) { p.shadow = Shadow{QColor::fromRgbF(0, 0, 1, float(0.5 + alpha)), 5, {}}; };
    };
    // The values lie just under and over 1/32 = 0.03125 point. The ring is about 119 points
    // around, so 1/10,000 of it is 0.012 point and 1/2,000 is 0.06. A corner lies half the
    // diagonal, about 26.9 points, from the centre, so the distance divided by that gives the
    // angle of a turn.
    const Case cases[] = {
        {"offset by 0.03 pt", &circle, [](DrawableProperties& p) { p.offset.rx() += 0.03; }, true},
        {"offset by 0.04 pt", &circle, [](DrawableProperties& p) { p.offset.rx() += 0.04; }, false},
        {"frame width by 0.03 pt", &circle, [](DrawableProperties& p) { p.frame.setWidth(p.frame.width() + 0.03); }, true},
        {"frame height by 0.04 pt", &circle, [](DrawableProperties& p) { p.frame.setHeight(p.frame.height() + 0.04); }, false},
        {"opacity by 0.9/255", &circle, [](DrawableProperties& p) { p.opacity -= 0.9 / 255; }, true},
        {"opacity by 1.1/255", &circle, [](DrawableProperties& p) { p.opacity -= 1.1 / 255; }, false},
        {"stroke green by 0.9/255", &circle, shiftGreen(0.9 / 255), true},
        {"stroke green by 1.1/255", &circle, shiftGreen(1.1 / 255), false},
        {"trim of a 38 pt ring by 1/10,000", &circle, [](DrawableProperties& p) { p.trimTo += 1e-4; }, true},
        {"trim of a 38 pt ring by 1/2,000", &circle, [](DrawableProperties& p) { p.trimTo += 5e-4; }, false},
        {"trim of a custom path by 1/10,000", &path, [](DrawableProperties& p) { p.trimTo += 1e-4; }, false},
        {"a turn moving the corner 0.03 pt", &circle, [](DrawableProperties& p) { p.rotation += 0.03 / (38 * M_SQRT2 / 2); }, true},
        {"a turn moving the corner 0.04 pt", &circle, [](DrawableProperties& p) { p.rotation += 0.04 / (38 * M_SQRT2 / 2); }, false},
        {"scale by 0.03 pt over the frame", &circle, [](DrawableProperties& p) { p.scale.rwidth() += 0.03 / 38; }, true},
        {"scale by 0.04 pt over the frame", &circle, [](DrawableProperties& p) { p.scale.rwidth() += 0.04 / 38; }, false},
        {"a glow appearing", &circle, glowAlpha(0), false},
    };
    for (const Case& c : cases) {
        DrawableProperties changed = base;
        c.change(changed);
        // A change lost in rounding would make the two sets equal, and a case that expects them to
        // draw alike would then prove nothing.
        ASSERT_NE(changed, base) << c.what;
        EXPECT_EQ(drawAlike(*c.node, base, changed, 2), c.alike) << c.what;
        // A ratio of 0 gives no pixel size to measure against, so even the steps that are alike at
        // ratio 2 count as different.
        EXPECT_FALSE(drawAlike(*c.node, base, changed, 0)) << c.what << ": without a pixel ratio every change shows";
    }
    // A glow's colour and radius.
    DrawableProperties glow = base, brighter = base, wider = base, widerStill = base;
    // The cases above start without a shadow, so they can't test small changes to one; here both
    // sides have a glow.
    glowAlpha(0)(glow);
    glowAlpha(0.9 / 255)(brighter);
    EXPECT_TRUE(drawAlike(circle, glow, brighter, 2));
    glowAlpha(1.1 / 255)(brighter);
    EXPECT_FALSE(drawAlike(circle, glow, brighter, 2));
    glowAlpha(0)(wider);
    // The shadow has to be set before its radius can be changed, hence the call of glowAlpha just
    // before.
    wider.shadow->radius += 0.03;
    EXPECT_TRUE(drawAlike(circle, glow, wider, 2));
    glowAlpha(0)(widerStill);
    widerStill.shadow->radius += 0.04;
    EXPECT_FALSE(drawAlike(circle, glow, widerStill, 2));
}

// A bar that slides from `from` points to the right back to its place over a second.
View slidingBar(double offset) { return Rectangle().fill(Color::green).frame(40, 10).offset(offset, 0).padding(20.3); }

// The reference points into the given tree, which must outlive its use and contain an offset node.
const RenderNode& offsetNode(const RenderTree& tree) { return *tree.findAll("offset").front(); }

TEST(PixelSteps, ASlideIsPaintedOnlyAtEachWholeDevicePixelAndEndsExactly) {
    for (double ratio : {1.0, 2.0}) {
        SCOPED_TRACE("pixel ratio " + std::to_string(ratio));
        RenderAnimator animator;
        animator.setPixelRatio(ratio);
        // The target itself lies between device pixels: 0.3 pt.
        animator.present(layoutIn(slidingBar(7.8), QSizeF(100, 60)), Transaction::disabled(), 0.0);
        // The first look was presented without animation and is the starting point; this one moves
        // the bar from 7.8 to 0.3 points, 7.5 in all, from the same time 0.0.
        animator.present(layoutIn(slidingBar(0.3), QSizeF(100, 60)), Transaction::animated(Animation::linear(1.0)), 0.0);
        int painted = 0;
        double lastPainted = offsetNode(animator.paintedTree()).offset.x();
        for (int frame = 1; frame <= 60; ++frame) {
            // Both trees are read after this call, since it moves the presented one on and decides
            // whether the painted one follows.
            const QRegion damage = animator.advance(frame * frameInterval);
            const double exact = offsetNode(animator.tree()).offset.x();
            const double shown = offsetNode(animator.paintedTree()).offset.x();
            EXPECT_NEAR(exact, 0.3 + 7.5 * (1 - frame * frameInterval), 1e-6) << "the presented tree is exact";
            EXPECT_LE(std::abs(shown - exact), 0.5 / ratio + 1e-9) << "never more than half a device pixel behind";
            // The distance is counted from the target and not from zero. As the target lies at
            // 0.3, steps on the screen's own grid could not end there without a last partial step.
            const double pixelsFromTarget = (shown - 0.3) * ratio;
            EXPECT_NEAR(pixelsFromTarget, std::round(pixelsFromTarget), 1e-9) << "whole device pixels from the target";
            // This catches both errors: damage reported for an unchanged paint, and a changed
            // paint without damage, which would leave the old pixels standing.
            EXPECT_EQ(damage.isEmpty(), shown == lastPainted) << "frame " << frame << ": damage exactly when the paint changes";
            painted += damage.isEmpty() ? 0 : 1;
            lastPainted = shown;
        }
        // 7.5 points are 7.5 x ratio device pixels: one paint for each pixel crossed.
        EXPECT_NEAR(painted, 7.5 * ratio, 1);
        EXPECT_FALSE(animator.isAnimating());
        // Compared exactly and not within a tolerance, because the last paint must use the
        // target's own value.
        EXPECT_EQ(offsetNode(animator.paintedTree()).offset.x(), 0.3) << "at rest the paint is exact";
    }
}

// A card whose opacity and glow move together.
View fadingCard(double opacity) {
    // One number drives the glow's alpha, its radius and the card's opacity, so all three change
    // in the same frames. The radius runs from 2 at opacity 0 to 6 at opacity 1.
    return Rectangle().fill(Color::blue).frame(60, 30).shadow(Color::blue.opacity(opacity), 2 + 4 * opacity).opacity(opacity).padding(20);
}

TEST(PixelSteps, EveryStepThatShowsIsPaintedAndTheLastIsExact) {
    struct Case {
        double from, to;
        const char* what;
    };
    // A fade over 60 frames: a full one changes by about four levels a frame, a slight one by
    // one level in five frames.
    for (const Case c : {Case{1.0, 0.0, "full fade"}, Case{1.0, 0.99, "slight fade"}}) {
        SCOPED_TRACE(c.what);
        RenderAnimator animator;
        animator.setPixelRatio(2);
        animator.present(layoutIn(fadingCard(c.from), QSizeF(200, 100)), Transaction{}, 0.0);
        animator.present(layoutIn(fadingCard(c.to), QSizeF(200, 100)), Transaction::animated(Animation::linear(1.0)), 0.0);
        auto opacityOf = [](const RenderTree& tree) { return tree.findAll("opacity").front()->opacity; };
        int painted = 0;
        for (int frame = 1; frame <= 60; ++frame) {
            const bool damaged = !animator.advance(frame * frameInterval).isEmpty();
            painted += damaged ? 1 : 0;
            // The painted opacity may lag behind the exact one, but by less than one level, so a
            // difference that shows is not held back.
            EXPECT_LT(std::abs(opacityOf(animator.paintedTree()) - opacityOf(animator.tree())), 1.0 / 255) << frame;
        }
        // The full fade crosses 255 levels, more than there are frames, so all 60 must be painted.
        // The slight one crosses 0.01 x 255 = 2.55, cut to 2, so two or three paints are accepted.
        const int levels = int(std::abs(c.from - c.to) * 255);
        EXPECT_GE(painted, std::min(levels, 60)) << "a paint for every level crossed";
        EXPECT_LE(painted, std::min(levels + 1, 60));
        EXPECT_EQ(opacityOf(animator.paintedTree()), c.to);
        const RenderNode* glow = animator.paintedTree().findAll([](const RenderNode& n) { return n.shadow.has_value(); }).front();
        // The radius must end at 2 or 5.96, even where the last step was too small to show.
        EXPECT_EQ(glow->shadow->radius, 2 + 4 * c.to) << "the glow ends on its exact radius";
    }
}

TEST(PixelSteps, AHostPaintsTheStepsItsPixelsShowAndHitTestsTheExactTree) {
    // The state is created inside the component's body, so the handle is kept out here for the
    // test to change it. It is declared before the host, so it outlives the body that refers to
    // it.
    std::optional<State<double>> offset;
    test::LiveHost live(Component("Slider", [&offset](ComponentContext& c) {
        offset = c.state(10.0);
        return View(Rectangle().fill(Color::green).frame(40, 10).offset(offset->get(), 0)).padding(10);
    }));
    const double ratio = live.host.devicePixelRatioF();
    // Frames painted while the host was set up are taken off the count later.
    const long framesBefore = live.presenter->frameCounts().frames;
    // The change must be made inside the call for the move from 10 to 0 to be animated.
    withAnimation(Animation::linear(1.0), [&] { offset->set(0.0); });
    live.settle();
    live.clock.run(0.5);
    const double exact = offsetNode(live.tree()).offset.x();
    const double painted = offsetNode(live.host.paintedTree()).offset.x();
    // Half of the second has passed, so the bar is at 5; the tolerance of 0.2 allows for one
    // frame, which moves it 10 / 60 = 0.17 points.
    EXPECT_NEAR(exact, 5, 0.2) << "the presented tree moves exactly";
    // The target is 0 here, so whole steps from it are also whole device pixels from zero.
    EXPECT_NEAR(painted * ratio, std::round(painted * ratio), 1e-9) << "the painted one by whole device pixels";
    // Together with the first half second this goes past the end of the animation, so the final
    // frame is counted too.
    live.clock.run(1.0);
    const long frames = live.presenter->frameCounts().frames - framesBefore;
    // Ten points at ratio 1 allow 9 to 11 frames, where painting at each step would take about 60.
    EXPECT_LE(frames, long(10 * ratio) + 1) << "one frame for each device pixel the bar crosses, not one each 1/60 s";
    EXPECT_GE(frames, long(10 * ratio) - 1);
    EXPECT_EQ(offsetNode(live.host.paintedTree()).offset.x(), 0);
}

}  // namespace
}  // namespace velvane::ui
