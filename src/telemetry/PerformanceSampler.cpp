#include "telemetry/PerformanceSampler.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "platform/ReadingInstant.h"
#include "preferences/PreferencesStore.h"

namespace velvane {
namespace {

constexpr double cpuCriticalPercent = 85.0;
// Pressure levels: 1 normal, 2 warning, 4 critical.
constexpr int criticalPressureAbove = 3;
constexpr int pressureWarningAbove = 1;
// Free space, in GB, counted for a sample without a boot volume: plenty, so no storage finding.
constexpr double freeSpaceWithoutBootVolume = 1000;
// A low-storage warning is re-armed once free space is this far above the threshold.
constexpr double storageRearmMarginGB = 5;

constexpr const char* cpuSustainedLoadBody =
    "The processor has been pinned at maximum capacity for over 3 minutes.";
constexpr const char* memorySustainedLoadBody =
    "Memory pressure has been critically high for over 3 minutes. Consider closing inactive apps.";

bool isHot(ThermalLevel level) {
    return level == ThermalLevel::serious || level == ThermalLevel::critical;
}

double ratio(double part, double whole) { return whole > 0 ? part / whole : 0; }

// A threshold as the notification texts write it: truncated toward zero, 0 when it is not a
// number or does not fit a 64-bit integer.
std::string integerText(double value) {
    constexpr double limit = 9223372036854775807.0;  // 2^63, the first value that does not fit
    if (!std::isfinite(value) || value >= limit || value < -limit) return "0";
    return std::to_string(static_cast<long long>(value));
}

}  // namespace

std::shared_ptr<PerformanceSampler> PerformanceSampler::make() {
    auto queue = std::make_unique<platform::SerialQueue>("Velvane.sampler",
                                                         platform::QualityOfService::utility);
    const Environment environment{platform::linuxMachine(),           platform::systemClock(),
                                  *queue,                             platform::MainQueue::shared(),
                                  PreferencesStore::shared(),         platform::currentNotificationCenter()};
    return std::make_shared<PerformanceSampler>(ConstructionKey{}, environment, std::move(queue));
}

std::shared_ptr<PerformanceSampler> PerformanceSampler::make(const Environment& environment) {
    return std::make_shared<PerformanceSampler>(ConstructionKey{}, environment, nullptr);
}

PerformanceSampler::PerformanceSampler(ConstructionKey, const Environment& environment,
                                       std::unique_ptr<platform::SerialQueue> ownedQueue)
    : ownedQueue_(std::move(ownedQueue)),
      queue_(environment.queue),
      mainQueue_(environment.mainQueue),
      clock_(environment.clock),
      preferences_(environment.preferences),
      notificationCenter_(environment.notificationCenter),
      appLaunchTime_(environment.clock.now()),
      readers_(environment.machine),
      cpuDebouncer_(environment.clock),
      memDebouncer_(environment.clock),
      sysDebouncer_(environment.clock),
      impactDebouncer_(environment.clock) {}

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
        self->cachedIsUIVisible_ = visible;
        if (turnedVisible) self->forceFullSampleNextTick_ = true;
        if (visible) self->tick();
    });
}

