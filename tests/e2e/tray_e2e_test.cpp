#include "VirtualDesktop.h"

#include "platform/desktop/StatusItem.h"
#include "shell/PassthroughHostingView.h"

#include "support/desktop/PrivateSessionBus.h"
#include "support/ProcessEvents.h"
#include "support/desktop/RecordingNotificationServer.h"

#include <QDir>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <tuple>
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

// Whether the figures are drawn lighter than the tray's background and nowhere dark: light
// figures, as for a dark panel.
bool showsLightText(const QImage& picture) {
    const int background = qGray(picture.pixel(0, 0));
    int lightest = 0;
    int darkest = 255;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            lightest = std::max(lightest, qGray(picture.pixel(x, y)));
            darkest = std::min(darkest, qGray(picture.pixel(x, y)));
        }
    }
    return lightest > background + 20 && darkest >= background - 10;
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

// The program's tray icon as it was on screen, and its picture.
struct Shot {
    QRect geometry;
    QImage picture;
};

// Reads the CPU figure off a picture of the figures: the percentage whose drawing by the program's
// own figures view, at the same size over the same background, looks most like the CPU column.
// The memory figure takes three or four characters, which moves the CPU column: both are tried.
class FigureReader {
public:
    int cpuPercent(const Shot& shot) {
        const QImage column = cpuColumn(shot.picture);
        int best = -1;
        qint64 bestDistance = std::numeric_limits<qint64>::max();
        for (const auto& [percent, reference] : referencesFor(shot)) {
            const qint64 distance = distanceBetween(column, reference);
            if (distance < bestDistance) {
                bestDistance = distance;
                best = percent;
            }
        }
        return best;
    }

private:
    static QImage cpuColumn(const QImage& picture) {
        return picture.copy(0, 0, picture.width() / 2, picture.height()).convertToFormat(QImage::Format_Grayscale8);
    }

    static qint64 distanceBetween(const QImage& a, const QImage& b) {
        qint64 distance = 0;
        for (int y = 0; y < std::min(a.height(), b.height()); ++y) {
            for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
                distance += std::abs(int(a.constScanLine(y)[x]) - int(b.constScanLine(y)[x]));
            }
        }
        return distance;
    }

    const std::vector<std::pair<int, QImage>>& referencesFor(const Shot& shot) {
        const QRgb background = shot.picture.pixel(0, 0);
        auto& references = references_[std::make_tuple(shot.geometry.width(), shot.geometry.height(), background)];
        if (!references.empty()) return references;
        for (double memory : {12.0, 1.0}) {
            for (int percent = 0; percent <= 100; ++percent) {
                MenuBarStatsModel model;
                model.cpuPercent.set(percent);
                model.ramUsedGB.set(memory);
                platform::StatusItem item(shot.geometry.width(), shot.geometry.height(), true);
                auto figures = std::make_shared<PassthroughHostingView>(MenuBarStatsView{model});
                figures->setFrame(item.button()->bounds());
                item.button()->addSubview(figures);
                QImage picture(shot.picture.size(), QImage::Format_RGB32);
                picture.fill(background);
                QPainter painter(&picture);
                painter.drawImage(0, 0, item.render(1));
                painter.end();
                references.emplace_back(percent, cpuColumn(picture));
            }
        }
        return references;
    }

    std::map<std::tuple<int, int, QRgb>, std::vector<std::pair<int, QImage>>> references_;
};

class TrayTest : public testing::Test {
protected:
    void SetUp() override {
        if (!desktop.isRunning()) GTEST_SKIP() << "no virtual desktop: " << desktop.failure();
        if (!bus.isRunning()) GTEST_SKIP() << "no session bus: " << bus.failure();
    }

    // The program's tray icon as it is on screen now; none while it is not docked or is between
    // two places.
    std::optional<Shot> shootIcon() {
        const auto icon = desktop.findTrayIcon("Velvane");
        if (!icon) return std::nullopt;
        QImage picture = desktop.grab(icon->geometry);
        if (picture.isNull()) return std::nullopt;
        return Shot{icon->geometry, picture};
    }

