/*
 * Runs the same readers on a LinuxMachine that takes its data from fixture directory trees for a
 * laptop, a desktop, a virtual machine and an ARM board. Text files such as /proc/stat and the
 * power_supply entries pass through the Linux layer before the readers work out loads, rates and
 * battery texts. Tests of changing counters sample once for a baseline, raise fields in the files
 * with bumpField, and sample again. Time comes from a manual clock, so rates do not depend on how
 * long the test takes.
 */
#include <gtest/gtest.h>

#include "platform/linux/LinuxMachine.h"
#include "platform/linux/LinuxSysctl.h"
#include "platform/linux/SystemFiles.h"
#include "support/FixtureTree.h"
#include "telemetry/SamplerReaders.h"

namespace velvane {
namespace {

// Turns the KiB figures of the memory files into the GiB that the readers report.
constexpr double KiBPerGiB = 1024.0 * 1024.0;

// The readers on a Linux machine tree, with a clock the test moves.
struct FixtureMachine {
    explicit FixtureMachine(const std::string& root) : system(root, clock), readers(system.machine()) {}

    // Declaration order is construction order here: the system is given the clock, and the readers
    // are made from the system. Moving a member would hand a later one something not yet built.
    platform::ManualClock clock;
    platform::LinuxMachine system;
    SamplerReaders readers;
};

// Adds `amount` to one counter of one "cpuN" or disk line: the field at `index` of the first
// line that starts with `prefix`.
void bumpField(const test::FixtureTree& tree, const std::string& file, const std::string& prefix,
               std::size_t index, std::uint64_t amount) {
    // The file must exist in the tree, since the result is dereferenced without a test.
    auto text = *platform::system_files::readFile(tree.path(file));
    std::string result;
    bool done = false;
    for (auto line : platform::system_files::splitLines(text)) {
        auto fields = platform::system_files::splitFields(line);
        std::string rewritten(line);
        // Trimming lets a prefix match the indented lines of /proc/diskstats. Callers end the
        // prefix with a space so that "cpu " does not match "cpu0" and "cpu1 " does not match
        // "cpu10".
        if (!done && !fields.empty() && std::string(platform::system_files::trim(line)).starts_with(prefix)) {
            rewritten.clear();
            for (std::size_t i = 0; i < fields.size(); ++i) {
                const std::string field(fields[i]);
                // Fields count from zero with the first word as field 0, and the chosen one must
                // be an unsigned number. Rejoining with single spaces drops the column padding, so
                // a prefix that contains padding matches a given line once but not after that line
                // has been rewritten.
                rewritten += (i ? " " : "") +
                             (i == index ? std::to_string(*platform::system_files::parseUnsigned(field) + amount) : field);
            }
            done = true;
        }
        result += rewritten + "\n";
    }
    // A prefix that matches nothing would leave the counters unchanged and the later figures
    // puzzling. The assertion returns from this helper before the file is written, but the calling
    // test goes on.
    ASSERT_TRUE(done) << prefix;
    tree.write(file, result);
}

// On this laptop cpu8 is the first efficiency core, although SamplerReaders takes efficiency cores
// from the lowest positions. The Linux layer therefore has to hand over the processors with that
// cluster in front.
TEST(ReadersOnFixtures, LaptopCoresAreSplitIntoTheirClusters) {
    test::FixtureTree tree("laptop");
    FixtureMachine laptop(tree.root());
    EXPECT_EQ(laptop.readers.coreCounts(), (SamplerReaders::CoreCounts{8, 8, 16}));
    const auto first = laptop.readers.samplePerCoreUsage();
    EXPECT_EQ(first.efficiency, std::vector<double>(8, 0.0));
    EXPECT_EQ(first.performance, std::vector<double>(8, 0.0));

    bumpField(tree, "/proc/stat", "cpu8 ", 1, 300);  // efficiency core 0: 300 user ticks
    bumpField(tree, "/proc/stat", "cpu8 ", 4, 100);  // and 100 idle
    bumpField(tree, "/proc/stat", "cpu1 ", 4, 100);  // performance thread 1: idle only
    bumpField(tree, "/proc/stat", "cpu0 ", 3, 100);  // performance thread 0: 100 system
    const auto sample = laptop.readers.samplePerCoreUsage();
    ASSERT_EQ(sample.efficiency.size(), 8u);
    ASSERT_EQ(sample.performance.size(), 8u);
    // 300 busy ticks of 400 give 75 %. The mean spreads over eight cores, seven of which did not
    // move.
    EXPECT_DOUBLE_EQ(sample.efficiency[0], 75);
    EXPECT_DOUBLE_EQ(sample.efficiencyMean, 75.0 / 8);
    EXPECT_DOUBLE_EQ(sample.performance[0], 100);
    EXPECT_DOUBLE_EQ(sample.performance[1], 0);
    // Idle is weighted by ticks: 100 from cpu8 and 100 from cpu1, out of the 600 ticks added
    // altogether.
    EXPECT_DOUBLE_EQ(sample.idlePercent, 200.0 / 600 * 100);
}

TEST(ReadersOnFixtures, LaptopTotalLoadAndMemory) {
    test::FixtureTree tree("laptop");
    FixtureMachine laptop(tree.root());
    EXPECT_EQ(laptop.readers.sampleCPUUsage(), 0);
    // The space after "cpu" selects the summary line. Busy time is 600 + 200, and the 1000 ticks
    // of iowait count as idle, so the load is 800 of 1800.
    bumpField(tree, "/proc/stat", "cpu ", 1, 600);   // user
    bumpField(tree, "/proc/stat", "cpu ", 7, 200);   // softirq: system
    bumpField(tree, "/proc/stat", "cpu ", 5, 1000);  // iowait: idle
    EXPECT_DOUBLE_EQ(laptop.readers.sampleCPUUsage(), 800.0 / 1800 * 100);

    const auto memory = laptop.readers.sampleMemory();
    EXPECT_DOUBLE_EQ(memory.total, 16047320 / KiBPerGiB);
    // The tolerance of 1e-5 GiB is about 10 KiB, which leaves room for figures that pass through
    // whole page counts.
    EXPECT_NEAR(memory.used, (16047320 - 7354212) / KiBPerGiB, 1e-5);
    EXPECT_NEAR(memory.app, (4123456 + 987654) / KiBPerGiB, 1e-5);
    EXPECT_NEAR(memory.compressed, 96.0 / 1024, 1e-5);
    EXPECT_DOUBLE_EQ(memory.swapUsed, (8388604 - 7340028) / KiBPerGiB);
    EXPECT_EQ(laptop.readers.readMemoryPressure(), 1);
    EXPECT_EQ(laptop.readers.readThermalLevel(), ThermalLevel::nominal);
    EXPECT_DOUBLE_EQ(laptop.readers.uptime(), 98765.43);
    // This tree does not fix an architecture, so the expected answer follows the machine that runs
    // the test.
    EXPECT_EQ(laptop.readers.cachedIsAppleSilicon(), platform::currentMachineArchitecture() == "aarch64");
}

TEST(ReadersOnFixtures, LaptopDiskAndSwapRates) {
    test::FixtureTree tree("laptop");
    FixtureMachine laptop(tree.root());
    EXPECT_EQ(laptop.readers.sampleDiskVelocity(), (SamplerReaders::DiskVelocity{0, 0}));
    // Sets the swap baseline at the same clock time as the disk baseline, so that both later rates
    // cover two seconds.
    laptop.readers.sampleCachedFilesAndSwap();
    laptop.clock.advance(2);
    // Field 5 counts sectors read, in units of 512 bytes: 8192 of them are 4 MiB, or 2 MiB/s over
    // two seconds. The partition and the dm-0 layer repeat the same bytes, and counting them too
    // would give 6.
    bumpField(tree, "/proc/diskstats", "259       0 nvme0n1 ", 5, 8192);   // 4 MiB read from the disk
    bumpField(tree, "/proc/diskstats", "259       3 nvme0n1p3 ", 5, 8192); // the same through its partition
    bumpField(tree, "/proc/diskstats", "253       0 dm-0 ", 5, 8192);      // and its encryption layer
    bumpField(tree, "/proc/diskstats", "8       0 sda ", 9, 4096);         // 2 MiB written to the stick
    const auto velocity = laptop.readers.sampleDiskVelocity();
    EXPECT_DOUBLE_EQ(velocity.readMBps, 2.0) << "each byte counted once";
    EXPECT_DOUBLE_EQ(velocity.writeMBps, 1.0);

    // The swap counters are in pages of the running machine, so the expected rate uses its real
    // page size. With 4 KiB pages, 512 pages are 2 MiB, or 1 MiB/s.
    const double page = static_cast<double>(::sysconf(_SC_PAGESIZE));
    bumpField(tree, "/proc/vmstat", "pswpin ", 1, 512);
    const auto swap = laptop.readers.sampleCachedFilesAndSwap();
    EXPECT_DOUBLE_EQ(swap.swapInMBps, 512 * page / (1 << 20) / 2);
    EXPECT_EQ(swap.swapOutMBps, 0);
    // The 987654 KiB subtracted here is counted as app memory in the memory test, so it must not
    // be reported as cached files as well.
    EXPECT_NEAR(swap.cachedFilesGB, (412340 + 6523456 - 987654 + 523456) / KiBPerGiB, 1e-5);
}

// The temperature and condition stay at their defaults in the expected record, so the whole-record
// comparison also checks that this tree supplies neither.
TEST(ReadersOnFixtures, LaptopBattery) {
    FixtureMachine laptop(test::fixtureRoot("laptop"));
    laptop.readers.refreshBattery();
    SamplerReaders::CachedBattery expected;
    expected.designmAh = 6710;
    expected.maxmAh = 6050;
    expected.currentmAh = 3993;
    expected.cycleCount = 187;
    expected.isOnBattery = true;
    expected.percentage = 66;
    expected.timeRemaining = "4h 26m remaining";
    expected.isCharging = false;
    expected.hasBattery = true;
    EXPECT_EQ(laptop.readers.cachedBattery(), expected);
}

TEST(ReadersOnFixtures, LaptopPluggedInAndFilling) {
    test::FixtureTree tree("laptop");
    // The sysfs values are written with a trailing newline, as the kernel gives them, so parsing
    // has to cope with it.
    tree.write("/sys/class/power_supply/AC/online", "1\n");
    tree.write("/sys/class/power_supply/BAT0/status", "Charging\n");
    FixtureMachine laptop(tree.root());
    laptop.readers.refreshBattery();
    EXPECT_FALSE(laptop.readers.cachedBattery().isOnBattery);
    EXPECT_TRUE(laptop.readers.cachedBattery().isCharging);
    EXPECT_EQ(laptop.readers.cachedBattery().timeRemaining, "Full in 2h 17m");

    // The files change under a machine that already exists. The next refresh must read them again
    // and not reuse what it saw before.
    tree.write("/sys/class/power_supply/BAT0/status", "Full\n");
    tree.write("/sys/class/power_supply/BAT0/capacity", "100\n");
    laptop.readers.refreshBattery();
    EXPECT_EQ(laptop.readers.cachedBattery().timeRemaining, "Fully Charged");
    EXPECT_EQ(laptop.readers.cachedBattery().percentage, 100);
}

TEST(ReadersOnFixtures, LaptopVolumesAndModel) {
    // Only the root of the tree exists as a directory to ask for its capacity.
    FixtureMachine laptop(test::fixtureRoot("laptop"));
    const auto volumes = laptop.readers.scanVolumes();
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_EQ(volumes[0].name, "fedora");
    EXPECT_TRUE(volumes[0].isBootVolume);
    EXPECT_FALSE(volumes[0].isExternal);
    // The capacity comes from the real file system holding the fixture, so no exact size can be
    // expected.
    EXPECT_GT(volumes[0].totalGB, 0);
    EXPECT_EQ(laptop.readers.cachedDeviceModel(), (SamplerReaders::DeviceModel{"Mac", "applelogo"}));
}

// A tree without a battery must give the same fallbacks as the in-memory machine without the
// battery service. Its 16 logical processors have no efficiency cluster and count as performance
// cores.
TEST(ReadersOnFixtures, DesktopWithoutBattery) {
    FixtureMachine desktop(test::fixtureRoot("desktop"));
    desktop.readers.refreshBattery();
    const auto& battery = desktop.readers.cachedBattery();
    EXPECT_FALSE(battery.hasBattery);
    EXPECT_FALSE(battery.isOnBattery);
    EXPECT_TRUE(battery.isCharging);
    EXPECT_EQ(battery.percentage, 100);
    EXPECT_EQ(battery.timeRemaining, "\u2014");
    EXPECT_DOUBLE_EQ(desktop.readers.sampleGPUUsage(), 37);
    EXPECT_EQ(desktop.readers.readThermalLevel(), ThermalLevel::fair);
    EXPECT_EQ(desktop.readers.readMemoryPressure(), 2);
    EXPECT_EQ(desktop.readers.coreCounts(), (SamplerReaders::CoreCounts{0, 16, 16}));
    EXPECT_EQ(desktop.readers.sampleMemory().swapUsed, 0);
}

// Missing hardware gives neutral answers: no thermal zones read as nominal, and no usable GPU
// figure reads as 0.
TEST(ReadersOnFixtures, VirtualMachineWithoutThermalZones) {
    FixtureMachine vm(test::fixtureRoot("vm"));
    EXPECT_EQ(vm.readers.readThermalLevel(), ThermalLevel::nominal);
    EXPECT_EQ(vm.readers.sampleGPUUsage(), 0);
    EXPECT_EQ(vm.readers.coreCounts(), (SamplerReaders::CoreCounts{0, 4, 4}));
    EXPECT_EQ(vm.readers.readMemoryPressure(), 2) << "a tenth of its memory available";
    const auto volumes = vm.readers.scanVolumes();
    ASSERT_EQ(volumes.size(), 1u);
    EXPECT_EQ(volumes[0].name, "cloudimg-rootfs");
}

TEST(ReadersOnFixtures, ArmBoardIsArm64OnAnArmMachine) {
    platform::ManualClock clock;
    // The architecture is passed in, so the ARM answer does not depend on the host that runs the
    // test.
    platform::LinuxSysctl sysctl(test::fixtureRoot("arm-board"), "aarch64");
    platform::LinuxMachine board(test::fixtureRoot("arm-board"), clock);
    const auto& base = board.machine();
    // Takes the board's own parts except for the sysctl source, which is replaced by the one
    // above. The board, sysctl and clock are locals declared earlier, so they outlive the readers.
    const platform::Machine machine{base.hostStatistics, sysctl, base.processInfo, base.registry,
                                    base.mountedVolumes, clock};
    SamplerReaders readers(machine);
    EXPECT_TRUE(readers.cachedIsAppleSilicon());
    EXPECT_EQ(readers.coreCounts(), (SamplerReaders::CoreCounts{4, 4, 8}));
    EXPECT_EQ(readers.readThermalLevel(), ThermalLevel::serious);
}

}  // namespace
}  // namespace velvane
