/*
 * Checks CPU, per-core, memory, swap, thermal and uptime readings on an in-memory machine. CPU
 * load and swap rates compare the current counters with a baseline kept inside SamplerReaders, so
 * the first sample gives zero and later ones describe the interval. A failed reading returns zeros
 * and leaves the baseline alone, so the next good one covers the longer interval. Core counts and
 * the arm64 setting are cached on first use, and tests that need a first reading for each case
 * build fresh readers.
 */
#include <gtest/gtest.h>

#include "telemetry/SamplerReaders.h"

namespace velvane {
namespace {

using platform::CPULoadInfo;
using platform::ProcessorLoadInfo;
using platform::VMStatistics;

constexpr double GiB = 1024.0 * 1024.0 * 1024.0;

class ProcessorReaders : public testing::Test {
protected:
    platform::InMemoryMachine machine;
    SamplerReaders readers{machine.machine()};

    // Takes the counters in the order user, system, idle, nice, which is also the order of each
    // group of four in the per-core array.
    void setTicks(std::uint64_t user, std::uint64_t system, std::uint64_t idle, std::uint64_t nice) {
        machine.hostStatistics.cpuLoad = CPULoadInfo{user, system, idle, nice};
    }
    // Every CPU's counters, four per CPU.
    void setProcessorTicks(std::vector<std::uint64_t> ticks) {
        // A braced list is evaluated from left to right, so the size is taken before the vector is
        // moved from. With ordinary call arguments that order would not be guaranteed.
        machine.hostStatistics.processorLoad =
            ProcessorLoadInfo{static_cast<std::uint32_t>(ticks.size() / 4), std::move(ticks)};
    }
    // A zero count leaves its key unset, which stands for a machine without that performance
    // level. A key set earlier is not removed.
    void setCores(int efficiency, int performance, int logical) {
        if (efficiency) machine.sysctl.integers["hw.perflevel1.logicalcpu"] = efficiency;
        if (performance) machine.sysctl.integers["hw.perflevel0.logicalcpu"] = performance;
        machine.sysctl.integers["hw.logicalcpu"] = logical;
    }
};

TEST_F(ProcessorReaders, FirstCPUReadingIsZeroAndTheSecondTheLoadBetween) {
    setTicks(1000, 500, 8000, 100);
    EXPECT_EQ(readers.sampleCPUUsage(), 0);
    // Busy is 300 user plus 100 system ticks, and idle grew by 500, so the total is 900.
    setTicks(1300, 600, 8500, 100);  // busy 400 of 900
    EXPECT_DOUBLE_EQ(readers.sampleCPUUsage(), 400.0 / 900.0 * 100.0);
}

// Each counter is handled alone, and one that moved back adds zero without spoiling the others. In
// the first case user adds nothing while system and idle add 100 each, hence 50 %. When no counter
// moved, the total is zero and the load must be 0, not a division by zero.
TEST_F(ProcessorReaders, ACounterThatWentBackOrWrappedCountsAsNoChange) {
    struct Case {
        const char* name;
        CPULoadInfo first, second;
        double load;
    };
    const std::vector<Case> cases = {
        {"user went back", {5000, 100, 1000, 0}, {10, 200, 1100, 0}, 50.0},
        {"idle wrapped", {100, 100, 4294967000u, 0}, {200, 100, 50, 0}, 100.0},
        {"all went back", {100, 100, 100, 100}, {1, 1, 1, 1}, 0.0},
        {"nothing moved", {100, 100, 100, 100}, {100, 100, 100, 100}, 0.0},
        {"nice counts as busy", {0, 0, 0, 0}, {0, 0, 30, 10}, 25.0},
    };
    for (const auto& c : cases) {
        // A new machine and new readers per case make the first sample a true baseline, untouched
        // by the case before.
        platform::InMemoryMachine fresh;
        SamplerReaders freshReaders(fresh.machine());
        fresh.hostStatistics.cpuLoad = c.first;
        freshReaders.sampleCPUUsage();
        fresh.hostStatistics.cpuLoad = c.second;
        EXPECT_DOUBLE_EQ(freshReaders.sampleCPUUsage(), c.load) << c.name;
    }
}

// After the failure, user and idle have each grown by 100 since the first reading, which gives 50
// %.
TEST_F(ProcessorReaders, AFailedCPUReadingGivesZeroAndKeepsTheBaseline) {
    setTicks(1000, 0, 1000, 0);
    readers.sampleCPUUsage();
    machine.hostStatistics.cpuLoad.reset();
    EXPECT_EQ(readers.sampleCPUUsage(), 0);
    setTicks(1100, 0, 1100, 0);
    EXPECT_DOUBLE_EQ(readers.sampleCPUUsage(), 50.0) << "measured against the reading before the failure";
}

TEST_F(ProcessorReaders, FirstPerCoreReadingGivesZeroListsOfTheCoreCounts) {
    setCores(4, 6, 10);
    setProcessorTicks(std::vector<std::uint64_t>(40, 100));
    const auto sample = readers.samplePerCoreUsage();
    // The six performance cores come first in the sample and the four efficiency cores second. The
    // lists have full length even before there is anything to compare, so their sizes do not
    // change with the second reading.
    EXPECT_EQ(sample, (SamplerReaders::PerCoreSample{0, 0, std::vector<double>(6, 0.0), std::vector<double>(4, 0.0), 0}));
}

TEST_F(ProcessorReaders, EfficiencyCoresAreTheLowestIndices) {
    setCores(2, 2, 4);
    setProcessorTicks({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    readers.samplePerCoreUsage();
    // cpu0 50 %, cpu1 25 %, cpu2 100 %, cpu3 0 % (user, system, idle, nice).
    setProcessorTicks({50, 0, 50, 0, 10, 10, 75, 5, 30, 70, 0, 0, 0, 0, 80, 0});
    const auto sample = readers.samplePerCoreUsage();
    EXPECT_EQ(sample.efficiency, (std::vector<double>{50, 25}));
    EXPECT_EQ(sample.performance, (std::vector<double>{100, 0}));
    EXPECT_DOUBLE_EQ(sample.efficiencyMean, 37.5);
    EXPECT_DOUBLE_EQ(sample.performanceMean, 50);
    // Idle time is summed over ticks, 205 of 380, and is not the average of the four percentages.
    // The difference shows because cpu3 advanced by just 80 ticks.
    EXPECT_DOUBLE_EQ(sample.idlePercent, (50.0 + 75 + 0 + 80) / (100.0 + 100 + 100 + 80) * 100);
}

TEST_F(ProcessorReaders, WithoutPerformanceLevelsEveryCoreIsAPerformanceCore) {
    setCores(0, 0, 8);
    setProcessorTicks(std::vector<std::uint64_t>(32, 0));
    const auto first = readers.samplePerCoreUsage();
    EXPECT_EQ(first.performance.size(), 8u);
    EXPECT_TRUE(first.efficiency.empty());
    std::vector<std::uint64_t> ticks;
    // Gives processor n a load of 10n % over 100 ticks, so a list in the wrong order would show at
    // once. The mean is 280 / 8 = 35.
    for (std::uint64_t cpu = 0; cpu < 8; ++cpu) ticks.insert(ticks.end(), {cpu * 10, 0, 100 - cpu * 10, 0});
    setProcessorTicks(ticks);
    const auto sample = readers.samplePerCoreUsage();
    EXPECT_EQ(sample.performance, (std::vector<double>{0, 10, 20, 30, 40, 50, 60, 70}));
    EXPECT_EQ(sample.efficiencyMean, 0);
    EXPECT_DOUBLE_EQ(sample.performanceMean, 35);
    EXPECT_EQ(readers.coreCounts(), (SamplerReaders::CoreCounts{0, 8, 8}));
}

// A processor is compared when both readings hold its four counters, so the result can be shorter
// than the core count.
TEST_F(ProcessorReaders, PerCoreCountersThatWentBackAndMissingCPUs) {
    setCores(0, 0, 3);
    setProcessorTicks({100, 100, 100, 0, 2147483000, 0, 0, 0});  // two CPUs
    readers.samplePerCoreUsage();
    // cpu0's user went back a little (0), cpu1's user went back from high up (0); a third CPU
    // appears that the previous reading did not have (skipped).
    machine.hostStatistics.processorLoad =
        ProcessorLoadInfo{3, {50, 150, 150, 0, 5, 10, 10, 0, 5, 5, 5, 5}};
    const auto sample = readers.samplePerCoreUsage();
    // Both processors end at 50 %: the user counter that fell adds nothing, while system and idle
    // grew by equal amounts.
    EXPECT_EQ(sample.performance, (std::vector<double>{50, 50}));
    // A count larger than the array: the CPUs without four counters are skipped.
    machine.hostStatistics.processorLoad = ProcessorLoadInfo{5, {60, 150, 160, 0, 1, 1, 1}};
    EXPECT_EQ(readers.samplePerCoreUsage().performance, (std::vector<double>{50}));
}

TEST_F(ProcessorReaders, AFailedPerCoreReadingKeepsTheBaseline) {
    setCores(0, 0, 1);
    setProcessorTicks({0, 0, 0, 0});
    readers.samplePerCoreUsage();
    machine.hostStatistics.processorLoad.reset();
    EXPECT_EQ(readers.samplePerCoreUsage(), SamplerReaders::PerCoreSample{});
    // A count with no counters behind it is a failed reading too. The last sample is still
    // measured from the zeros at the start: 30 of 100.
    machine.hostStatistics.processorLoad = ProcessorLoadInfo{1, {}};
    EXPECT_EQ(readers.samplePerCoreUsage(), SamplerReaders::PerCoreSample{});
    setProcessorTicks({30, 0, 70, 0});
    EXPECT_EQ(readers.samplePerCoreUsage().performance, (std::vector<double>{30}));
}

TEST_F(ProcessorReaders, CoreCountsAreReadOnce) {
    setCores(4, 0, 12);
    // With no performance level given, the 12 logical processors stand in for the performance
    // count. The third figure is the sum, 4 + 12 = 16, not the logical count as read.
    EXPECT_EQ(readers.coreCounts(), (SamplerReaders::CoreCounts{4, 12, 16}));
    machine.sysctl.integers["hw.perflevel1.logicalcpu"] = 2;
    EXPECT_EQ(readers.coreCounts().efficiency, 4);
    machine.sysctl.integers.clear();
    // readCoreCounts goes past the cached value and finds no settings left, so each count is zero.
    EXPECT_EQ(readers.readCoreCounts(), (SamplerReaders::CoreCounts{0, 0, 0}));
}

// Exactly 1 means arm64, so 2 does not. The last case shows that the low 32 bits decide: 2^32 + 1
// leaves 1 and reads as true.
TEST_F(ProcessorReaders, Arm64SettingIsReadOnce) {
    struct Case {
        std::optional<std::int64_t> value;
        bool isArm;
    };
    for (auto [value, isArm] : {Case{1, true}, Case{0, false}, Case{std::nullopt, false}, Case{2, false},
                                 Case{(std::int64_t{1} << 32) + 1, true}}) {
        platform::InMemoryMachine fresh;
        if (value) fresh.sysctl.integers["hw.optional.arm64"] = *value;
        SamplerReaders freshReaders(fresh.machine());
        EXPECT_EQ(freshReaders.cachedIsAppleSilicon(), isArm);
        // Flips the setting after the first read, so a reader that asked again would give the
        // opposite answer.
        fresh.sysctl.integers["hw.optional.arm64"] = isArm ? 0 : 1;
        EXPECT_EQ(freshReaders.cachedIsAppleSilicon(), isArm) << "kept";
    }
}

TEST_F(ProcessorReaders, MemoryFiguresInGiB) {
    machine.processInfo.memory = 16ull << 30;
    VMStatistics vm;
    vm.wireCount = 131072;            // 2 GiB of 16 KiB pages
    vm.compressorPageCount = 32768;   // 0.5 GiB
    vm.activeCount = 262144;          // 4 GiB
    machine.hostStatistics.vm = vm;
    machine.sysctl.swap = platform::SwapUsage{4ull << 30, 3ull << 30, 1ull << 30, 16384, false};
    // Used is wired plus compressed plus active, 2 + 0.5 + 4 = 6.5 GiB. The total comes from the
    // process information and the last figure from the swap reading.
    EXPECT_EQ(readers.sampleMemory(), (SamplerReaders::MemorySample{16, 6.5, 2, 0.5, 4, 1}));

    machine.sysctl.swap.reset();
    EXPECT_EQ(readers.sampleMemory().swapUsed, 0) << "a failed swap read leaves swap used 0";
    EXPECT_EQ(readers.sampleMemory().used, 6.5);

    // Without the page statistics the sample keeps its total, and even swap stays 0 although the
    // swap reading is available again.
    machine.hostStatistics.vm.reset();
    machine.sysctl.swap = platform::SwapUsage{4ull << 30, 3ull << 30, 1ull << 30, 16384, false};
    EXPECT_EQ(readers.sampleMemory(), (SamplerReaders::MemorySample{16, 0, 0, 0, 0, 0}));
}

TEST_F(ProcessorReaders, MemoryPressureAsReadAndOneWhenItCannotBe) {
    // No pressure level has been set yet, so this is the fallback of 1.
    EXPECT_EQ(readers.readMemoryPressure(), 1);
    for (int level : {1, 2, 4}) {
        machine.sysctl.integers["kern.memorystatus_vm_pressure_level"] = level;
        EXPECT_EQ(readers.readMemoryPressure(), level);
    }
}

TEST_F(ProcessorReaders, ThermalLevelFromTheSystemState) {
    struct Case {
        std::uint64_t state;
        ThermalLevel level;
    };
    for (auto [state, level] : {Case{0, ThermalLevel::nominal}, Case{1, ThermalLevel::fair},
                                 Case{2, ThermalLevel::serious}, Case{3, ThermalLevel::critical},
                                 Case{7, ThermalLevel::nominal}}) {
        machine.processInfo.thermal = state;
        EXPECT_EQ(readers.readThermalLevel(), level) << state;
    }
}

// The cached-files figure adds external and purgeable pages, 1 + 0.5 GiB, and needs no earlier
// sample. The two swap rates do need one and start at zero.
TEST_F(ProcessorReaders, SwapRatesOverAWindowShorterThanFiveSeconds) {
    VMStatistics vm;
    vm.swapins = 1000;
    vm.swapouts = 500;
    vm.externalPageCount = 65536;  // 1 GiB of 16 KiB pages
    vm.purgeableCount = 32768;     // 0.5 GiB
    machine.hostStatistics.vm = vm;
    EXPECT_EQ(readers.sampleCachedFilesAndSwap(), (SamplerReaders::CachedFilesAndSwap{1.5, 0, 0}));

    struct Step {
        double seconds;
        std::uint64_t swapins, swapouts;
        double inRate, outRate;
    };
    // In the 4.999 s step the window is still valid and the rates are zero because no page moved.
    // After the counters went back, 10 and 5 become the new baseline, so the last step sees 64
    // pages of 16 KiB, which is 1 MiB in one second.
    const std::vector<Step> steps = {
        {1.0, 1256, 500, 4.0, 0},      // 256 pages of 16 KiB in one second
        {2.0, 1256, 628, 0, 1.0},      // 128 pages over two seconds
        {4.999, 1256, 628, 0, 0},
        {5.0, 2000, 700, 0, 0},        // the window is stale: no rate, but a new baseline
        {0.5, 2064, 700, 2.0, 0},
        {1.0, 10, 5, 0, 0},            // counters went back (the machine's counters reset)
        {1.0, 74, 5, 1.0, 0},
    };
    for (const auto& step : steps) {
        machine.clock.advance(step.seconds);
        vm.swapins = step.swapins;
        vm.swapouts = step.swapouts;
        machine.hostStatistics.vm = vm;
        const auto sample = readers.sampleCachedFilesAndSwap();
        EXPECT_DOUBLE_EQ(sample.swapInMBps, step.inRate) << "after " << step.seconds << " s";
        EXPECT_DOUBLE_EQ(sample.swapOutMBps, step.outRate) << "after " << step.seconds << " s";
    }
}

// With 4 KiB pages, 256 swapped pages are 1 MiB. The kernel page of 16 KiB would make both figures
// four times as large.
TEST_F(ProcessorReaders, SwapRatesUseTheHostPageSize) {
    VMStatistics vm;
    machine.hostStatistics.vm = vm;
    machine.hostStatistics.hostPage = 4096;
    machine.hostStatistics.kernelPage = 16384;
    readers.sampleCachedFilesAndSwap();
    machine.clock.advance(1);
    vm.swapins = 256;
    vm.externalPageCount = 262144;
    machine.hostStatistics.vm = vm;
    const auto sample = readers.sampleCachedFilesAndSwap();
    EXPECT_DOUBLE_EQ(sample.swapInMBps, 1.0);
    EXPECT_DOUBLE_EQ(sample.cachedFilesGB, 1.0);

    // Without a page size no page count can be turned into bytes, so even the cached-files figure
    // is zero.
    machine.hostStatistics.hostPage.reset();
    machine.clock.advance(1);
    EXPECT_EQ(readers.sampleCachedFilesAndSwap(), SamplerReaders::CachedFilesAndSwap{}) << "page size 0";
}

TEST_F(ProcessorReaders, AFailedSwapReadingKeepsTheBaselineAndItsTime) {
    VMStatistics vm;
    vm.swapins = 100;
    machine.hostStatistics.vm = vm;
    readers.sampleCachedFilesAndSwap();
    machine.clock.advance(1);
    machine.hostStatistics.vm.reset();
    EXPECT_EQ(readers.sampleCachedFilesAndSwap(), SamplerReaders::CachedFilesAndSwap{});
    machine.clock.advance(1);
    vm.swapins = 228;
    machine.hostStatistics.vm = vm;
    // The 128 pages are 2 MiB, spread over both seconds since the last good reading, so the rate
    // is 1.0. A baseline time moved by the failure would double it.
    EXPECT_DOUBLE_EQ(readers.sampleCachedFilesAndSwap().swapInMBps, 128.0 * 16384 / GiB * 1024 / 2.0);
}

// The value is passed through unchanged, fraction included, which is why exact comparison is
// right.
TEST_F(ProcessorReaders, UptimeFromTheProcessInformation) {
    machine.processInfo.uptime = 12345.5;
    EXPECT_EQ(readers.uptime(), 12345.5);
}

}  // namespace
}  // namespace velvane
