/*
 * Carries one tick's readings as a plain value, with measurements, verdicts and yes/no flags side
 * by side. Nothing here derives one field from another, so the code that fills it must keep them
 * consistent. A default-constructed value reads as a calm machine: normal states, zero loads, no
 * flag set. The lookup at the end returns a pointer into a volume list, not a copy.
 */
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/ComponentState.h"
#include "model/Date.h"
#include "model/DiskSnapshot.h"
#include "model/ImpactState.h"
#include "model/ThermalLevel.h"

namespace velvane {

// One complete sample of the machine, built by the sampler's full tick and never changed after.
// Memory in GiB (2^30 bytes), volumes in GB (10^9 bytes), rates in MB/s (2^20 bytes), percentages
// from 0 to 100.
struct SystemSnapshot {
    bool isAppleSilicon = false;
    Date timestamp{};
    ComponentState cpuState = ComponentState::normal;
    ComponentState memoryState = ComponentState::normal;
    double cpuUsagePercent = 0;
    double cpuSustained = 0;
    double performanceCoreUsage = 0;
    double efficiencyCoreUsage = 0;
    std::vector<double> efficiencyCoreUsages;
    std::vector<double> performanceCoreUsages;
    double idlePercent = 0;
    double uptime = 0;
    double gpuUsage = 0;
    // Counts GiB despite the suffix: 8 here is about 8.59 in the unit of the volumes, so the two
    // must not be mixed.
    double usedMemoryGB = 0;
    double totalMemoryGB = 0;
    double wiredMemoryGB = 0;
    double compressedMemoryGB = 0;
    double appMemoryGB = 0;
    double swapUsedGB = 0;
    int memoryPressure = 1;
    double cachedFilesGB = 0;
    double swapReadMBps = 0;
    double swapWriteMBps = 0;
    double usedDiskGB = 0;
    double totalDiskGB = 0;
    double diskReadMBps = 0;
    double diskWriteMBps = 0;
    std::vector<DiskSnapshot> volumes;
    bool isOnBattery = false;
    ThermalLevel thermalLevel = ThermalLevel::nominal;
    ImpactState energyImpact = ImpactState::low;
    // Empty means no reading, which a plain zero could not express.
    std::optional<int> batteryCycleCount;
    std::optional<int> batteryDesignCapacitymAh;
    std::optional<int> batteryMaxCapacitymAh;
    std::optional<int> batteryCurrentCapacitymAh;
    std::optional<std::string> batteryHealthCondition;
    std::optional<double> batteryTemperatureC;
    // Starts at 100 even while hasBattery is false, so check that flag before using it.
    int batteryPercentage = 100;
    std::string batteryTimeRemaining;
    std::string deviceModelName;
    std::string deviceModelIcon;
    bool isCharging = false;
    bool hasBattery = false;
    bool isCPUModerateLoad = false;
    bool isGPUSaturated = false;
    bool isGPUHigh = false;
    bool isGPUActive = false;
    bool isPCoreSaturated = false;
    bool isPCoreActive = false;
    bool isSystemIdle = false;
    bool isAppleSiliconOptimized = false;
    bool isMemoryThrashing = false;
    bool isMemorySwapHigh = false;
    bool isMemoryHighlyCompressed = false;
    bool isMemoryCachingActive = false;
    bool isStorageCritical = false;
    bool isStorageLow = false;
    bool isStorageFilling = false;
    bool isStorageHeavyIO = false;
    bool isBatteryWarm = false;
};

// The first volume that is the boot volume, if any.
inline const DiskSnapshot* bootVolume(const std::vector<DiskSnapshot>& volumes) {
    // The result points into the caller's vector: it dangles once that vector is destroyed or
    // reallocated, so never pass a temporary and keep the pointer.
    for (const auto& volume : volumes) {
        if (volume.isBootVolume) return &volume;
    }
    // Reached for an empty list too, so callers must test for null.
    return nullptr;
}

}  // namespace velvane
