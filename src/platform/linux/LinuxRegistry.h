#pragma once

#include <string>

#include "platform/Registry.h"
#include "platform/linux/SystemFiles.h"

namespace velvane::platform {

// The device registry of a Linux machine:
// - "IOBlockStorageDriver": one service per whole disk in /proc/diskstats (a device in
//   /sys/block with a "device" link: physical disks, not partitions, loop, RAM, zram,
//   device-mapper or software RAID devices, whose traffic the physical disks already count),
//   "Statistics" {"Bytes (Read)", "Bytes (Write)"} = sectors × 512;
// - "IOAccelerator": one service per graphics card in /sys/class/drm, with
//   "PerformanceStatistics" {"Device Utilization %"} where the driver reports gpu_busy_percent;
// - "AppleSmartBattery": one service per system battery in /sys/class/power_supply (properties
//   in the .cpp);
// - power sources: one description per system battery, in the same order.
class LinuxRegistry final : public Registry {
public:
    explicit LinuxRegistry(std::string root = "/");

    std::optional<std::vector<RegistryDictionary>> matchingServices(
        std::string_view className) const override;
    std::optional<std::vector<std::optional<RegistryDictionary>>> powerSourceDescriptions()
        const override;

private:
    std::optional<std::vector<RegistryDictionary>> blockStorageDrivers() const;
    std::vector<RegistryDictionary> accelerators() const;
    std::vector<RegistryDictionary> smartBatteries() const;

    system_files::Root root_;
};

}  // namespace velvane::platform
