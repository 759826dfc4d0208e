#pragma once

#include <optional>
#include <string_view>

#include "platform/UserDefaults.h"

namespace velvane {

enum class TemperatureUnit { celsius, fahrenheit };
enum class InsightVerbosity { detailed, concise };
// `on` shows the status icon in the menu bar, `stats` the live CPU and RAM figures.
enum class MenuBarIconMode { on, stats };

// Each enumeration is stored as its string value, which equals the case name.
constexpr std::string_view rawValue(TemperatureUnit unit) {
    return unit == TemperatureUnit::fahrenheit ? "fahrenheit" : "celsius";
}
constexpr std::string_view rawValue(InsightVerbosity verbosity) {
    return verbosity == InsightVerbosity::concise ? "concise" : "detailed";
}
constexpr std::string_view rawValue(MenuBarIconMode mode) {
    return mode == MenuBarIconMode::on ? "on" : "stats";
}

std::optional<TemperatureUnit> temperatureUnitFromRawValue(std::string_view value);
std::optional<InsightVerbosity> insightVerbosityFromRawValue(std::string_view value);
std::optional<MenuBarIconMode> menuBarIconModeFromRawValue(std::string_view value);

// The user's nine preferences, each kept in the user defaults under the key of its own name.
// Nothing is cached: every read asks the defaults (so it is safe from any thread and sees the
// latest write), and a missing value, a value of the wrong type or an unknown enumeration string
// reads as the preference's default. Writes belong to the main thread; each one makes the defaults
// post their change notification.
class PreferencesStore {
public:
    static constexpr std::string_view temperatureUnitKey = "temperatureUnit";
    static constexpr std::string_view menuBarIconModeKey = "menuBarIconMode";
    static constexpr std::string_view isSmartAutoExpandEnabledKey = "isSmartAutoExpandEnabled";
    static constexpr std::string_view insightVerbosityKey = "insightVerbosity";
    static constexpr std::string_view sustainedLoadNotificationsEnabledKey =
        "sustainedLoadNotificationsEnabled";
    static constexpr std::string_view storageAlertEnabledKey = "storageAlertEnabled";
    static constexpr std::string_view storageAlertThresholdGBKey = "storageAlertThresholdGB";
    static constexpr std::string_view batteryAlertEnabledKey = "batteryAlertEnabled";
    static constexpr std::string_view batteryAlertThresholdPctKey = "batteryAlertThresholdPct";
    // Older versions stored the menu-bar mode as this switch; it is migrated once at construction.
    static constexpr std::string_view legacyDynamicMenuBarKey = "isDynamicMenuBarEnabled";

    // The one store of the program, over the standard user defaults the program chose
    // (platform/SystemServices.h), created on first use.
    static PreferencesStore& shared();

    // A store over the given defaults; it migrates the legacy key, and writes nothing else.
    explicit PreferencesStore(platform::UserDefaults& defaults);
    PreferencesStore(const PreferencesStore&) = delete;
    PreferencesStore& operator=(const PreferencesStore&) = delete;

    TemperatureUnit temperatureUnit() const;
    void setTemperatureUnit(TemperatureUnit unit);

    MenuBarIconMode menuBarIconMode() const;
    void setMenuBarIconMode(MenuBarIconMode mode);

    bool isSmartAutoExpandEnabled() const;
    void setIsSmartAutoExpandEnabled(bool enabled);

    InsightVerbosity insightVerbosity() const;
    void setInsightVerbosity(InsightVerbosity verbosity);

    bool sustainedLoadNotificationsEnabled() const;
    void setSustainedLoadNotificationsEnabled(bool enabled);

    bool storageAlertEnabled() const;
    void setStorageAlertEnabled(bool enabled);

    // The ranges the settings form's steppers keep the thresholds in. A stored threshold outside
    // its range (a hand-edited file) reads as the nearest bound, an infinite one as its bound, and
    // one that is not a number as the default, so that no rule runs on a threshold the form could
    // not have set.
    struct ThresholdRange {
        double lowest, highest, step;
    };
    static constexpr ThresholdRange storageAlertThresholdRangeGB{10, 200, 5};
    static constexpr ThresholdRange batteryAlertThresholdRangePct{5, 50, 5};

    // Gigabytes of free space on the boot volume.
    double storageAlertThresholdGB() const;
    void setStorageAlertThresholdGB(double gigabytes);

    bool batteryAlertEnabled() const;
    void setBatteryAlertEnabled(bool enabled);

    // Percent of battery charge.
    double batteryAlertThresholdPct() const;
    void setBatteryAlertThresholdPct(double percent);

    // The defaults the store reads and writes; observe their notifier for changes.
    platform::UserDefaults& userDefaults() const { return defaults_; }

private:
    platform::UserDefaults& defaults_;
};

}  // namespace velvane
