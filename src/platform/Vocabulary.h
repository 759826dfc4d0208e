#pragma once

#include <string_view>

// The names the telemetry asks the machine's stand-ins for and the stand-ins answer to: system
// setting names, registry service classes, registry property keys and power-source keys. Both
// sides spell them through these constants, so a misspelt name is a compile error instead of a
// setting that silently reads as absent.
namespace velvane::platform {

// System settings (Sysctl).
namespace sysctl_name {
// Logical CPUs online.
inline constexpr std::string_view logicalCPUs = "hw.logicalcpu";
// Logical CPUs and physical cores of the performance cluster (level 0) and of the efficiency
// cluster (level 1); only a hybrid processor has them.
inline constexpr std::string_view performanceLogicalCPUs = "hw.perflevel0.logicalcpu";
inline constexpr std::string_view efficiencyLogicalCPUs = "hw.perflevel1.logicalcpu";
inline constexpr std::string_view performancePhysicalCPUs = "hw.perflevel0.physicalcpu";
inline constexpr std::string_view efficiencyPhysicalCPUs = "hw.perflevel1.physicalcpu";
// 1 on a 64-bit ARM machine.
inline constexpr std::string_view arm64 = "hw.optional.arm64";
// The machine's model identifier.
inline constexpr std::string_view model = "hw.model";
// The processor's marketing name.
inline constexpr std::string_view cpuBrandString = "machdep.cpu.brand_string";
// 1 normal, 2 warning, 4 critical.
inline constexpr std::string_view memoryPressureLevel = "kern.memorystatus_vm_pressure_level";
}  // namespace sysctl_name

// Registry service classes.
namespace registry_class {
inline constexpr std::string_view blockStorageDriver = "IOBlockStorageDriver";
inline constexpr std::string_view accelerator = "IOAccelerator";
inline constexpr std::string_view smartBattery = "AppleSmartBattery";
}  // namespace registry_class

// Registry property keys.
namespace registry_key {
// A block-storage driver's table of byte counters.
inline constexpr std::string_view statistics = "Statistics";
inline constexpr std::string_view bytesRead = "Bytes (Read)";
inline constexpr std::string_view bytesWritten = "Bytes (Write)";
// An accelerator's table of utilisation figures, in percent.
inline constexpr std::string_view performanceStatistics = "PerformanceStatistics";
inline constexpr std::string_view deviceUtilization = "Device Utilization %";
// What older accelerators report in place of the device utilisation.
inline constexpr std::string_view gpuActivity = "GPU Activity(%)";
// A smart battery's charges in mAh: as designed, at full charge and now.
inline constexpr std::string_view designCapacity = "DesignCapacity";
inline constexpr std::string_view rawMaxCapacity = "AppleRawMaxCapacity";
inline constexpr std::string_view rawCurrentCapacity = "AppleRawCurrentCapacity";
// A smart battery's charge now and at full charge on the scale the system reports the charge on.
inline constexpr std::string_view currentCapacity = "CurrentCapacity";
inline constexpr std::string_view maxCapacity = "MaxCapacity";
inline constexpr std::string_view cycleCount = "CycleCount";
// Hundredths of a degree Celsius.
inline constexpr std::string_view temperature = "Temperature";
inline constexpr std::string_view externalConnected = "ExternalConnected";
inline constexpr std::string_view isCharging = "IsCharging";
}  // namespace registry_key

// Power-source description keys.
namespace power_source_key {
inline constexpr std::string_view isCharged = "Is Charged";
// Minutes; -1 while unknown.
inline constexpr std::string_view timeToEmpty = "Time to Empty";
inline constexpr std::string_view timeToFullCharge = "Time to Full Charge";
inline constexpr std::string_view batteryHealthCondition = "BatteryHealthCondition";
}  // namespace power_source_key

}  // namespace velvane::platform
