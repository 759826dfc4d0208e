#pragma once
// The row of four summary tiles (CPU, RAM, Disk, Impact) and the rules that turn the latest
// snapshot (absent before the first full sample) into each tile's symbol, figure, unit and colour.

#include <QString>

#include <functional>
#include <optional>

#include "model/SystemSnapshot.h"
#include "ui/Color.h"
#include "ui/View.h"

namespace velvane::dashboard {

struct SummaryTileTexts {
    static constexpr const char* cpuIcon = "cpu";
    static constexpr const char* memoryIcon = "memorychip";
    static constexpr const char* diskIcon = "internaldrive";
    static constexpr const char* pluggedInIcon = "bolt.circle.fill";
    static constexpr const char* onBatteryIcon = "bolt.circle";
    static constexpr const char* cpuTitle = "CPU";
    static constexpr const char* memoryTitle = "RAM";
    static constexpr const char* diskTitle = "Disk";
    static constexpr const char* impactTitle = "Impact";
    static constexpr const char* percentUnit = "%";
    static constexpr const char* gigabytes = "GB";
    static constexpr const char* terabytes = "TB";
    static constexpr const char* usedSuffix = " used";
    static constexpr const char* noImpact = "\u2014";
    static constexpr const char* pluggedIn = "Plugged In";
    static constexpr const char* lowImpact = "Normal";
    static constexpr const char* moderateImpact = "Moderate";
    static constexpr const char* highImpact = "High";
};

// What one tile shows.
struct PodContent {
    QString icon;
    QString title;
    QString value;
    QString unit;
    ui::Color color;
    bool operator==(const PodContent&) const = default;
};

PodContent cpuPod(const std::optional<SystemSnapshot>& s);
PodContent memoryPod(const std::optional<SystemSnapshot>& s);
PodContent diskPod(const std::optional<SystemSnapshot>& s);
PodContent energyPod(const std::optional<SystemSnapshot>& s);

ui::Color cpuPodColor(const std::optional<SystemSnapshot>& s);
ui::Color memoryPodColor(const std::optional<SystemSnapshot>& s);
ui::Color diskPodColor(const std::optional<SystemSnapshot>& s);
ui::Color energyPodColor(const std::optional<SystemSnapshot>& s);
QString energyPodIcon(const std::optional<SystemSnapshot>& s);
QString energyPodValue(const std::optional<SystemSnapshot>& s);

// Per tile, in the row's order: whether its section is open and what a click does.
struct PodControl {
    bool isActive = false;
    std::function<void()> action;
};

// The four tiles side by side, sharing the row's width.
ui::View podsRow(const std::optional<SystemSnapshot>& s, const PodControl& cpu, const PodControl& memory,
                 const PodControl& disk, const PodControl& energy);

}  // namespace velvane::dashboard
