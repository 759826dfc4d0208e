#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "platform/ProcessInfo.h"
#include "platform/linux/SystemFiles.h"

namespace velvane::platform {

// Process information from /proc/meminfo, /proc/uptime, the thermal zones and the platform
// power profile.
class LinuxProcessInfo final : public ProcessInfo {
public:
    explicit LinuxProcessInfo(std::string root = "/");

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
    const std::vector<ThermalZone>& thermalZones() const;

    system_files::Root root_;
    mutable std::once_flag thermalZonesRead_;
    mutable std::vector<ThermalZone> thermalZones_;
};

}  // namespace velvane::platform
