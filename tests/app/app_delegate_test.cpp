/*
 * Launches the application delegate on a simulated desktop and a hand-turned main queue, and
 * checks what has happened after each turn. Launching makes one controller at once, while
 * activation waits for the next turn and happens once.
 */
#include "app/AppDelegate.h"

#include <gtest/gtest.h>

#include "shell/ShellHarness.h"

namespace velvane {
namespace {

class AppDelegateTest : public testing::Test, protected test::ShellHarness {
protected:
    // The factory counts its calls. The counter is initialised after the delegate, so the factory
    // may run only once the fixture is complete, as it does from finishLaunching.
    AppDelegate delegate{desktop.application, mainQueue, [this] {
                             ++controllersMade;
                             return makeController();
                         }};
    int controllersMade = 0;
};

TEST_F(AppDelegateTest, LaunchingMakesTheControllerAndActivatesOnALaterTurn) {
    desktop.application.setDelegate(&delegate);
    EXPECT_EQ(delegate.statusBarController(), nullptr) << "absent until launching has finished";

    desktop.application.finishLaunching();
    ASSERT_NE(delegate.statusBarController(), nullptr);
    EXPECT_EQ(controllersMade, 1);
    EXPECT_EQ(desktop.application.activationPolicy(), platform::ActivationPolicy::accessory);
    EXPECT_FALSE(desktop.application.isActive()) << "activated on a later turn";

    // The activation comes after what the controller's initialisation queued: the first figures.
    bool activeWhenFiguresArrived = true;
    // The flag starts true, so the check after the turn also fails if no figures arrive.
    auto figures = delegate.statusBarController()->statsModel().onObjectDidChange(
        [&] { activeWhenFiguresArrived = desktop.application.isActive(); });
    turn();
    EXPECT_FALSE(activeWhenFiguresArrived);
    EXPECT_TRUE(desktop.application.isActive());
    EXPECT_EQ(desktop.application.activationCount(), 1);
    EXPECT_EQ(controllersMade, 1);

    turn();
    EXPECT_EQ(desktop.application.activationCount(), 1) << "once";
    EXPECT_EQ(desktop.statusBar.records().size(), 1u) << "one status item";
}

}  // namespace
}  // namespace velvane
