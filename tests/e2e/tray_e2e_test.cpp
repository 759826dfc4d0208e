/*
 * Runs the program on virtual desktops with a tray, without one, or with one that comes late, and
 * judges it by pictures of its tray item, its exit code and its console output. A desktop and a
 * private bus come up first, then the process is started on them, and a camera takes shots until
 * one meets the test's condition. Several tests then change something outside the program, such as
 * the load, the settings file, the panel's colours or the tray itself, and wait for the picture to
 * follow. The others take away the display or the tray and check how the program waits or ends.
 * Where a desktop cannot run, the test is skipped and does not fail.
 */
#include "TrayTestSupport.h"
#include "VirtualDesktop.h"

#include "support/desktop/PrivateSessionBus.h"
#include "support/ProcessEvents.h"
#include "support/desktop/FakeStatusNotifierWatcher.h"
#include "support/desktop/RecordingNotificationServer.h"

#include <gtest/gtest.h>

namespace velvane::test {
namespace {

using namespace std::chrono_literals;

// The order of the members matters: the notification server connects to the bus, and the camera is
// built from the desktop and the process. Destruction runs the other way, so the process goes
// before the bus and the desktop it uses.
class TrayTest : public testing::Test {
protected:
    void SetUp() override {
        if (!desktop.isRunning()) GTEST_SKIP() << "no virtual desktop: " << desktop.failure();
        if (!bus.isRunning()) GTEST_SKIP() << "no session bus: " << bus.failure();
    }

    std::optional<Shot> waitForShot(const char* name, const std::function<bool(const Shot&)>& wanted) {
        return camera.waitFor(name, wanted);
    }

