#pragma once

#include <string>
#include <vector>

#include "platform/ProcessInfo.h"
#include "platform/linux/SystemFiles.h"

namespace velvane::platform {

// Process information from /proc/meminfo, /proc/uptime, the thermal zones and the platform
// power profile.
class LinuxProcessInfo final : public ProcessInfo {
public:
    // `makeUpLifetime`: how long the thermal zones and their trip points are kept.
    explicit LinuxProcessInfo(std::string root = "/",
                              std::chrono::steady_clock::duration makeUpLifetime = system_files::makeUpLifetime);

    std::uint64_t physicalMemory() const override;
    std::uint64_t thermalState() const override;
    double systemUptime() const override;
    bool isLowPowerModeEnabled() const override;

private:
    // A thermal zone's temperature file and its set trip points: millidegrees Celsius at which
    // the zone reaches a thermal state.
    struct ThermalZone {
        struct Trip {
            std::int64_t temperature;
            std::uint64_t state;
        };
        std::string temperaturePath;
        std::vector<Trip> trips;
    };
    std::vector<ThermalZone> readThermalZones() const;

    system_files::Root root_;
    system_files::KeptReading<std::vector<ThermalZone>> thermalZones_;
};

}  // namespace velvane::platform
