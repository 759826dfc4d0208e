/*
 * Clicks through the running program as a newcomer would: the welcome, the dashboard, the settings
 * and the information panel. One helper finds the popover among the desktop's windows, and another
 * waits until it has the wanted width and holds still. Click positions come from laying out the
 * same view inside the test, or from fixed offsets in the dashboard's header, and are added to the
 * popover's corner on the screen. What the clicks achieve is read from the screen, the settings
 * file and the autostart entry. The steps of the long test build on each other, so their order
 * matters.
 */
#include "TrayTestSupport.h"
#include "VirtualDesktop.h"

#include "platform/UserDefaults.h"
#include "preferences/PreferencesStore.h"
#include "settings/PreferencesView.h"
#include "shell/WelcomePopoverController.h"
#include "ui/HostingView.h"
#include "welcome/WelcomeView.h"

#include "support/desktop/PrivateSessionBus.h"
#include "support/ProcessEvents.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <thread>

namespace velvane::test {
namespace {

using namespace std::chrono_literals;

// These three widths differ, so a wait for one of them cannot be met by another of these panels.
constexpr int dashboardWidth = 520;
constexpr int settingsWidth = 360;
constexpr int infoWidth = 380;
// The gap kept at the screen's right edge. On a screen 1280 wide the dashboard ends at 1272 and so
// starts at 752.
constexpr int screenMargin = 8;

// Only for failure messages. A popover at the place worked out above reads as 520x, its height,
// then "at 752," and its y.
std::string describe(const std::optional<QRect>& rect) {
    if (!rect) return "no popover on screen";
    return std::to_string(rect->width()) + "x" + std::to_string(rect->height()) + " at " + std::to_string(rect->x()) +
           "," + std::to_string(rect->y());
}

// Where `text` sits in `view` laid out here as the program lays it out, from the view's top left.
QPoint centreOfText(ui::View view, const QString& text, std::optional<QSize> fixedSize = std::nullopt) {
    ui::HostingView host;
    // With a size given, the view has to fill it, as the welcome fills its popover. Without one
    // the host keeps its default sizing.
    if (fixedSize) {
        host.setSizing(ui::HostingView::Sizing::fillWidget);
        host.resize(*fixedSize);
    }
    host.setRootView(std::move(view));
    // The tree is read on the next line without any event loop in between, so it has to be built
    // here.
    host.rebuild();
    const ui::RenderNode* node = host.renderTree().findText(text);
    // (-1, -1) stands for text that was not found. Callers check x before they click, or the click
    // would land just outside the popover's corner.
    return node ? node->frame.center().toPoint() : QPoint(-1, -1);
}

// The dashboard's header: three 20-point buttons 8 apart at its right end, inside 12 points of
// padding; pin, settings, information.
QPoint settingsButton(const QRect& dashboard) { return dashboard.topLeft() + QPoint(dashboardWidth - 12 - 10 - 28, 22); }
// The centre of the last button is 520 - 12 - 10 = 498 from the left and 12 + 10 = 22 from the
// top. The settings button is one step of 20 + 8 further left, at 470.
QPoint infoButton(const QRect& dashboard) { return dashboard.topLeft() + QPoint(dashboardWidth - 12 - 10, 22); }

// A newcomer's first run on a tray along the top of the screen, with the item at its right end.
class WelcomeTest : public testing::Test {
protected:
    // Starts the program but does not wait for it, so a test has to begin by waiting for the
    // welcome. A skip returns before the start.
    void SetUp() override {
        if (!desktop.isRunning()) GTEST_SKIP() << "no virtual desktop: " << desktop.failure();
        if (!bus.isRunning()) GTEST_SKIP() << "no session bus: " << bus.failure();
        velvane.start(desktop.display(), bus.address());
    }

