#include "platform/linux/LinuxProcessInfo.h"

#include <algorithm>

#include "platform/linux/MemInfo.h"

namespace velvane::platform {

using namespace system_files;

namespace {

// Lowest temperature in millidegrees Celsius a sensor can truthfully report.
constexpr std::int64_t absoluteZero = -273150;

// The thermal state of one zone: how far its temperature has climbed through the zone's trip
// points. Reaching an active trip point (the fans speed up) is fair; a passive one (the kernel
// slows the processor down to cool it) serious; a hot or critical one (the machine is about to
// shut down to protect itself) critical. Trip points at or below 0 °C are unset.
std::uint64_t zoneState(const Root& root, const std::string& zone) {
    const std::string base = "/sys/class/thermal/" + zone + "/";
    if (readText(root(base + "mode")) == "disabled") return 0;
    const auto temperature = readInteger(root(base + "temp"));
    if (!temperature || *temperature <= absoluteZero) return 0;

    std::uint64_t state = 0;
    for (int trip = 0; trip < 256; ++trip) {
        const std::string prefix = base + "trip_point_" + std::to_string(trip) + "_";
        const auto type = readText(root(prefix + "type"));
        if (!type) break;
        const auto tripTemperature = readInteger(root(prefix + "temp"));
        if (!tripTemperature || *tripTemperature <= 0 || *temperature < *tripTemperature) continue;
        if (*type == "critical" || *type == "hot") state = std::max<std::uint64_t>(state, 3);
        else if (*type == "passive") state = std::max<std::uint64_t>(state, 2);
        else if (*type == "active") state = std::max<std::uint64_t>(state, 1);
    }
    return state;
}

}  // namespace

LinuxProcessInfo::LinuxProcessInfo(std::string root) : root_(std::move(root)) {}

std::uint64_t LinuxProcessInfo::physicalMemory() const {
    const auto memInfo = MemInfo::read(root_);
    return memInfo ? memInfo->bytesOrZero("MemTotal") : 0;
}

// The hottest zone's state; nominal on a machine without thermal zones.
std::uint64_t LinuxProcessInfo::thermalState() const {
    std::uint64_t state = 0;
    for (const auto& zone : numberedEntries(root_("/sys/class/thermal"), "thermal_zone")) {
        state = std::max(state, zoneState(root_, zone));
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
