/*
 * Drives the status-bar controller through its popovers: a press on the item, pinning, opening
 * settings and information, and changes of the icon mode. The harness supplies an in-memory
 * desktop, preferences and hand-driven queues; a turn runs what was put off to the next turn, and
 * advancing a queue lets its delays pass. Closing, visibility and clamping are partly settled a
 * turn later, so many tests check state both before and after one. The dashboard's pin decides
 * which gestures may close it, and a popover opened over a pinned dashboard suspends that pin.
 */
#include "shell/StatusBarController.h"

#include <gtest/gtest.h>

#include "QStringPrinter.h"
#include "ShellHarness.h"

namespace velvane {
namespace {

using platform::InMemoryPopover;
using platform::PanelEdge;
using platform::PopoverBehavior;

class PopoverManagementTest : public testing::Test, protected test::ShellHarness {
public:
    void SetUp() override {
        controller = makeController();
        // The item sits in a panel along the top, towards the right of the 1440-point screen.
        desktop.statusBar.records().back()->placement = platform::StatusItemPlacement{
            // The middle of the item lies at 1300 + 27 = 1327, the point a popover is centred on.
            QRectF(1300, 0, 54, 24), PanelEdge::top};
        turn();
    }

    // The cast is unchecked and holds because the harness desktop makes in-memory popovers.
    InMemoryPopover& asInMemory(platform::Popover& popover) { return static_cast<InMemoryPopover&>(popover); }
    // Asking the controller for a popover builds it on first use, so this and the two accessors
    // below change what made() holds.
    InMemoryPopover& dashboard() { return asInMemory(controller->mainPopover()); }
    InMemoryPopover& settings() { return asInMemory(controller->settingsPopover()); }
    InMemoryPopover& info() { return asInMemory(controller->infoPopover()); }
    // A press on the status item, as the tray hands it over.
    void pressItem() { controller->statusItem()->click(QPointF(10, 10)); }
    bool visibleToSampler() const { return sampler->isUIVisible.value(); }