    std::optional<QRect> popover() const {
        const auto window = desktop.findTopLevel("Velvane");
        return window ? std::optional<QRect>(window->geometry) : std::nullopt;
    }
    // The popover once it is `width` wide and stays where it is; none within the limit.
    std::optional<QRect> waitForPopover(int width, std::chrono::milliseconds limit = 8s) {
        std::optional<QRect> shown;
        std::optional<QRect> previous;
        // Ends when two looks 100 ms apart give the same rectangle in the wanted width. A popover
        // that is still moving or growing differs between the looks and is looked at again.
        processEventsUntil([&] {
            std::this_thread::sleep_for(100ms);
            previous = shown;
            shown = popover();
            return shown && shown->width() == width && previous == shown;
        }, limit);
        if (shown && shown->width() == width) return shown;
        // The failure recorded here tells what was on the screen instead. The caller's ASSERT_TRUE
        // then stops the test.
        ADD_FAILURE() << "no popover " << width << " wide: " << describe(shown)
                      << "; stderr: " << velvane.standardError().toStdString();
        return std::nullopt;
    }
    std::optional<QRect> iconGeometry() const {
        const auto icon = desktop.findTrayIcon("Velvane");
        return icon ? std::optional<QRect>(icon->geometry) : std::nullopt;
    }
    // A settings file that does not exist yet counts as no flag. The file is opened anew on each
    // call, so this can be polled while the program writes.
    bool flagStored() const {
        QFile settings(velvane.configFile(QStringLiteral("Velvane.ini")));
        return settings.open(QIODevice::ReadOnly) && settings.readAll().contains("hasSeenWelcome=true");
    }
    // In the program's XDG_CONFIG_HOME, the folder above its own configuration folder.
    QString autostartEntry() const {
        // cleanPath folds the ".." by text alone, so it works before the autostart folder exists.
        return QDir::cleanPath(velvane.configFile(QStringLiteral("../autostart/velvane.desktop")));
    }