void PerformanceSampler::tick() {
    // Every figure of one tick describes the same moment of the machine.
    const platform::ReadingInstant instant;

    // 1. Count the tick; the cadences test the new count.
    const std::uint64_t previous = tickCount_;
    tickCount_ = previous + 1;
    const std::uint64_t n = tickCount_;
    const bool isFirstTick = previous == 0;

    // 2-5. The light readings.
    const double cpu = readers_.sampleCPUUsage();
    const SamplerReaders::MemorySample memory = readers_.sampleMemory();
    const int pressure = readers_.readMemoryPressure();
    cachedThermal_ = readers_.readThermalLevel();

    // 6. The battery while hidden (while shown the full part reads it).
    if (isFirstTick || (n % 60 == 0 && !cachedIsUIVisible_)) readers_.refreshBattery();

    // 7-9. Verdicts; the overall one from the raw conditions, not the two debounced verdicts.
    const bool cpuCritical = cpu >= cpuCriticalPercent;
    const bool memoryCritical = pressure > criticalPressureAbove;
    const ComponentState cpuVerdict =
        cpuDebouncer_.update(cpuCritical ? ComponentState::critical : ComponentState::normal);
    const ComponentState memoryVerdict =
        memDebouncer_.update(memoryCritical ? ComponentState::critical : ComponentState::normal);
    const ComponentState overallVerdict =
        sysDebouncer_.update(cpuCritical || memoryCritical || isHot(cachedThermal_)
                                 ? ComponentState::critical
                                 : ComponentState::normal);

    // 10. The verdict and the menu-bar figures.
    mainQueue_.async([self = shared_from_this(), overallVerdict,
                      stats = MenuBarStats{cpu, memory.used, memory.total}] {
        self->systemState.set(overallVerdict);
        self->menuBarStats.set(stats);
    });

    // 11. The sustained CPU figure counts light and full ticks alike.
    cpuSustained_.append(cpu);
    const double sustained = mean(cpuSustained_);

    // 12. A light tick ends here.
    const bool forced = forceFullSampleNextTick_;
    if (!cachedIsUIVisible_ && !forced) return;

    // 13-14. Per-core load, file cache and swap traffic.
    const SamplerReaders::PerCoreSample perCore = readers_.samplePerCoreUsage();
    const SamplerReaders::CachedFilesAndSwap files = readers_.sampleCachedFilesAndSwap();

    // 15. GPU, disk and (while shown or forced) battery every third tick.
    if (isFirstTick || n % 3 == 0 || forced) {
        cachedGPU_ = readers_.sampleGPUUsage();
        cachedDiskVelocity_ = readers_.sampleDiskVelocity();
        if (cachedIsUIVisible_ || forced) readers_.refreshBattery();
    }

    // 16. The volumes every thirtieth tick.
    if (isFirstTick || n % 30 == 0 || forced) cachedVolumes_ = readers_.scanVolumes();

    // 17. A forced sample is spent.
    forceFullSampleNextTick_ = false;

    // 18. Raw energy impact; the thrashing band still holds the previous full tick's state, and
    // the impact bands move only when neither heat nor thrashing decides.
    ImpactState rawImpact;
    if (isHot(cachedThermal_)) {
        rawImpact = ImpactState::high;
    } else if (pressure > pressureWarningAbove && thrashingBand_.isActive) {
        rawImpact = ImpactState::high;
    } else {
        const double score = 0.7 * perCore.performanceMean + 0.3 * cachedGPU_;
        impactHighBand_.updateRising(score);
        impactModerateBand_.updateRising(score);
        rawImpact = impactHighBand_.isActive       ? ImpactState::high
                    : impactModerateBand_.isActive ? ImpactState::moderate
                                                   : ImpactState::low;
    }

    // 19. The impact verdict changes only once the raw impact has held.
    const ImpactState energyImpact = impactDebouncer_.update(rawImpact);

    // 20. History, at most cpuHistoryLength points, oldest first.
    const bool historyWasFull = std::ssize(cachedHistory_) >= cpuHistoryLength;
    cachedHistory_.push_back({perCore.performanceMean, perCore.efficiencyMean, cpu});
    if (historyWasFull) cachedHistory_.erase(cachedHistory_.begin());

    // 21. Gather.
    const bool isAppleSilicon = readers_.cachedIsAppleSilicon();
    const Date timestamp = clock_.now();
    const double uptime = readers_.uptime();
    const DiskSnapshot* boot = bootVolume(cachedVolumes_);
    const double bootUsed = boot ? boot->usedGB : 0;
    const double bootTotal = boot ? boot->totalGB : 0;
    const SamplerReaders::DeviceModel& model = readers_.cachedDeviceModel();
    const CachedBattery& battery = readers_.cachedBattery();

    // 22. The seventeen findings, in table order.
    const double bootFree = boot ? boot->availableForImportantUsage : freeSpaceWithoutBootVolume;
    cpuModerateLoadBand_.updateRising(sustained);
    gpuCriticalBand_.updateRising(cachedGPU_);
    gpuHighBand_.updateRising(cachedGPU_);
    gpuActiveBand_.updateRising(cachedGPU_);
    pCoreCriticalBand_.updateRising(perCore.performanceMean);
    pCoreActiveBand_.updateRising(perCore.performanceMean);
    idleBand_.updateRising(perCore.idlePercent);
    optimizedBand_.updateRising(perCore.efficiencyMean - perCore.performanceMean);
    thrashingBand_.updateRising(files.swapInMBps + files.swapOutMBps);
    swapHighBand_.updateRising(memory.swapUsed);
    compressionBand_.updateRising(ratio(memory.compressed, memory.total));
    cachingBand_.updateRising(ratio(files.cachedFilesGB, memory.total));
    storageCriticalBand_.updateFalling(bootFree);
    storageLowBand_.updateFalling(bootFree);
    storageFillingBand_.updateRising(boot ? ratio(boot->usedGB, boot->totalGB) : 0);
    storageIOBand_.updateRising(cachedDiskVelocity_.readMBps + cachedDiskVelocity_.writeMBps);
    batteryWarmBand_.updateRising(battery.temperatureC.value_or(0));

    // 23. The snapshot.
    SystemSnapshot built{
        isAppleSilicon,
        timestamp,
        cpuVerdict,
        memoryVerdict,
        cpu,
        sustained,
        perCore.performanceMean,
        perCore.efficiencyMean,
        perCore.efficiency,
        perCore.performance,
        perCore.idlePercent,
        uptime,
        cachedGPU_,
        memory.used,
        memory.total,
        memory.wired,
        memory.compressed,
        memory.app,
        memory.swapUsed,
        pressure,
        files.cachedFilesGB,
        files.swapInMBps,
        files.swapOutMBps,
        bootUsed,
        bootTotal,
        cachedDiskVelocity_.readMBps,
        cachedDiskVelocity_.writeMBps,
        cachedVolumes_,
        battery.isOnBattery,
        cachedThermal_,
        energyImpact,
        battery.cycleCount,
        battery.designmAh,
        battery.maxmAh,
        battery.currentmAh,
        battery.condition,
        battery.temperatureC,
        battery.percentage,
        battery.timeRemaining,
        model.name,
        model.icon,
        battery.isCharging,
        battery.hasBattery,
        cpuModerateLoadBand_.isActive,
        gpuCriticalBand_.isActive,
        gpuHighBand_.isActive,
        gpuActiveBand_.isActive,
        pCoreCriticalBand_.isActive,
        pCoreActiveBand_.isActive,
        idleBand_.isActive,
        optimizedBand_.isActive,
        thrashingBand_.isActive,
        swapHighBand_.isActive,
        compressionBand_.isActive,
        cachingBand_.isActive,
        storageCriticalBand_.isActive,
        storageLowBand_.isActive,
        storageFillingBand_.isActive,
        storageIOBand_.isActive,
        batteryWarmBand_.isActive,
    };

    // 24-25. The rules judge the previous full tick's snapshot; the first full tick has none.
    if (cachedSnapshot_) applyNotificationRules(*cachedSnapshot_);
    cachedSnapshot_ = built;

    // 26. The snapshot and a copy of the history.
    mainQueue_.async([self = shared_from_this(), built = std::move(built), history = cachedHistory_] {
        self->snapshot.set(built);
        self->cpuHistory.set(history);
    });
}

