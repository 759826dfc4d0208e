#include "TrayTestSupport.h"
#include "VirtualDesktop.h"

#include "support/desktop/PrivateSessionBus.h"
#include "support/ProcessEvents.h"

#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

namespace velvane::test {
namespace {

using namespace std::chrono_literals;

constexpr int dashboardWidth = 520;
constexpr int screenMargin = 8;

std::string describe(const std::optional<QRect>& rect) {
    if (!rect) return "no popover on screen";
    return std::to_string(rect->width()) + "x" + std::to_string(rect->height()) + " at " + std::to_string(rect->x()) +
           "," + std::to_string(rect->y());
}

// The share of pixels of `now` that differ from `before` (same size).
double changedShare(const QImage& before, const QImage& now) {
    if (before.size() != now.size() || now.isNull()) return 0;
    long changed = 0;
    for (int y = 0; y < now.height(); ++y) {
        for (int x = 0; x < now.width(); ++x) changed += before.pixel(x, y) != now.pixel(x, y);
    }
    return double(changed) / (double(now.width()) * now.height());
}

// The resident memory of a process, in bytes; 0 when it cannot be read.
double residentBytes(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').front().toDouble() * 1024;
    }
    return 0;
}

// The desktops the popovers are tried on.
struct DesktopCase {
    const char* name;
    PanelSetup options;
};
const DesktopCase plainDesktop{"TopPanel", {.screen = QSize(1280, 1024)}};
const DesktopCase managedDesktop{"TopPanelUnderAWindowManager", {.withWindowManager = true, .screen = QSize(1280, 1024)}};
const DesktopCase bottomDesktop{"BottomPanel", {.atBottom = true, .screen = QSize(1280, 1024)}};

std::string caseName(const testing::TestParamInfo<DesktopCase>& info) { return info.param.name; }
void PrintTo(const DesktopCase& desktop, std::ostream* os) { *os << desktop.name; }

class PopoverTest : public testing::TestWithParam<DesktopCase> {
protected:
    void SetUp() override {
        if (!desktop.isRunning()) GTEST_SKIP() << "no virtual desktop: " << desktop.failure();
        if (!bus.isRunning()) GTEST_SKIP() << "no session bus: " << bus.failure();
        // The welcome has been seen: a click opens the dashboard.
        velvane.writeSettings(QStringLiteral("[General]\nhasSeenWelcome=true\n"));
        velvane.start(desktop.display(), bus.address());
        // The tray moves an icon as it makes room for it: the icon is clicked once it stays put.
        std::optional<QRect> previous;
        ASSERT_TRUE(processEventsUntil([&] {
            std::this_thread::sleep_for(200ms);
            icon = desktop.findTrayIcon("Velvane");
            const bool settled = icon && !icon->geometry.isEmpty() && previous == icon->geometry;
            previous = icon ? std::optional<QRect>(icon->geometry) : std::nullopt;
            return settled;
        })) << "no icon settled in the tray; stderr: " << velvane.standardError().toStdString();
    }

    std::optional<QRect> popover() const {
        const auto window = desktop.findTopLevel("Velvane");
        return window ? std::optional<QRect>(window->geometry) : std::nullopt;
    }
    // The item's middle where it is now: the tray moves it as the figures' width changes.
    QPoint iconCentre() {
        if (auto now = desktop.findTrayIcon("Velvane")) icon = now;
        return icon->geometry.center();
    }

    // Clicks the item and waits for the dashboard, placed inside the screen; returns its place.
    std::optional<QRect> openDashboard() {
        if (!desktop.click(iconCentre())) {
            ADD_FAILURE() << "xdotool could not click";
            return std::nullopt;
        }
        std::optional<QRect> shown;
        processEventsUntil([&] {
            shown = popover();
            return shown && shown->width() == dashboardWidth &&
                   shown->x() + shown->width() <= desktop.screenSize().width() - screenMargin;
        }, 5s);
        if (shown && shown->width() == dashboardWidth) return shown;
        ADD_FAILURE() << "the dashboard did not open inside the screen: " << describe(shown) << "; the icon at "
                      << describe(icon->geometry);
        return std::nullopt;
    }
    bool waitUntilClosed() {
        return processEventsUntil([&] { return !popover(); }, 5s);
    }
    // Whether no popover shows up within `period`.
    bool staysClosed(std::chrono::milliseconds period) {
        return !processEventsUntil([&] { return popover().has_value(); }, period);
    }

