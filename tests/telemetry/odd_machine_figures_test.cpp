// Figures read from a Linux machine tree whose counters and gauges sit where real machines put
// them only after months of uptime or with a worn battery.

#include <gtest/gtest.h>

#include <string>

#include "platform/linux/LinuxMachine.h"
#include "support/FixtureTree.h"
#include "telemetry/SamplerReaders.h"

namespace velvane {
namespace {

std::string statLines(std::uint64_t user, std::uint64_t idle) {
    const std::string counters = std::to_string(user) + " 0 0 " + std::to_string(idle) + " 0 0 0 0 0 0\n";
    return "cpu  " + counters + "cpu0 " + counters;
}

// The kernel's counters are 64 bits wide. The summed idle counter passes 2^32 after 497 days of
// one idle CPU at 100 ticks a second, sooner with many: the load across that point is the load.
TEST(OddMachineFigures, TheLoadAcrossThe32BitMarkIsTheLoad) {
    const std::uint64_t nearTheMark = (std::uint64_t{1} << 32) - 500;
    test::FixtureTree tree;
    tree.write("/proc/stat", statLines(1000, nearTheMark));
    platform::ManualClock clock;
    const platform::LinuxMachine machine(tree.root(), clock);
    SamplerReaders readers(machine.machine());
    readers.sampleCPUUsage();
    readers.samplePerCoreUsage();
    tree.write("/proc/stat", statLines(2000, nearTheMark + 1000));
    EXPECT_DOUBLE_EQ(readers.sampleCPUUsage(), 50.0);
    const auto perCore = readers.samplePerCoreUsage();
    EXPECT_EQ(perCore.performance, (std::vector<double>{50.0}));
    EXPECT_DOUBLE_EQ(perCore.idlePercent, 50.0);

    // A counter that goes backwards (a CPU's counters reset) still counts as no change.
    tree.write("/proc/stat", statLines(3000, 10));
    EXPECT_DOUBLE_EQ(readers.sampleCPUUsage(), 100.0);
}

TEST(OddMachineFigures, ABatteryCountingPastItsFullChargeReadsAHundredPercent) {
    test::FixtureTree tree("laptop");
    const std::string battery = "/sys/class/power_supply/BAT0/";
    tree.remove(battery + "capacity");
    tree.write(battery + "energy_full", "46000000\n");
    tree.write(battery + "energy_now", "47840000\n");
    platform::ManualClock clock;
    const platform::LinuxMachine machine(tree.root(), clock);
    SamplerReaders readers(machine.machine());
    readers.refreshBattery();
    EXPECT_TRUE(readers.cachedBattery().hasBattery);
    EXPECT_EQ(readers.cachedBattery().percentage, 100);
}

}  // namespace
}  // namespace velvane
