#include "platform/linux/LinuxRegistry.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "platform/Vocabulary.h"

namespace velvane::platform {

using namespace system_files;

namespace {

constexpr std::int64_t bytesPerSector = 512;

// One entry of /sys/class/power_supply, its attributes read on demand.
class PowerSupply {
public:
    PowerSupply(const Root& root, const std::string& name)
        : root_(root), base_("/sys/class/power_supply/" + name + "/") {}

    std::optional<std::string> text(std::string_view attribute) const {
        return readText(root_(base_ + std::string(attribute)));
    }
    std::optional<std::int64_t> number(std::string_view attribute) const {
        return readInteger(root_(base_ + std::string(attribute)));
    }
    // A positive figure; the kernel reports 0 or a negative one for "unknown" in several drivers.
    std::optional<std::int64_t> positive(std::string_view attribute) const {
        auto value = number(attribute);
        if (!value || *value <= 0) return std::nullopt;
        return value;
    }
    // Peripheral batteries (mice, keyboards, headsets) are of the "Device" scope.
    bool isSystemSupply() const { return text("scope") != "Device"; }

private:
    const Root& root_;
    std::string base_;
};

std::vector<std::string> supplyNames(const Root& root) {
    return listDirectory(root("/sys/class/power_supply"));
}

std::vector<PowerSupply> systemBatteries(const Root& root) {
    std::vector<PowerSupply> batteries;
    for (const auto& name : supplyNames(root)) {
        PowerSupply supply(root, name);
        if (supply.text("type") != "Battery" || !supply.isSystemSupply()) continue;
        if (supply.number("present") == 0) continue;
        batteries.push_back(supply);
    }
    return batteries;
}

// Charges in mAh. A battery that reports energy (µWh) instead of charge (µAh) is converted
// through its design minimum voltage (µV), else its present voltage.
class BatteryCharges {
public:
    explicit BatteryCharges(const PowerSupply& battery) : battery_(battery) {
        voltage_ = battery.positive("voltage_min_design");
        if (!voltage_) voltage_ = battery.positive("voltage_now");
    }