    VirtualDesktop desktop{true};
    PrivateSessionBus bus;
    // Members are built before SetUp can skip the test, so a bus that did not start has to be
    // handled here. The pointer is then null, and the test body does not run.
    std::unique_ptr<RecordingNotificationServer> notifications =
        bus.isRunning() ? std::make_unique<RecordingNotificationServer>(bus.connect()) : nullptr;
    VelvaneProcess velvane;
    IconCamera camera{desktop, velvane};
};

TEST_F(TrayTest, ShowsLiveFiguresThatFollowTheMachineAndSwapsToTheIconAndBack) {
    velvane.start(desktop.display(), bus.address());
    // trayer gives an icon the width it asks for: the figures' 54 points, or more where their
    // texts need more (with desktop fonts a four-character figure is wider than its column).
    auto figuresShown = [](const Shot& shot) {
        // The width rules out a square icon, the ink rules out an empty slot, and the missing
        // green tile rules out the status icon caught during a change.
        return shot.geometry.width() >= 54 && inkOf(shot.picture) > 40 && showsDarkText(shot.picture) &&
               !showsGreenTile(shot.picture);
    };
    auto iconShown = [](const Shot& shot) {
        // Needs the green tile that figuresShown forbids, so no single shot can satisfy both
        // conditions.
        return shot.geometry.width() == shot.geometry.height() && showsGreenTile(shot.picture);
    };

    // The figures have to be up before the load starts, so that the next wait measures a change
    // and not the program's start.
    const auto first = waitForShot("figures-first", figuresShown);
    ASSERT_TRUE(first);

    {
        // A quarter of the cores busy is a quarter of the machine's load or more. (More load could
        // starve the sampler, whose thread yields to everything else.)
        CPULoad load(std::max(2U, std::thread::hardware_concurrency() / 4));
        FigureReader reader;
        // Declared outside the condition so that the failure message can tell the last figure
        // read. It stays -1 if no shot showed figures at all.
        int shown = -1;
        const auto busy = waitForShot("figures-busy", [&](const Shot& shot) {
            // Shots without figures are not passed to the reader.
            if (!figuresShown(shot)) return false;
            shown = reader.cpuPercent(shot);
            // With 16 hardware threads the load gets 4, about 25 % of the machine. With 4 threads
            // the quarter would be 1, max raises it to 2, and the share is about 50 %. The bound
            // of 10 lies below both, which leaves room for an average that is still climbing.
            return shown >= 10;
        });
        ASSERT_TRUE(busy) << "the CPU figure did not follow the load; it read " << shown << " %";
    }

    // The load ended with its block. The file changes under the running process, which has to
    // notice it without a restart.
    velvane.writeSettings(QStringLiteral("[General]\nmenuBarIconMode=on\n"));
    const auto icon = waitForShot("icon-normal", iconShown);
    ASSERT_TRUE(icon) << "the item did not turn into the square status icon";

    velvane.writeSettings(QStringLiteral("[General]\nmenuBarIconMode=stats\n"));
    // Uses the same condition as the first wait, so coming back means the full item again, its
    // width included.
    const auto again = waitForShot("figures-again", figuresShown);
    ASSERT_TRUE(again) << "the figures did not come back";

    EXPECT_TRUE(velvane.isRunning());
    // A healthy desktop gets no console line at all, neither ours nor one of Qt's.
    EXPECT_TRUE(velvane.standardError().isEmpty()) << velvane.standardError().toStdString();
}

TEST_F(TrayTest, AnExposedIconShowsTheFiguresOfNowNotThoseFirstDrawn) {
    velvane.start(desktop.display(), bus.address());
    // Asks for no width, unlike the condition in the test above: ink and dark text are enough
    // here.
    auto figuresShown = [](const Shot& shot) { return inkOf(shot.picture) > 40 && showsDarkText(shot.picture); };
    // There have to be first drawn figures on the screen before the load and the expose can show
    // whether they are replaced.
    ASSERT_TRUE(waitForShot("exposed-first", figuresShown));
    expectFiguresFollowTheLoadAlsoAfterAnExpose(desktop, camera, figuresShown, "trayer");
    EXPECT_TRUE(velvane.standardError().isEmpty()) << velvane.standardError().toStdString();
}

// A panel with a dark theme: white foreground; red, amber and green for error, warning, success.
const std::vector<std::uint32_t> whiteForeground{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0,
                                                 0xFFFF, 0xA000, 0,      0,      0xC000, 0};
// A panel with a light theme: black foreground.
const std::vector<std::uint32_t> blackForeground{0, 0, 0, 0xFFFF, 0, 0, 0xFFFF, 0xA000, 0, 0, 0xC000, 0};

// The bus serves all cases, but each case has its own desktop and process, because the tint is
// part of the panel's setup.
TEST(TrayColoursTest, TheFiguresStandOutFromWhatThePanelDrawsAndFollowItsColours) {
    PrivateSessionBus bus;
    if (!bus.isRunning()) GTEST_SKIP() << "no session bus: " << bus.failure();
    struct Case {
        const char* what;
        const char* tint;
        // With nullopt nothing is published, and the program has only the panel's look to go by.
        std::optional<std::vector<std::uint32_t>> published;
        // The outcome wanted: true for light figures, false for dark ones.
        bool lightFigures;
    };
    // The table holds the rule: a clearly dark or light panel outweighs the published colours, and
    // these decide only on mid grey. Black text published on 0x202020 still asks for light
    // figures, while the same black text on 0x888888 asks for dark ones.
    const Case cases[] = {
        {"trayer's own light panel, no colours", "", std::nullopt, false},
        {"a dark panel that publishes no colours", "0x202020", std::nullopt, true},
        {"a dark panel whose published black text is stale", "0x202020", blackForeground, true},
        {"a light panel whose published white text is stale", "", whiteForeground, false},
        {"a mid grey panel: its white text decides", "0x888888", whiteForeground, true},
        {"a mid grey panel: its black text decides", "0x888888", blackForeground, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VirtualDesktop desktop(PanelSetup{.kind = PanelSetup::trayer, .trayerTint = QString::fromLatin1(c.tint)});
        // The skip returns from the whole test, so the cases after this one are not run either.
        if (!desktop.isRunning()) GTEST_SKIP() << "no virtual desktop: " << desktop.failure();
        // Published before the program starts, so the colours are already there when the item
        // docks. The next test covers a later change.
        if (c.published) {
            ASSERT_TRUE(desktop.publishTrayColors(*c.published));
        }
        VelvaneProcess velvane;
        velvane.start(desktop.display(), bus.address());
        // A grab can catch the window before or during its repaint in the panel's colours, so the
        // wait is for a settled picture.
        const auto settled = IconCamera(desktop, velvane).waitFor(std::string("colours-") + c.what, [&](const Shot& shot) {
            // The width is part of the condition, so a slot that has not yet grown to the figures
            // does not count as settled.
            return shot.geometry.width() >= 54 && figuresStandOut(shot.picture, c.lightFigures);
        });
        EXPECT_TRUE(settled) << (c.lightFigures ? "light" : "dark") << " figures were wanted";
        // A healthy desktop gets no console line at all, neither ours nor one of Qt's.
        EXPECT_TRUE(velvane.standardError().isEmpty()) << velvane.standardError().toStdString();
    }
}

TEST(TrayColoursTest, NewColoursPublishedWhileDockedAreFollowed) {
    PrivateSessionBus bus;
    if (!bus.isRunning()) GTEST_SKIP() << "no session bus: " << bus.failure();
    // Mid grey is the tint on which the published colours decide, so a change in them alone has to
    // turn the figures.
    VirtualDesktop desktop(PanelSetup{.kind = PanelSetup::trayer, .trayerTint = QStringLiteral("0x888888")});
    if (!desktop.isRunning()) GTEST_SKIP() << "no virtual desktop: " << desktop.failure();
    ASSERT_TRUE(desktop.publishTrayColors(whiteForeground));
    VelvaneProcess velvane;
    velvane.start(desktop.display(), bus.address());
    const IconCamera camera(desktop, velvane);
    // Light figures have to be seen first; otherwise dark ones later would not show that anything
    // was followed.
    ASSERT_TRUE(camera.waitFor("published-white", [](const Shot& shot) {
        return shot.geometry.width() >= 54 && figuresStandOut(shot.picture, true);
    }));
    // Neither the tray nor the program is restarted between the two colours.
    ASSERT_TRUE(desktop.publishTrayColors(blackForeground));
    EXPECT_TRUE(camera.waitFor("published-black-later", [](const Shot& shot) {
        return shot.geometry.width() >= 54 && figuresStandOut(shot.picture, false);
    }));
}

TEST(TrayRestartTest, AfterTheTrayRestartsTheItemComesBackAsItWas) {
    PrivateSessionBus bus;
    if (!bus.isRunning()) GTEST_SKIP() << "no session bus: " << bus.failure();
    VirtualDesktop desktop(PanelSetup{.kind = PanelSetup::trayer, .trayerTint = QStringLiteral("0x202020")});
    if (!desktop.isRunning()) GTEST_SKIP() << "no virtual desktop: " << desktop.failure();
    VelvaneProcess velvane;
    velvane.start(desktop.display(), bus.address());
    const IconCamera camera(desktop, velvane);
    // Makes a condition for a dark or a light panel. The inner lambda copies darkPanel because it
    // runs after this call has returned, when the parameter is gone.
    auto wideAndReadable = [](bool darkPanel) {
        return [darkPanel](const Shot& shot) {
            return shot.geometry.width() >= 54 && shot.geometry.height() >= 18 &&
                   figuresStandOut(shot.picture, darkPanel);
        };
    };
    // Kept for its height, which the item has to have again after the restart.
    const auto before = camera.waitFor("restart-before", wideAndReadable(true));
    ASSERT_TRUE(before);

    ASSERT_TRUE(desktop.restartTray()) << desktop.failure();
    const auto after = camera.waitFor("restart-after", wideAndReadable(true));
    ASSERT_TRUE(after) << "the item did not come back as wide as before with light figures";
    // The condition only sets a floor of 18. An item that was 24 high and came back at 18 would
    // pass the wait and fail here.
    EXPECT_EQ(after->geometry.height(), before->geometry.height());
    EXPECT_GT(inkOf(after->picture), 40) << "the figures are drawn, not an empty slot";

    // A restart into a light panel: the figures turn dark.
    ASSERT_TRUE(desktop.setDarkPanel(false)) << desktop.failure();
    // Only the wanted colour changes. The item has to be as wide and high as the condition asked
    // before.
    EXPECT_TRUE(camera.waitFor("restart-into-light", wideAndReadable(false)));
    // This is still the process started at the top, which has now outlived both changes of the
    // tray.
    EXPECT_TRUE(velvane.isRunning());
    EXPECT_TRUE(velvane.standardError().isEmpty()) << velvane.standardError().toStdString();
}

struct BrokenCase {
    const char* what;
    // nullopt starts the program with DISPLAY unset; a value is passed on as the display's name.
    std::optional<QString> display;
    const char* message;
};

TEST(BrokenDesktopTest, NoDisplayEndsAtOnceWithOneLine) {
    PrivateSessionBus bus;
    // The second message includes the display's name in quotes, so the line has to say which
    // display failed and not just that one did.
    const BrokenCase cases[] = {
        {"DISPLAY unset", std::nullopt, "DISPLAY is not set"},
        {"no server on the display", QStringLiteral(":987"), "cannot open the X display \":987\""},
    };
    for (const BrokenCase& c : cases) {
        VelvaneProcess velvane;
        velvane.start(c.display, bus.address());
        // The limit is shorter than the program's 30 second wait for a tray, so a program that
        // went on to that wait without a display would fail here.
        ASSERT_TRUE(velvane.waitForExit(20s)) << c.what;
        EXPECT_EQ(velvane.exitStatus(), QProcess::NormalExit) << c.what << ": no crash";
        EXPECT_EQ(velvane.exitCode(), 1) << c.what;
        const QString lines = velvane.standardError();
        // Counts line ends, so a further line from Qt or an X library fails the test as well.
        EXPECT_EQ(lines.count(u'\n'), 1) << c.what << ": " << lines.toStdString();
        EXPECT_TRUE(lines.startsWith(QStringLiteral("Velvane: "))) << lines.toStdString();
        EXPECT_TRUE(lines.contains(QLatin1String(c.message))) << lines.toStdString();
    }
}

TEST(BrokenDesktopTest, NoTrayEndsAfterTheWaitWithOneLine) {
    VirtualDesktop desktop(false);
    if (!desktop.isRunning()) GTEST_SKIP() << "no virtual desktop: " << desktop.failure();
    PrivateSessionBus bus;
    VelvaneProcess velvane;
    velvane.start(desktop.display(), bus.address());
    // The program waits 30 seconds for a tray; this only bounds the test.
    ASSERT_TRUE(velvane.waitForExit(90s));
    EXPECT_EQ(velvane.exitStatus(), QProcess::NormalExit);
    // Running out of time is an error with exit code 1, whereas a termination signal during the
    // same wait ends with 0.
    EXPECT_EQ(velvane.exitCode(), 1);
    const QString lines = velvane.standardError();
    EXPECT_EQ(lines.count(u'\n'), 1) << lines.toStdString();
    EXPECT_TRUE(lines.startsWith(QStringLiteral("Velvane: no system tray"))) << lines.toStdString();
}

TEST(BrokenDesktopTest, ATrayThatComesLateIsWaitedFor) {
    VirtualDesktop desktop(false);
    if (!desktop.isRunning()) GTEST_SKIP() << "no virtual desktop: " << desktop.failure();
    PrivateSessionBus bus;
    VelvaneProcess velvane;
    velvane.start(desktop.display(), bus.address());
    // Lasts the full 2 seconds, well inside the 30 that the program waits, so the tray starts
    // while it is still waiting.
    processEventsUntil([] { return false; }, 2s);   // the program is waiting by now
    ASSERT_TRUE(velvane.isRunning());
    // The tray comes up on the display the program already uses, so the waiting process has to
    // find it without being started again.
    ASSERT_TRUE(desktop.startTrayNow()) << desktop.failure();
    EXPECT_TRUE(processEventsUntil([&] { return desktop.findTrayIcon("Velvane").has_value(); }))
        << velvane.standardError().toStdString();
    EXPECT_TRUE(velvane.isRunning());
}

TEST(BrokenDesktopTest, AStatusNotifierWatcherThatComesLateIsWaitedFor) {
    VirtualDesktop desktop(false);
    if (!desktop.isRunning()) GTEST_SKIP() << "no virtual desktop: " << desktop.failure();
    PrivateSessionBus bus;
    // The bus is required here because the watcher has to register on it and the program has to
    // find it there.
    if (!bus.isRunning()) GTEST_SKIP() << "no session bus: " << bus.failure();
    VelvaneProcess velvane;
    velvane.start(desktop.display(), bus.address());
    processEventsUntil([] { return false; }, 3s);   // the program is waiting by now, with no tray at all
    ASSERT_TRUE(velvane.isRunning());
    FakeStatusNotifierWatcher watcher(bus.connect());
    // Without this registration an empty list of items would say nothing about the program.
    ASSERT_TRUE(watcher.isRegistered());
    // An entry in the watcher's list is the proof that the program noticed the late watcher and
    // registered its item.
    EXPECT_TRUE(processEventsUntil([&] { return !watcher.registeredItems().isEmpty(); }))
        << velvane.standardError().toStdString();
    EXPECT_TRUE(velvane.isRunning());
    EXPECT_FALSE(desktop.findTrayIcon("Velvane")) << "no XEmbed icon where no XEmbed tray runs";
}

}  // namespace
}  // namespace velvane::test
