#include "platform/linux/LinuxProcessInfo.h"

#include <algorithm>

#include "platform/linux/MemInfo.h"

namespace velvane::platform {

using namespace system_files;

namespace {

// Lowest temperature in millidegrees Celsius a sensor can truthfully report.
constexpr std::int64_t absoluteZero = -273150;

// A zone whose temperature has reached a trip point is in that trip point's state: an active
// trip point (the fans speed up) makes it fair; a passive one (the kernel slows the processor
// down to cool it) serious; a hot or critical one (the machine is about to shut down to protect
// itself) critical. Trip points at or below 0 °C are unset.
std::optional<std::uint64_t> tripState(std::string_view type) {
    if (type == "critical" || type == "hot") return 3;
    if (type == "passive") return 2;
    if (type == "active") return 1;
    return std::nullopt;
}

}  // namespace

// The zones, whether they are enabled and their trip points are the machine's make-up: kept, so
// that a reading opens only the temperature files. A disabled zone or one without any set trip
// point can never raise the state and is left out.
std::vector<LinuxProcessInfo::ThermalZone> LinuxProcessInfo::readThermalZones() const {
    std::vector<ThermalZone> zones;
    for (const auto& name : numberedEntries(root_("/sys/class/thermal"), "thermal_zone")) {
        const std::string base = "/sys/class/thermal/" + name + "/";
        if (readText(root_(base + "mode")) == "disabled") continue;
        ThermalZone zone{root_(base + "temp"), {}};
        for (int trip = 0; trip < 256; ++trip) {
            const std::string prefix = base + "trip_point_" + std::to_string(trip) + "_";
            const auto type = readText(root_(prefix + "type"));
            if (!type) break;
            const auto state = tripState(*type);
            const auto temperature = readInteger(root_(prefix + "temp"));
            if (state && temperature && *temperature > 0) zone.trips.push_back({*temperature, *state});
        }
        if (!zone.trips.empty()) zones.push_back(std::move(zone));
    }
    return zones;
}

LinuxProcessInfo::LinuxProcessInfo(std::string root, std::chrono::steady_clock::duration makeUpLifetime)
    : root_(std::move(root)), thermalZones_(makeUpLifetime) {}

std::uint64_t LinuxProcessInfo::physicalMemory() const {
    const auto memInfo = MemInfo::read(root_);
    return memInfo ? memInfo->bytesOrZero("MemTotal") : 0;
}

// The hottest zone's state; nominal on a machine without thermal zones.
std::uint64_t LinuxProcessInfo::thermalState() const {
    std::uint64_t state = 0;
    for (const auto& zone : thermalZones_.get([this] { return readThermalZones(); })) {
        const auto temperature = readInteger(zone.temperaturePath);
        if (!temperature || *temperature <= absoluteZero) continue;
        for (const auto& trip : zone.trips) {
            if (*temperature >= trip.temperature) state = std::max(state, trip.state);
        }
    }
    return state;
}

double LinuxProcessInfo::systemUptime() const {
    auto text = readFile(root_("/proc/uptime"), 4096);
    if (!text) return 0;
    const auto fields = splitFields(trim(*text));
    if (fields.empty()) return 0;
    const auto seconds = parseReal(fields[0]);
    return seconds && *seconds >= 0 ? *seconds : 0;
}

// The firmware's platform profile set to "low-power" (what the desktop's power-saver profile
// selects on machines that have one).
bool LinuxProcessInfo::isLowPowerModeEnabled() const {
    return readText(root_("/sys/firmware/acpi/platform_profile")) == "low-power";
}

}  // namespace velvane::platform
