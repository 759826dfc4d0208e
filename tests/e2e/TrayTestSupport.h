#pragma once
// What the end-to-end tests look at: the program's tray icon photographed on a virtual desktop,
// and what its pictures show.

#include "VirtualDesktop.h"

#include "platform/desktop/StatusItem.h"
#include "shell/PassthroughHostingView.h"

#include "support/ProcessEvents.h"

#include <QDir>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace velvane::test {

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

inline void saveShot(const QImage& image, const char* name) {
    QDir().mkpath(QStringLiteral(VELVANE_E2E_SHOTS_DIR));
    image.save(QStringLiteral(VELVANE_E2E_SHOTS_DIR "/%1.png").arg(QLatin1String(name)));
}

// Whether the tile of the normal status icon, fully faded in, fills the middle of the picture.
inline bool showsGreenTile(const QImage& picture) {
    const QColor middle = picture.pixelColor(picture.width() / 2, picture.height() / 5);
    return middle.green() > middle.red() + 130;
}

// Whether some text is drawn at full strength: dark figures on the tray's light background.
inline bool showsDarkText(const QImage& picture) {
    int darkest = 255;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) darkest = std::min(darkest, qGray(picture.pixel(x, y)));
    }
    return darkest < 80;
}

// How many pixels differ from the picture's most common colour, its background.
inline int inkOf(const QImage& picture) {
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
    int cpuPercent(const Shot& shot) { return bestMatch(shot).first; }

    // Whether the CPU figure reads as one of the program's drawings: the best of them is much
    // nearer than most (a crop or a shrink of another layout is about as far from all of them).
    bool readable(const Shot& shot) {
        const QImage column = cpuColumn(shot.picture);
        std::vector<qint64> distances;
        for (const auto& [percent, reference] : referencesFor(shot))
            distances.push_back(distanceBetween(column, reference));
        std::sort(distances.begin(), distances.end());
        return distances.front() * 2 < distances[distances.size() / 2];
    }

private:
    std::pair<int, qint64> bestMatch(const Shot& shot) {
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
        return {best, bestDistance};
    }

private:
    // The CPU figure: the left column of the wide figures, the upper line of the square ones.
    static QImage cpuColumn(const QImage& picture) {
        const QRect cpu = picture.width() < PassthroughHostingView::wideLength
                              ? QRect(0, 0, picture.width(), picture.height() / 2)
                              : QRect(0, 0, picture.width() / 2, picture.height());
        return picture.copy(cpu).convertToFormat(QImage::Format_Grayscale8);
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
                item.setAppearance(qGray(background) < 128 ? platform::Appearance::dark : platform::Appearance::light);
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

// The grey of the picture's most common colour: the panel behind the figures.
inline int backgroundGrey(const QImage& picture) {
    std::map<int, int> counts;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) ++counts[qGray(picture.pixel(x, y))];
    }
    return std::max_element(counts.begin(), counts.end(), [](auto a, auto b) { return a.second < b.second; })->first;
}

// Whether the figures stand out from the panel as they must: all ink lighter than the background
// for a dark panel, all darker for a light one, and clearly so.
inline bool figuresStandOut(const QImage& picture, bool lightFigures) {
    const int background = backgroundGrey(picture);
    int lightest = 0;
    int darkest = 255;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            lightest = std::max(lightest, qGray(picture.pixel(x, y)));
            darkest = std::min(darkest, qGray(picture.pixel(x, y)));
        }
    }
    constexpr int clearly = 60;
    constexpr int noise = 10;
    return inkOf(picture) > 30 && (lightFigures ? lightest > background + clearly && darkest >= background - noise
                                                : darkest < background - clearly && lightest <= background + noise);
}

// Photographs the program's tray icon, docked in an XEmbed tray.
class IconCamera {
public:
    IconCamera(const VirtualDesktop& desktop, VelvaneProcess& velvane) : desktop_(desktop), velvane_(velvane) {}

    // The icon as it is on screen now; none while it is not docked or is between two places.
    std::optional<Shot> shoot() const {
        const auto icon = desktop_.findTrayIcon("Velvane");
        if (!icon) return std::nullopt;
        QImage picture = desktop_.grab(icon->geometry);
        if (picture.isNull()) return std::nullopt;
        return Shot{icon->geometry, picture};
    }

    // The first picture of the icon for which `wanted` holds; bounded wait. Without one, the last
    // picture seen is kept as `name`-unmet for the failure's reader.
    std::optional<Shot> waitFor(const std::string& name, const std::function<bool(const Shot&)>& wanted,
                                std::chrono::milliseconds limit = std::chrono::seconds(20)) const {
        std::optional<Shot> shot;
        processEventsUntil(
            [&] {
                shot = shoot();
                return shot && wanted(*shot);
            },
            limit);
        if (shot && wanted(*shot)) {
            saveShot(shot->picture, name.c_str());
            return shot;
        }
        if (shot) {
            saveShot(shot->picture, (name + "-unmet").c_str());
            ADD_FAILURE() << name << ": last seen " << shot->geometry.width() << "x" << shot->geometry.height()
                          << " at " << shot->geometry.x() << "," << shot->geometry.y()
                          << "; stderr: " << velvane_.standardError().toStdString();
        } else {
            ADD_FAILURE() << name << ": no icon in the tray; stderr: " << velvane_.standardError().toStdString();
        }
        return std::nullopt;
    }

private:
    const VirtualDesktop& desktop_;
    VelvaneProcess& velvane_;
};

// New figures reach the docked icon as the machine changes, and stay once a window has lain over
// the icon: under load the CPU figure reads 10 % or more, also when the icon has just drawn itself
// again, well before the next second's figures could mend a wrong picture. `shown`: the figures
// are on screen as the host shows them.
inline void expectFiguresFollowTheLoadAlsoAfterAnExpose(const VirtualDesktop& desktop, const IconCamera& camera,
                                                        const std::function<bool(const Shot&)>& shown,
                                                        const std::string& name) {
    CPULoad load(std::max(2U, std::thread::hardware_concurrency() / 4));
    FigureReader reader;
    int read = -1;
    const auto busy = camera.waitFor(name + "-busy", [&](const Shot& shot) {
        if (!shown(shot)) return false;
        read = reader.cpuPercent(shot);
        return read >= 10;
    });
    ASSERT_TRUE(busy) << "the CPU figure did not follow the load; it read " << read << " %";
    ASSERT_TRUE(desktop.coverAndUncover(busy->geometry));
    const auto exposed = camera.waitFor(name + "-exposed", shown, std::chrono::milliseconds(600));
    ASSERT_TRUE(exposed);
    EXPECT_GE(reader.cpuPercent(*exposed), 10) << "the icon showed a picture drawn before";
}

}  // namespace velvane::test
