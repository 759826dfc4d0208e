/*
 * Drives the first-run welcome from launch to dashboard on a simulated desktop whose main queue
 * moves only when a test turns or advances it. Launching makes the controller, the controller asks
 * for the welcome on a later turn, and the welcome waits for the status item's place to hold. From
 * there the tests follow each way out: the button, a click outside, a press on the item. A closed
 * popover reports its close on a later turn, so many checks come in pairs, before and after
 * turn(). The last test runs the welcome's controller alone, through releases at awkward moments.
 */
#include "app/AppDelegate.h"
#include "shell/StatusBarController.h"
#include "shell/WelcomePopoverController.h"

#include <gtest/gtest.h>

#include "shell/QStringPrinter.h"
#include "shell/ShellHarness.h"
#include "support/LiveHost.h"
#include "ui/HostingView.h"

namespace velvane {
namespace {

using platform::InMemoryPopover;
using platform::PanelEdge;

// The welcome's own screen: the 1440 x 876 visible frame under a 24-point panel, with the item
// at the panel's right end, as a tray at the screen's right edge has it.
class WelcomeFlowTest : public testing::Test, protected test::ShellHarness {
public:
    // The item spans x from 1410 to 1440, flush with the screen's right edge, so a popover centred
    // under it would run off the screen and has to be pushed left.
    static constexpr QRectF itemFrame{1410, 0, 30, 24};

    // With the flag removed each test starts as a first run; a test that wants a returning user
    // stores it again before launch(). The logo is added under the name the welcome's view asks
    // for.
    WelcomeFlowTest() {
        defaults.removeObject(StatusBarController::hasSeenWelcomeKey);
        desktop.images.add("VelvaneLogo", Qt::green);
    }

    // Launches as the application does: the delegate makes the controller, which queues the
    // welcome request; the delegate's activation comes after it. The tray has placed the item,
    // and the place holds for the step the welcome waits.
    void launch() {
        // The order matters: finishLaunching makes the controller and with it the status item, so
        // there is no record to place before that. The place is set before the turn, so the queued
        // request already finds it.
        desktop.application.setDelegate(&delegate);
        desktop.application.finishLaunching();
        desktop.statusBar.records().back()->placement = platform::StatusItemPlacement{itemFrame, PanelEdge::top};
        turn();
        mainQueue.advance(StatusBarController::welcomePlacementStep);
    }
    // Valid only after launch(), since the delegate has no controller until launching has
    // finished.
    StatusBarController& controller() { return *delegate.statusBarController(); }

    // The popovers made so far that are still alive.
    std::vector<std::shared_ptr<InMemoryPopover>> popovers() const {
        // made() keeps weak references to every popover ever made, so its size counts the released
        // ones too, while this list counts the living. The list owns what it holds: keeping it
        // would keep a closed popover from being released.
        std::vector<std::shared_ptr<InMemoryPopover>> alive;
        for (const auto& made : desktop.popovers.made()) {
            if (auto popover = made.lock()) alive.push_back(popover);
        }
        return alive;
    }
    // Needs a welcome that exists: welcomeController() is null before the request is served and
    // after a close. The cast holds because the harness's factory makes in-memory popovers.
    InMemoryPopover& welcome() { return static_cast<InMemoryPopover&>(controller().welcomeController()->popover()); }
    InMemoryPopover& dashboard() { return static_cast<InMemoryPopover&>(controller().mainPopover()); }
    // A key that was never written counts as not seen.
    bool flagStored() const { return defaults.boolForKey(StatusBarController::hasSeenWelcomeKey).value_or(false); }
    void pressItem() { controller().statusItem()->click(QPointF(10, 10)); }

    // A click on the welcome's "Get Started", as the pointer gives it.
    void pressGetStarted() {
        // A failed ASSERT leaves only this helper, and the calling test goes on to its own checks.
        // The rebuild brings the render tree up to date before the label is looked up, and the
        // label's centre lies within the button, so the click lands on it.
        auto* host = dynamic_cast<ui::HostingView*>(welcome().contentView());
        ASSERT_NE(host, nullptr);
        host->rebuild();
        const ui::RenderNode* button = host->renderTree().findText(QStringLiteral("Get Started"));
        ASSERT_NE(button, nullptr);
        ui::test::click(*host, button->frame.center());
    }