    VirtualDesktop desktop{PanelSetup{.screen = QSize(1280, 1024)}};
    PrivateSessionBus bus;
    VelvaneProcess velvane;
};

TEST_F(WelcomeTest, AFreshStartIsGreetedUnderTheItemAndGetStartedLeadsToTheDashboardSettingsAndInformation) {
    // The welcome, by itself, under the item and inside the screen.
    const auto welcome = waitForPopover(int(WelcomePopoverController::contentWidth));
    ASSERT_TRUE(welcome);
    EXPECT_EQ(welcome->height(), int(WelcomePopoverController::contentHeight));
    const auto icon = iconGeometry();
    ASSERT_TRUE(icon) << "no icon in the tray";
    // y + height is the first row below the icon, so equality means that the two touch without a
    // gap or overlap.
    EXPECT_EQ(welcome->y(), icon->y() + icon->height()) << "hangs from the panel's edge";
    EXPECT_GE(welcome->x(), 0);
    EXPECT_LE(welcome->x() + welcome->width(), desktop.screenSize().width() - screenMargin)
        << "an item at the screen's right end does not hang the welcome off the screen";
    // At the screen's edge the popover is pushed left and cannot be centred, so it only has to
    // span the icon's middle.
    EXPECT_LE(welcome->left(), icon->center().x());
    EXPECT_GE(welcome->right(), icon->center().x()) << "under the item";
    // The wait above watches only the window's geometry; this gives the contents time to be
    // painted for the picture.
    std::this_thread::sleep_for(500ms);
    saveShot(desktop.grab(*welcome), "welcome");
    // Has to come before the click below, which is what stores the flag.
    EXPECT_FALSE(flagStored()) << "the welcome counts as seen only after Get Started";

    // "Get Started": the flag is stored and the dashboard takes the welcome's place.
    const QPoint getStarted = centreOfText(WelcomeView{[] {}, ui::Color::sRGB(0, 1.0, 0.45)}, QStringLiteral("Get Started"),
                                           QSize(welcome->width(), welcome->height()));
    ASSERT_GE(getStarted.x(), 0);
    ASSERT_TRUE(desktop.click(welcome->topLeft() + getStarted));
    const auto dashboard = waitForPopover(dashboardWidth);
    ASSERT_TRUE(dashboard);
    EXPECT_EQ(dashboard->x() + dashboard->width(), desktop.screenSize().width() - screenMargin);
    // Polled, because another process writes the file and may do so after the dashboard is up.
    EXPECT_TRUE(processEventsUntil([&] { return flagStored(); }, 3s)) << "the flag was not stored";

    // The gear: the settings form, whose first row registers and unregisters the autostart entry.
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(desktop.click(settingsButton(*dashboard)));
    const auto settings = waitForPopover(settingsWidth);
    ASSERT_TRUE(settings);
    std::this_thread::sleep_for(300ms);
    saveShot(desktop.grab(*settings), "welcome-settings");
    // These preferences only feed the layout of the form. They live in memory and do not touch the
    // running program's settings.
    platform::InMemoryUserDefaults defaults;
    PreferencesStore prefs(defaults);
    const QPoint firstRow = centreOfText(PreferencesView{prefs}, QStringLiteral("Launch Velvane at login"));
    ASSERT_GE(firstRow.x(), 0);
    // The entry has to be missing beforehand, so that its appearance can be put down to the click.
    EXPECT_FALSE(QFile::exists(autostartEntry()));
    ASSERT_TRUE(desktop.click(settings->topLeft() + firstRow));
    EXPECT_TRUE(processEventsUntil([&] { return QFile::exists(autostartEntry()); }, 3s))
        << "the first row did not create " << autostartEntry().toStdString();
    std::this_thread::sleep_for(500ms);
    saveShot(desktop.grab(*settings), "welcome-settings-login-on");
    // The same point again: the row is a switch, and the second click has to undo the first.
    ASSERT_TRUE(desktop.click(settings->topLeft() + firstRow));
    EXPECT_TRUE(processEventsUntil([&] { return !QFile::exists(autostartEntry()); }, 3s))
        << "the first row did not remove the autostart entry";
    ASSERT_TRUE(desktop.pressKey(QStringLiteral("Escape")));
    // The popover has to be gone before the next click on the item, since a click on the item
    // closes an open popover.
    ASSERT_TRUE(processEventsUntil([&] { return !popover(); }, 5s)) << "Escape did not close the settings";

    // The information button: the information panel in the dashboard's place.
    ASSERT_TRUE(desktop.click(desktop.findTrayIcon("Velvane")->geometry.center()));
    const auto again = waitForPopover(dashboardWidth);
    ASSERT_TRUE(again) << "a click no longer opens the dashboard once the welcome is completed";
    std::this_thread::sleep_for(500ms);
    ASSERT_TRUE(desktop.click(infoButton(*again)));
    const auto info = waitForPopover(infoWidth);
    ASSERT_TRUE(info);
    // Compared with the icon's place from the start of the test, so the item must not have moved
    // in the meantime.
    EXPECT_EQ(info->y(), icon->y() + icon->height());
    EXPECT_LE(info->x() + info->width(), desktop.screenSize().width() - screenMargin);
    std::this_thread::sleep_for(300ms);
    saveShot(desktop.grab(*info), "welcome-info");
}

TEST_F(WelcomeTest, AClickOnTheItemClosesTheWelcomeAndTheNextClickBringsItBack) {
    ASSERT_TRUE(waitForPopover(int(WelcomePopoverController::contentWidth)));
    const auto icon = iconGeometry();
    ASSERT_TRUE(icon);
    ASSERT_TRUE(desktop.click(icon->center()));
    EXPECT_TRUE(processEventsUntil([&] { return !popover(); }, 5s)) << "the click did not close the welcome";
    // Expected to run out: it passes only if a whole second goes by without a popover. A single
    // click that closes the welcome and opens it again would be caught here.
    EXPECT_FALSE(processEventsUntil([&] { return popover().has_value(); }, 1s))
        << "the click that closed the welcome opened a popover: " << describe(popover());
    ASSERT_TRUE(desktop.click(icon->center()));
    // Get Started was never clicked in this test, so the item has to bring back the welcome and
    // not the dashboard.
    EXPECT_TRUE(waitForPopover(int(WelcomePopoverController::contentWidth))) << "the next click shows it again";
}

}  // namespace
}  // namespace velvane::test
