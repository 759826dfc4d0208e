/*
 * Runs a status bar controller on the in-memory desktop of the shell harness and checks what
 * reaches the bar. A test sets the preferences, makes the controller, changes an input through
 * publish(), the sampler or prefs, and calls turn() before it reads shown(), because deliveries
 * and displays pass through the main queue. Fades move when a test advances or finishes the
 * animation context, so a state halfway through a fade can be examined. Displays and started fades
 * accumulate during a test, so multi-step tests note a count first and compare differences.
 */
#include "shell/StatusBarController.h"

#include <gtest/gtest.h>

#include "QStringPrinter.h"
#include "ShellHarness.h"

namespace velvane {
namespace {

using platform::ShownStatusItem;
using platform::StatusItem;
using MenuBarStats = PerformanceSampler::MenuBarStats;

// Both values at zero, before any delivery. RAM has one decimal here and at 7.34 (7.3G), but none
// at 12.7 (13G).
const QString initialFigures = QStringLiteral("0%\nCPU\n0.0G\nRAM");

// The harness is a base class so that test bodies can name desktop, prefs, sampler and the queues
// directly. The test framework builds a new fixture for each test, so no preference or display
// carries over.
class ControllerTest : public testing::Test, protected test::ShellHarness {
protected:
    // The latest display. There must be one already, so call turn() after making the controller
    // before using this.
    const ShownStatusItem& shown() const { return desktop.statusBar.shown().back(); }
    // An unchanged count proves that nothing was shown again, which comparing the content could
    // not: an identical redraw would go unnoticed.
    std::size_t displays() const { return desktop.statusBar.shown().size(); }
    // Dereferences without a check, so it is no use where the items have no buttons.
    platform::StatusBarButton& button(StatusBarController& controller) { return *controller.statusItem()->button(); }
};

// Looks at two moments: right after construction, when the button must already hold its view, and
// after turn(), when the bar has been given it.
TEST_F(ControllerTest, FirstLaunchShowsOneFiguresViewFiftyFourPointsWideAndThenTheLiveFigures) {
    auto controller = makeController();
    EXPECT_EQ(desktop.application.activationPolicy(), platform::ActivationPolicy::accessory);
    EXPECT_EQ(controller->currentMenuBarMode(), MenuBarIconMode::stats);
    EXPECT_EQ(controller->statusItem()->length(), StatusBarController::figuresLength);
    EXPECT_EQ(controller->statusItem()->menu(), nullptr);
    ASSERT_NE(controller->statsHostingView(), nullptr);
    ASSERT_EQ(button(*controller).subviews().size(), 1u) << "the second application replaced the first view";
    EXPECT_EQ(button(*controller).subviews().front(), controller->statsHostingView());
    EXPECT_EQ(controller->statsHostingView()->frame(), QRectF(0, 0, 54, 22));
    EXPECT_EQ(button(*controller).alphaValue(), 1.0);
    EXPECT_TRUE(desktop.animations.startedDurations().empty()) << "no fade in figures mode";

    turn();
    EXPECT_EQ(shown().length, 54);
    EXPECT_EQ(shown().imageName, "");
    EXPECT_EQ(shown().text, initialFigures);

    // 37.4 is rounded to 37% and 7.34 to 7.3G; the 16 does not appear in the text.
    publish(ComponentState::normal, {37.4, 7.34, 16});
    turn();
    EXPECT_EQ(shown().text, QStringLiteral("37%\nCPU\n7.3G\nRAM"));
}

TEST_F(ControllerTest, InitialisationAsksForNotificationsSubscribesAndStartsTheSampler) {
    auto controller = makeController();
    const auto requests = notifications.authorizationRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests.front().alert);
    EXPECT_TRUE(requests.front().sound);
    // Exactly one subscription to each value, since a second would handle every delivery twice.
    EXPECT_EQ(sampler->systemState.subscriberCount(), 1u);
    EXPECT_EQ(sampler->menuBarStats.subscriberCount(), 1u);
    EXPECT_GT(samplerQueue.pendingCount(), 0u) << "the sampler's first tick is due";
    EXPECT_EQ(&controller->sampler(), sampler.get());
}

TEST_F(ControllerTest, ARefusedNotificationPermissionChangesNothing) {
    // Set before the controller is made, because the request goes out during construction.
    notifications.setAuthorizationAnswer(false, std::string("no notification service"));
    auto controller = makeController();
    turn();
    EXPECT_EQ(controller->currentMenuBarMode(), MenuBarIconMode::stats);
    EXPECT_EQ(shown().text, initialFigures);
}

// The colour is the one expected at the centre of the rendered item, so a correct name with the
// wrong picture still fails.
struct IconAtLaunchCase {
    ComponentState verdict;
    const char* icon;
    QColor colour;
};

TEST_F(ControllerTest, IconModeAtLaunchFadesTheIconOfTheCurrentVerdictIn) {
    for (const IconAtLaunchCase& c : {IconAtLaunchCase{ComponentState::normal, "MenuIconNormal", Qt::green},
                                      IconAtLaunchCase{ComponentState::critical, "MenuIconCritical", Qt::red}}) {
        prefs.setMenuBarIconMode(MenuBarIconMode::on);
        // Set before the controller exists, so the icon has to come from the sampler's current
        // value and not from a later change.
        sampler->systemState.set(c.verdict);
        platform::InMemoryAnimationContext& animations = desktop.animations;
        // The list of started fades spans both rounds of the loop; the difference counts this
        // round's alone.
        const std::size_t fadesBefore = animations.startedDurations().size();
        auto controller = makeController();
        EXPECT_EQ(controller->statusItem()->length(), StatusItem::squareLength);
        EXPECT_EQ(controller->lastIconName(), c.icon);
        EXPECT_EQ(controller->statsHostingView(), nullptr);
        // Both applications at start fade out.
        EXPECT_EQ(animations.runningDurations(), (std::vector<double>{0.15, 0.15}));
        EXPECT_EQ(button(*controller).image(), nullptr) << "kept until the fade-out ends";

        // Ends both fade-outs. Their completion puts the image in place while the button is still
        // fully transparent, and the fade-in starts from there.
        animations.advance(0.15);
        ASSERT_NE(button(*controller).image(), nullptr);
        EXPECT_EQ(button(*controller).image()->name(), c.icon);
        EXPECT_FALSE(button(*controller).image()->isTemplate());
        EXPECT_DOUBLE_EQ(button(*controller).alphaValue(), 0);
        animations.finishAll();
        EXPECT_DOUBLE_EQ(button(*controller).alphaValue(), 1);
        EXPECT_EQ(animations.startedDurations().size() - fadesBefore, 4u) << "two fades, each out and in";

        turn();
        EXPECT_EQ(shown().imageName, c.icon);
        EXPECT_EQ(shown().length, 22);
        EXPECT_DOUBLE_EQ(shown().alpha, 1);
        EXPECT_FALSE(shown().imageIsTemplate);
        // At scale 1 the 22 by 22 item has its centre at pixel (11, 11).
        const QImage picture = controller->statusItem()->render(1);
        EXPECT_EQ(picture.pixelColor(11, 11), c.colour) << c.icon;
    }
}

TEST_F(ControllerTest, InIconModeTheImageChangesOnlyWhenTheVerdictDoes) {
    prefs.setMenuBarIconMode(MenuBarIconMode::on);
    auto controller = makeController();
    desktop.animations.finishAll();
    turn();
    // Taken once the launch fades are over, so any fade started by a later delivery would raise
    // it.
    const std::size_t fades = desktop.animations.startedDurations().size();

    struct Step {
        ComponentState delivered;
        bool redrawn;
        const char* icon;
    };
    // Five deliveries but two redraws, at normal to critical and back. The first step repeats the
    // verdict already shown at launch, so it must not redraw either.
    const Step steps[] = {
        {ComponentState::normal, false, "MenuIconNormal"},
        {ComponentState::normal, false, "MenuIconNormal"},
        {ComponentState::critical, true, "MenuIconCritical"},
        {ComponentState::critical, false, "MenuIconCritical"},
        {ComponentState::normal, true, "MenuIconNormal"},
    };
    for (const Step& step : steps) {
        const std::size_t before = displays();
        publish(step.delivered, {10, 4, 16});
        turn();
        EXPECT_EQ(displays() - before, step.redrawn ? 1u : 0u) << step.icon;
        EXPECT_EQ(shown().imageName, step.icon);
        EXPECT_EQ(controller->lastIconName(), step.icon);
        EXPECT_DOUBLE_EQ(shown().alpha, 1) << "no fade";
    }
    EXPECT_EQ(desktop.animations.startedDurations().size(), fades);
    EXPECT_EQ(controller->statsModel().cpuPercent.value(), 0) << "figures are not followed in icon mode";
}

TEST_F(ControllerTest, InFiguresModeTheVerdictChangesNothingUntilIconModeShowsIt) {
    auto controller = makeController();
    turn();
    const std::size_t before = displays();
    // Changes the verdict without new figures, so a redraw here could have no other cause.
    sampler->systemState.set(ComponentState::critical);
    turn();
    EXPECT_EQ(displays(), before);
    EXPECT_EQ(controller->lastIconName(), std::nullopt);
    EXPECT_EQ(button(*controller).image(), nullptr);

    // The switch must pick up the critical verdict that arrived while the figures were shown; no
    // new one is delivered.
    prefs.setMenuBarIconMode(MenuBarIconMode::on);
    turn();
    EXPECT_EQ(controller->currentMenuBarMode(), MenuBarIconMode::on);
    EXPECT_EQ(controller->statsHostingView(), nullptr);
    EXPECT_TRUE(button(*controller).subviews().empty()) << "the figures view is gone";
    // One fade-out, against two at launch, because a change of preference applies the mode once.
    EXPECT_EQ(desktop.animations.runningDurations(), std::vector<double>{0.15});
    desktop.animations.finishAll();
    turn();
    EXPECT_EQ(shown().imageName, "MenuIconCritical");
    EXPECT_EQ(shown().text, QString());
    EXPECT_EQ(shown().length, 22);
}

TEST_F(ControllerTest, SwitchingToFiguresRemovesTheIconAtOnceAndShowsTheCurrentFigures) {
    prefs.setMenuBarIconMode(MenuBarIconMode::on);
    auto controller = makeController();
    desktop.animations.finishAll();
    // Delivered in icon mode, where the figures view does not follow. The 61% and 13G expected at
    // the end can therefore only be the sampler's stored values, read at the switch.
    publish(ComponentState::normal, {61.2, 12.7, 16});
    turn();
    const std::size_t fades = desktop.animations.startedDurations().size();

    prefs.setMenuBarIconMode(MenuBarIconMode::stats);
    turn();
    EXPECT_EQ(desktop.animations.startedDurations().size(), fades) << "no fade";
    EXPECT_EQ(button(*controller).image(), nullptr);
    EXPECT_EQ(controller->lastIconName(), "MenuIconNormal") << "left as it was";
    EXPECT_EQ(shown().imageName, "");
    EXPECT_EQ(shown().length, 54);
    EXPECT_EQ(shown().text, QStringLiteral("61%\nCPU\n13G\nRAM")) << "copied from the sampler at once";
}

TEST_F(ControllerTest, OnlyANewMenuBarModeChangesTheItem) {
    auto controller = makeController();
    turn();
    const auto view = controller->statsHostingView();
    const std::size_t before = displays();
    // Covers preferences with no bearing on the bar, keys written straight to the defaults, and a
    // write of the mode already in force.
    std::vector<std::function<void()>> otherChanges = {
        [&] { prefs.setTemperatureUnit(TemperatureUnit::fahrenheit); },
        [&] { prefs.setStorageAlertThresholdGB(50); },
        [&] { defaults.setString("lastViewedPod", "memory"); },
        [&] { defaults.setBool("hasSeenWelcome", true); },
        [&] { prefs.setMenuBarIconMode(MenuBarIconMode::stats); },   // the mode already shown
    };
    // A turn after each change lets it take effect by itself instead of being merged with the
    // next.
    for (auto& change : otherChanges) {
        change();
        turn();
    }
    EXPECT_EQ(displays(), before);
    // The same object, not just an equal one: applying the mode again would have replaced the
    // view.
    EXPECT_EQ(controller->statsHostingView(), view);
    EXPECT_TRUE(desktop.animations.startedDurations().empty());
}

TEST_F(ControllerTest, ApplyingTheShownModeDoesNothingUnlessForced) {
    auto controller = makeController();
    turn();
    const auto firstView = controller->statsHostingView();
    controller->applyMenuBarMode(MenuBarIconMode::stats, false);
    EXPECT_EQ(controller->statsHostingView(), firstView);

    controller->applyMenuBarMode(MenuBarIconMode::stats, true);
    ASSERT_NE(controller->statsHostingView(), nullptr);
    EXPECT_NE(controller->statsHostingView(), firstView) << "forced: a new figures view";
    EXPECT_EQ(button(*controller).subviews().size(), 1u);
    EXPECT_EQ(firstView->superview(), nullptr);

    // Not forced, but a different mode, so it is applied. Its fades are finished before the count
    // is taken.
    controller->applyMenuBarMode(MenuBarIconMode::on, false);
    desktop.animations.finishAll();
    const std::size_t fades = desktop.animations.startedDurations().size();
    controller->applyMenuBarMode(MenuBarIconMode::on, false);
    EXPECT_EQ(desktop.animations.startedDurations().size(), fades);
    controller->applyMenuBarMode(MenuBarIconMode::on, true);
    EXPECT_EQ(desktop.animations.runningDurations(), std::vector<double>{0.15}) << "forced: fades out";
    desktop.animations.advance(0.15);
    EXPECT_DOUBLE_EQ(button(*controller).alphaValue(), 0);
    desktop.animations.finishAll();
    EXPECT_DOUBLE_EQ(button(*controller).alphaValue(), 1);
    // Fade-out and fade-in of the forced call; the unforced one before it added none.
    EXPECT_EQ(desktop.animations.startedDurations().size(), fades + 2);
}

TEST_F(ControllerTest, FiguresAreWrittenAtEveryDeliveryInFiguresModeOnly) {
    auto controller = makeController();
    turn();
    int writes = 0;
    auto counting = controller->statsModel().onObjectDidChange([&] { ++writes; });
    // Three deliveries are queued before a single turn, and none may be merged: 3 deliveries of 3
    // values make the 9 writes.
    for (int i = 0; i < 3; ++i) publish(ComponentState::normal, {20, 5, 16});
    turn();
    EXPECT_EQ(writes, 9) << "three values per delivery, equal ones included";
    EXPECT_EQ(controller->statsModel().cpuPercent.value(), 20);

    prefs.setMenuBarIconMode(MenuBarIconMode::on);
    turn();
    // Restarted after the switch, so that only deliveries made in icon mode are counted.
    writes = 0;
    publish(ComponentState::normal, {90, 9, 16});
    turn();
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(controller->statsModel().cpuPercent.value(), 20);
}

TEST_F(ControllerTest, FiguresModeChosenDuringTheIconsFadeOutShowsNoIconAndFullOpacity) {
    prefs.setMenuBarIconMode(MenuBarIconMode::on);
    auto controller = makeController();
    // 0.1 of the 0.15 seconds, so the launch fade-outs are still running when the mode changes.
    desktop.animations.advance(0.1);
    prefs.setMenuBarIconMode(MenuBarIconMode::stats);
    turn();
    // The completions of the overtaken fades run now, with figures already shown. They must
    // neither put the icon back nor leave the button transparent.
    desktop.animations.finishAll();
    turn();
    EXPECT_EQ(button(*controller).image(), nullptr);
    EXPECT_DOUBLE_EQ(button(*controller).alphaValue(), 1);
    EXPECT_EQ(shown().imageName, "");
    EXPECT_EQ(shown().text, initialFigures);
}

TEST_F(ControllerTest, WithoutAButtonTheModeIsRecordedAndNothingIsShown) {
    // Must precede makeController(), which creates the item.
    desktop.statusBar.setItemsHaveButtons(false);
    for (MenuBarIconMode mode : {MenuBarIconMode::stats, MenuBarIconMode::on}) {
        prefs.setMenuBarIconMode(mode);
        auto controller = makeController();
        EXPECT_EQ(controller->statusItem()->button(), nullptr);
        EXPECT_EQ(controller->currentMenuBarMode(), mode);
        EXPECT_EQ(controller->statsHostingView(), nullptr);
        EXPECT_EQ(controller->lastIconName(), std::nullopt);
        publish(ComponentState::critical, {50, 5, 16});
        turn();
        EXPECT_EQ(controller->lastIconName(), std::nullopt);
        EXPECT_TRUE(desktop.animations.startedDurations().empty());
        // Holds in figures mode too: without a button the item never gets the figures length.
        EXPECT_EQ(controller->statusItem()->length(), StatusItem::squareLength);
    }
    // One request from each of the two controllers, so a missing button does not stop the rest of
    // the start-up.
    EXPECT_EQ(notifications.authorizationRequests().size(), 2u);
}

TEST_F(ControllerTest, AMissingIconImageLeavesTheButtonWithoutImage) {
    // Shares the harness's main queue, so turn() serves this desktop as well.
    platform::InMemoryDesktop bare{mainQueue};   // a catalogue without the icons
    prefs.setMenuBarIconMode(MenuBarIconMode::on);
    auto controller = StatusBarController::make(controllerEnvironment(bare.desktop()));
    bare.animations.finishAll();
    // The name records which icon was asked for, even when no image was found for it.
    EXPECT_EQ(controller->lastIconName(), "MenuIconNormal");
    EXPECT_EQ(controller->statusItem()->button()->image(), nullptr);
    publish(ComponentState::critical, {});
    turn();
    EXPECT_EQ(controller->lastIconName(), "MenuIconCritical");
    EXPECT_EQ(controller->statusItem()->button()->image(), nullptr);
}

TEST_F(ControllerTest, AControllerThatIsGoneReactsToNothing) {
    prefs.setMenuBarIconMode(MenuBarIconMode::on);
    auto controller = makeController();
    // Weak pointers, so that watching does not itself keep the controller or its item alive.
    std::weak_ptr<StatusBarController> watched = controller;
    std::weak_ptr<StatusItem> item = controller->statusItem();
    controller.reset();
    // The launch fades are still running here, so this also shows that their completions do not
    // own the controller.
    EXPECT_TRUE(watched.expired());
    EXPECT_TRUE(item.expired());
    EXPECT_EQ(sampler->systemState.subscriberCount(), 0u);
    // Deliveries already queued, fade completions and defaults changes find no controller.
    desktop.animations.finishAll();
    publish(ComponentState::critical, {1, 1, 1});
    // A real change of mode, to which a living controller would have reacted.
    prefs.setMenuBarIconMode(MenuBarIconMode::stats);
    turn();
    EXPECT_EQ(mainQueue.pendingCount(), 0u);
}

}  // namespace
}  // namespace velvane
