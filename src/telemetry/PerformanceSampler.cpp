#include "telemetry/PerformanceSampler.h"

#include <utility>

#include "platform/ReadingInstant.h"
#include "platform/SystemServices.h"
#include "preferences/PreferencesStore.h"

namespace velvane {
namespace {

constexpr double cpuCriticalPercent = 85.0;
// Pressure levels: 1 normal, 2 warning, 4 critical.
constexpr int criticalPressureAbove = 3;
constexpr int pressureWarningAbove = 1;
// Free space, in GB, counted for a sample without a boot volume: plenty, so no storage finding.
constexpr double freeSpaceWithoutBootVolume = 1000;

bool isHot(ThermalLevel level) {
    return level == ThermalLevel::serious || level == ThermalLevel::critical;
}

double ratio(double part, double whole) { return whole > 0 ? part / whole : 0; }

}  // namespace

std::shared_ptr<PerformanceSampler> PerformanceSampler::make() {
    auto queue = std::make_unique<platform::SerialQueue>("Velvane.sampler",
                                                         platform::QualityOfService::utility);
    const Environment environment{platform::thisMachine(),            platform::systemClock(),
                                  *queue,                             platform::MainQueue::shared(),
                                  PreferencesStore::shared(),         platform::currentNotificationCenter()};
    return std::make_shared<PerformanceSampler>(ConstructionKey{}, environment, std::move(queue));
}

std::shared_ptr<PerformanceSampler> PerformanceSampler::make(const Environment& environment) {
    return std::make_shared<PerformanceSampler>(ConstructionKey{}, environment, nullptr);
}

PerformanceSampler::QueueState::QueueState(const Environment& environment)
    : readers(environment.machine),
      cpuDebouncer(environment.clock),
      memDebouncer(environment.clock),
      sysDebouncer(environment.clock),
      impactDebouncer(environment.clock),
      rules(environment.clock, environment.preferences, environment.notificationCenter) {}

PerformanceSampler::PerformanceSampler(ConstructionKey, const Environment& environment,
                                       std::unique_ptr<platform::SerialQueue> ownedQueue)
    : ownedQueue_(std::move(ownedQueue)),
      queue_(environment.queue),
      mainQueue_(environment.mainQueue),
      clock_(environment.clock),
      onQueue_(environment) {}

void PerformanceSampler::start() {
    platform::assertMainThread("the sampler's start");
    if (stopped_) return;
    if (timer_) {
        timer_->cancel();
        timer_.reset();
    }
    timer_ = std::make_unique<platform::DispatchTimer>(
        queue_, [weakSelf = weak_from_this()] {
            if (auto self = weakSelf.lock()) self->tick();
        });
    timer_->schedule(queue_.now(), timerInterval);
    timer_->resume();
}

void PerformanceSampler::stop() {
    platform::assertMainThread("the sampler's stop");
    stopped_ = true;
    if (timer_) timer_->cancel();
    timer_.reset();
    // Destroying the sampler's own queue drops what waits on it and waits for a running tick.
    ownedQueue_.reset();
}

void PerformanceSampler::handOffVisibility(bool wasVisible) {
    if (stopped_) return;
    const bool visible = isUIVisible.value();
    const bool turnedVisible = visible && !wasVisible;
    queue_.async([self = shared_from_this(), visible, turnedVisible] {
        QueueState& state = self->onQueue_;
        state.cachedIsUIVisible = visible;
        if (turnedVisible) state.forceFullSampleNextTick = true;
        if (visible) self->tick();
    });
}

void PerformanceSampler::tick() {
    platform::assertOnQueue(queue_, "the sampler's tick");
    QueueState& state = onQueue_;
    SamplerReaders& readers = state.readers;
    // Every figure of one tick describes the same moment of the machine.
    const platform::ReadingInstant instant;

    // Count the tick; the cadences test the new count.
    const std::uint64_t previous = state.tickCount;
    state.tickCount = previous + 1;
    const std::uint64_t n = state.tickCount;
    const bool isFirstTick = previous == 0;

    // The light readings: total CPU, memory, pressure and heat.
    const double cpu = readers.sampleCPUUsage();
    const SamplerReaders::MemorySample memory = readers.sampleMemory();
    const int pressure = readers.readMemoryPressure();
    state.cachedThermal = readers.readThermalLevel();

    // The battery while hidden (while shown the full part reads it).
    if (isFirstTick || (n % 60 == 0 && !state.cachedIsUIVisible)) readers.refreshBattery();

    // Verdicts; the overall one from the raw conditions, not the two debounced verdicts.
    const bool cpuCritical = cpu >= cpuCriticalPercent;
    const bool memoryCritical = pressure > criticalPressureAbove;
    const ComponentState cpuVerdict =
        state.cpuDebouncer.update(cpuCritical ? ComponentState::critical : ComponentState::normal);
    const ComponentState memoryVerdict =
        state.memDebouncer.update(memoryCritical ? ComponentState::critical : ComponentState::normal);
    const ComponentState overallVerdict =
        state.sysDebouncer.update(cpuCritical || memoryCritical || isHot(state.cachedThermal)
                                      ? ComponentState::critical
                                      : ComponentState::normal);

    // Publish the verdict and the menu-bar figures.
    mainQueue_.async([self = shared_from_this(), overallVerdict,
                      stats = MenuBarStats{cpu, memory.used, memory.total}] {
        self->systemState.set(overallVerdict);
        self->menuBarStats.set(stats);
    });

    // The sustained CPU figure counts light and full ticks alike.
    state.cpuSustained.append(cpu);
    const double sustained = mean(state.cpuSustained);

    // A light tick ends here.
    const bool forced = state.forceFullSampleNextTick;
    if (!state.cachedIsUIVisible && !forced) return;

    // Per-core load, file cache and swap traffic.
    const SamplerReaders::PerCoreSample perCore = readers.samplePerCoreUsage();
    const SamplerReaders::CachedFilesAndSwap files = readers.sampleCachedFilesAndSwap();

    // GPU, disk and (while shown or forced) battery every third tick.
    if (isFirstTick || n % 3 == 0 || forced) {
        state.cachedGPU = readers.sampleGPUUsage();
        state.cachedDiskVelocity = readers.sampleDiskVelocity();
        if (state.cachedIsUIVisible || forced) readers.refreshBattery();
    }

    // The volumes every thirtieth tick.
    if (isFirstTick || n % 30 == 0 || forced) state.cachedVolumes = readers.scanVolumes();

    // A forced sample is spent.
    state.forceFullSampleNextTick = false;

    // Raw energy impact; the thrashing band still holds the previous full tick's state, and
    // the impact bands move only when neither heat nor thrashing decides.
    ImpactState rawImpact;
    if (isHot(state.cachedThermal)) {
        rawImpact = ImpactState::high;
    } else if (pressure > pressureWarningAbove && state.thrashingBand.isActive) {
        rawImpact = ImpactState::high;
    } else {
        const double score = 0.7 * perCore.performanceMean + 0.3 * state.cachedGPU;
        state.impactHighBand.updateRising(score);
        state.impactModerateBand.updateRising(score);
        rawImpact = state.impactHighBand.isActive       ? ImpactState::high
                    : state.impactModerateBand.isActive ? ImpactState::moderate
                                                        : ImpactState::low;
    }

    // The impact verdict changes only once the raw impact has held.
    const ImpactState energyImpact = state.impactDebouncer.update(rawImpact);

    // History, at most cpuHistoryLength points, oldest first.
    const bool historyWasFull = std::ssize(state.cachedHistory) >= cpuHistoryLength;
    state.cachedHistory.push_back({perCore.performanceMean, perCore.efficiencyMean, cpu});
    if (historyWasFull) state.cachedHistory.erase(state.cachedHistory.begin());

    // The boot volume's figures; a sample without one counts plenty of free space.
    const DiskSnapshot* boot = bootVolume(state.cachedVolumes);
    const double bootFree = boot ? boot->availableForImportantUsage : freeSpaceWithoutBootVolume;
    const SamplerReaders::DeviceModel& model = readers.cachedDeviceModel();
    const CachedBattery& battery = readers.cachedBattery();

    // The seventeen findings, in table order.
    state.cpuModerateLoadBand.updateRising(sustained);
    state.gpuCriticalBand.updateRising(state.cachedGPU);
    state.gpuHighBand.updateRising(state.cachedGPU);
    state.gpuActiveBand.updateRising(state.cachedGPU);
    state.pCoreCriticalBand.updateRising(perCore.performanceMean);
    state.pCoreActiveBand.updateRising(perCore.performanceMean);
    state.idleBand.updateRising(perCore.idlePercent);
    state.optimizedBand.updateRising(perCore.efficiencyMean - perCore.performanceMean);
    state.thrashingBand.updateRising(files.swapInMBps + files.swapOutMBps);
    state.swapHighBand.updateRising(memory.swapUsed);
    state.compressionBand.updateRising(ratio(memory.compressed, memory.total));
    state.cachingBand.updateRising(ratio(files.cachedFilesGB, memory.total));
    state.storageCriticalBand.updateFalling(bootFree);
    state.storageLowBand.updateFalling(bootFree);
    state.storageFillingBand.updateRising(boot ? ratio(boot->usedGB, boot->totalGB) : 0);
    state.storageIOBand.updateRising(state.cachedDiskVelocity.readMBps +
                                     state.cachedDiskVelocity.writeMBps);
    state.batteryWarmBand.updateRising(battery.temperatureC.value_or(0));

    SystemSnapshot built{
        .isAppleSilicon = readers.cachedIsAppleSilicon(),
        .timestamp = clock_.now(),
        .cpuState = cpuVerdict,
        .memoryState = memoryVerdict,
        .cpuUsagePercent = cpu,
        .cpuSustained = sustained,
        .performanceCoreUsage = perCore.performanceMean,
        .efficiencyCoreUsage = perCore.efficiencyMean,
        .efficiencyCoreUsages = perCore.efficiency,
        .performanceCoreUsages = perCore.performance,
        .idlePercent = perCore.idlePercent,
        .uptime = readers.uptime(),
        .gpuUsage = state.cachedGPU,
        .usedMemoryGB = memory.used,
        .totalMemoryGB = memory.total,
        .wiredMemoryGB = memory.wired,
        .compressedMemoryGB = memory.compressed,
        .appMemoryGB = memory.app,
        .swapUsedGB = memory.swapUsed,
        .memoryPressure = pressure,
        .cachedFilesGB = files.cachedFilesGB,
        .swapReadMBps = files.swapInMBps,
        .swapWriteMBps = files.swapOutMBps,
        .usedDiskGB = boot ? boot->usedGB : 0,
        .totalDiskGB = boot ? boot->totalGB : 0,
        .diskReadMBps = state.cachedDiskVelocity.readMBps,
        .diskWriteMBps = state.cachedDiskVelocity.writeMBps,
        .volumes = state.cachedVolumes,
        .isOnBattery = battery.isOnBattery,
        .thermalLevel = state.cachedThermal,
        .energyImpact = energyImpact,
        .batteryCycleCount = battery.cycleCount,
        .batteryDesignCapacitymAh = battery.designmAh,
        .batteryMaxCapacitymAh = battery.maxmAh,
        .batteryCurrentCapacitymAh = battery.currentmAh,
        .batteryHealthCondition = battery.condition,
        .batteryTemperatureC = battery.temperatureC,
        .batteryPercentage = battery.percentage,
        .batteryTimeRemaining = battery.timeRemaining,
        .deviceModelName = model.name,
        .deviceModelIcon = model.icon,
        .isCharging = battery.isCharging,
        .hasBattery = battery.hasBattery,
        .isCPUModerateLoad = state.cpuModerateLoadBand.isActive,
        .isGPUSaturated = state.gpuCriticalBand.isActive,
        .isGPUHigh = state.gpuHighBand.isActive,
        .isGPUActive = state.gpuActiveBand.isActive,
        .isPCoreSaturated = state.pCoreCriticalBand.isActive,
        .isPCoreActive = state.pCoreActiveBand.isActive,
        .isSystemIdle = state.idleBand.isActive,
        .isAppleSiliconOptimized = state.optimizedBand.isActive,
        .isMemoryThrashing = state.thrashingBand.isActive,
        .isMemorySwapHigh = state.swapHighBand.isActive,
        .isMemoryHighlyCompressed = state.compressionBand.isActive,
        .isMemoryCachingActive = state.cachingBand.isActive,
        .isStorageCritical = state.storageCriticalBand.isActive,
        .isStorageLow = state.storageLowBand.isActive,
        .isStorageFilling = state.storageFillingBand.isActive,
        .isStorageHeavyIO = state.storageIOBand.isActive,
        .isBatteryWarm = state.batteryWarmBand.isActive,
    };

    // The rules judge the previous full tick's snapshot; the first full tick has none.
    if (state.cachedSnapshot) state.rules.apply(*state.cachedSnapshot);
    state.cachedSnapshot = built;

    // Publish the snapshot and a copy of the history.
    mainQueue_.async([self = shared_from_this(), built = std::move(built), history = state.cachedHistory] {
        self->snapshot.set(built);
        self->cpuHistory.set(history);
    });
}

}  // namespace velvane
