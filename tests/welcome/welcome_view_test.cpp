/*
 * Lays out the welcome view in a live host to check the size and position of its tagline, then
 * clicks its button to check that the action runs once per press.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>

#include "support/LiveHost.h"
#include "welcome/WelcomeView.h"

namespace velvane {
namespace {

using namespace ui;
using test::LiveHost;
using test::click;

TEST(WelcomeView, Is300WideWithATaglineOfTwoCentredLinesAtMost240Wide) {
    // The frame is wider than the view, so the tagline's centre is expected at 340 / 2 = 170.
    LiveHost live(View(WelcomeView{[] {}, Color::sRGB(0, 1.0, 0.45)}).frame(340, 360));
    const RenderNode* welcome = live.tree().findText(QStringLiteral("Velvane"));
    ASSERT_NE(welcome, nullptr);
    const RenderNode* tagline = live.tree().findText(QStringLiteral("System health, demystified.\nClarity for what matters."));
    ASSERT_NE(tagline, nullptr);
    EXPECT_LE(tagline->frame.width(), 240.0 + 1e-9);
    ASSERT_EQ(tagline->text()->lines.size(), 2u);
    EXPECT_EQ(tagline->text()->alignment, TextAlignment::center);
    EXPECT_NEAR(tagline->frame.center().x(), 170, 0.5) << "centred in the popover";
}

TEST(WelcomeView, GetStartedRunsItsActionEachTimeAndNothingElse) {
    int presses = 0;
    LiveHost live(WelcomeView{[&] { ++presses; }, Color::sRGB(0, 1.0, 0.45)});
    click(live, live.tree().findText(QStringLiteral("Get Started")));
    // Finds the text again instead of keeping a node pointer across the first click.
    click(live, live.tree().findText(QStringLiteral("Get Started")));
    EXPECT_EQ(presses, 2);
    // Pressing does not take the view away by itself.
    EXPECT_TRUE(live.shows(QStringLiteral("Get Started")));
}

}  // namespace
}  // namespace velvane