    VirtualDesktop desktop{GetParam().options};
    PrivateSessionBus bus;
    VelvaneProcess velvane;
    std::optional<VirtualDesktop::TrayIcon> icon;
};

TEST_P(PopoverTest, ATrayClickOpensTheDashboardUnderTheItemAndEachDismissalClosesIt) {
    const auto shown = openDashboard();
    ASSERT_TRUE(shown) << describe(popover()) << "; stderr: " << velvane.standardError().toStdString();
    const QSize screen = desktop.screenSize();
    if (GetParam().options.atBottom) {
        EXPECT_EQ(shown->y() + shown->height(), icon->geometry.y()) << "stands on the panel's edge";
    } else {
        EXPECT_EQ(shown->y(), icon->geometry.y() + icon->geometry.height()) << "hangs from the panel's edge";
    }
    EXPECT_GE(shown->x(), screenMargin);
    EXPECT_EQ(shown->x() + shown->width(), screen.width() - screenMargin)
        << "centred under an item near the right edge, it is moved 8 points inside";
    EXPECT_LE(shown->y() + shown->height(), screen.height());
    std::this_thread::sleep_for(500ms);
    saveShot(desktop.grab(*popover()), (std::string("dashboard-open-") + GetParam().name).c_str());

    ASSERT_TRUE(desktop.click(QPoint(100, screen.height() / 2)));
    EXPECT_TRUE(waitUntilClosed()) << "a click outside closes it";

    ASSERT_TRUE(openDashboard());
    ASSERT_TRUE(desktop.click(iconCentre()));
    EXPECT_TRUE(waitUntilClosed()) << "a click on the item closes it";
    EXPECT_TRUE(staysClosed(700ms)) << "the click that closed it opened it again";

    ASSERT_TRUE(openDashboard());
    ASSERT_TRUE(desktop.pressKey(QStringLiteral("Escape")));
    EXPECT_TRUE(waitUntilClosed()) << "Escape closes it";

    EXPECT_TRUE(velvane.isRunning());
}

// Points of the dashboard's header and footer, from its top left corner: its 12-point padding, a
// header of three 20-point buttons 8 apart at the right end, and the 24-point Quit row.
QPoint pinButton(const QRect& dashboard) { return dashboard.topLeft() + QPoint(dashboardWidth - 12 - 10 - 2 * 28, 22); }
QPoint settingsButton(const QRect& dashboard) { return dashboard.topLeft() + QPoint(dashboardWidth - 12 - 10 - 28, 22); }
QPoint quitRow(const QRect& dashboard) { return dashboard.bottomLeft() + QPoint(60, -24); }

TEST_P(PopoverTest, TheDashboardFollowsTheSamplerPinsOpensTheSettingsAndQuits) {
    auto shown = openDashboard();
    ASSERT_TRUE(shown) << describe(popover());
    const QPoint outside(100, desktop.screenSize().height() / 2);

    // The RAM tile's figure, which only a full tick's snapshot changes (the rest of the dashboard
    // breathes by itself): once the entrance has settled, 300 MB more in use shows within 2 s.
    std::this_thread::sleep_for(1s);
    const QRect ramFigure(shown->topLeft() + QPoint(145, 136), QSize(100, 24));
    const QImage before = desktop.grab(ramFigure);
    {
        std::vector<char> ballast(300'000'000, char(1));
        EXPECT_TRUE(processEventsUntil([&] { return desktop.grab(ramFigure) != before; }, 2s))
            << "the memory figure did not follow within 2 s";
        saveShot(desktop.grab(ramFigure), (std::string("ram-figure-") + GetParam().name).c_str());
    }

    // Standing on a bottom panel, the window's top moves as its content grows: the pin is found
    // where the window is now.
    shown = popover();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(desktop.click(pinButton(*shown)));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(desktop.click(outside));
    ASSERT_TRUE(desktop.click(iconCentre()));
    ASSERT_TRUE(desktop.pressKey(QStringLiteral("Escape")));
    EXPECT_FALSE(processEventsUntil([&] { return !popover(); }, 1s)) << "pinned, it closed";
    saveShot(desktop.grab(*popover()), "dashboard-pinned");

    shown = popover();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(desktop.click(pinButton(*shown)));
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(desktop.click(outside));
    EXPECT_TRUE(waitUntilClosed()) << "unpinned, an outside click closes it";

    ASSERT_TRUE(openDashboard());
    // Its first full tick fills the open section, which may change its height (and, over a
    // bottom panel, its top): the gear is found once that has settled.
    std::this_thread::sleep_for(1s);
    shown = popover();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(desktop.click(settingsButton(*shown)));
    std::optional<QRect> settings;
    EXPECT_TRUE(processEventsUntil([&] {
        settings = popover();
        return settings && settings->width() == 360;
    }, 5s)) << "the settings did not take the dashboard's place: " << describe(settings);
    if (settings) {
        EXPECT_EQ(GetParam().options.atBottom ? settings->y() + settings->height() : settings->y(),
                  GetParam().options.atBottom ? icon->geometry.y() : icon->geometry.y() + icon->geometry.height());
        std::this_thread::sleep_for(300ms);
        saveShot(desktop.grab(*settings), "settings-open");
    }
    ASSERT_TRUE(desktop.pressKey(QStringLiteral("Escape")));
    EXPECT_TRUE(waitUntilClosed()) << "Escape closes the settings";

    shown = openDashboard();
    ASSERT_TRUE(shown);
    std::this_thread::sleep_for(300ms);
    ASSERT_TRUE(desktop.click(quitRow(*shown)));
    ASSERT_TRUE(velvane.waitForExit(10s)) << "Quit did not end the program";
    EXPECT_EQ(velvane.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(velvane.exitCode(), 0);
}

INSTANTIATE_TEST_SUITE_P(Desktops, PopoverTest, testing::Values(plainDesktop, managedDesktop, bottomDesktop),
                         caseName);

// The figures are taken on the plain desktop.
class PopoverFiguresTest : public PopoverTest {};

TEST_P(PopoverFiguresTest, TimeFromAClickToTheFirstFrameAndMemoryWithTheDashboardOpen) {
    const QSize screen = desktop.screenSize();
    const QImage before = desktop.grab(QRect(QPoint(), screen));
    std::vector<double> milliseconds;
    std::optional<QRect> place;
    for (int i = 0; i < 11; ++i) {
        ASSERT_TRUE(desktop.clickNow(iconCentre()));
        QElapsedTimer clock;
        clock.start();
        // The first frame: the window on screen with its pixels drawn over what was there.
        bool painted = false;
        while (!painted && clock.elapsed() < 5000) {
            place = popover();
            painted = place && changedShare(before.copy(*place), desktop.grab(*place)) > 0.9;
            if (!painted) std::this_thread::sleep_for(1ms);
        }
        const double elapsed = double(clock.nsecsElapsed()) / 1e6;
        ASSERT_TRUE(painted) << describe(place);
        // The first opening builds the dashboard; the figure is the median of the ten after it.
        if (i > 0) milliseconds.push_back(elapsed);
        std::printf("[ measure  ] opening %d: first frame %.1f ms after the click\n", i + 1, elapsed);
        ASSERT_TRUE(desktop.click(iconCentre()));
        ASSERT_TRUE(waitUntilClosed());
    }
    std::sort(milliseconds.begin(), milliseconds.end());
    const double median = (milliseconds[4] + milliseconds[5]) / 2;
    std::printf("[ measure  ] click to first frame of the dashboard: median %.1f ms of %zu (goal < 100 ms)\n", median,
                milliseconds.size());

    ASSERT_TRUE(openDashboard());
    std::this_thread::sleep_for(60s);
    ASSERT_TRUE(popover()) << "the dashboard stayed open";
    const double resident = residentBytes(velvane.processId());
    std::printf("[ measure  ] resident memory with the dashboard open for 60 s: %.1f MB (goal < 50 MB)\n",
                resident / 1e6);
    std::fflush(stdout);
    EXPECT_GT(resident, 0);
}

INSTANTIATE_TEST_SUITE_P(Desktops, PopoverFiguresTest, testing::Values(plainDesktop), caseName);

}  // namespace
}  // namespace velvane::test
