#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/DiskSnapshot.h"
#include "model/ThermalLevel.h"
#include "platform/Machine.h"

namespace velvane {

// The sampler's readings of the machine: total and per-core CPU load, memory and swap, memory
// pressure, heat, disk throughput, GPU load, the mounted volumes, the device model and the
// battery. Delta readers keep their previous counters here; they return 0 (or zero lists) on
// their first call and take a counter that went backwards or wrapped as no change. No reading
// reports an error: what cannot be read gives its documented fallback. Used from one thread at
// a time (the sampler's queue).
class SamplerReaders {
public:
    // Logical CPUs by kind.
    struct CoreCounts {
        int efficiency = 0;
        int performance = 0;
        int total = 0;

        bool operator==(const CoreCounts&) const = default;
    };

    // Memory in GiB.
    struct MemorySample {
        double total = 0;
        double used = 0;
        double wired = 0;
        double compressed = 0;
        double app = 0;
        double swapUsed = 0;

        bool operator==(const MemorySample&) const = default;
    };

    // Loads in percent; the lists in CPU index order.
    struct PerCoreSample {
        double performanceMean = 0;
        double efficiencyMean = 0;
        std::vector<double> performance;
        std::vector<double> efficiency;
        double idlePercent = 0;

        bool operator==(const PerCoreSample&) const = default;
    };

    // Cached files in GiB, swap traffic in MB/s (2^20 bytes).
    struct CachedFilesAndSwap {
        double cachedFilesGB = 0;
        double swapInMBps = 0;
        double swapOutMBps = 0;

        bool operator==(const CachedFilesAndSwap&) const = default;
    };

    // MB/s (2^20 bytes).
    struct DiskVelocity {
        double readMBps = 0;
        double writeMBps = 0;

        bool operator==(const DiskVelocity&) const = default;
    };

    // Display name of the machine's model and the symbol drawn for it.
    struct DeviceModel {
        std::string name;
        std::string icon;

        bool operator==(const DeviceModel&) const = default;
    };

    // The last battery reading.
    struct CachedBattery {
        std::optional<int> designmAh;
        std::optional<int> maxmAh;
        std::optional<int> currentmAh;
        std::optional<int> cycleCount;
        std::optional<double> temperatureC;
        std::optional<std::string> condition;
        bool isOnBattery = true;
        int percentage = 100;
        std::string timeRemaining = "Estimating...";
        bool isCharging = false;
        bool hasBattery = true;

        bool operator==(const CachedBattery&) const = default;
    };

    // What the smart-battery service's properties say.
    struct BatteryRegistryReading {
        std::optional<int> designmAh;
        std::optional<int> maxmAh;
        std::optional<int> currentmAh;
        std::optional<int> cycleCount;
        std::optional<double> temperatureC;
        bool isOnBattery = false;

        bool operator==(const BatteryRegistryReading&) const = default;
    };

    // Charge, charging and health as the battery and the power sources report them.
    struct BatteryStateReading {
        int percentage = 100;
        bool isCharging = true;
        bool hasBattery = false;
        std::optional<std::string> condition;

        bool operator==(const BatteryStateReading&) const = default;
    };

    explicit SamplerReaders(const platform::Machine& machine);

    const platform::Machine& machine() const { return machine_; }

    // Processor and memory.
    double sampleCPUUsage();
    MemorySample sampleMemory() const;
    int readMemoryPressure() const;
    ThermalLevel readThermalLevel() const;
    const CoreCounts& coreCounts();
    CoreCounts readCoreCounts() const;
    PerCoreSample samplePerCoreUsage();
    CachedFilesAndSwap sampleCachedFilesAndSwap();
    bool cachedIsAppleSilicon();
    double uptime() const;

    // Disks, GPU, volumes and the model.
    DiskVelocity sampleDiskVelocity();
    double sampleGPUUsage() const;
    std::vector<DiskSnapshot> scanVolumes() const;
    const DeviceModel& cachedDeviceModel();
    DeviceModel readDeviceModel() const;
    // The model table: the first row whose pattern the identifier contains.
    static DeviceModel deviceModelFor(std::string_view identifier);

    // Battery.
    void refreshBattery();
    const CachedBattery& cachedBattery() const { return cachedBattery_; }
    BatteryRegistryReading readBatteryRegistry() const;
    BatteryStateReading readBatteryState() const;
    std::string batteryTimeRemaining(bool isOnBattery, int percentage) const;
    static std::string formatMinutes(int minutes);
    static bool readRegistryBool(std::string_view key, const platform::RegistryDictionary& entry);
    static std::optional<double> readBatteryTemperature(const platform::RegistryDictionary& entry);

private:
    platform::Machine machine_;

    std::optional<platform::CPULoadInfo> lastCPUTicks_;
    std::vector<std::uint64_t> lastProcessorTicks_;
    std::uint64_t lastPageIns_ = 0;
    std::uint64_t lastPageOuts_ = 0;
    double lastMemorySampleTime_ = 0;
    std::uint64_t lastDiskReadBytes_ = 0;
    std::uint64_t lastDiskWriteBytes_ = 0;
    double lastDiskSampleTime_ = 0;
    std::optional<CoreCounts> coreCounts_;
    std::optional<bool> cachedIsAppleSilicon_;
    std::optional<DeviceModel> cachedDeviceModel_;
    CachedBattery cachedBattery_;
};

}  // namespace velvane