    // A member of the derived class, so it is released before the harness it was built from.
    std::shared_ptr<StatusBarController> controller;
};

TEST_F(PopoverManagementTest, NoPopoverIsBuiltBeforeItIsUsed) {
    EXPECT_TRUE(desktop.popovers.made().empty());
    pressItem();
    ASSERT_EQ(desktop.popovers.made().size(), 1u) << "only the dashboard";
    EXPECT_EQ(dashboard().behavior(), PopoverBehavior::transient);
    EXPECT_EQ(dashboard().delegate(), controller.get());
    EXPECT_EQ(settings().behavior(), PopoverBehavior::semitransient);
    EXPECT_EQ(info().behavior(), PopoverBehavior::semitransient);
    EXPECT_EQ(settings().delegate(), nullptr) << "no delegate until opened over a pinned dashboard";
    EXPECT_EQ(info().delegate(), nullptr);
    EXPECT_FALSE(settings().isShown());
    EXPECT_EQ(desktop.popovers.made().size(), 3u);
}

TEST_F(PopoverManagementTest, AClickOpensTheDashboardUnderTheItemKeyAndInsideTheScreenOnTheNextTurn) {
    pressItem();
    EXPECT_EQ(desktop.application.activationCount(), 1);
    ASSERT_TRUE(dashboard().isShown());
    EXPECT_TRUE(visibleToSampler());
    platform::InMemoryPopoverWindow& window = dashboard().inMemoryWindow();
    EXPECT_TRUE(window.isKeyWindow());
    // Centred under the item the 520-point content ends at 1587, past the screen's edge; the
    // clamp then moves it 8 points inside the visible frame.
    const QSizeF size = dashboard().contentSize();
    EXPECT_EQ(size.width(), 520);
    EXPECT_EQ(window.frame(), QRectF(QPointF(1327 - 260, 24), size));
    EXPECT_EQ(window.frameSettings(), 0) << "the clamp waits for the next turn";
    turn();
    // The left edge moves from 1067 to 1440 - 8 - 520 = 912.
    EXPECT_EQ(window.frame(), QRectF(QPointF(1440 - 8 - size.width(), 24), size));
    EXPECT_TRUE(window.lastSettingDisplayed());

    pressItem();
    EXPECT_FALSE(dashboard().isShown());
    // The controller hears of the close a turn later, and the sampler's flag falls then.
    turn();
    EXPECT_FALSE(visibleToSampler());
    EXPECT_EQ(desktop.application.activationCount(), 1) << "closing activates nothing";
}

TEST_F(PopoverManagementTest, OpeningTheDashboardGivesAFullTickAtOnceAndClosingItLightTicks) {
    int snapshots = 0;
    int states = 0;
    // Snapshots come from full ticks, while light ticks still publish states, so the two counters
    // together tell which kind ran.
    auto countSnapshots = sampler->snapshot.sink([&](const auto&) { ++snapshots; }, mainQueue);
    auto countStates = sampler->systemState.sink([&](const auto&) { ++states; }, mainQueue);
    samplerQueue.drain();   // the first tick, light
    // The sinks deliver on the main queue, so what the sampler's queue published is counted after
    // a turn.
    turn();
    // These baselines take in the first light tick and whatever the sinks received on subscribing.
    const int snapshotsWhileClosed = snapshots;
    const int statesWhileClosed = states;

    pressItem();
    samplerQueue.drain();   // no time passes: the tick comes from the opening itself
    turn();
    EXPECT_EQ(snapshots, snapshotsWhileClosed + 1);
    ASSERT_TRUE(sampler->snapshot.value().has_value());

    samplerQueue.advance(1.0);
    turn();
    EXPECT_EQ(snapshots, snapshotsWhileClosed + 2) << "the ticks stay full while it is shown";

    pressItem();
    turn();
    // The queue is drained before time moves, which would expose a full tick caused by the closing
    // itself.
    samplerQueue.drain();
    samplerQueue.advance(1.0);
    turn();
    EXPECT_EQ(snapshots, snapshotsWhileClosed + 2) << "light ticks publish no snapshot";
    // Two more states could come from the two full ticks, so a larger number shows that ticks also
    // ran after the closing.
    EXPECT_GT(states, statesWhileClosed + 2) << "the ticks go on";
}

TEST_F(PopoverManagementTest, UnpinnedTheDashboardClosesOnEachDismissingGestureAndTheItemDoesNotReopenIt) {
    struct Gesture {
        const char* what;
        std::function<void()> perform;
    };
    const Gesture gestures[] = {
        {"a click outside", [this] { dashboard().clickOutside(); }},
        {"Escape", [this] { dashboard().pressEscape(); }},
        {"a press on the item", [this] { pressItem(); }},
    };
    for (const Gesture& gesture : gestures) {
        // Each pass relies on the one before having left the dashboard closed, so that this press
        // opens it.
        pressItem();
        ASSERT_TRUE(dashboard().isShown()) << gesture.what;
        gesture.perform();
        EXPECT_FALSE(dashboard().isShown()) << gesture.what;
        turn();
        // The second check catches a press that dismisses the dashboard and then, as a click on
        // the item, opens it again.
        EXPECT_FALSE(dashboard().isShown()) << gesture.what << " opened it again";
        EXPECT_FALSE(visibleToSampler()) << gesture.what;
    }
}

TEST_F(PopoverManagementTest, PinnedTheDashboardStaysThroughOutsideClicksEscapeAndItemPresses) {
    pressItem();
    controller->togglePin();
    EXPECT_TRUE(controller->isPinned());
    EXPECT_EQ(dashboard().behavior(), PopoverBehavior::applicationDefined);
    // Two presses that closed and reopened the dashboard would leave it shown as well; the count
    // of showings would give them away.
    const int showings = dashboard().showings();

    dashboard().clickOutside();
    dashboard().pressEscape();
    pressItem();
    pressItem();
    dashboard().performClose();   // refused: the pin is not suspended
    turn();
    EXPECT_TRUE(dashboard().isShown());
    EXPECT_EQ(dashboard().showings(), showings) << "item presses do nothing while pinned";
    EXPECT_TRUE(visibleToSampler());

    controller->togglePin();
    EXPECT_EQ(dashboard().behavior(), PopoverBehavior::transient);
    pressItem();
    EXPECT_FALSE(dashboard().isShown()) << "unpinned, the next press closes it";
    turn();
    EXPECT_FALSE(visibleToSampler());
}

TEST_F(PopoverManagementTest, APinnedDashboardThatClosesStaysVisibleToTheSampler) {
    pressItem();
    controller->togglePin();
    controller->openInfoPopover();   // suspends the pin, so a close is allowed
    dashboard().performClose();
    EXPECT_FALSE(dashboard().isShown());
    // The close is told on this turn and, because the dashboard is still pinned, does not lower
    // the flag.
    turn();
    EXPECT_TRUE(visibleToSampler()) << "a pinned dashboard's close leaves the sampler's flag";
}

// The late notice of the close has to find out that the dashboard is shown again. Taken at its
// word it would lower the sampler's flag under an open dashboard.
TEST_F(PopoverManagementTest, TheCloseOfADashboardShownAgainBeforeItIsToldLeavesItVisible) {
    pressItem();
    pressItem();   // closes; the close is told on the next turn
    pressItem();   // shown again before that
    turn();
    EXPECT_TRUE(dashboard().isShown());
    EXPECT_TRUE(visibleToSampler());
}

TEST_F(PopoverManagementTest, PinStatesDecideWhetherTheDashboardMayClose) {
    pressItem();
    struct State {
        const char* name;
        bool pinned;
        bool suspended;
        PopoverBehavior behavior;
        bool closeAllowed;
    };
    // The states are reached one from the other in this order: the second pins, the third keeps
    // the pin and opens the settings over it, which suspends it.
    const State states[] = {
        {"unpinned", false, false, PopoverBehavior::transient, true},
        {"pinned", true, false, PopoverBehavior::applicationDefined, false},
        {"pinned, suspended", true, true, PopoverBehavior::applicationDefined, true},
    };
    for (const State& state : states) {
        if (controller->isPinned() != state.pinned) controller->togglePin();
        if (state.suspended) controller->openSettingsPopover();
        EXPECT_EQ(controller->isPinned(), state.pinned) << state.name;
        EXPECT_EQ(controller->isTemporarilySuspendingPin(), state.suspended) << state.name;
        EXPECT_EQ(dashboard().behavior(), state.behavior) << state.name;
        EXPECT_EQ(controller->popoverShouldClose(dashboard()), state.closeAllowed) << state.name;
        EXPECT_TRUE(controller->popoverShouldClose(settings())) << state.name;
    }
}

TEST_F(PopoverManagementTest, SettingsFromAnUnpinnedDashboardTakeItsPlace) {
    pressItem();
    turn();
    // Applying the icon mode builds a new hosting view, so comparing this pointer later tells
    // whether the mode was applied.
    const auto figuresView = controller->statsHostingView();
    controller->openSettingsPopover();
    EXPECT_FALSE(dashboard().isShown());
    ASSERT_TRUE(settings().isShown());
    EXPECT_EQ(desktop.application.activationCount(), 2);
    EXPECT_TRUE(settings().inMemoryWindow().isKeyWindow());
    EXPECT_EQ(settings().inMemoryWindow().frameSettings(), 0);
    turn();
    EXPECT_EQ(settings().inMemoryWindow().frameSettings(), 1) << "clamped on the next turn";
    EXPECT_FALSE(visibleToSampler());

    settings().pressEscape();
    turn();
    EXPECT_FALSE(settings().isShown());
    EXPECT_EQ(controller->statsHostingView(), figuresView) << "without its delegate nothing is applied again";
}

TEST_F(PopoverManagementTest, TheSameButtonOfAPinnedDashboardSuspendsThePinUntilThatPopoverCloses) {
    struct Case {
        const char* name;
        // Pointers to members let one body run for both popovers, which must behave alike.
        void (StatusBarController::*open)();
        InMemoryPopover& (PopoverManagementTest::*popover)();
    };
    const Case cases[] = {
        {"settings", &StatusBarController::openSettingsPopover, &PopoverManagementTest::settings},
        {"information", &StatusBarController::openInfoPopover, &PopoverManagementTest::info},
    };
    for (const Case& c : cases) {
        // This opens the dashboard, since each pass ends with both popovers closed and the pin
        // off.
        pressItem();
        controller->togglePin();
        const int activations = desktop.application.activationCount();
        (controller.get()->*c.open)();
        InMemoryPopover& over = (this->*c.popover)();
        EXPECT_TRUE(dashboard().isShown()) << c.name;
        ASSERT_TRUE(over.isShown()) << c.name;
        EXPECT_EQ(over.delegate(), controller.get()) << c.name;
        EXPECT_TRUE(controller->isTemporarilySuspendingPin()) << c.name;
        EXPECT_EQ(desktop.application.activationCount(), activations) << c.name << ": no activation";
        EXPECT_TRUE(over.inMemoryWindow().isKeyWindow()) << c.name;

        const auto figuresView = controller->statsHostingView();
        over.pressEscape();
        turn();
        EXPECT_FALSE(controller->isTemporarilySuspendingPin()) << c.name;
        EXPECT_NE(controller->statsHostingView(), figuresView) << c.name << ": the mode is applied again with force";
        EXPECT_TRUE(dashboard().isShown()) << c.name;

        // Unpinned later, the popover takes the dashboard's place, and its close still applies
        // the mode again.
        controller->togglePin();
        (controller.get()->*c.open)();
        EXPECT_FALSE(dashboard().isShown()) << c.name;
        const auto again = controller->statsHostingView();
        over.pressEscape();
        turn();
        EXPECT_NE(controller->statsHostingView(), again) << c.name;
    }
}

TEST_F(PopoverManagementTest, AModeChangeClosesTheSettingsAndShowsThemAgainAfterThePauseThenMakesThemKey) {
    controller->openSettingsPopover();
    turn();
    prefs.setMenuBarIconMode(MenuBarIconMode::on);
    turn();
    EXPECT_FALSE(settings().isShown());
    EXPECT_EQ(controller->currentMenuBarMode(), MenuBarIconMode::on);
    EXPECT_EQ(controller->statusItem()->length(), platform::StatusItem::squareLength);

    // The pause is 0.6 seconds, so at 0.59 nothing shows. Becoming key takes another 0.12, checked
    // at 0.11 and then 0.12 after the reopening.
    mainQueue.advance(0.59);
    EXPECT_FALSE(settings().isShown());
    const int clampsBefore = settings().inMemoryWindow().frameSettings();
    mainQueue.advance(0.01);
    ASSERT_TRUE(settings().isShown());
    EXPECT_EQ(settings().inMemoryWindow().frameSettings(), clampsBefore + 1) << "clamped at once";
    EXPECT_FALSE(settings().inMemoryWindow().isKeyWindow());
    EXPECT_EQ(desktop.application.activationCount(), 1) << "the reopening activates nothing";
    mainQueue.advance(0.11);
    EXPECT_FALSE(settings().inMemoryWindow().isKeyWindow());
    mainQueue.advance(0.01);
    EXPECT_TRUE(settings().inMemoryWindow().isKeyWindow());
    EXPECT_FALSE(dashboard().isShown());
}

TEST_F(PopoverManagementTest, AModeChangeUnderTheDashboardClosesAndReopensItUnlessItIsPinned) {
    for (const bool pinned : {false, true}) {
        pressItem();
        if (pinned) controller->togglePin();
        // The next mode is worked out from the current one, so that each pass makes a real change
        // whatever the pass before left.
        const MenuBarIconMode next =
            controller->currentMenuBarMode() == MenuBarIconMode::on ? MenuBarIconMode::stats : MenuBarIconMode::on;
        prefs.setMenuBarIconMode(next);
        turn();
        // A pinned dashboard stays open through the change, an unpinned one closes at once; after
        // the pause both are shown once more.
        EXPECT_EQ(dashboard().isShown(), pinned) << "pinned " << pinned;
        EXPECT_EQ(controller->currentMenuBarMode(), next);
        const int showings = dashboard().showings();
        mainQueue.advance(StatusBarController::reopenDelay);
        EXPECT_TRUE(dashboard().isShown()) << "pinned " << pinned;
        EXPECT_EQ(dashboard().showings(), showings + 1) << "shown again under the changed item";
        EXPECT_TRUE(visibleToSampler()) << "pinned " << pinned;
        mainQueue.advance(StatusBarController::reopenKeyDelay);
        EXPECT_TRUE(dashboard().inMemoryWindow().isKeyWindow());
        // The pin has to go first: a press on the item does nothing while the dashboard is pinned,
        // and it would stay open.
        if (pinned) controller->togglePin();
        pressItem();
        turn();
    }
}

TEST_F(PopoverManagementTest, AModeChangeLeavesTheInformationPopoverOpen) {
    controller->openInfoPopover();
    turn();
    prefs.setMenuBarIconMode(MenuBarIconMode::on);
    turn();
    EXPECT_TRUE(info().isShown());
    EXPECT_EQ(controller->currentMenuBarMode(), MenuBarIconMode::on);
    // One second is longer than the 0.6 and 0.12 second delays together, so a reopening would have
    // happened by now.
    mainQueue.advance(1.0);
    EXPECT_TRUE(info().isShown());
    EXPECT_EQ(info().showings(), 1) << "nothing reopened";
    EXPECT_FALSE(dashboard().isShown());
}

TEST_F(PopoverManagementTest, TheClampMovesAPopoverAlongThePanelInsideTheVisibleFrame) {
    desktop.popovers.visibleFrame = QRectF(100, 24, 800, 776);
    struct Case {
        const char* what;
        QRectF before;
        QRectF after;
    };
    // The frame runs from 100 to 900, which allows 108 to 892 after the 8-point margins. A
    // 520-point window past the right edge goes to 892 - 520 = 372. One of 900 points would go to
    // -8, so the left margin, which wins, puts it at 108.
    const Case cases[] = {
        {"crossing the right edge ends 8 inside it", QRectF(500, 24, 520, 600), QRectF(372, 24, 520, 600)},
        {"too wide for both margins: the left edge wins", QRectF(300, 24, 900, 600), QRectF(108, 24, 900, 600)},
        {"crossing the left edge ends 8 inside it", QRectF(50, 24, 400, 600), QRectF(108, 24, 400, 600)},
        {"inside the frame stays", QRectF(300, 24, 400, 600), QRectF(300, 24, 400, 600)},
    };
    pressItem();
    platform::InMemoryPopoverWindow& window = dashboard().inMemoryWindow();
    for (const Case& c : cases) {
        window.place(c.before);
        const int settingsBefore = window.frameSettings();
        controller->clampPopoverToScreen(dashboard());
        EXPECT_EQ(window.frame(), c.after) << c.what;
        EXPECT_EQ(window.frameSettings(), settingsBefore + 1) << c.what << ": the frame is set, also unchanged";
        EXPECT_TRUE(window.lastSettingDisplayed()) << c.what;
    }

    // With no screen there is no visible frame to clamp to, so the window keeps its place, even
    // though this one crosses the right edge.
    window.leaveScreens();
    window.place(cases[0].before);
    controller->clampPopoverToScreen(dashboard());
    EXPECT_EQ(window.frame(), cases[0].before) << "off every screen nothing moves";
    pressItem();
    controller->clampPopoverToScreen(dashboard());   // closed: no window, nothing happens
}

TEST(PopoverManagementWithoutButtonTest, NothingOpensWithoutAStatusButton) {
    test::ShellHarness shell;
    // Set before the controller is made, because the status item is created along with the
    // controller.
    shell.desktop.statusBar.setItemsHaveButtons(false);
    auto controller = shell.makeController();
    controller->statusItemClicked();
    controller->openSettingsPopover();
    controller->openInfoPopover();
    controller->reopenPopoverAfterModeChange(true);
    // The list holds weak pointers; the controller is still alive and keeps its popovers, so lock
    // finds them.
    for (const auto& popover : shell.desktop.popovers.made()) EXPECT_FALSE(popover.lock()->isShown());
    EXPECT_EQ(shell.desktop.application.activationCount(), 0);
}

TEST(PopoverManagementLifetimeTest, ADelayedStepOfAControllerThatIsGoneDoesNothing) {
    test::ShellHarness shell;
    auto controller = shell.makeController();
    controller->openSettingsPopover();
    shell.turn();
    shell.prefs.setMenuBarIconMode(MenuBarIconMode::on);
    shell.turn();
    // Without this the loop below would pass on an empty list.
    ASSERT_FALSE(shell.desktop.popovers.made().empty());
    // The reopening is still waiting in the queue when the last reference goes.
    controller.reset();
    // Nothing waiting keeps the controller, so its popovers went with it.
    for (const auto& popover : shell.desktop.popovers.made()) EXPECT_TRUE(popover.expired());
    shell.mainQueue.advance(1.0);   // the reopening and the make-key find no controller
}

}  // namespace
}  // namespace velvane
