/*
 * Reads and writes the user's preferences through a borrowed defaults object, holding no copy of
 * any value. Getters turn whatever is stored into a usable value: enumeration strings pass through
 * readEnum, thresholds through readThreshold, and switches fall back with value_or. Setters write
 * straight through, without checks, so reading is where bad values are dealt with. Construction
 * first converts the legacy menu-bar switch.
 */
#include "preferences/PreferencesStore.h"

#include "platform/SystemServices.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <string>

namespace velvane {
namespace {

// Compares exactly, case included, so "Celsius" matches nothing. A case left out of `cases` could
// still be written by its setter but would read back as the default.
template <class Enum>
std::optional<Enum> fromRawValue(std::string_view value, std::initializer_list<Enum> cases) {
    for (Enum candidate : cases) {
        if (rawValue(candidate) == value) return candidate;
    }
    return std::nullopt;
}

// The fallback covers both a missing string and one that `fromRaw` does not know; it is only
// returned, never written back.
template <class Enum>
Enum readEnum(const platform::UserDefaults& defaults, std::string_view key, Enum fallback,
              std::optional<Enum> (*fromRaw)(std::string_view)) {
    const std::optional<std::string> stored = defaults.stringForKey(key);
    return stored ? fromRaw(*stored).value_or(fallback) : fallback;
}

double readThreshold(const platform::UserDefaults& defaults, std::string_view key, double fallback,
                     PreferencesStore::ThresholdRange range) {
    const double stored = defaults.doubleForKey(key).value_or(fallback);
    // NaN must be caught before the clamp: every comparison with it is false, so std::clamp would
    // hand it back unchanged. The fallback skips the clamp and so has to lie within the range
    // itself.
    if (std::isnan(stored)) return fallback;
    return std::clamp(stored, range.lowest, range.highest);
}

}  // namespace

std::optional<TemperatureUnit> temperatureUnitFromRawValue(std::string_view value) {
    return fromRawValue(value, {TemperatureUnit::celsius, TemperatureUnit::fahrenheit});
}

std::optional<InsightVerbosity> insightVerbosityFromRawValue(std::string_view value) {
    return fromRawValue(value, {InsightVerbosity::detailed, InsightVerbosity::concise});
}

std::optional<MenuBarIconMode> menuBarIconModeFromRawValue(std::string_view value) {
    return fromRawValue(value, {MenuBarIconMode::on, MenuBarIconMode::stats});
}

// The first call constructs the store and so may write the migrated mode; later calls return the
// same object.
PreferencesStore& PreferencesStore::shared() {
    static PreferencesStore store(platform::standardUserDefaults());
    return store;
}

// Only a reference is kept, so `defaults` must outlive the store.
PreferencesStore::PreferencesStore(platform::UserDefaults& defaults) : defaults_(defaults) {
    if (!defaults_.hasObject(legacyDynamicMenuBarKey)) return;
    // The switch reads as off unless it holds a true value, as a boolean read of it would.
    if (!defaults_.boolForKey(legacyDynamicMenuBarKey).value_or(false)) {
        // This replaces a mode already stored; a switch holding true leaves the mode as it is.
        setMenuBarIconMode(MenuBarIconMode::stats);
    }
    // Removed last, since the test above still needs the value. Once the key is gone, later
    // constructions return early and cannot overwrite a mode the user has chosen since.
    defaults_.removeObject(legacyDynamicMenuBarKey);
}

TemperatureUnit PreferencesStore::temperatureUnit() const {
    return readEnum(defaults_, temperatureUnitKey, TemperatureUnit::celsius,
                    temperatureUnitFromRawValue);
}
void PreferencesStore::setTemperatureUnit(TemperatureUnit unit) {
    defaults_.setString(temperatureUnitKey, rawValue(unit));
}

MenuBarIconMode PreferencesStore::menuBarIconMode() const {
    return readEnum(defaults_, menuBarIconModeKey, MenuBarIconMode::stats,
                    menuBarIconModeFromRawValue);
}
void PreferencesStore::setMenuBarIconMode(MenuBarIconMode mode) {
    defaults_.setString(menuBarIconModeKey, rawValue(mode));
}

bool PreferencesStore::isSmartAutoExpandEnabled() const {
    return defaults_.boolForKey(isSmartAutoExpandEnabledKey).value_or(true);
}
void PreferencesStore::setIsSmartAutoExpandEnabled(bool enabled) {
    defaults_.setBool(isSmartAutoExpandEnabledKey, enabled);
}

InsightVerbosity PreferencesStore::insightVerbosity() const {
    return readEnum(defaults_, insightVerbosityKey, InsightVerbosity::detailed,
                    insightVerbosityFromRawValue);
}
void PreferencesStore::setInsightVerbosity(InsightVerbosity verbosity) {
    defaults_.setString(insightVerbosityKey, rawValue(verbosity));
}

bool PreferencesStore::sustainedLoadNotificationsEnabled() const {
    return defaults_.boolForKey(sustainedLoadNotificationsEnabledKey).value_or(false);
}
void PreferencesStore::setSustainedLoadNotificationsEnabled(bool enabled) {
    defaults_.setBool(sustainedLoadNotificationsEnabledKey, enabled);
}

bool PreferencesStore::storageAlertEnabled() const {
    return defaults_.boolForKey(storageAlertEnabledKey).value_or(false);
}
void PreferencesStore::setStorageAlertEnabled(bool enabled) {
    defaults_.setBool(storageAlertEnabledKey, enabled);
}

double PreferencesStore::storageAlertThresholdGB() const {
    return readThreshold(defaults_, storageAlertThresholdGBKey, 20, storageAlertThresholdRangeGB);
}
// Stored as given, as the range applies on reading: 5 written here reads back as 10, and 250 as
// 200.
void PreferencesStore::setStorageAlertThresholdGB(double gigabytes) {
    defaults_.setDouble(storageAlertThresholdGBKey, gigabytes);
}

bool PreferencesStore::batteryAlertEnabled() const {
    return defaults_.boolForKey(batteryAlertEnabledKey).value_or(false);
}
void PreferencesStore::setBatteryAlertEnabled(bool enabled) {
    defaults_.setBool(batteryAlertEnabledKey, enabled);
}

double PreferencesStore::batteryAlertThresholdPct() const {
    // With a range of 5 to 50, a stored 3 reads as 5 and a stored 80 as 50; 15 stands in for a
    // missing value or NaN.
    return readThreshold(defaults_, batteryAlertThresholdPctKey, 15, batteryAlertThresholdRangePct);
}
void PreferencesStore::setBatteryAlertThresholdPct(double percent) {
    defaults_.setDouble(batteryAlertThresholdPctKey, percent);
}

}  // namespace velvane
