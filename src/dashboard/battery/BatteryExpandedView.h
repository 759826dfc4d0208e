#pragma once

#include <QString>

#include <array>
#include <optional>

#include "model/SystemSnapshot.h"
#include "preferences/PreferencesStore.h"
#include "ui/Color.h"
#include "ui/UI.h"
#include "ui/View.h"

namespace velvane::dashboard {

// The upper half of the battery section: the charge ring and the battery temperature ring with
// the power source, the time left and the energy mode between them, and an insight text that
// changes only once three snapshots in a row have produced the new one. Built afresh with the
// latest snapshot; the temperature unit and the verbosity come from the preferences in the
// environment and Low Power Mode from the environment's question, asked each time. Main thread.
struct BatteryExpandedView {
    static constexpr const char* kind = "BatteryExpandedView";

    std::optional<SystemSnapshot> snapshot;

    // What the panel shows of one snapshot, Low Power Mode and the preferences.
    struct Inputs {
        const std::optional<SystemSnapshot>& snapshot;
        bool lowPowerMode = false;
        TemperatureUnit unit = TemperatureUnit::celsius;
    };

    static QString powerSourceTitle(const Inputs& in);
    static QString powerSourceIcon(const Inputs& in);
    // Absent: the ring draws the symbol in the primary colour.
    static std::optional<ui::Color> powerSourceIconColor(const Inputs& in);
    static ui::Color batteryLevelColor(const Inputs& in);
    // The temperature truncated toward zero in the chosen unit ("30°C", "87°F"), "—" without a
    // reading; a figure that is not finite or does not fit a whole number is 0.
    static QString temperatureText(const Inputs& in);
    // Judged on degrees Celsius whatever the unit: green below 37, yellow below 42, orange
    // below 47, red from 47; green without a reading.
    static ui::Color temperatureColor(const Inputs& in);
    // The temperature ring's fill: 25 °C and below empty, 50 °C and above full.
    static double temperatureProgress(const Inputs& in);
    // The power source, the time left and the energy mode.
    static std::array<QString, 3> powerTexts(const Inputs& in);
    // The insight: the first row whose condition holds, cut to its headline for the concise
    // verbosity; without a snapshot the one-line "unavailable" text.
    static QString currentVerbalText(const Inputs& in, InsightVerbosity verbosity);

    ui::View body(ui::ComponentContext& context) const;
};

// The texts of the battery panel. Insights are a headline, a line break and a detail.
struct BatteryExpandedTexts {
    static constexpr const char* powerAdapter = "Power Adapter";
    static constexpr const char* battery = "Battery";
    static constexpr const char* pluggedInIcon = "bolt.fill";
    static constexpr const char* lowPowerIcon = "leaf.fill";
    static constexpr const char* laptopIcon = "laptopcomputer";
    static constexpr const char* thermometerIcon = "thermometer.medium";
    static constexpr const char* levelTitle = "Battery Level";
    static constexpr const char* temperatureTitle = "Battery Temperature";
    static constexpr const char* noTemperature = "\u2014";
    static constexpr const char* celsius = "\u00b0C";
    static constexpr const char* fahrenheit = "\u00b0F";
    static constexpr const char* percent = "%";
    static constexpr const char* powerSource = "Power Source: ";
    static constexpr const char* estimating = "Estimating\u2026";
    static constexpr const char* energyMode = "Energy mode: ";
    static constexpr const char* lowPower = "Low Power";
    static constexpr const char* automatic = "Automatic";

    static constexpr const char* unavailable = "Battery status unavailable.";
    static constexpr const char* thermalCompute =
        "Thermal limit reached.\nHeavy compute load is generating excess heat. macOS is throttling performance to "
        "protect the hardware.";
    static constexpr const char* thermalVentilation =
        "Thermal limit reached.\nInternal temperatures are high. Ensure your Mac has proper ventilation.";
    static constexpr const char* chargingWarm =
        "Active charging.\nBattery is slightly warm, which is expected during power delivery.";
    static constexpr const char* charging =
        "Active charging.\nEnergy transfer and thermals are operating within optimal, efficient margins.";
    static constexpr const char* fullyCharged =
        "Fully charged.\nThe system is operating directly on AC power to preserve battery lifespan.";
    static constexpr const char* chargeOnHold =
        "Charge on hold.\nmacOS is maintaining current capacity to optimize long-term battery chemistry.";
    static constexpr const char* serviceRecommended =
        "Service recommended.\nBattery capacity has noticeably degraded over time from charge cycles. It will hold "
        "less charge than when new.";
    static constexpr const char* criticallyLow =
        "Battery critically low.\nConnect to power immediately to avoid an unexpected shutdown.";
    static constexpr const char* runningLow = "Battery is running low.\nConnect to power soon to avoid interruption.";
    static constexpr const char* highImpactSwap =
        "High energy impact.\nExcessive memory swap is forcing constant disk access, which rapidly drains battery.";
    static constexpr const char* highImpactGPU =
        "High energy impact.\nHeavy GPU utilization is currently the primary source of power draw.";
    static constexpr const char* highImpact =
        "High energy impact.\nSustained background workloads are pushing hardware limits, leading to faster battery "
        "drain.";
    static constexpr const char* lowPowerMode =
        "Low Power Mode active.\nmacOS is deliberately restricting background tasks and reducing processor clock "
        "speeds to stretch remaining charge.";
    static constexpr const char* optimal =
        "Operating optimally.\nmacOS is efficiently routing background tasks exclusively to the Efficiency cores, "
        "preserving battery life.";
    static constexpr const char* healthy =
        "Battery is healthy.\nCompute demand, memory pressure, and energy consumption are currently within optimal "
        "ranges.";
    static constexpr const char* normalCondition = "Normal";
};

}  // namespace velvane::dashboard