    // The factory runs at finishLaunching, so a test that never launches can make a controller of
    // its own without a second one beside it.
    AppDelegate delegate{desktop.application, mainQueue, [this] { return makeController(); }};
};

// The welcome's frame: 340 x 360 under the panel, its right edge 8 points inside the screen.
const QRectF clampedWelcome(1440 - 8 - 340, 24, 340, 360);

// Centred under the item at x = 1425, a welcome 340 wide would end at 1595. The limit is 1440 - 8
// = 1432, so it starts at 1432 - 340 = 1092 instead.
TEST_F(WelcomeFlowTest, LaunchShowsOneWelcomeUnderTheItemKeyAndInsideTheScreenWhicheverTriggerComesFirst) {
    struct Case {
        const char* name;
        bool activatedBeforeTheRequest;
    };
    for (const Case c : {Case{"the controller's request first", false}, Case{"an activation first", true}}) {
        SCOPED_TRACE(c.name);
        // Each case gets its own harness, because the flag, the popovers made and the activation
        // state would carry over from the case before.
        test::ShellHarness fresh;
        fresh.defaults.removeObject(StatusBarController::hasSeenWelcomeKey);
        AppDelegate appDelegate(fresh.desktop.application, fresh.mainQueue, [&] { return fresh.makeController(); });
        fresh.desktop.application.setDelegate(&appDelegate);
        fresh.desktop.application.finishLaunching();
        fresh.desktop.statusBar.records().back()->placement = platform::StatusItemPlacement{itemFrame, PanelEdge::top};
        EXPECT_EQ(appDelegate.statusBarController()->welcomeController(), nullptr) << "requested on a later turn";
        // Activating before the first turn puts this trigger ahead of the request the controller
        // has queued. Both still reach the same welcome, so the checks below are shared.
        if (c.activatedBeforeTheRequest) fresh.desktop.application.activateIgnoringOtherApps(true);
        fresh.turn();
        fresh.mainQueue.advance(StatusBarController::welcomePlacementStep);   // the item's place holds

        EXPECT_TRUE(appDelegate.didShowWelcome());
        WelcomePopoverController* shown = appDelegate.statusBarController()->welcomeController();
        ASSERT_NE(shown, nullptr);
        // Popovers already released would count here too, so a size of one also rules out a
        // welcome that was made and dropped.
        ASSERT_EQ(fresh.desktop.popovers.made().size(), 1u) << "one welcome and no dashboard";
        auto& popover = static_cast<InMemoryPopover&>(shown->popover());
        EXPECT_EQ(popover.showings(), 1);
        EXPECT_EQ(popover.behavior(), platform::PopoverBehavior::transient);
        EXPECT_EQ(popover.contentSize(), QSizeF(340, 360));
        EXPECT_TRUE(fresh.desktop.application.isActive());
        EXPECT_TRUE(popover.inMemoryWindow().isKeyWindow());
        EXPECT_EQ(popover.inMemoryWindow().frame(), clampedWelcome) << "placed at once, not on a later turn";

        // Later activations ask for nothing more.
        fresh.desktop.application.resignActive();
        // The application resigns first, so that this is a real change from inactive to active.
        fresh.desktop.application.activateIgnoringOtherApps(true);
        fresh.turn();
        EXPECT_EQ(appDelegate.statusBarController()->welcomeController(), shown);
        EXPECT_EQ(popover.showings(), 1);
        EXPECT_FALSE(fresh.sampler->isUIVisible.value()) << "the welcome is not the dashboard";
    }
}

// Each case is a timetable of item placements, played in steps of 0.05 seconds. It records when
// the welcome first exists, and checks its frame only at the end, after any later move of the
// item.
TEST_F(WelcomeFlowTest, AtLaunchTheWelcomeWaitsForTheItemsPlaceToHoldAndAtMostTwoSeconds) {
    const QRectF docking(0, 0, 30, 24);   // where a tray shows the icon before it makes room
    struct Case {
        const char* name;
        std::vector<std::pair<double, QRectF>> placements;   // from when, where the item is
        double shownAt;
        QRectF frame;
    };
    // Without a place the welcome goes where a popover without one goes: the visible frame's top
    // right corner, inside the margin. An item that moves after the welcome has shown takes the
    // welcome with it.
    const Case cases[] = {
        {"placed at once", {{0, itemFrame}}, 0.1, clampedWelcome},
        {"placed after half a second", {{0.45, itemFrame}}, 0.6, clampedWelcome},
        {"docked, then moved to its place", {{0, docking}, {0.35, itemFrame}}, 0.1, clampedWelcome},
        {"never placed", {}, 2.0, clampedWelcome},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ShellHarness fresh;
        fresh.defaults.removeObject(StatusBarController::hasSeenWelcomeKey);
        AppDelegate appDelegate(fresh.desktop.application, fresh.mainQueue, [&] { return fresh.makeController(); });
        fresh.desktop.application.setDelegate(&appDelegate);
        fresh.desktop.application.finishLaunching();
        StatusBarController& shell = *appDelegate.statusBarController();
        auto& record = *fresh.desktop.statusBar.records().back();
        double time = 0;
        std::size_t next = 0;
        std::optional<double> shownAt;
        // Three seconds run past the longest wait of two, so a late second welcome or a late move
        // would still be seen.
        while (time < 3.0) {
            // The time is a sum of 0.05 steps and can come out a hair under 0.45; the small
            // allowance keeps such a placement from slipping to the next step.
            while (next < c.placements.size() && c.placements[next].first <= time + 1e-9) {
                record.placement = platform::StatusItemPlacement{c.placements[next++].second, PanelEdge::top};
            }
            fresh.turn();
            // Looked at before the clock advances, so a welcome made while time goes from 0.05 to
            // 0.10 is recorded as 0.10.
            if (!shownAt && shell.welcomeController()) shownAt = time;
            fresh.mainQueue.advance(0.05);
            time += 0.05;
        }
        ASSERT_TRUE(shownAt);
        // The tolerance is one step of 0.05 and a little for rounding. For the item placed at
        // 0.45, the accepted times run from about 0.55 to 0.65.
        EXPECT_NEAR(*shownAt, c.shownAt, 0.051);
        ASSERT_NE(shell.welcomeController(), nullptr);
        auto& popover = static_cast<InMemoryPopover&>(shell.welcomeController()->popover());
        EXPECT_EQ(popover.inMemoryWindow().frame(), c.frame);
        EXPECT_TRUE(popover.inMemoryWindow().isKeyWindow());
        EXPECT_EQ(fresh.desktop.popovers.made().size(), 1u) << "one welcome, however many triggers waited";
    }
}

TEST_F(WelcomeFlowTest, TheWelcomeShowsTheLogoFromTheImageCatalogue) {
    launch();
    turn();
    auto* host = dynamic_cast<ui::HostingView*>(welcome().contentView());
    ASSERT_NE(host, nullptr);
    host->rebuild();
    // An image node need not come from the catalogue, so the predicate checks that there is a
    // named image before it reads the name.
    const auto images = host->renderTree().findAll([](const ui::RenderNode& node) {
        const ui::ImageDrawing* image = node.image();
        return image && image->named && image->named->name() == "VelvaneLogo";
    });
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images.front()->frame.size(), QSizeF(132, 132));
}

TEST_F(WelcomeFlowTest, GetStartedStoresTheFlagClosesTheWelcomeAndOpensTheDashboardATenthOfASecondLater) {
    launch();
    turn();
    // Only a weak reference is kept. The list from popovers() goes at the end of this statement,
    // so the test itself does not hold the welcome alive.
    const std::weak_ptr<InMemoryPopover> shownWelcome = popovers().front();
    pressGetStarted();
    EXPECT_TRUE(flagStored());
    EXPECT_EQ(controller().welcomeController(), nullptr);
    // The popover is closed but not yet released, which is why lock() can be used directly here;
    // after the next turn it has expired.
    EXPECT_FALSE(shownWelcome.lock()->isShown());
    turn();
    EXPECT_TRUE(shownWelcome.expired()) << "released once the press has been handled";
    ASSERT_EQ(desktop.popovers.made().size(), 1u) << "no dashboard yet";

    // 0.09 stops just short of the tenth of a second and the later 0.011 brings the total to
    // 0.101, so the delay is pinned from both sides.
    mainQueue.advance(0.09);
    EXPECT_EQ(desktop.popovers.made().size(), 1u);
    // Resigning during the delay shows that opening the dashboard activates the application again,
    // and does not merely find it active.
    desktop.application.resignActive();
    mainQueue.advance(0.011);
    ASSERT_TRUE(dashboard().isShown());
    EXPECT_TRUE(desktop.application.isActive());
    EXPECT_EQ(dashboard().behavior(), platform::PopoverBehavior::transient);
    EXPECT_TRUE(dashboard().inMemoryWindow().isKeyWindow());
    EXPECT_TRUE(sampler->isUIVisible.value());
    turn();
    const QRectF frame = dashboard().inMemoryWindow().frame();
    // For a QRectF, right() is exactly x plus width, without the one-pixel difference of QRect, so
    // it compares directly with 1432.
    EXPECT_EQ(frame.right(), 1440 - 8) << "inside the visible frame on the next turn";
    EXPECT_EQ(frame.top(), 24) << "under the panel";
    EXPECT_GE(dashboard().inMemoryWindow().frameSettings(), 1);

    // Completed: the item now opens and closes the dashboard, and no welcome comes back.
    pressItem();
    EXPECT_FALSE(dashboard().isShown());
    pressItem();
    EXPECT_TRUE(dashboard().isShown());
    EXPECT_EQ(controller().welcomeController(), nullptr);
}

TEST_F(WelcomeFlowTest, TheDashboardOpensAfterGetStartedEvenWhenNothingElseHoldsTheController) {
    // The controller alone, without the delegate that keeps it.
    auto alone = makeController();
    desktop.statusBar.records().back()->placement = platform::StatusItemPlacement{itemFrame, PanelEdge::top};
    turn();
    mainQueue.advance(StatusBarController::welcomePlacementStep);
    ASSERT_NE(alone->welcomeController(), nullptr);
    std::weak_ptr<StatusBarController> weak = alone;
    platform::StatusBarButton& button = *alone->statusItem()->button();
    // Called directly in place of a click on the button, so the delayed opening is the one thing
    // left that can own the controller after the reset below.
    alone->handleWelcomeContinue(button);
    auto item = alone->statusItem();   // kept for the popover that hangs from it
    alone.reset();
    EXPECT_FALSE(weak.expired()) << "the delayed opening keeps it";
    mainQueue.advance(0.1);
    turn();
    EXPECT_TRUE(weak.expired()) << "and lets it go once the dashboard has opened";
    const auto made = desktop.popovers.made();
    // The welcome and then the dashboard, in the order they were made, so back() is the dashboard.
    ASSERT_EQ(made.size(), 2u);
    EXPECT_TRUE(made.back().expired()) << "the dashboard went with its controller";
}

TEST_F(WelcomeFlowTest, AClickOutsideClosesTheWelcomeWithoutTheFlagAndTheNextClickShowsItAgain) {
    launch();
    turn();
    welcome().clickOutside();
    // The click closes the popover, but the controller hears of it on this turn; only then does it
    // let the welcome go.
    turn();
    EXPECT_FALSE(flagStored());
    EXPECT_EQ(controller().welcomeController(), nullptr);
    EXPECT_TRUE(popovers().empty()) << "the closed welcome is released";

    desktop.application.resignActive();
    desktop.application.activateIgnoringOtherApps(true);
    turn();
    EXPECT_EQ(controller().welcomeController(), nullptr) << "an activation does not bring it back";

    pressItem();
    ASSERT_NE(controller().welcomeController(), nullptr);
    EXPECT_TRUE(welcome().isShown());
    EXPECT_TRUE(welcome().inMemoryWindow().isKeyWindow());
    EXPECT_EQ(welcome().inMemoryWindow().frame(), clampedWelcome);
    // The first welcome has been released and is still counted.
    EXPECT_EQ(desktop.popovers.made().size(), 2u) << "two welcomes, no dashboard";
}

TEST_F(WelcomeFlowTest, AClickOnTheItemWhileTheWelcomeShowsClosesItAndNeverOpensTheDashboard) {
    launch();
    turn();
    // The press the tray hands over, and the same press reaching the button when the desktop
    // passes it on although the welcome shows.
    const std::vector<std::pair<const char*, std::function<void()>>> presses = {
        {"the item's press", [this] { pressItem(); }},
        {"the button's action", [this] { controller().statusItemClicked(); }},
    };
    for (const auto& [name, press] : presses) {
        SCOPED_TRACE(name);
        // The launch supplies the welcome for the first pass, and the click at the end of each
        // pass supplies it for the next.
        ASSERT_NE(controller().welcomeController(), nullptr);
        // The reference stays good through both presses because the release waits for the turn. It
        // must not be used after that.
        InMemoryPopover& shown = welcome();
        press();
        EXPECT_FALSE(shown.isShown());
        press();   // again, before the close is told
        EXPECT_FALSE(shown.isShown()) << "not reopened";
        turn();
        EXPECT_EQ(controller().welcomeController(), nullptr);
        EXPECT_EQ(popovers().size(), 0u) << "neither a welcome nor a dashboard";
        EXPECT_FALSE(sampler->isUIVisible.value());
        EXPECT_FALSE(flagStored());
        controller().statusItemClicked();   // the next click shows it again
    }
}

TEST_F(WelcomeFlowTest, WithTheFlagStoredNoWelcomeShowsAndTheFirstClickOpensTheDashboard) {
    defaults.setBool(StatusBarController::hasSeenWelcomeKey, true);
    launch();
    turn();
    // True although nothing was shown: it tells that the launch's welcome step has been taken, not
    // that a welcome appeared.
    EXPECT_TRUE(delegate.didShowWelcome());
    EXPECT_EQ(controller().welcomeController(), nullptr);
    EXPECT_TRUE(desktop.popovers.made().empty());
    pressItem();
    EXPECT_TRUE(dashboard().isShown());
    EXPECT_EQ(desktop.popovers.made().size(), 1u);
}

TEST_F(WelcomeFlowTest, WithoutAStatusButtonNoWelcomeShows) {
    // Set before launch(), because the item is made while launching.
    desktop.statusBar.setItemsHaveButtons(false);
    launch();
    turn();
    // The two other ways to a welcome, called directly: neither may make a popover when there is
    // no button to hang it from.
    controller().showWelcomeIfNeeded();
    controller().statusItemClicked();
    EXPECT_EQ(controller().welcomeController(), nullptr);
    EXPECT_TRUE(desktop.popovers.made().empty());
    EXPECT_EQ(desktop.application.activationCount(), 1) << "only the delegate's own activation";
}

// Releasing the controller while its popover closes: the close is told on a later turn, or the
// popover outlives the controller, or the controller goes inside the close it is told of.
TEST(WelcomePopoverControllerTest, IsReleasedSafelyWhileItsPopoverCloses) {
    // Declared first, so the queue outlives the factory and popovers that use it.
    platform::ManualQueue mainQueue;
    platform::InMemoryPopoverFactory popovers(mainQueue);
    platform::InMemoryStatusBar statusBar;
    auto item = statusBar.statusItemWithLength(platform::StatusItem::squareLength);
    platform::StatusBarButton& button = *item->button();

    {
        SCOPED_TRACE("released with the close still to be told");
        int dismissals = 0;
        auto controller = std::make_unique<WelcomePopoverController>(popovers, ui::AnyMap{}, [] {}, [&] { ++dismissals; });
        controller->popover().showRelativeTo(button.bounds(), button);
        controller->popover().performClose();
        // The close is already queued when its listener goes. Draining must then neither call the
        // dismissal callback nor keep the popover alive.
        controller.reset();
        mainQueue.drain();
        EXPECT_EQ(dismissals, 0);
        EXPECT_TRUE(popovers.made().back().expired());
    }
    {
        SCOPED_TRACE("released while shown, its popover kept alive elsewhere");
        int dismissals = 0;
        auto controller = std::make_unique<WelcomePopoverController>(popovers, ui::AnyMap{}, [] {}, [&] { ++dismissals; });
        controller->popover().showRelativeTo(button.bounds(), button);
        std::shared_ptr<platform::Popover> kept = popovers.made().back().lock();
        controller.reset();
        EXPECT_FALSE(kept->isShown()) << "closed by the release";
        // A popover that outlives its controller must not point back to it, or its next event
        // would reach a destroyed object.
        EXPECT_EQ(kept->delegate(), nullptr);
        mainQueue.drain();
        EXPECT_EQ(dismissals, 0);
        item->click(QPointF(1, 1));   // a press on the item reaches no closed popover
    }
    {
        SCOPED_TRACE("released by its own dismissal");
        // Declared before the callback that captures it by reference. The callback destroys the
        // controller that is calling it, so the controller must touch none of its own members once
        // the call returns.
        std::unique_ptr<WelcomePopoverController> controller;
        int dismissals = 0;
        controller = std::make_unique<WelcomePopoverController>(popovers, ui::AnyMap{}, [] {}, [&] {
            ++dismissals;
            controller.reset();
        });
        controller->popover().showRelativeTo(button.bounds(), button);
        static_cast<InMemoryPopover&>(controller->popover()).pressEscape();
        // Escape closes the popover, and the dismissal is told while the queue drains, so the
        // controller is destroyed inside that drain.
        mainQueue.drain();
        EXPECT_EQ(dismissals, 1);
        EXPECT_EQ(controller, nullptr);
        EXPECT_TRUE(popovers.made().back().expired());
    }
}

}  // namespace
}  // namespace velvane
