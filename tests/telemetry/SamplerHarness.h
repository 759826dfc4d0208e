#pragma once

// A sampler on an in-memory machine whose load the test sets as rates, with a manual clock and
// manual queues: nothing runs until the test lets time pass or settles the queues, so every tick
// happens exactly where the test says.

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/Dispatch.h"
#include "platform/Machine.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "preferences/PreferencesStore.h"
#include "telemetry/PerformanceSampler.h"

namespace velvane::test {

// A registry that counts the lookups of each service class, to see which readers a tick ran.
class CountingRegistry final : public platform::Registry {
public:
    platform::InMemoryRegistry inner;
    mutable std::map<std::string, int, std::less<>> lookups;

    std::optional<std::vector<platform::RegistryDictionary>> matchingServices(
        std::string_view className) const override {
        ++lookups[std::string(className)];
        return inner.matchingServices(className);
    }
    std::optional<std::vector<std::optional<platform::RegistryDictionary>>> powerSourceDescriptions()
        const override {
        return inner.powerSourceDescriptions();
    }
};

class CountingVolumes final : public platform::MountedVolumes {
public:
    platform::InMemoryMountedVolumes inner;
    mutable int scans = 0;

    std::optional<std::vector<platform::MountedVolume>> mountedVolumes() const override {
        ++scans;
        return inner.mountedVolumes();
    }
    bool fileExists(std::string_view path) const override { return inner.fileExists(path); }
};

// Which of the cadence readers ran, counted since the harness was made.
struct ReaderCounts {
    int gpu = 0;
    int disk = 0;
    int battery = 0;
    int volumes = 0;

    bool operator==(const ReaderCounts&) const = default;
    ReaderCounts operator-(const ReaderCounts& o) const {
        return {gpu - o.gpu, disk - o.disk, battery - o.battery, volumes - o.volumes};
    }
};

class SamplerHarness {
public:
    static constexpr int efficiencyCores = 4;
    static constexpr int performanceCores = 4;
    static constexpr double ticksPerSecondPerCPU = 1000;
    static constexpr std::uint64_t pageSize = 16384;

    platform::InMemoryHostStatistics host;
    platform::InMemorySysctl sysctl;
    platform::InMemoryProcessInfo process;
    CountingRegistry registry;
    CountingVolumes volumes;
    platform::ManualClock clock;
    platform::ManualQueue queue;
    platform::ManualQueue mainQueue;
    platform::InMemoryUserDefaults defaults;
    PreferencesStore preferences{defaults};
    platform::InMemoryNotificationCenter notifications;
    std::shared_ptr<PerformanceSampler> sampler;

    // Load applied while time passes.
    double cpuPercent = 0;
    std::vector<double> coreLoads = std::vector<double>(efficiencyCores + performanceCores, 0.0);
    double swapInPagesPerSecond = 0;
    double swapOutPagesPerSecond = 0;
    double diskReadBytesPerSecond = 0;
    double diskWriteBytesPerSecond = 0;

    SamplerHarness() {
        sysctl.integers["hw.perflevel1.logicalcpu"] = efficiencyCores;
        sysctl.integers["hw.perflevel0.logicalcpu"] = performanceCores;
        sysctl.integers["hw.logicalcpu"] = efficiencyCores + performanceCores;
        sysctl.integers["hw.optional.arm64"] = 1;
        sysctl.integers["kern.memorystatus_vm_pressure_level"] = 1;
        sysctl.strings["hw.model"] = "MacBookPro18,3";
        sysctl.swap = platform::SwapUsage{};
        host.kernelPage = pageSize;
        host.hostPage = pageSize;
        host.cpuLoad = platform::CPULoadInfo{};
        host.processorLoad = platform::ProcessorLoadInfo{
            static_cast<std::uint32_t>(coreLoads.size()),
            std::vector<std::uint64_t>(coreLoads.size() * 4, 0)};
        host.vm = platform::VMStatistics{};
        process.memory = 16ull << 30;
        process.uptime = 5000;
        setDiskStatistics();
        setBootVolume(400.0);
        sampler = PerformanceSampler::make(
            {machine(), clock, queue, mainQueue, preferences, notifications});
    }

    platform::Machine machine() const {
        return {host, sysctl, process, registry, volumes, clock};
    }

    // Lets time pass in steps of at most one second, so that the timer (when started) ticks at
    // each of its deadlines with the machine's clock and counters at the same instant.
    void elapse(double seconds) {
        while (seconds > 1e-9) {
            const double step = std::min(1.0, seconds);
            load(step);
            clock.advance(step);
            queue.advance(step);
            mainQueue.drain();
            seconds -= step;
        }
    }

    // Moves the machine's counters and clock without letting the sampler's queue see the time
    // pass: no timer tick falls due.
    void passTimeBetweenTicks(double seconds) {
        load(seconds);
        clock.advance(seconds);
    }

    // Runs what is waiting on the sampler's queue and then on the main queue.
    void settle() {
        queue.drain();
        mainQueue.drain();
    }

    void setVisible(bool visible) {
        sampler->isUIVisible.set(visible);
        settle();
    }

    // One more immediate full tick without forcing the cadence readings (true over true).
    void fullTick() { setVisible(true); }

