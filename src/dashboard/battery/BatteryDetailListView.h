#pragma once

#include <QString>

#include <optional>

#include "model/SystemSnapshot.h"
#include "ui/Color.h"
#include "ui/UI.h"
#include "ui/View.h"

namespace velvane::dashboard {

// The lower half of the battery section: the battery's health (full-charge capacity against
// design capacity) as a percentage, a bar and a legend, then the charge cycles and the two
// capacities. Stateless.
struct BatteryDetailListView {
    static constexpr const char* kind = "BatteryDetailListView";

    std::optional<SystemSnapshot> snapshot;

    // Full-charge capacity in mAh; 0 without a snapshot or a reading.
    static int maxCapacity(const std::optional<SystemSnapshot>& snapshot);
    // Full-charge over design capacity within 0...1; without a design capacity above 1 mAh, 1
    // for a battery with a full-charge capacity and 0 for one without.
    static double healthRatio(const std::optional<SystemSnapshot>& snapshot);
    // Green from 0.8, orange from 0.7, red below; faint without a full-charge capacity.
    static ui::Color healthColor(const std::optional<SystemSnapshot>& snapshot);
    // "87.3%", or "—" without a full-charge capacity.
    static QString healthPercentText(const std::optional<SystemSnapshot>& snapshot);

    ui::View body() const;
};

// The texts of the battery detail list.
struct BatteryDetailListTexts {
    static constexpr const char* batteryHealth = "Battery Health";
    static constexpr const char* noHealth = "\u2014";
    static constexpr const char* normalCondition = "Normal";
    static constexpr const char* degradation = "Degradation";
    static constexpr const char* chargeCycles = "Charge Cycles";
    static constexpr const char* maxCapacity = "Max Capacity";
    static constexpr const char* designCapacity = "Design Capacity";
    static constexpr const char* milliampHours = " mAh";
};

}  // namespace velvane::dashboard