    // The first picture of the icon for which `wanted` holds; bounded wait. Without one, the last
    // picture seen is kept as `name`-unmet for the failure's reader.
    std::optional<Shot> waitForShot(const char* name, const std::function<bool(const Shot&)>& wanted) {
        std::optional<Shot> shot;
        processEventsUntil([&] {
            shot = shootIcon();
            return shot && wanted(*shot);
        });
        if (shot && wanted(*shot)) {
            saveShot(shot->picture, name);
            return shot;
        }
        if (shot) {
            saveShot(shot->picture, (std::string(name) + "-unmet").c_str());
            ADD_FAILURE() << name << ": last seen " << shot->geometry.width() << "x" << shot->geometry.height()
                          << " at " << shot->geometry.x() << "," << shot->geometry.y()
                          << "; stderr: " << velvane.standardError().toStdString();
        } else {
            ADD_FAILURE() << name << ": no icon in the tray; stderr: " << velvane.standardError().toStdString();
        }
        return std::nullopt;
    }

    VirtualDesktop desktop{true};
    PrivateSessionBus bus;
    std::unique_ptr<RecordingNotificationServer> notifications =
        bus.isRunning() ? std::make_unique<RecordingNotificationServer>(bus.connect()) : nullptr;
    VelvaneProcess velvane;
};

TEST_F(TrayTest, ShowsLiveFiguresThatFollowTheMachineAndSwapsToTheIconAndBack) {
    velvane.start(desktop.display(), bus.address());
    // trayer gives an icon the width it asks for: the figures' 54 points, or more where their
    // texts need more (with desktop fonts a four-character figure is wider than its column).
    auto figuresShown = [](const Shot& shot) {
        return shot.geometry.width() >= 54 && inkOf(shot.picture) > 40 && showsDarkText(shot.picture) &&
               !showsGreenTile(shot.picture);
    };
    auto iconShown = [](const Shot& shot) {
        return shot.geometry.width() == shot.geometry.height() && showsGreenTile(shot.picture);
    };

    const auto first = waitForShot("figures-first", figuresShown);
    ASSERT_TRUE(first);

    {
        // A quarter of the cores busy is a quarter of the machine's load or more. (More load could
        // starve the sampler, whose thread yields to everything else.)
        CPULoad load(std::max(2U, std::thread::hardware_concurrency() / 4));
        FigureReader reader;
        int shown = -1;
        const auto busy = waitForShot("figures-busy", [&](const Shot& shot) {
            if (!figuresShown(shot)) return false;
            shown = reader.cpuPercent(shot);
            return shown >= 10;
        });
        ASSERT_TRUE(busy) << "the CPU figure did not follow the load; it read " << shown << " %";
    }

    velvane.writeSettings(QStringLiteral("[General]\nmenuBarIconMode=on\n"));
    const auto icon = waitForShot("icon-normal", iconShown);
    ASSERT_TRUE(icon) << "the item did not turn into the square status icon";

    velvane.writeSettings(QStringLiteral("[General]\nmenuBarIconMode=stats\n"));
    const auto again = waitForShot("figures-again", figuresShown);
    ASSERT_TRUE(again) << "the figures did not come back";

    EXPECT_TRUE(velvane.isRunning());
    // A healthy desktop gets no console line at all, neither ours nor one of Qt's.
    EXPECT_TRUE(velvane.standardError().isEmpty()) << velvane.standardError().toStdString();
}

TEST_F(TrayTest, TheFiguresFollowTheColoursTheTrayPublishes) {
    // A panel with a dark theme: white foreground; red, amber and green for error, warning, success.
    const std::vector<std::uint32_t> darkPanelColors{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0,
                                                     0xFFFF, 0xA000, 0,      0,      0xC000, 0};
    ASSERT_TRUE(desktop.publishTrayColors(darkPanelColors));
    velvane.start(desktop.display(), bus.address());
    // A grab can catch the window before or during its repaint in the panel's colours, so the wait
    // is for a settled picture: light figures and nothing dark.
    const auto light = waitForShot("figures-on-dark-panel", [](const Shot& shot) {
        return shot.geometry.width() >= 54 && inkOf(shot.picture) > 40 && showsLightText(shot.picture) &&
               !showsDarkText(shot.picture);
    });
    ASSERT_TRUE(light) << "the figures were not drawn in light colours alone";
    // A healthy desktop gets no console line at all, neither ours nor one of Qt's.
    EXPECT_TRUE(velvane.standardError().isEmpty()) << velvane.standardError().toStdString();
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
