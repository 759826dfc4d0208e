/*
 * Turns one optional snapshot into four tiles in two steps: a pod function gathers symbol, title,
 * figure, unit and colour into a PodContent, then podsRow() pairs each with the caller's
 * PodControl and lays them out in a fixed order. Without a snapshot the tiles still appear, with
 * zero figures or a dash and their default colours. Colour is worked out separately from the
 * printed figure, so a change to one rule does not alter the other.
 */
#include "dashboard/SummaryTiles.h"

#include "dashboard/NumberFormat.h"
#include "dashboard/QuilSnapshotPodView.h"
#include "dashboard/gauges/DashboardColors.h"

namespace velvane::dashboard {

using T = SummaryTileTexts;
using ui::Color;

namespace {

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

// "GB used", or "TB used" with the figure in terabytes once the total reaches 1024 GB.
std::pair<QString, QString> usedAmount(double used, double total, int decimals) {
    // The total picks the unit, so it does not switch as usage grows. With one decimal, 512 of
    // 2048 GB prints "0.5" and "TB used", while 500 of 1000 GB stays "500.0" and "GB used".
    const bool terabytes = total >= 1024;
    return {formatFixed(terabytes ? used / 1024 : used, decimals),
            text(terabytes ? T::terabytes : T::gigabytes) + text(T::usedSuffix)};
}

ui::View tile(const PodContent& content, const PodControl& control) {
    return QuilSnapshotPodView{.icon = content.icon,
                               .title = content.title,
                               .value = content.value,
                               .unit = content.unit,
                               .isActive = control.isActive,
                               .color = content.color,
                               .action = control.action};
}

}  // namespace

PodContent cpuPod(const std::optional<SystemSnapshot>& s) {
    return {text(T::cpuIcon), text(T::cpuTitle), s ? formatFixed(s->cpuUsagePercent, 2) : QStringLiteral("0.00"),
            text(T::percentUnit), cpuPodColor(s)};
}

PodContent memoryPod(const std::optional<SystemSnapshot>& s) {
    // The zero amounts pass through the same formatting, so the tile starts as "0.00" and "GB
    // used".
    const auto [value, unit] = s ? usedAmount(s->usedMemoryGB, s->totalMemoryGB, 2) : usedAmount(0, 0, 2);
    return {text(T::memoryIcon), text(T::memoryTitle), value, unit, memoryPodColor(s)};
}

PodContent diskPod(const std::optional<SystemSnapshot>& s) {
    const auto [value, unit] = s ? usedAmount(s->usedDiskGB, s->totalDiskGB, 1) : usedAmount(0, 0, 1);
    return {text(T::diskIcon), text(T::diskTitle), value, unit, diskPodColor(s)};
}

// The value is a word here, so the unit stays empty and the tile leaves out its unit text.
PodContent energyPod(const std::optional<SystemSnapshot>& s) {
    return {energyPodIcon(s), text(T::impactTitle), energyPodValue(s), QString(), energyPodColor(s)};
}

Color cpuPodColor(const std::optional<SystemSnapshot>& s) {
    return s && s->cpuState == ComponentState::critical ? Color::red : Color::green;
}

Color memoryPodColor(const std::optional<SystemSnapshot>& s) {
    return s && s->memoryState == ComponentState::critical ? Color::red : Color::purple;
}

// The boot volume's free space has the first say. If there is no boot volume, or its rule yields
// no colour, the used share of the disk total decides.
Color diskPodColor(const std::optional<SystemSnapshot>& s) {
    if (!s) return Color::blue;
    if (const DiskSnapshot* boot = bootVolume(s->volumes)) {
        if (const auto color = bootVolumeFreeSpaceColor(boot->availableForImportantUsage)) return *color;
    }
    // A total of 1 GB or less divides as 1, which rules out division by zero; 300 of 500 GB gives
    // 0.6.
    const double divisor = s->totalDiskGB <= 1 ? 1 : s->totalDiskGB;
    return capacityFillColor(s->usedDiskGB / divisor);
}

// Heat is tested before the power source, so it turns the tile red even when plugged in. Charge
// and impact count only on battery: with high impact, 15 percent is red and 16 percent is orange.
Color energyPodColor(const std::optional<SystemSnapshot>& s) {
    if (!s) return Color::teal;
    if (s->thermalLevel == ThermalLevel::serious || s->thermalLevel == ThermalLevel::critical) return Color::red;
    if (s->isOnBattery && s->batteryPercentage <= 15) return Color::red;
    if (s->isOnBattery && s->energyImpact == ImpactState::high) return Color::orange;
    return Color::teal;
}

QString energyPodIcon(const std::optional<SystemSnapshot>& s) {
    // A missing snapshot falls to the on-battery symbol, as the plugged-in one needs a snapshot
    // that says so.
    return text(s && !s->isOnBattery ? T::pluggedInIcon : T::onBatteryIcon);
}

QString energyPodValue(const std::optional<SystemSnapshot>& s) {
    if (!s) return text(T::noImpact);
    if (!s->isOnBattery) return text(T::pluggedIn);
    switch (s->energyImpact) {
        case ImpactState::low: return text(T::lowImpact);
        case ImpactState::moderate: return text(T::moderateImpact);
        case ImpactState::high: return text(T::highImpact);
    }
    // Reached only if energyImpact holds a value outside the three cases above; it then reads as
    // low impact.
    return text(T::lowImpact);
}

ui::View podsRow(const std::optional<SystemSnapshot>& s, const PodControl& cpu, const PodControl& memory,
                 const PodControl& disk, const PodControl& energy) {
    return ui::HStack({.alignment = ui::VerticalAlignment::center, .spacing = 12},
                      {tile(cpuPod(s), cpu), tile(memoryPod(s), memory), tile(diskPod(s), disk),
                       tile(energyPod(s), energy)})
        .padding(ui::Edges::vertical, 8);
}

}  // namespace velvane::dashboard