// MARK: Notification rules

void PerformanceSampler::applyNotificationRules(const SystemSnapshot& judged) {
    if (preferences_.sustainedLoadNotificationsEnabled()) {
        checkSustainedLoad(judged.cpuState, "CPU", cpuSustainedLoadBody);
        checkSustainedLoad(judged.memoryState, "Memory", memorySustainedLoadBody);
    }
    checkHardwareAlerts(judged);
}

void PerformanceSampler::checkSustainedLoad(ComponentState judged, const std::string& key,
                                            const std::string& body) {
    const Date now = clock_.now();
    if (judged == ComponentState::normal) {
        criticalStartTimes_.erase(key);
        hasNotifiedForSpike_[key] = false;
        return;
    }
    const auto start = criticalStartTimes_.find(key);
    if (start == criticalStartTimes_.end()) {
        criticalStartTimes_[key] = now;
        hasNotifiedForSpike_[key] = false;
        return;
    }
    if (hasNotifiedForSpike_[key]) return;
    if (secondsBetween(start->second, now) >= sustainedLoadThreshold) {
        sendNotification(key + " Sustained Load", body);
        hasNotifiedForSpike_[key] = true;
    }
}

void PerformanceSampler::checkHardwareAlerts(const SystemSnapshot& judged) {
    const Date now = clock_.now();

    if (preferences_.storageAlertEnabled()) {
        if (const DiskSnapshot* boot = bootVolume(judged.volumes)) {
            const double free = boot->availableForImportantUsage;
            const double threshold = preferences_.storageAlertThresholdGB();
            if (free <= threshold) {
                if (secondsBetween(lastStorageNotificationDate_, now) >=
                    hardwareNotificationCooldown) {
                    sendNotification("Storage Warning", "Your Mac has less than " +
                                                            integerText(threshold) +
                                                            " GB of free space remaining.");
                    lastStorageNotificationDate_ = now;
                }
            } else if (lastStorageNotificationDate_ != distantPast() &&
                       free > threshold + storageRearmMarginGB) {
                lastStorageNotificationDate_ = distantPast();
            }
        }
    }

    if (preferences_.batteryAlertEnabled()) {
        if (!judged.isOnBattery) {
            lastBatteryNotificationDate_ = distantPast();
            return;
        }
        const double threshold = preferences_.batteryAlertThresholdPct();
        if (threshold >= static_cast<double>(judged.batteryPercentage) &&
            secondsBetween(lastBatteryNotificationDate_, now) >= hardwareNotificationCooldown) {
            sendNotification("Battery Warning",
                             "Battery has dropped below " + integerText(threshold) + "%.");
            lastBatteryNotificationDate_ = now;
        }
    }
}

void PerformanceSampler::sendNotification(const std::string& title, const std::string& body) {
    if (!(secondsBetween(appLaunchTime_, clock_.now()) > launchGracePeriod)) return;
    platform::NotificationRequest request;
    request.identifier = platform::makeNotificationIdentifier();
    request.title = title;
    request.body = body;
    request.defaultSound = true;
    request.triggerInterval = 1.0;
    request.repeats = false;
    notificationCenter_.add(std::move(request), [](std::optional<std::string> error) {
        if (!error) return;
        std::printf("Velvane: Failed to deliver notification - %s\n", error->c_str());
        std::fflush(stdout);
    });
}

}  // namespace velvane
