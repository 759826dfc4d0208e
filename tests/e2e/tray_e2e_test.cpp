#include "VirtualDesktop.h"

#include "support/PrivateSessionBus.h"
#include "support/ProcessEvents.h"
#include "support/RecordingNotificationServer.h"

#include <QDir>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace velvane::test {
namespace {

using namespace std::chrono_literals;

// Keeps a few cores busy while it lives, so that the machine's CPU load rises for sure.
class CPULoad {
public:
    explicit CPULoad(unsigned threads) {
        for (unsigned i = 0; i < threads; ++i) {
            workers_.emplace_back([this] {
                volatile unsigned long spin = 0;
                while (!stop_.load(std::memory_order_relaxed)) spin = spin + 1;
            });
        }
    }
    ~CPULoad() {
        stop_ = true;
        for (auto& worker : workers_) worker.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> workers_;
};

void saveShot(const QImage& image, const char* name) {
    QDir().mkpath(QStringLiteral(VELVANE_E2E_SHOTS_DIR));
    image.save(QStringLiteral(VELVANE_E2E_SHOTS_DIR "/%1.png").arg(QLatin1String(name)));
}

// Whether the tile of the normal status icon, fully faded in, fills the middle of the picture.
bool showsGreenTile(const QImage& picture) {
    const QColor middle = picture.pixelColor(picture.width() / 2, picture.height() / 5);
    return middle.green() > middle.red() + 130;
}

// Whether some text is drawn at full strength: dark figures on the tray's light background.
bool showsDarkText(const QImage& picture) {
    int darkest = 255;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) darkest = std::min(darkest, qGray(picture.pixel(x, y)));
    }
    return darkest < 80;
}

// How many pixels differ from the picture's most common colour, its background.
int inkOf(const QImage& picture) {
    std::map<QRgb, int> counts;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) ++counts[picture.pixel(x, y)];
    }
    int background = 0;
    for (const auto& [colour, count] : counts) background = std::max(background, count);
    return picture.width() * picture.height() - background;
}

class TrayTest : public testing::Test {
protected:
    void SetUp() override {
        if (!desktop.isRunning()) GTEST_SKIP() << "no virtual desktop: " << desktop.failure();
        if (!bus.isRunning()) GTEST_SKIP() << "no session bus: " << bus.failure();
    }

    // The program's tray icon as it is on screen now, and its picture; none while it is not
    // docked or is between two places.
    struct Shot {
        QRect geometry;
        QImage picture;
    };
    std::optional<Shot> shootIcon() {
        const auto icon = desktop.findTrayIcon("Velvane");
        if (!icon) return std::nullopt;
        QImage picture = desktop.grab(icon->geometry);
        if (picture.isNull()) return std::nullopt;
        return Shot{icon->geometry, picture};
    }

    // The first picture of the icon for which `wanted` holds; bounded wait.
    std::optional<Shot> waitForShot(const std::function<bool(const Shot&)>& wanted) {
        std::optional<Shot> shot;
        processEventsUntil([&] {
            shot = shootIcon();
            return shot && wanted(*shot);
        });
        return shot && wanted(*shot) ? shot : std::nullopt;
    }

    VirtualDesktop desktop{true};
    PrivateSessionBus bus;
    std::unique_ptr<RecordingNotificationServer> notifications =
        bus.isRunning() ? std::make_unique<RecordingNotificationServer>(bus.connect()) : nullptr;
    VelvaneProcess velvane;
};

TEST_F(TrayTest, ShowsLiveFiguresThatFollowTheMachineAndSwapsToTheIconAndBack) {
    velvane.start(desktop.display(), bus.address());
    auto figuresShown = [](const Shot& shot) {
        return shot.geometry.width() > shot.geometry.height() && inkOf(shot.picture) > 40 &&
               showsDarkText(shot.picture) && !showsGreenTile(shot.picture);
    };
    auto iconShown = [](const Shot& shot) {
        return shot.geometry.width() == shot.geometry.height() && showsGreenTile(shot.picture);
    };

    const auto first = waitForShot(figuresShown);
    ASSERT_TRUE(first) << "no figures in the tray; stderr: " << velvane.standardError().toStdString();
    EXPECT_EQ(first->geometry.width(), 54) << "the tray gives the item its length";
    // The first figures are the sampler's initial ones; the first readings replace them.
    const auto idle = waitForShot([&](const Shot& shot) { return figuresShown(shot) && shot.picture != first->picture; });
    ASSERT_TRUE(idle) << "the first readings never showed";
    saveShot(idle->picture, "figures-idle");

    {
        CPULoad load(std::max(2U, std::thread::hardware_concurrency() / 2));
        const auto busy = waitForShot([&](const Shot& shot) {
            return figuresShown(shot) && shot.picture != idle->picture;
        });
        ASSERT_TRUE(busy) << "the figures did not change while the CPU was busy";
        saveShot(busy->picture, "figures-busy");
    }

    velvane.writeSettings(QStringLiteral("[General]\nmenuBarIconMode=on\n"));
    const auto icon = waitForShot(iconShown);
    ASSERT_TRUE(icon) << "the item did not turn into the square status icon";
    saveShot(icon->picture, "icon-normal");

    velvane.writeSettings(QStringLiteral("[General]\nmenuBarIconMode=stats\n"));
    const auto again = waitForShot(figuresShown);
    ASSERT_TRUE(again) << "the figures did not come back";
    saveShot(again->picture, "figures-again");

    EXPECT_TRUE(velvane.isRunning());
    EXPECT_FALSE(velvane.standardError().contains(QStringLiteral("Velvane:"))) << velvane.standardError().toStdString();
}

struct BrokenCase {
    const char* what;
    std::optional<QString> display;
    const char* message;
};

TEST(BrokenDesktopTest, NoDisplayEndsAtOnceWithOneLine) {
    PrivateSessionBus bus;
    const BrokenCase cases[] = {
        {"DISPLAY unset", std::nullopt, "DISPLAY is not set"},
        {"no server on the display", QStringLiteral(":987"), "cannot open the X display \":987\""},
    };
    for (const BrokenCase& c : cases) {
        VelvaneProcess velvane;
        velvane.start(c.display, bus.address());
        ASSERT_TRUE(velvane.waitForExit(20s)) << c.what;
        EXPECT_EQ(velvane.exitStatus(), QProcess::NormalExit) << c.what << ": no crash";
        EXPECT_EQ(velvane.exitCode(), 1) << c.what;
        const QString lines = velvane.standardError();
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
    processEventsUntil([] { return false; }, 2s);   // the program is waiting by now
    ASSERT_TRUE(velvane.isRunning());
    ASSERT_TRUE(desktop.startTrayNow()) << desktop.failure();
    EXPECT_TRUE(processEventsUntil([&] { return desktop.findTrayIcon("Velvane").has_value(); }))
        << velvane.standardError().toStdString();
    EXPECT_TRUE(velvane.isRunning());
}

}  // namespace
}  // namespace velvane::test
