/*
 * Checks the processor and memory figures that LinuxHostStatistics derives from /proc and /sys,
 * using small machine trees with known contents. Tests that only read take a tree from
 * fixtureRoot; those that change files make a FixtureTree and hand its root to the reader. CPU
 * ticks come in fours, in the order user, system, idle, nice, and are looked up by position in the
 * reader's own CPU order, not by CPU number. Memory figures are compared in pages, with the
 * expected values worked out from kB and the reported page size where they depend on it. A source
 * that is absent or unusable has to give an empty optional, not zeros.
 */
#include <gtest/gtest.h>

#include "support/FixtureTree.h"
#include "platform/linux/LinuxHostStatistics.h"

namespace velvane::platform {
namespace {

// The position is a place in the reader's order, so position 8 takes ticks[32] to ticks[35]
// whichever CPU stands there. Nothing here checks the range: position * 4 + 3 has to lie inside
// ticks.
std::array<std::uint64_t, 4> countersOf(const ProcessorLoadInfo& info, std::size_t position) {
    return {info.ticks[position * 4], info.ticks[position * 4 + 1], info.ticks[position * 4 + 2],
            info.ticks[position * 4 + 3]};
}

TEST(LinuxHostStatistics, TotalTicksCountInterruptsAndStealAsSystemAndIOWaitAsIdle) {
    // The vm fixture: 4 CPUs of user 40000+10i, system 20000, idle 900000, iowait 3000,
    // softirq 500, steal 7000.
    const LinuxHostStatistics statistics(test::fixtureRoot("vm"));
    const auto ticks = statistics.cpuLoadInfo();
    ASSERT_TRUE(ticks);
    // The 60 is the sum of the 10i steps over the four CPUs: 0 + 10 + 20 + 30.
    EXPECT_EQ(ticks->user, 4u * 40000 + 60);
    EXPECT_EQ(ticks->system, 4u * (20000 + 500 + 7000));
    EXPECT_EQ(ticks->idle, 4u * (900000 + 3000));
    EXPECT_EQ(ticks->nice, 0u);
}

// Both large counters lie just above 2^32: 4294967306 is 2^32 + 10 and 4294967297 is 2^32 + 1. Cut
// to 32 bits they would read as 10 and 1, so a narrow type anywhere on the way shows up at once.
// The totals and the per-CPU figures are checked separately.
TEST(LinuxHostStatistics, CountersWiderThan32BitsComeWhole) {
    test::FixtureTree tree;
    tree.write("/proc/stat", "cpu  4294967306 1 4294967297 2 0 0 0 0 0 0\ncpu0 4294967306 1 4294967297 2 0 0 0 0 0 0\n");
    const LinuxHostStatistics statistics(tree.root());
    const auto ticks = statistics.cpuLoadInfo();
    ASSERT_TRUE(ticks);
    EXPECT_EQ(*ticks, (CPULoadInfo{4294967306u, 4294967297u, 2, 1}));
    const auto perCPU = statistics.processorLoadInfo();
    ASSERT_TRUE(perCPU);
    EXPECT_EQ(countersOf(*perCPU, 0), (std::array<std::uint64_t, 4>{4294967306u, 4294967297u, 2, 1}));
}

// The columns of /proc/stat run user, nice, system, idle, while CPULoadInfo holds user, system,
// idle, nice; hence 10 20 30 40 becomes 10, 30, 40, 20. The columns for iowait, interrupts and
// steal are absent here and add nothing.
TEST(LinuxHostStatistics, OlderKernelsWithFourColumnsAreRead) {
    test::FixtureTree tree;
    tree.write("/proc/stat", "cpu  10 20 30 40\ncpu0 10 20 30 40\n");
    const auto ticks = LinuxHostStatistics(tree.root()).cpuLoadInfo();
    ASSERT_TRUE(ticks);
    EXPECT_EQ(*ticks, (CPULoadInfo{10, 30, 40, 20}));
}

TEST(LinuxHostStatistics, PerCPUTicksPresentEfficiencyCPUsFirst) {
    // The laptop's CPUs 8-15 are its efficiency cores.
    const LinuxHostStatistics statistics(test::fixtureRoot("laptop"));
    const auto info = statistics.processorLoadInfo();
    ASSERT_TRUE(info);
    ASSERT_EQ(info->cpuCount, 16u);
    // Four counters for each of the 16 CPUs; the positions used below rely on this size.
    ASSERT_EQ(info->ticks.size(), 64u);
    // Position 0 is cpu8: user 88000, system 40800 + softirq 1500, idle 1700080 + iowait 9000, nice 700.
    EXPECT_EQ(countersOf(*info, 0), (std::array<std::uint64_t, 4>{88000, 42300, 1709080, 700}));
    // Position 7 is cpu15, position 8 is cpu0.
    EXPECT_EQ(countersOf(*info, 7)[0], 95000);
    EXPECT_EQ(countersOf(*info, 8), (std::array<std::uint64_t, 4>{210000, 93000, 1512000, 1500}));
    // The last position is cpu7: inside each of the two groups the CPUs keep their number order.
    EXPECT_EQ(countersOf(*info, 15)[0], 217000);
}

TEST(LinuxHostStatistics, ArmCoresOfLowestCapacityComeFirst) {
    test::FixtureTree tree("arm-board");
    // Make the little cores the high-numbered ones to see the order change.
    for (int cpu = 0; cpu < 8; ++cpu) {
        // This has to be written before the reader is made. cpu0 to cpu3 get 1024 and cpu4 to cpu7
        // get 414, so sorting by capacity moves the second four ahead of the first, which plain
        // number order would not do.
        tree.write("/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cpu_capacity", cpu < 4 ? "1024\n" : "414\n");
    }
    const auto info = LinuxHostStatistics(tree.root()).processorLoadInfo();
    ASSERT_TRUE(info);
    EXPECT_EQ(countersOf(*info, 0)[0], 30400) << "cpu4 first";
    EXPECT_EQ(countersOf(*info, 4)[0], 30000) << "then cpu0";
}

TEST(LinuxHostStatistics, OrderStaysFixedAndAnOfflineCPUKeepsItsLastCounters) {
    test::FixtureTree tree("laptop");
    // One reader serves both calls on purpose: the fixed order and the last counters of a vanished
    // CPU can only come from what it kept of the first call.
    const LinuxHostStatistics statistics(tree.root());
    const auto first = statistics.processorLoadInfo();
    ASSERT_TRUE(first);

    // cpu9 goes offline: its line disappears; cpu0 moves on.
    auto stat = *system_files::readFile(tree.path("/proc/stat"));
    const auto cpu9 = stat.find("cpu9 ");
    // The count runs through the newline, so the whole line goes and no blank one is left behind.
    stat.erase(cpu9, stat.find('\n', cpu9) + 1 - cpu9);
    const auto cpu0 = stat.find("cpu0 210000");
    // The 11 is the length of "cpu0 210000"; the rest of the line stays as it was.
    stat.replace(cpu0, 11, "cpu0 210500");
    tree.write("/proc/stat", stat);

    const auto second = statistics.processorLoadInfo();
    ASSERT_TRUE(second);
    // Still 16 CPUs of four counters. Were cpu9 dropped, 60 would remain and every later CPU would
    // move up one position, so that a caller comparing two samples by position would subtract one
    // CPU's counters from another's.
    ASSERT_EQ(second->ticks.size(), 64u);
    EXPECT_EQ(countersOf(*second, 1), countersOf(*first, 1)) << "cpu9 repeats its last counters";
    EXPECT_EQ(countersOf(*second, 8)[0], 210500) << "cpu0 stays at position 8";
}

TEST(LinuxHostStatistics, NonHybridMachineKeepsCPUNumberOrder) {
    const auto info = LinuxHostStatistics(test::fixtureRoot("desktop")).processorLoadInfo();
    ASSERT_TRUE(info);
    ASSERT_EQ(info->cpuCount, 16u);
    // The fixture's user counters rise by 500 per CPU, so each value names its CPU: position 3 has
    // to hold 151500, and any swap of two CPUs fails.
    for (std::size_t cpu = 0; cpu < 16; ++cpu) {
        EXPECT_EQ(countersOf(*info, cpu)[0], 150000 + cpu * 500);
    }
}

TEST(LinuxHostStatistics, MemoryFiguresAddUpToWhatFreeCallsUsed) {
    const LinuxHostStatistics statistics(test::fixtureRoot("laptop"));
    const auto vm = statistics.vmStatistics();
    ASSERT_TRUE(vm);
    const std::uint64_t page = statistics.kernelPageSize();
    // Multiplies before dividing, since the page size is in bytes; the division drops any part of
    // a page.
    const auto pages = [page](std::uint64_t kB) { return kB * 1024 / page; };
    // The laptop: MemTotal 16047320 kB, MemAvailable 7354212, AnonPages 4123456, Shmem 987654,
    // zram memory 100663296 bytes, Buffers 412340, Cached 6523456, KReclaimable 523456.
    const std::uint64_t usedKB = 16047320 - 7354212;
    // Anonymous and shared memory together, 5111110 kB.
    const std::uint64_t appKB = 4123456 + 987654;
    const std::uint64_t compressedKB = 100663296 / 1024;
    EXPECT_EQ(vm->activeCount, pages(appKB));
    EXPECT_EQ(vm->internalPageCount, pages(appKB));
    EXPECT_EQ(vm->compressorPageCount, pages(compressedKB));
    // Wired memory is what remains of the used memory: 8693108 - 5111110 - 98304 = 3483694 kB.
    EXPECT_EQ(vm->wireCount, pages(usedKB - appKB - compressedKB));
    // The three parts add up exactly in kB, but each is rounded down to pages on its own, so their
    // sum can fall up to two pages short of the rounded total.
    EXPECT_NEAR(static_cast<double>(vm->wireCount + vm->activeCount + vm->compressorPageCount),
                static_cast<double>(pages(usedKB)), 2.0);
    // Shmem is part of Cached in /proc/meminfo and already counts as app memory above, so it is
    // taken off here to avoid counting it twice.
    EXPECT_EQ(vm->externalPageCount, pages(412340 + 6523456 - 987654));
    EXPECT_EQ(vm->purgeableCount, pages(523456));
    EXPECT_EQ(vm->freeCount, pages(1203456));
    EXPECT_EQ(vm->inactiveCount, pages(6012345));
    EXPECT_EQ(vm->swapins, 41234u);
    EXPECT_EQ(vm->swapouts, 98765u);
}

TEST(LinuxHostStatistics, ZswapPoolCountsAsCompressedMemory) {
    test::FixtureTree tree("vm");
    auto meminfo = *system_files::readFile(tree.path("/proc/meminfo"));
    // The added line stands by itself only because the fixture's text ends in a newline.
    tree.write("/proc/meminfo", meminfo + "Zswap:             8192 kB\n");
    const LinuxHostStatistics statistics(tree.root());
    const auto vm = statistics.vmStatistics();
    ASSERT_TRUE(vm);
    EXPECT_EQ(vm->compressorPageCount, 8192u * 1024 / statistics.kernelPageSize());
}

TEST(LinuxHostStatistics, MemoryFiguresWithoutSwapTrafficNeedNoVMStat) {
    test::FixtureTree tree("laptop");
    const LinuxHostStatistics statistics(tree.root());
    auto expected = statistics.vmStatistics();
    ASSERT_TRUE(expected);
    // The expected value is the full answer with both swap counters at zero, so every other figure
    // has to agree between the two calls.
    expected->swapins = expected->swapouts = 0;
    EXPECT_EQ(statistics.vmStatisticsWithoutSwapTraffic(), expected);
    tree.remove("/proc/vmstat");
    EXPECT_EQ(statistics.vmStatisticsWithoutSwapTraffic(), expected);
    // The same reader gave a full answer a moment ago; with /proc/vmstat gone it must fail rather
    // than repeat the earlier counters.
    EXPECT_EQ(statistics.vmStatistics(), std::nullopt);
}

// Which zram devices there are is kept for a while; what each holds is read every time.
TEST(LinuxHostStatistics, ZramDevicesAreListedAgainOnlyOnceTheListingIsOld) {
    test::FixtureTree tree("laptop");
    const LinuxHostStatistics keeping(tree.root(), std::chrono::hours(1));
    const LinuxHostStatistics listingEachTime(tree.root(), std::chrono::seconds(0));
    const std::uint64_t page = keeping.kernelPageSize();
    const auto compressedBytes = [page](const LinuxHostStatistics& statistics) {
        // Turning pages back into bytes is exact here, as the sizes used are whole multiples of
        // the usual page sizes.
        return statistics.vmStatisticsWithoutSwapTraffic()->compressorPageCount * page;
    };
    // These first reads also matter for what follows: they make the keeping reader list its
    // devices before zram1 is written.
    ASSERT_EQ(compressedBytes(keeping), 100663296u);
    ASSERT_EQ(compressedBytes(listingEachTime), 100663296u);

    // The third field of mm_stat is the memory the device takes up in all. The two data sizes
    // before it are kept tiny, so a reader taking the wrong field gets a clearly different figure.
    tree.write("/sys/block/zram0/mm_stat", "4096 2048 8388608 0 8388608 0 0 0 0\n");
    tree.write("/sys/block/zram1/mm_stat", "4096 2048 4194304 0 4194304 0 0 0 0\n");
    EXPECT_EQ(compressedBytes(keeping), 8388608u) << "the known device's figure follows";
    EXPECT_EQ(compressedBytes(listingEachTime), 8388608u + 4194304u) << "the new device counts once listed";
}

TEST(LinuxHostStatistics, MemoryStatisticsFailWithoutTheirSources) {
    struct Case {
        const char* name;
        // Takes the tree by const reference, which the generic lambdas below accept as well;
        // changing files through it works because write and remove are const.
        std::function<void(const test::FixtureTree&)> damage;
    };
    const std::vector<Case> cases = {
        {"no meminfo", [](auto& tree) { tree.remove("/proc/meminfo"); }},
        {"no vmstat", [](auto& tree) { tree.remove("/proc/vmstat"); }},
        {"vmstat without pswpin", [](auto& tree) { tree.write("/proc/vmstat", "pswpout 3\n"); }},
        {"meminfo without MemAvailable", [](auto& tree) { tree.write("/proc/meminfo", "MemTotal: 100 kB\nMemFree: 50 kB\n"); }},
        {"garbled meminfo", [](auto& tree) { tree.write("/proc/meminfo", "MemTotal: lots\nMemFree: 5 MB\n"); }},
    };
    for (const auto& [name, damage] : cases) {
        // A new tree for each case, so that the damage of one does not carry into the next.
        test::FixtureTree tree("vm");
        damage(tree);
        EXPECT_EQ(LinuxHostStatistics(tree.root()).vmStatistics(), std::nullopt) << name;
    }
}

TEST(LinuxHostStatistics, ProcessorStatisticsFailWithoutUsableStat) {
    // In turn: an empty file, one without a cpu line, counters that are not numbers, and two
    // columns where four are the least known to be read.
    for (const std::string stat : {"", "intr 1 2 3\n", "cpu  a b c d\n", "cpu  1 2\n"}) {
        test::FixtureTree tree;
        tree.write("/proc/stat", stat);
        const LinuxHostStatistics statistics(tree.root());
        EXPECT_EQ(statistics.cpuLoadInfo(), std::nullopt) << stat;
        EXPECT_FALSE(statistics.processorLoadInfo().has_value()) << stat;
    }
    EXPECT_EQ(LinuxHostStatistics("/nonexistent-root").cpuLoadInfo(), std::nullopt);
}

TEST(LinuxHostStatistics, PageSizesAreTheSystemsPageSize) {
    const LinuxHostStatistics statistics(test::fixtureRoot("vm"));
    // Compared with the running system, since the page size does not come from the fixture tree.
    EXPECT_EQ(statistics.kernelPageSize(), static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE)));
    EXPECT_EQ(statistics.hostPageSize(), statistics.kernelPageSize());
}

}  // namespace
}  // namespace velvane::platform