    // A forced full tick: the dashboard closes and opens again.
    void forcedTick() {
        sampler->isUIVisible.set(false);
        setVisible(true);
    }

    const SystemSnapshot& latest() const { return *sampler->snapshot.value(); }

    ReaderCounts readerCounts() const {
        const auto count = [this](const char* name) {
            auto found = registry.lookups.find(name);
            return found == registry.lookups.end() ? 0 : found->second;
        };
        // A battery refresh looks the battery service up twice (registry and state).
        return {count("IOAccelerator"), count("IOBlockStorageDriver"),
                count("AppleSmartBattery") / 2, volumes.scans};
    }

    void setPressure(int level) { sysctl.integers["kern.memorystatus_vm_pressure_level"] = level; }
    void setThermal(std::uint64_t state) { process.thermal = state; }

    void setGPU(std::int64_t percent) {
        registry.inner.services["IOAccelerator"] = {
            {{"PerformanceStatistics",
              platform::RegistryDictionary{{"Device Utilization %", percent}}}}};
    }

    void setBattery(int percentage, bool onBattery, std::optional<double> temperatureC = 30.0,
                    int cycleCount = 100) {
        platform::RegistryDictionary battery{{"CurrentCapacity", percentage},
                                             {"MaxCapacity", 100},
                                             {"DesignCapacity", 5000},
                                             {"AppleRawMaxCapacity", 4600},
                                             {"AppleRawCurrentCapacity", 46 * percentage},
                                             {"CycleCount", cycleCount},
                                             {"ExternalConnected", !onBattery},
                                             {"IsCharging", !onBattery && percentage < 100}};
        if (temperatureC) battery.insert_or_assign("Temperature", static_cast<std::int64_t>(*temperatureC * 100));
        registry.inner.services["AppleSmartBattery"] = {battery};
        registry.inner.powerSources = std::vector<std::optional<platform::RegistryDictionary>>{
            platform::RegistryDictionary{{"Is Charged", percentage >= 100},
                                         {"Time to Empty", 95},
                                         {"Time to Full Charge", 45},
                                         {"BatteryHealthCondition", "Good"}}};
    }

    // The boot volume (500 GB) with the given free space, and one external volume.
    void setBootVolume(double freeGB, std::string name = "Macintosh HD") {
        auto bytes = [](double gb) { return static_cast<std::uint64_t>(std::llround(gb * 1e9)); };
        volumes.inner.volumes = std::vector<platform::MountedVolume>{
            {"/media/usb", platform::VolumeResourceValues{"USB", false, true, bytes(64),
                                                           bytes(60), false}},
            {"/", platform::VolumeResourceValues{name, true, false, bytes(500), bytes(freeGB),
                                                  true}},
        };
    }

    void removeBootVolume() {
        volumes.inner.volumes = std::vector<platform::MountedVolume>{
            {"/media/usb", platform::VolumeResourceValues{"USB", false, true, 64'000'000'000ull,
                                                           60'000'000'000ull, false}}};
    }

private:
    double diskRead_ = 0, diskWrite_ = 0, swapIns_ = 0, swapOuts_ = 0;
    double user_ = 0, idle_ = 0;
    std::vector<double> coreUser_ = std::vector<double>(coreLoads.size(), 0.0);
    std::vector<double> coreIdle_ = std::vector<double>(coreLoads.size(), 0.0);

    void setDiskStatistics() {
        registry.inner.services["IOBlockStorageDriver"] = {
            {{"Statistics",
              platform::RegistryDictionary{
                  {"Bytes (Read)", static_cast<std::int64_t>(std::llround(diskRead_))},
                  {"Bytes (Write)", static_cast<std::int64_t>(std::llround(diskWrite_))}}}}};
    }

    // Moves every counter on by `seconds` at the current rates.
    void load(double seconds) {
        const double ticks = ticksPerSecondPerCPU * seconds;
        user_ += ticks * cpuPercent / 100;
        idle_ += ticks * (100 - cpuPercent) / 100;
        host.cpuLoad = platform::CPULoadInfo{static_cast<std::uint64_t>(std::llround(user_)), 0,
                                             static_cast<std::uint64_t>(std::llround(idle_)), 0};
        for (std::size_t cpu = 0; cpu < coreLoads.size(); ++cpu) {
            coreUser_[cpu] += ticks * coreLoads[cpu] / 100;
            coreIdle_[cpu] += ticks * (100 - coreLoads[cpu]) / 100;
            host.processorLoad->ticks[cpu * 4] = static_cast<std::uint64_t>(std::llround(coreUser_[cpu]));
            host.processorLoad->ticks[cpu * 4 + 2] = static_cast<std::uint64_t>(std::llround(coreIdle_[cpu]));
        }
        swapIns_ += swapInPagesPerSecond * seconds;
        swapOuts_ += swapOutPagesPerSecond * seconds;
        host.vm->swapins = static_cast<std::uint64_t>(std::llround(swapIns_));
        host.vm->swapouts = static_cast<std::uint64_t>(std::llround(swapOuts_));
        diskRead_ += diskReadBytesPerSecond * seconds;
        diskWrite_ += diskWriteBytesPerSecond * seconds;
        setDiskStatistics();
    }
};

}  // namespace velvane::test
