/*
 * Checks which region an animated change asks to have repainted, and when an animation counts as
 * finished. Each test presents a first tree with an empty transaction, then a changed tree with an
 * animation at time 0, and advances the animator to a later time. The regions that come back are
 * compared with geometry read from the animator's own tree, so the expected bounds are those of
 * the step just made and not of the final layout.
 */
#include <gtest/gtest.h>

#include "ui/Layout.h"
#include "ui/RenderAnimator.h"

namespace velvane::ui {
namespace {

RenderTree laidOut(const View& view) { return layoutIn(view, QSizeF(400, 300)); }

// A glow in a bar, clipped to the bar as the neon bars clip theirs.
View clippedGlow(double radius) {
    return Rectangle()
        .fill(Color::green)
        .frame(200, 10)
        .shadow(Color::green, radius)
        .frame(300, 10, Alignment::leading)
        .clipShape(Capsule())
        .padding(40);
}

TEST(RenderAnimator, MovingGlowRepaintsOnlyInsideTheClipAroundIt) {
    RenderAnimator animator;
    animator.present(laidOut(clippedGlow(2)), Transaction{}, 0.0);
    const QRegion changed = animator.present(laidOut(clippedGlow(6)), Transaction::animated(Animation::linear(1.0)), 0.0);
    EXPECT_TRUE(changed.isEmpty()) << "nothing moves at the change itself";
    const QRegion frame = animator.advance(0.5);
    ASSERT_FALSE(frame.isEmpty());
    const RenderNode* clip = animator.tree().findAll([](const RenderNode& n) { return n.clip.has_value(); }).front();
    // Rounding outward to whole pixels and adding one on each side leaves room for soft edges; the
    // glow of radius 2 to 6 would reach well past this above and below the 10-point bar if the
    // clip were ignored.
    const QRect allowed = clip->frame.toAlignedRect().adjusted(-1, -1, 1, 1);
    EXPECT_TRUE(allowed.contains(frame.boundingRect())) << "repainted beyond the clip";
}

// A bar inside a card that casts a shadow: the card's blurred copy shows the bar too.
View shadowedCard(double barWidth) {
    return Rectangle().fill(Color::blue).frame(barWidth, 8).frame(120, 40).background(Color::white).shadow(Color::black, 12).padding(40);
}

TEST(RenderAnimator, MovingNodeInsideAShadowRepaintsTheWholeShadow) {
    RenderAnimator animator;
    animator.present(laidOut(shadowedCard(20)), Transaction{}, 0.0);
    // Half-way through, the bar is 60 wide, between 20 and 100, while the card stays 120 by 40.
    // Only the content of the shadow changes, yet its whole blurred area has to be painted.
    animator.present(laidOut(shadowedCard(100)), Transaction::animated(Animation::linear(1.0)), 0.0);
    const QRegion frame = animator.advance(0.5);
    const RenderNode* card = animator.tree().findAll([](const RenderNode& n) { return n.shadow.has_value(); }).front();
    EXPECT_TRUE(frame.boundingRect().contains(visualBounds(*card).toAlignedRect().adjusted(1, 1, -1, -1)));
}

// A bar moving inside the glow it casts: the glow follows it, away from where it was.
View glowingBar(double x) { return Rectangle().fill(Color::blue).frame(20, 8).offset(x, 0).shadow(Color::black, 12).padding(40); }

TEST(RenderAnimator, ANodeMovingInsideAShadowRepaintsWhereTheShadowWasAndIs) {
    RenderAnimator animator;
    animator.present(laidOut(glowingBar(60)), Transaction{}, 0.0);
    const RenderNode* glowing = animator.tree().findAll([](const RenderNode& n) { return n.shadow.has_value(); }).front();
    // Taken before the next present, because the tree it is read from changes then; the node is
    // looked up again below for the same reason.
    const QRect before = visualBounds(*glowing).toAlignedRect().adjusted(1, 1, -1, -1);
    animator.present(laidOut(glowingBar(0)), Transaction::animated(Animation::linear(1.0)), 0.0);
    const QRegion frame = animator.advance(0.5);
    glowing = animator.tree().findAll([](const RenderNode& n) { return n.shadow.has_value(); }).front();
    EXPECT_TRUE((QRegion(before) - frame).isEmpty()) << "where it glowed before";
    EXPECT_TRUE((QRegion(visualBounds(*glowing).toAlignedRect().adjusted(1, 1, -1, -1)) - frame).isEmpty()) << "where it glows now";
}

TEST(RenderAnimator, StopsAnimatingOnceEverythingHasArrived) {
    RenderAnimator animator;
    animator.present(laidOut(clippedGlow(2)), Transaction{}, 0.0);
    animator.present(laidOut(clippedGlow(6)), Transaction::animated(Animation::easeOut(0.55)), 0.0);
    EXPECT_TRUE(animator.isAnimating());
    animator.advance(0.3);
    EXPECT_TRUE(animator.isAnimating());
    // The easing lasts 0.55, so this step lands exactly on its end and must already count as
    // arrived.
    animator.advance(0.55);
    EXPECT_FALSE(animator.isAnimating());
    EXPECT_TRUE(animator.advance(0.6).isEmpty());
}

}  // namespace
}  // namespace velvane::ui
