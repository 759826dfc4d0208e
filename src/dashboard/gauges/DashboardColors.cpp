/*
 * Maps a fill fraction or a free space to a colour through ascending limits, where the first limit
 * not reached decides.
 */
#include "dashboard/gauges/DashboardColors.h"

#include <cmath>

namespace velvane::dashboard {

ui::Color capacityFillColor(double fraction) {
    if (std::isnan(fraction)) return ui::Color::red;
    if (fraction < 0.7) return ui::Color::green;
    if (fraction < 0.85) return ui::Color::yellow;
    if (fraction < 0.95) return ui::Color::orange;
    return ui::Color::red;
}

std::optional<ui::Color> bootVolumeFreeSpaceColor(double availableGB) {
    if (availableGB < 10) return ui::Color::red;
    // Exactly 10 GB is orange; NaN fails both comparisons and gives no colour.
    if (availableGB < 30) return ui::Color::orange;
    return std::nullopt;
}

}  // namespace velvane::dashboard
