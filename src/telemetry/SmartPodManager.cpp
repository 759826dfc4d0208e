/*
 * Maps a snapshot to at most one section name through an ordered chain of early returns, so moving
 * a check changes which problem wins when several hold.
 */
#include "telemetry/SmartPodManager.h"

namespace velvane {

std::optional<std::string> SmartPodManager::suggestedPod(const SystemSnapshot& snapshot) {
    // The first condition that holds decides: emergencies first, then warnings, then activity.
    if (snapshot.isStorageCritical) return "storage";
    if (snapshot.thermalLevel == ThermalLevel::critical) return "battery";
    // 10 percent matches here, 15 waits for the warning check below, and 21 matches neither.
    if (snapshot.isOnBattery && snapshot.batteryPercentage < 11) return "battery";
    if (snapshot.isMemoryThrashing) return "memory";
    if (snapshot.memoryPressure == 4) return "memory";
    if (snapshot.cpuState == ComponentState::critical) return "cpu";
    if (snapshot.isStorageLow) return "storage";
    if (snapshot.thermalLevel == ThermalLevel::serious) return "battery";
    if (snapshot.isOnBattery && snapshot.batteryPercentage < 21) return "battery";
    // Level 4 has already returned above, so this handles the milder levels.
    if (snapshot.memoryPressure > 1) return "memory";
    if (snapshot.isMemorySwapHigh) return "memory";
    if (snapshot.isStorageHeavyIO) return "storage";
    return std::nullopt;
}

}  // namespace velvane