    std::optional<std::int64_t> milliampHours(std::string_view which) const {
        if (auto charge = battery_.number("charge_" + std::string(which)); charge && *charge >= 0) {
            return *charge / 1000;
        }
        auto energy = battery_.number("energy_" + std::string(which));
        if (!energy || *energy < 0 || !voltage_) return std::nullopt;
        if (*energy > std::numeric_limits<std::int64_t>::max() / 1000) return std::nullopt;
        return *energy * 1000 / *voltage_;
    }

private:
    const PowerSupply& battery_;
    std::optional<std::int64_t> voltage_;
};

// Any mains, USB or wireless charger of the system online; without any charger to ask, the
// battery's own status says whether it is being fed.
bool externalPowerConnected(const Root& root, const PowerSupply& battery) {
    bool hasCharger = false;
    for (const auto& name : supplyNames(root)) {
        PowerSupply supply(root, name);
        const auto type = supply.text("type");
        if (type != "Mains" && type != "USB" && type != "Wireless") continue;
        if (!supply.isSystemSupply()) continue;
        hasCharger = true;
        if (supply.number("online").value_or(0) > 0) return true;
    }
    if (hasCharger) return false;
    const auto status = battery.text("status");
    return status == "Charging" || status == "Full" || status == "Not charging";
}

// The battery's own properties:
// - "DesignCapacity", "AppleRawMaxCapacity", "AppleRawCurrentCapacity": charge_full_design,
//   charge_full and charge_now in mAh (energy figures converted, see BatteryCharges);
// - "CurrentCapacity" / "MaxCapacity": the kernel's capacity percent over 100, so their ratio is
//   the charge the kernel reports; in mAh when the kernel has no capacity percent, the charge
//   now counting at most as the full charge;
// - "CycleCount": cycle_count; "Temperature": temp (tenths of °C) in hundredths of °C;
// - "ExternalConnected": see externalPowerConnected; "IsCharging": status "Charging".
RegistryDictionary smartBatteryProperties(const Root& root, const PowerSupply& battery) {
    RegistryDictionary properties;
    const BatteryCharges charges(battery);
    const auto design = charges.milliampHours("full_design");
    const auto full = charges.milliampHours("full");
    const auto now = charges.milliampHours("now");
    if (design) properties.emplace(registry_key::designCapacity, *design);
    if (full) properties.emplace(registry_key::rawMaxCapacity, *full);
    if (now) properties.emplace(registry_key::rawCurrentCapacity, *now);

    if (auto percent = battery.number("capacity"); percent && *percent >= 0 && *percent <= 100) {
        properties.emplace(registry_key::currentCapacity, *percent);
        properties.emplace(registry_key::maxCapacity, std::int64_t{100});
    } else if (full && now) {
        // A battery's gauge can count past its last learned full charge; it is full then.
        properties.emplace(registry_key::currentCapacity, std::min(*now, *full));
        properties.emplace(registry_key::maxCapacity, *full);
    }

    if (auto cycles = battery.number("cycle_count"); cycles && *cycles >= 0) {
        properties.emplace(registry_key::cycleCount, *cycles);
    }
    if (auto tenths = battery.number("temp"); tenths && *tenths > -2732 && *tenths < 10000) {
        properties.emplace(registry_key::temperature, *tenths * 10);
    }
    properties.emplace(registry_key::externalConnected, externalPowerConnected(root, battery));
    properties.emplace(registry_key::isCharging, battery.text("status") == "Charging");
    return properties;
}

// Minutes from the kernel's own estimate in seconds, else from what is left to go at the
// present rate: energy over power, or charge over current. -1 when it cannot be estimated.
std::int64_t minutesToGo(const PowerSupply& battery, std::string_view estimate, bool untilFull) {
    if (auto seconds = battery.positive(estimate)) return *seconds / 60;
    for (auto [quantity, rate] : {std::pair{"energy_", "power_now"}, std::pair{"charge_", "current_now"}}) {
        // Stored energy and charge are never negative; a negative figure is garbage.
        const auto now = battery.number(std::string(quantity) + "now");
        const auto full = battery.number(std::string(quantity) + "full");
        auto flow = battery.number(rate);
        if (!now || *now < 0 || !flow || *flow == 0 || (untilFull && (!full || *full < 0))) continue;
        // Some drivers report a discharge as a negative current.
        const double perHour = std::abs(static_cast<double>(*flow));
        const double left = untilFull ? static_cast<double>(*full) - static_cast<double>(*now)
                                      : static_cast<double>(*now);
        if (left < 0) continue;
        const double minutes = left / perHour * 60.0;
        if (minutes > 1e7) continue;
        return static_cast<std::int64_t>(minutes);
    }
    return -1;
}

// A health the kernel reports that means the battery needs service; temperature states (the
// battery is too warm or too cold right now) and "Good" or "Unknown" are no such condition.
bool healthNeedsService(const std::string& health) {
    for (auto failure : {"Dead", "Over voltage", "Over current", "Unspecified failure",
                         "Calibration required", "Watchdog timer expire", "Safety timer expire"}) {
        if (health == failure) return true;
    }
    return false;
}

// A battery's power-source description:
// - "Is Charged": status "Full", or "Not charging" with the charge at or above the charge
//   limit the user set (charge_control_end_threshold);
// - "Time to Empty" while discharging, "Time to Full Charge" while charging, in minutes; -1
//   otherwise and while unknown;
// - "BatteryHealthCondition": the kernel's health when it needs service (healthNeedsService).
RegistryDictionary powerSourceDescription(const PowerSupply& battery) {
    RegistryDictionary description;
    const auto status = battery.text("status");
    bool isCharged = status == "Full";
    if (status == "Not charging") {
        const auto capacity = battery.number("capacity");
        const auto limit = battery.number("charge_control_end_threshold");
        isCharged = capacity && limit && *capacity >= *limit;
    }
    description.emplace(power_source_key::isCharged, isCharged);
    description.emplace(power_source_key::timeToEmpty, status == "Discharging"
                                             ? minutesToGo(battery, "time_to_empty_now", false)
                                             : std::int64_t{-1});
    description.emplace(power_source_key::timeToFullCharge, status == "Charging"
                                                   ? minutesToGo(battery, "time_to_full_now", true)
                                                   : std::int64_t{-1});
    if (auto health = battery.text("health"); health && healthNeedsService(*health)) {
        description.emplace(power_source_key::batteryHealthCondition, *health);
    }
    return description;
}

}  // namespace

LinuxRegistry::LinuxRegistry(std::string root) : root_(std::move(root)) {}

std::optional<std::vector<RegistryDictionary>> LinuxRegistry::matchingServices(
    std::string_view className) const {
    if (className == registry_class::blockStorageDriver) return blockStorageDrivers();
    if (className == registry_class::accelerator) return accelerators();
    if (className == registry_class::smartBattery) return smartBatteries();
    return std::vector<RegistryDictionary>{};
}

std::optional<std::vector<std::optional<RegistryDictionary>>> LinuxRegistry::powerSourceDescriptions()
    const {
    std::vector<std::optional<RegistryDictionary>> descriptions;
    for (const auto& battery : systemBatteries(root_)) {
        descriptions.emplace_back(powerSourceDescription(battery));
    }
    return descriptions;
}

std::optional<std::vector<RegistryDictionary>> LinuxRegistry::blockStorageDrivers() const {
    auto text = readFile(root_("/proc/diskstats"));
    if (!text) return std::nullopt;
    std::vector<RegistryDictionary> drivers;
    for (auto line : splitLines(*text)) {
        // major minor name reads merged sectors-read ms writes merged sectors-written ...
        const auto fields = splitFields(line);
        if (fields.size() < 10) continue;
        std::string name(fields[2]);
        std::replace(name.begin(), name.end(), '/', '!');  // how /sys/block spells "cciss/c0d0"
        if (name.empty() || name == "." || name == ".." || !exists(root_("/sys/block/" + name + "/device"))) {
            continue;
        }
        RegistryDictionary statistics;
        for (auto [index, key] : {std::pair{5, registry_key::bytesRead}, std::pair{9, registry_key::bytesWritten}}) {
            const auto sectors = parseUnsigned(fields[static_cast<std::size_t>(index)]);
            if (sectors && *sectors <= std::numeric_limits<std::int64_t>::max() / bytesPerSector) {
                statistics.emplace(key, static_cast<std::int64_t>(*sectors) * bytesPerSector);
            }
        }
        drivers.push_back({{std::string(registry_key::statistics), std::move(statistics)}});
    }
    return drivers;
}

std::vector<RegistryDictionary> LinuxRegistry::accelerators() const {
    std::vector<RegistryDictionary> cards;
    for (const auto& card : numberedEntries(root_("/sys/class/drm"), "card")) {
        RegistryDictionary properties;
        const auto busy = readInteger(root_("/sys/class/drm/" + card + "/device/gpu_busy_percent"));
        if (busy && *busy >= 0 && *busy <= 100) {
            properties.emplace(registry_key::performanceStatistics,
                               RegistryDictionary{{std::string(registry_key::deviceUtilization), *busy}});
        }
        cards.push_back(std::move(properties));
    }
    return cards;
}

std::vector<RegistryDictionary> LinuxRegistry::smartBatteries() const {
    std::vector<RegistryDictionary> batteries;
    for (const auto& battery : systemBatteries(root_)) {
        batteries.push_back(smartBatteryProperties(root_, battery));
    }
    return batteries;
}

}  // namespace velvane::platform
