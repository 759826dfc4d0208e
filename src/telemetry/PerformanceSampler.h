#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/CPUHistoryPoint.h"
#include "model/ComponentState.h"
#include "model/DiskSnapshot.h"
#include "model/ImpactState.h"
#include "model/SystemSnapshot.h"
#include "model/ThermalLevel.h"
#include "platform/Clock.h"
#include "platform/Dispatch.h"
#include "platform/Machine.h"
#include "platform/NotificationCenter.h"
#include "platform/Published.h"
#include "telemetry/Deadband.h"
#include "telemetry/NotificationRules.h"
#include "telemetry/SamplerReaders.h"
#include "telemetry/StateDebouncer.h"
#include "telemetry/SustainedMetric.h"

namespace velvane {

class PreferencesStore;

// Samples the machine once a second on a serial queue of its own and publishes what it finds to
// the main thread. A tick is light (total CPU, memory, pressure, heat, the three verdicts and the
// menu-bar figures) while the dashboard is hidden, and full (per-core load, swap and file cache,
// GPU, disk, battery and volumes on their cadences, the energy impact, the CPU history, the
// findings, a snapshot and the notification rules) while it is shown or a full sample has been
// forced.
//
// Threads: the published properties belong to the main thread; everything else is set up by the
// constructor and from then on touched only on the sampler's queue, which never reads a published
// property. Create it with `make` (it lives in a shared pointer: the timer holds it weakly, the
// blocks it sends hold it until they have run).
class PerformanceSampler final : public platform::ObservableObject,
                                 public std::enable_shared_from_this<PerformanceSampler> {
public:
    using Deadband = velvane::Deadband;
    template <class State>
    using StateDebouncer = velvane::StateDebouncer<State>;
    using CachedBattery = SamplerReaders::CachedBattery;
    using CoreCounts = SamplerReaders::CoreCounts;

    // The two live figures of the menu bar: total CPU percent, RAM used and installed in GiB.
    struct MenuBarStats {
        double cpu = 0;
        double ramUsed = 0;
        double ramTotal = 1.0;

        bool operator==(const MenuBarStats&) const = default;
    };

    // What the sampler reads, where it runs and where it reports. Everything must outlive it.
    struct Environment {
        platform::Machine machine;
        const platform::Clock& clock;
        // The sampler's serial queue.
        platform::DispatchQueue& queue;
        platform::DispatchQueue& mainQueue;
        PreferencesStore& preferences;
        platform::NotificationCenter& notificationCenter;
    };

    // The sampler of this machine: its own serial queue "Velvane.sampler" at utility priority,
    // the machine and the notification centre the program chose (platform/SystemServices.h),
    // the system clock, the Qt main queue and the shared preferences. Called on the main thread.
    static std::shared_ptr<PerformanceSampler> make();
    static std::shared_ptr<PerformanceSampler> make(const Environment& environment);

    // Published for the main thread. Only the sampler writes the first four; the status-bar
    // controller writes `isUIVisible` (true as the dashboard is about to show, false when it
    // closes while not pinned), and each assignment is handed to the sampler's queue.
    platform::Published<std::optional<SystemSnapshot>> snapshot{*this, std::nullopt};
    platform::Published<ComponentState> systemState{*this, ComponentState::normal};
    platform::Published<MenuBarStats> menuBarStats{*this, MenuBarStats{}};
    platform::Published<bool> isUIVisible{
        *this, false, [this](const bool& wasVisible) { handOffVisibility(wasVisible); }};
    platform::Published<std::vector<CPUHistoryPoint>> cpuHistory{*this, {}};

    // Starts (or restarts) the repeating timer: the first tick at once, then one every second.
    // Main thread.
    void start();

    // Ends the sampling for good, as the program ends: the timer stops, a tick that is running is
    // waited for, no later one starts, and visibility changes are no longer handed to the queue.
    // Main thread.
    void stop();

    // One sample. Runs only on the sampler's queue.
    void tick();

    static constexpr int cpuHistoryLength = 60;
    static constexpr double timerInterval = 1.0;

private:
    struct ConstructionKey {};

public:
    PerformanceSampler(ConstructionKey, const Environment& environment,
                       std::unique_ptr<platform::SerialQueue> ownedQueue);

private:
    // Everything the ticks work on: made by the constructor on the main thread, from then on
    // read and written only on the sampler's queue, so none of it needs a lock.
    struct QueueState {
        explicit QueueState(const Environment& environment);

        bool cachedIsUIVisible = false;
        bool forceFullSampleNextTick = false;
        std::uint64_t tickCount = 0;

        // The readers with their previous counters and once-computed values (core counts, Apple
        // silicon, device model) and the cached battery record.
        SamplerReaders readers;
        SustainedMetric<double> cpuSustained{3};
        double cachedGPU = 0;
        SamplerReaders::DiskVelocity cachedDiskVelocity;
        ThermalLevel cachedThermal = ThermalLevel::nominal;
        std::vector<DiskSnapshot> cachedVolumes;

        StateDebouncer<ComponentState> cpuDebouncer;
        StateDebouncer<ComponentState> memDebouncer;
        StateDebouncer<ComponentState> sysDebouncer;
        StateDebouncer<ImpactState> impactDebouncer;

        // The band table: direction in the update, thresholds here.
        Deadband cpuModerateLoadBand{false, 63, 57};
        Deadband gpuCriticalBand{false, 80, 65};
        Deadband gpuHighBand{false, 60, 45};
        Deadband gpuActiveBand{false, 40, 25};
        Deadband pCoreCriticalBand{false, 85, 70};
        Deadband pCoreActiveBand{false, 50, 35};
        Deadband idleBand{false, 85, 75};
        Deadband optimizedBand{false, 20, 5};
        Deadband thrashingBand{false, 25, 10};
        Deadband swapHighBand{false, 1.5, 1.0};
        Deadband compressionBand{false, 0.25, 0.15};
        Deadband cachingBand{false, 0.2, 0.1};
        Deadband storageCriticalBand{false, 10, 12};
        Deadband storageLowBand{false, 30, 35};
        Deadband storageFillingBand{false, 0.85, 0.80};
        Deadband storageIOBand{false, 400, 200};
        Deadband batteryWarmBand{false, 35, 32};
        Deadband impactModerateBand{false, 22, 15};
        Deadband impactHighBand{false, 57, 50};

        NotificationRules rules;

        // The last snapshot built and the CPU history, of which the main thread gets copies.
        std::optional<SystemSnapshot> cachedSnapshot;
        std::vector<CPUHistoryPoint> cachedHistory;
    };

    void handOffVisibility(bool wasVisible);

    // Set up on the main thread.
    std::unique_ptr<platform::SerialQueue> ownedQueue_;  // destroyed last: blocks may still run
    platform::DispatchQueue& queue_;
    platform::DispatchQueue& mainQueue_;
    const platform::Clock& clock_;
    std::unique_ptr<platform::DispatchTimer> timer_;  // main thread
    bool stopped_ = false;                             // main thread

    QueueState onQueue_;
};

}  // namespace velvane
