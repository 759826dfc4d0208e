/*
 * Turns raw platform readings into the percentages, sizes, rates and texts of a system monitor.
 * Values are read afresh from machine_, apart from the core counts, the processor family and the
 * device model, which are read once and kept. CPU loads and throughput come from counter
 * differences, so those methods store the latest counters for the next call, and a failed counter
 * read returns early and leaves the stored ones alone. Swap and disk rates also need the stored
 * time to be recent. For the battery, refreshBattery merges registry and power source values into
 * cachedBattery_, which holds defaults until then.
 */
#include "telemetry/SamplerReaders.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "platform/Vocabulary.h"

namespace velvane {

using platform::lookup;
using platform::RegistryDictionary;
namespace sysctl_name = platform::sysctl_name;
namespace registry_class = platform::registry_class;
namespace registry_key = platform::registry_key;
namespace power_source_key = platform::power_source_key;

namespace {

// Both units are powers of two. scanVolumes divides by 1e9 instead, so volume sizes are decimal
// and must not be mixed with these.
constexpr double bytesPerGiB = 1024.0 * 1024.0 * 1024.0;
constexpr double bytesPerMB = 1024.0 * 1024.0;
// Counter readings further apart than this give no rate: the window is stale.
constexpr double rateWindowSeconds = 5.0;

// current - stored in a wider type, or 0 when the counter went backwards or wrapped.
template <class Counter>
auto difference(Counter current, Counter stored) {
    using Wide = std::conditional_t<std::is_signed_v<Counter>, std::int64_t, std::uint64_t>;
    // Widening comes before subtracting, so a signed 32-bit span such as 2147483647 - (-1) cannot
    // overflow. The comparison keeps an unsigned 40 - 100 from wrapping to a huge value; it gives
    // 0.
    return current >= stored ? static_cast<Wide>(static_cast<Wide>(current) - static_cast<Wide>(stored))
                             : Wide{0};
}

// Seconds from the previous counter reading (0: none) to now, when a rate over them is still
// meaningful: a later reading inside the window.
std::optional<double> rateInterval(double last, double now) {
    // The stored times start at 0, which is how a first call is recognised.
    if (last <= 0) return std::nullopt;
    const double dt = now - last;
    // Both bounds are exclusive: callers divide by dt, so 0 must not get through, and exactly 5 s
    // already counts as stale. Times 100 and 102 give 2.
    return dt > 0 && dt < rateWindowSeconds ? std::optional(dt) : std::nullopt;
}

using PowerSourceDescriptions = std::optional<std::vector<std::optional<RegistryDictionary>>>;

// The first power source that has a description, if any; it points into `descriptions`.
const RegistryDictionary* firstDescribedPowerSource(const PowerSourceDescriptions& descriptions) {
    if (!descriptions) return nullptr;
    for (const auto& description : *descriptions) {
        // The list may hold empty entries, so the first described source need not be the first
        // element.
        if (description) return &*description;
    }
    return nullptr;
}
// Rejects temporaries at compile time, because the returned pointer would dangle once the list is
// destroyed. Callers must keep the descriptions in a named variable.
const RegistryDictionary* firstDescribedPowerSource(PowerSourceDescriptions&&) = delete;

int clampedInt(std::int64_t value) {
    // Saturates where a plain cast would change the value: 3000000000 becomes 2147483647.
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

// A finite real number truncated toward zero, within the range of int.
int truncatedInt(double value) {
    constexpr double lowest = std::numeric_limits<int>::min(), highest = std::numeric_limits<int>::max();
    // Clamping precedes the cast because converting an out-of-range double to int is undefined.
    // NaN would pass through the clamp, so callers must rule it out first. -3.7 gives -3.
    return static_cast<int>(std::clamp(std::trunc(value), lowest, highest));
}

// A property that is a number (integer or real), as an integer.
std::optional<int> numberProperty(const RegistryDictionary& entry, std::string_view key) {
    const auto* value = lookup(entry, key);
    if (!value) return std::nullopt;
    if (const auto* integer = value->get<std::int64_t>()) return clampedInt(*integer);
    // A NaN or infinite real counts as absent, which keeps truncatedInt's precondition.
    if (const auto* real = value->get<double>(); real && std::isfinite(*real)) {
        return truncatedInt(*real);
    }
    return std::nullopt;
}

// Stricter than numberProperty: a real number counts as absent, and the 64-bit value is not
// narrowed, which byte counters need.
std::optional<std::int64_t> integerProperty(const RegistryDictionary& entry, std::string_view key) {
    const auto* value = lookup(entry, key);
    if (!value) return std::nullopt;
    if (const auto* integer = value->get<std::int64_t>()) return *integer;
    return std::nullopt;
}

// Null stands for a missing key as well as for a value of another type.
const RegistryDictionary* dictionaryProperty(const RegistryDictionary& entry, std::string_view key) {
    const auto* value = lookup(entry, key);
    return value ? value->get<RegistryDictionary>() : nullptr;
}

// The last component of a mount path, as a file URL names it: "/media/usb/" -> "usb", "/" -> "/".
std::string lastPathComponent(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // The loop above leaves one slash of a path such as "///". Without this case the substring
    // after that slash would be empty, and the root volume would get no name.
    if (path == "/") return path;
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The text of a system string up to its first zero byte.
std::string upToZeroByte(const std::string& text) { return text.substr(0, text.find('\0')); }

// current / max × 100 truncated toward zero (max >= 1). In integers, so that 29 of 100 is 29 and
// not the 28 that binary fractions give; through doubles only where the product would overflow.
int percentOf(std::int64_t current, std::int64_t max) {
    constexpr std::int64_t largestExact = std::numeric_limits<std::int64_t>::max() / 100;
    // The limits keep current * 100 inside 64 bits. 4321 of 5000 becomes 432100 / 5000, which is
    // 86. The result is not capped at 100: 5100 of 5000 gives 102.
    if (current >= -largestExact && current <= largestExact) return clampedInt(current * 100 / max);
    return truncatedInt(static_cast<double>(current) / static_cast<double>(max) * 100.0);
}

// A negative count has to become 0 before the cast, which would otherwise turn it into an enormous
// size.
std::vector<double> zeros(int count) { return std::vector<double>(static_cast<std::size_t>(std::max(count, 0)), 0.0); }

}  // namespace

SamplerReaders::SamplerReaders(const platform::Machine& machine) : machine_(machine) {}

// Processor and memory.

double SamplerReaders::sampleCPUUsage() {
    const auto reading = machine_.hostStatistics.cpuLoadInfo();
    if (!reading) return 0;
    // Tick counters are running totals, so one reading alone says nothing about current load; the
    // first becomes the baseline.
    if (!lastCPUTicks_) {
        lastCPUTicks_ = reading;
        return 0;
    }
    const auto user = difference(reading->user, lastCPUTicks_->user);
    const auto system = difference(reading->system, lastCPUTicks_->system);
    const auto idle = difference(reading->idle, lastCPUTicks_->idle);
    const auto nice = difference(reading->nice, lastCPUTicks_->nice);
    // Replaced only after all four differences are taken. Since a failed read returns earlier, the
    // next good one covers the whole gap.
    lastCPUTicks_ = reading;
    // Summed as reals: three 64-bit differences of a garbled reading could overflow.
    const double busy = static_cast<double>(user) + static_cast<double>(system) + static_cast<double>(nice);
    const double all = busy + static_cast<double>(idle);
    // Two identical readings give a total of 0, which must not be divided by. With user +30,
    // system +10, nice +0 and idle +60, the result is 40 / 100, or 40 percent.
    return all > 0 ? busy / all * 100.0 : 0;
}

SamplerReaders::MemorySample SamplerReaders::sampleMemory() const {
    MemorySample sample;
    sample.total = static_cast<double>(machine_.processInfo.physicalMemory()) / bytesPerGiB;
    const auto statistics = machine_.hostStatistics.vmStatisticsWithoutSwapTraffic();
    // The total is already filled in here, so a failed read still reports installed memory, with
    // the other fields at 0.
    if (!statistics) return sample;
    const double page = static_cast<double>(machine_.hostStatistics.kernelPageSize());
    // Page counts become GiB through the kernel page size: 65536 pages of 16384 bytes are exactly
    // 1 GiB.
    sample.wired = static_cast<double>(statistics->wireCount) * page / bytesPerGiB;
    sample.compressed = static_cast<double>(statistics->compressorPageCount) * page / bytesPerGiB;
    sample.app = static_cast<double>(statistics->activeCount) * page / bytesPerGiB;
    // Used memory is defined as the sum of these three parts, not as total minus free.
    sample.used = sample.wired + sample.app + sample.compressed;
    const auto swap = machine_.sysctl.swapUsage().value_or(platform::SwapUsage{});
    sample.swapUsed = static_cast<double>(swap.used) / bytesPerGiB;
    return sample;
}

int SamplerReaders::readMemoryPressure() const {
    // An unreadable level falls back to 1, which lies below the levels above 1 that suggestedPod
    // reacts to.
    return clampedInt(machine_.sysctl.integer(sysctl_name::memoryPressureLevel).value_or(1));
}

ThermalLevel SamplerReaders::readThermalLevel() const {
    return thermalLevelFromSystemState(machine_.processInfo.thermalState());
}

// Keeps the first result for the object's lifetime, including zeros from settings that could not
// be read. readCoreCounts asks the system each time.
const SamplerReaders::CoreCounts& SamplerReaders::coreCounts() {
    if (!coreCounts_) coreCounts_ = readCoreCounts();
    return *coreCounts_;
}

SamplerReaders::CoreCounts SamplerReaders::readCoreCounts() const {
    // The settings are 32-bit integers.
    const auto setting = [this](std::string_view name) {
        return static_cast<int>(static_cast<std::int32_t>(machine_.sysctl.integer(name).value_or(0)));
    };
    CoreCounts counts;
    counts.efficiency = setting(sysctl_name::efficiencyLogicalCPUs);
    counts.performance = setting(sysctl_name::performanceLogicalCPUs);
    // Without a performance count every logical CPU is taken as a performance one: settings of 0
    // and 0 with 8 logical CPUs give 0 efficiency, 8 performance and 8 in total. This must precede
    // the sum.
    if (counts.performance == 0) counts.performance = setting(sysctl_name::logicalCPUs);
    counts.total = counts.efficiency + counts.performance;
    return counts;
}

SamplerReaders::PerCoreSample SamplerReaders::samplePerCoreUsage() {
    const auto reading = machine_.hostStatistics.processorLoadInfo();
    if (!reading || reading->ticks.empty()) return {};
    const auto& current = reading->ticks;

    // An empty vector means no baseline yet. The zero lists already have the expected number of
    // cores, so a caller can lay them out before real loads exist.
    if (lastProcessorTicks_.empty()) {
        lastProcessorTicks_ = current;
        const auto& counts = coreCounts();
        return {0, 0, zeros(counts.performance), zeros(counts.efficiency), 0};
    }

    // The lowest CPU indices are taken as the efficiency cores: with a count of 4, CPUs 0 to 3 go
    // to the efficiency list and the rest to the performance list.
    const int efficiencyCount = coreCounts().efficiency;
    PerCoreSample sample;
    double performanceSum = 0, efficiencySum = 0;
    double idleTotal = 0, allTotal = 0;
    for (std::size_t cpu = 0; cpu < reading->cpuCount; ++cpu) {
        const std::size_t base = cpu * 4;
        // Each CPU owns four consecutive counters, so CPU 7 needs indices 28 to 31 in both
        // readings. A CPU missing from either is left out of the lists and the totals, for
        // instance when the CPU count has grown.
        if (base + 3 >= current.size() || base + 3 >= lastProcessorTicks_.size()) continue;
        // The four counters lie in the order user, system, idle, nice; idle comes third, so the
        // offsets matter.
        const auto user = difference(current[base], lastProcessorTicks_[base]);
        const auto system = difference(current[base + 1], lastProcessorTicks_[base + 1]);
        const auto idle = difference(current[base + 2], lastProcessorTicks_[base + 2]);
        const auto nice = difference(current[base + 3], lastProcessorTicks_[base + 3]);
        const double busy = static_cast<double>(user) + static_cast<double>(system) + static_cast<double>(nice);
        const double all = busy + static_cast<double>(idle);
        const double load = all > 0 ? busy / all * 100.0 : 0;
        if (static_cast<std::int64_t>(cpu) < efficiencyCount) {
            sample.efficiency.push_back(load);
            efficiencySum += load;
        } else {
            sample.performance.push_back(load);
            performanceSum += load;
        }
        idleTotal += static_cast<double>(idle);
        allTotal += all;
    }
    const auto mean = [](double sum, const std::vector<double>& loads) {
        // An empty list, as on a machine without efficiency cores, gives 0 where the division
        // would give NaN.
        return loads.empty() ? 0 : sum / static_cast<double>(loads.size());
    };
    sample.performanceMean = mean(performanceSum, sample.performance);
    sample.efficiencyMean = mean(efficiencySum, sample.efficiency);
    // Weighted by ticks over all counted CPUs, so it need not equal 100 minus the average of the
    // two means.
    sample.idlePercent = allTotal > 0 ? idleTotal / allTotal * 100.0 : 0;
    lastProcessorTicks_ = current;
    return sample;
}

SamplerReaders::CachedFilesAndSwap SamplerReaders::sampleCachedFilesAndSwap() {
    const auto statistics = machine_.hostStatistics.vmStatistics();
    if (!statistics) return {};
    // An unknown page size counts as 0, which makes every figure of this sample 0. The counters
    // are stored in pages, so the next sample is unaffected.
    const double page = static_cast<double>(machine_.hostStatistics.hostPageSize().value_or(0));
    CachedFilesAndSwap sample;
    sample.cachedFilesGB = (static_cast<double>(statistics->externalPageCount) * page +
                            static_cast<double>(statistics->purgeableCount) * page) / bytesPerGiB;
    const double now = machine_.clock.absoluteTime();
    if (const auto dt = rateInterval(lastMemorySampleTime_, now)) {
        // Pages become bytes, then MB, then MB per second: 256 more pages of 16384 bytes are 4 MB,
        // and over 2 s that is 2 MB/s.
        sample.swapInMBps = static_cast<double>(difference(statistics->swapins, lastPageIns_)) * page / bytesPerMB / *dt;
        sample.swapOutMBps = static_cast<double>(difference(statistics->swapouts, lastPageOuts_)) * page / bytesPerMB / *dt;
    }
    // Stored even when no rate was given, so that after a long pause this reading starts a new
    // window and the next call can report again.
    lastPageIns_ = statistics->swapins;
    lastPageOuts_ = statistics->swapouts;
    lastMemorySampleTime_ = now;
    return sample;
}

bool SamplerReaders::cachedIsAppleSilicon() {
    if (!cachedIsAppleSilicon_) {
        const auto arm64 = machine_.sysctl.integer(sysctl_name::arm64);
        // A setting that cannot be read counts as false, and that answer is kept as well.
        cachedIsAppleSilicon_ = arm64 && static_cast<std::int32_t>(*arm64) == 1;
    }
    return *cachedIsAppleSilicon_;
}

double SamplerReaders::uptime() const { return machine_.processInfo.systemUptime(); }

// Disks, GPU, volumes and the model.

SamplerReaders::DiskVelocity SamplerReaders::sampleDiskVelocity() {
    const auto drivers = machine_.registry.matchingServices(registry_class::blockStorageDriver);
    if (!drivers) return {};
    std::uint64_t readSum = 0, writeSum = 0;
    for (const auto& driver : *drivers) {
        const auto* statistics = dictionaryProperty(driver, registry_key::statistics);
        if (!statistics || statistics->empty()) continue;
        // Negative values are skipped because the unsigned cast would make them huge. Reads and
        // writes are checked separately, so one missing counter doesn't discard the other.
        if (auto bytes = integerProperty(*statistics, registry_key::bytesRead); bytes && *bytes >= 0) {
            readSum += static_cast<std::uint64_t>(*bytes);
        }
        if (auto bytes = integerProperty(*statistics, registry_key::bytesWritten); bytes && *bytes >= 0) {
            writeSum += static_cast<std::uint64_t>(*bytes);
        }
    }
    const double now = machine_.clock.absoluteTime();
    DiskVelocity velocity;
    if (const auto dt = rateInterval(lastDiskSampleTime_, now)) {
        // The sums cover all drivers, and a driver that disappears can lower them; difference then
        // gives 0. 10485760 more bytes over 2 s give 5 MB/s.
        velocity.readMBps = static_cast<double>(difference(readSum, lastDiskReadBytes_)) / bytesPerMB / *dt;
        velocity.writeMBps = static_cast<double>(difference(writeSum, lastDiskWriteBytes_)) / bytesPerMB / *dt;
    }
    lastDiskReadBytes_ = readSum;
    lastDiskWriteBytes_ = writeSum;
    lastDiskSampleTime_ = now;
    return velocity;
}

double SamplerReaders::sampleGPUUsage() const {
    const auto accelerators = machine_.registry.matchingServices(registry_class::accelerator);
    if (!accelerators) return 0;
    double sum = 0;
    int count = 0;
    for (const auto& accelerator : *accelerators) {
        const auto* statistics = dictionaryProperty(accelerator, registry_key::performanceStatistics);
        if (!statistics) continue;
        auto utilization = integerProperty(*statistics, registry_key::deviceUtilization);
        // The second key is consulted only when the first is missing or not an integer, so the two
        // are never added together.
        if (!utilization) utilization = integerProperty(*statistics, registry_key::gpuActivity);
        // Accelerators without a figure stay out of the count: 40, 60 and one silent accelerator
        // average 50, not 33.
        if (!utilization) continue;
        sum += static_cast<double>(*utilization);
        ++count;
    }
    return count > 0 ? sum / count : 0;
}

std::vector<DiskSnapshot> SamplerReaders::scanVolumes() const {
    const auto volumes = machine_.mountedVolumes.mountedVolumes();
    if (!volumes) return {};
    std::vector<DiskSnapshot> snapshots;
    for (const auto& volume : *volumes) {
        if (!volume.values || !volume.values->totalCapacity) continue;
        const auto& values = *volume.values;
        DiskSnapshot snapshot;
        snapshot.totalGB = static_cast<double>(*values.totalCapacity) / 1e9;
        // Unknown free space counts as 0, so such a volume appears completely used.
        snapshot.availableForImportantUsage =
            values.availableCapacity ? static_cast<double>(*values.availableCapacity) / 1e9 : 0;
        const double used = snapshot.totalGB - snapshot.availableForImportantUsage;
        // Free space reported above the total would make this negative, hence the floor at 0.
        snapshot.usedGB = used > 0 ? used : 0;
        snapshot.name = values.name ? *values.name : lastPathComponent(volume.path);
        snapshot.isExternal = values.isInternal == false;
        snapshot.isBootVolume = values.isRootFileSystem == true;
        snapshots.push_back(std::move(snapshot));
    }
    return snapshots;
}

const SamplerReaders::DeviceModel& SamplerReaders::cachedDeviceModel() {
    if (!cachedDeviceModel_) cachedDeviceModel_ = readDeviceModel();
    return *cachedDeviceModel_;
}

SamplerReaders::DeviceModel SamplerReaders::readDeviceModel() const {
    return deviceModelFor(upToZeroByte(machine_.sysctl.string(sysctl_name::model).value_or("")));
}

SamplerReaders::DeviceModel SamplerReaders::deviceModelFor(std::string_view identifier) {
    struct Row {
        std::string_view pattern, name, icon;
    };
    // Order matters because matching is by substring: "MacBookPro18,3" also contains "MacBook" and
    // "Mac". Longer patterns must stay above the shorter ones they contain, and "Mac" must stay
    // last.
    static constexpr Row table[] = {
        {"MacBookPro", "MacBook Pro", "laptopcomputer"},
        {"MacBookAir", "MacBook Air", "laptopcomputer"},
        {"MacBook", "MacBook", "laptopcomputer"},
        {"Macmini", "Mac mini", "macmini"},
        {"iMac", "iMac", "desktopcomputer"},
        {"MacPro", "Mac Pro", "macpro.gen3.fill"},
        {"Mac", "MacBook", "laptopcomputer"},
    };
    for (const auto& row : table) {
        if (identifier.find(row.pattern) != std::string_view::npos) {
            return {std::string(row.name), std::string(row.icon)};
        }
    }
    return {"Mac", "applelogo"};
}

// Battery.

void SamplerReaders::refreshBattery() {
    const auto registry = readBatteryRegistry();
    const auto state = readBatteryState();
    // The text depends on both readings, so it is built after them and from the fresh values, not
    // from cachedBattery_.
    const auto text = batteryTimeRemaining(registry.isOnBattery, state.percentage);
    // Every field is overwritten, so a failed read replaces earlier values with its fallbacks
    // instead of leaving them in place.
    cachedBattery_.designmAh = registry.designmAh;
    cachedBattery_.maxmAh = registry.maxmAh;
    cachedBattery_.currentmAh = registry.currentmAh;
    cachedBattery_.cycleCount = registry.cycleCount;
    cachedBattery_.temperatureC = registry.temperatureC;
    cachedBattery_.isOnBattery = registry.isOnBattery;
    cachedBattery_.condition = state.condition;
    cachedBattery_.percentage = state.percentage;
    cachedBattery_.isCharging = state.isCharging;
    cachedBattery_.hasBattery = state.hasBattery;
    cachedBattery_.timeRemaining = text;
}

SamplerReaders::BatteryRegistryReading SamplerReaders::readBatteryRegistry() const {
    const auto services = machine_.registry.matchingServices(registry_class::smartBattery);
    if (!services || services->empty()) return {};
    const auto& battery = services->front();
    BatteryRegistryReading reading;
    reading.designmAh = numberProperty(battery, registry_key::designCapacity);
    reading.maxmAh = numberProperty(battery, registry_key::rawMaxCapacity);
    // The raw capacity is preferred; the plain one fills in only when the raw one is absent or not
    // a number.
    if (!reading.maxmAh) reading.maxmAh = numberProperty(battery, registry_key::maxCapacity);
    reading.currentmAh = numberProperty(battery, registry_key::rawCurrentCapacity);
    if (!reading.currentmAh) reading.currentmAh = numberProperty(battery, registry_key::currentCapacity);
    reading.cycleCount = numberProperty(battery, registry_key::cycleCount);
    reading.temperatureC = readBatteryTemperature(battery);
    // A battery without this property reads as running on battery, since a missing key gives
    // false. With no battery service at all the early return reports false instead.
    reading.isOnBattery = !readRegistryBool(registry_key::externalConnected, battery);
    return reading;
}

// Accepts a boolean, an integer or a real, with nonzero meaning true; a missing key or another
// type is false.
bool SamplerReaders::readRegistryBool(std::string_view key, const RegistryDictionary& entry) {
    const auto* value = lookup(entry, key);
    if (!value) return false;
    if (const auto* boolean = value->get<bool>()) return *boolean;
    if (const auto* integer = value->get<std::int64_t>()) return *integer != 0;
    if (const auto* real = value->get<double>()) return *real != 0;
    return false;
}

std::optional<double> SamplerReaders::readBatteryTemperature(const RegistryDictionary& entry) {
    const auto* value = lookup(entry, registry_key::temperature);
    if (!value) return std::nullopt;
    // The stored number is in hundredths of a degree: 3050 gives 30.5.
    if (const auto* integer = value->get<std::int64_t>()) return static_cast<double>(*integer) / 100.0;
    if (const auto* real = value->get<double>()) return *real / 100.0;
    return std::nullopt;
}

SamplerReaders::BatteryStateReading SamplerReaders::readBatteryState() const {
    const auto services = machine_.registry.matchingServices(registry_class::smartBattery);
    if (!services || services->empty()) return {};
    const auto& battery = services->front();
    BatteryStateReading state;
    state.hasBattery = true;

    const auto current = integerProperty(battery, registry_key::currentCapacity);
    const auto max = integerProperty(battery, registry_key::maxCapacity);
    // Requiring a maximum of at least 1 prevents division by zero. If either value is unusable,
    // the percentage stays at its default of 100.
    if (current && max && *max >= 1) state.percentage = percentOf(*current, *max);

    const auto* charging = lookup(battery, registry_key::isCharging);
    const auto* isCharging = charging ? charging->get<bool>() : nullptr;
    // Only a real boolean is accepted here, unlike in readRegistryBool; anything else counts as
    // charging.
    state.isCharging = isCharging ? *isCharging : true;

    const auto descriptions = machine_.registry.powerSourceDescriptions();
    if (const auto* description = firstDescribedPowerSource(descriptions)) {
        const auto* condition = lookup(*description, power_source_key::batteryHealthCondition);
        const auto* text = condition ? condition->get<std::string>() : nullptr;
        if (text && !text->empty()) state.condition = *text;
    }
    return state;
}

std::string SamplerReaders::batteryTimeRemaining(bool isOnBattery, int percentage) const {
    // Held in a local because `described` points into it, and the lambdas below read through that
    // pointer.
    const auto descriptions = machine_.registry.powerSourceDescriptions();
    const auto* described = firstDescribedPowerSource(descriptions);
    if (!described) return "\u2014";
    const auto& description = *described;

    const auto timeToEmpty = [&] {
        const auto minutes = integerProperty(description, power_source_key::timeToEmpty);
        // -1 means that no estimate exists yet, so it must not reach formatMinutes.
        if (minutes && *minutes != -1) return formatMinutes(clampedInt(*minutes)) + " remaining";
        return std::string("Estimating\u2026");
    };
    const auto timeToFull = [&] {
        const auto minutes = integerProperty(description, power_source_key::timeToFullCharge);
        if (minutes && *minutes != -1) return "Full in " + formatMinutes(clampedInt(*minutes));
        return std::string("Estimating\u2026");
    };

    if (isOnBattery) return timeToEmpty();
    const auto* charged = lookup(description, power_source_key::isCharged);
    const auto* isCharged = charged ? charged->get<bool>() : nullptr;
    // A full percentage is enough by itself, and a true flag also counts below 100. Without a
    // boolean flag the percentage alone decides.
    const bool fullyCharged = isCharged ? (percentage > 99 || *isCharged) : percentage >= 100;
    return fullyCharged ? std::string("Fully Charged") : timeToFull();
}

std::string SamplerReaders::formatMinutes(int minutes) {
    // 59 gives "59m", 60 gives "1h" and 135 gives "2h 15m". Negative input also ends here and
    // keeps its sign.
    if (minutes < 60) return std::to_string(minutes) + "m";
    const int hours = minutes / 60;
    const int rest = minutes - 60 * hours;
    if (rest < 1) return std::to_string(hours) + "h";
    return std::to_string(hours) + "h " + std::to_string(rest) + "m";
}

}  // namespace velvane
