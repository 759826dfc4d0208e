/*
 * Checks how LinuxSysctl answers macOS sysctl keys from Linux's /proc and /sys files. Keys are
 * asked for as an integer or a string, swap through a call of its own, and what cannot be
 * determined comes back as nullopt rather than as a guess or a zero. Fixtures cover whole
 * machines, while edited trees take away or spoil one source at a time to show which fallback
 * follows.
 */
#include <gtest/gtest.h>

#include "support/CommaDecimalLocale.h"
#include "support/FixtureTree.h"
#include "platform/linux/LinuxSysctl.h"

namespace velvane::platform {
namespace {

using Integer = std::optional<std::int64_t>;

TEST(LinuxSysctl, CPUKeysOfEachKindOfMachine) {
    struct Case {
        const char* fixture;
        // Level 0 is the faster kind of core and level 1 the slower. On the laptop 4 cores with
        // two threads and 8 with one make 8 + 8 = 16 logical CPUs.
        Integer logical, perf0Logical, perf1Logical, perf0Physical, perf1Physical;
    };
    const std::vector<Case> cases = {
        // Four two-thread performance cores and eight efficiency cores.
        {"laptop", 16, 8, 8, 4, 8},
        // One kind of core: no performance levels.
        {"desktop", 16, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"vm", 4, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        // Four big and four little cores told apart by their capacity.
        {"arm-board", 8, 4, 4, 4, 4},
    };
    for (const auto& c : cases) {
        // The machine name is x86_64 even for the ARM board, so its core counts must come from the
        // files and not from the name.
        const LinuxSysctl sysctl(test::fixtureRoot(c.fixture), "x86_64");
        EXPECT_EQ(sysctl.integer("hw.logicalcpu"), c.logical) << c.fixture;
        EXPECT_EQ(sysctl.integer("hw.perflevel0.logicalcpu"), c.perf0Logical) << c.fixture;
        EXPECT_EQ(sysctl.integer("hw.perflevel1.logicalcpu"), c.perf1Logical) << c.fixture;
        EXPECT_EQ(sysctl.integer("hw.perflevel0.physicalcpu"), c.perf0Physical) << c.fixture;
        EXPECT_EQ(sysctl.integer("hw.perflevel1.physicalcpu"), c.perf1Physical) << c.fixture;
    }
}

TEST(LinuxSysctl, LogicalCPUsFallBackToStatLinesAndFailWithNeither) {
    test::FixtureTree tree("vm");
    tree.remove("/sys/devices/system/cpu/online");
    EXPECT_EQ(LinuxSysctl(tree.root()).integer("hw.logicalcpu"), 4);
    // A list that cannot be parsed is treated like a missing one: the CPU lines of /proc/stat are
    // counted instead.
    tree.write("/sys/devices/system/cpu/online", "garbage");
    EXPECT_EQ(LinuxSysctl(tree.root()).integer("hw.logicalcpu"), 4);
    // The garbled list is still in place, so now both sources fail.
    tree.remove("/proc/stat");
    EXPECT_EQ(LinuxSysctl(tree.root()).integer("hw.logicalcpu"), std::nullopt);
}

TEST(LinuxSysctl, HalfAHybridDescriptionIsNoHybrid) {
    test::FixtureTree tree("laptop");
    // An empty list leaves the efficiency side without CPUs. Level 0 has to vanish as well, or a
    // caller would see one level of a pair.
    tree.write("/sys/devices/cpu_atom/cpus", "");
    const LinuxSysctl sysctl(tree.root());
    EXPECT_EQ(sysctl.integer("hw.perflevel1.logicalcpu"), std::nullopt);
    EXPECT_EQ(sysctl.integer("hw.perflevel0.logicalcpu"), std::nullopt);
}

TEST(LinuxSysctl, ArmCoresOfOneCapacityAreNoHybrid) {
    test::FixtureTree tree("arm-board");
    // Capacities tell the two kinds apart on this board, so making them equal removes the
    // distinction.
    for (int cpu = 0; cpu < 8; ++cpu) {
        tree.write("/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cpu_capacity", "1024\n");
    }
    EXPECT_EQ(LinuxSysctl(tree.root()).integer("hw.perflevel1.logicalcpu"), std::nullopt);
    // Taken at face value, 0 next to 1024 would look like a second, slower kind of core.
    tree.write("/sys/devices/system/cpu/cpu7/cpu_capacity", "0\n");
    EXPECT_EQ(LinuxSysctl(tree.root()).integer("hw.perflevel1.logicalcpu"), std::nullopt)
        << "a capacity that is not positive is no description";
}

TEST(LinuxSysctl, PhysicalCoresAreAbsentWhenATopologyIsMissing) {
    test::FixtureTree tree("laptop");
    // CPU 3 is one of the performance CPUs. Without its topology their cores cannot be counted, so
    // that level gives no figure instead of one that may be too low; the other level is
    // unaffected.
    tree.remove("/sys/devices/system/cpu/cpu3/topology");
    const LinuxSysctl sysctl(tree.root());
    EXPECT_EQ(sysctl.integer("hw.perflevel0.physicalcpu"), std::nullopt);
    EXPECT_EQ(sysctl.integer("hw.perflevel1.physicalcpu"), 8);
}

TEST(LinuxSysctl, Arm64OnlyOnArmMachines) {
    const auto root = test::fixtureRoot("arm-board");
    EXPECT_EQ(LinuxSysctl(root, "aarch64").integer("hw.optional.arm64"), 1);
    // Elsewhere the key is absent, not 0.
    EXPECT_EQ(LinuxSysctl(root, "x86_64").integer("hw.optional.arm64"), std::nullopt);
    EXPECT_EQ(LinuxSysctl(root, "riscv64").integer("hw.optional.arm64"), std::nullopt);
}

TEST(LinuxSysctl, ModelAndBrandStrings) {
    struct Case {
        const char* fixture;
        std::optional<std::string> model, brand;
    };
    // For the ARM board the brand repeats the model, since the board's name is the one text
    // available for both.
    const std::vector<Case> cases = {
        {"laptop", "XPS 13 9320", "12th Gen Intel(R) Core(TM) i7-1260P"},
        {"desktop", "MS-7C91", "AMD Ryzen 7 5800X 8-Core Processor"},
        {"vm", "Standard PC (Q35 + ICH9, 2009)", "QEMU Virtual CPU version 2.5+"},
        // The device tree names the board; arm64's cpuinfo has no model name.
        {"arm-board", "Radxa ROCK 5B", "Radxa ROCK 5B"},
    };
    for (const auto& c : cases) {
        const LinuxSysctl sysctl(test::fixtureRoot(c.fixture));
        EXPECT_EQ(sysctl.string("hw.model"), c.model) << c.fixture;
        EXPECT_EQ(sysctl.string("machdep.cpu.brand_string"), c.brand) << c.fixture;
    }
    const LinuxSysctl nothing("/nonexistent-root");
    EXPECT_EQ(nothing.string("hw.model"), std::nullopt);
    EXPECT_EQ(nothing.string("machdep.cpu.brand_string"), std::nullopt);
}

TEST(LinuxSysctl, UnknownKeysAndWrongKindsAreAbsent) {
    const LinuxSysctl sysctl(test::fixtureRoot("laptop"));
    // The key exists, but as a string; asking for the wrong kind gives nullopt, with no conversion
    // tried.
    EXPECT_EQ(sysctl.integer("hw.model"), std::nullopt);
    EXPECT_EQ(sysctl.string("hw.logicalcpu"), std::nullopt);
    EXPECT_EQ(sysctl.integer("kern.nonexistent"), std::nullopt);
}

TEST(LinuxSysctl, SwapUsageFromMeminfo) {
    const auto usage = LinuxSysctl(test::fixtureRoot("laptop")).swapUsage();
    ASSERT_TRUE(usage);
    // The file counts in kB, the result in bytes. The difference of 1048576 kB comes to 1073741824
    // bytes in use.
    EXPECT_EQ(usage->total, 8388604ull * 1024);
    EXPECT_EQ(usage->available, 7340028ull * 1024);
    EXPECT_EQ(usage->used, (8388604ull - 7340028) * 1024);

    const auto none = LinuxSysctl(test::fixtureRoot("vm")).swapUsage();
    // Usage is still reported here, with zero used, unlike below where the swap lines are missing.
    ASSERT_TRUE(none);
    EXPECT_EQ(none->used, 0u);

    test::FixtureTree tree;
    tree.write("/proc/meminfo", "MemTotal: 100 kB\n");
    EXPECT_EQ(LinuxSysctl(tree.root()).swapUsage(), std::nullopt);
    // Subtracting 300 from 100 in unsigned arithmetic would wrap to a huge figure, so the result
    // is held at 0.
    tree.write("/proc/meminfo", "SwapTotal: 100 kB\nSwapFree: 300 kB\n");
    EXPECT_EQ(LinuxSysctl(tree.root()).swapUsage()->used, 0u) << "more free than total is not negative use";
}

TEST(LinuxSysctl, MemoryPressureLevels) {
    struct Case {
        const char* pressure;  // /proc/pressure/memory, or null for a kernel without it
        std::uint64_t availableKB;
        Integer level;
    };
    // A round total makes the shares easy to read: 150000 kB is 15 %, 50000 kB is 5 %.
    const std::uint64_t totalKB = 1000000;
    // The level is the worse of two signs. The "some" avg10 stall gives 2 from 10 and 4 from 40;
    // available memory gives 2 below 15 % and 4 below 5 %, so exactly 150000 is still 1 and
    // exactly 50000 still 2. Without a readable "some" line, memory decides alone, and a "full"
    // line does not replace it.
    const std::vector<Case> cases = {
        {"some avg10=0.00 avg60=0.00 avg300=0.00 total=0\n", 500000, 1},
        {"some avg10=9.99 avg60=0.00 avg300=0.00 total=0\n", 150000, 1},
        {"some avg10=10.00 avg60=0.00 avg300=0.00 total=0\n", 500000, 2},
        {"some avg10=0.00 avg60=0.00 avg300=0.00 total=0\n", 149999, 2},
        {"some avg10=39.99 avg60=0.00 avg300=0.00 total=0\n", 50000, 2},
        {"some avg10=40.00 avg60=0.00 avg300=0.00 total=0\n", 500000, 4},
        {"some avg10=0.00 avg60=0.00 avg300=0.00 total=0\n", 49999, 4},
        {nullptr, 500000, 1},
        {nullptr, 100000, 2},
        {nullptr, 10000, 4},
        {"some avg10=garbage\n", 500000, 1},
        {"full avg10=90.00 avg60=0.00 avg300=0.00 total=0\n", 500000, 1},
    };
    for (const auto& c : cases) {
        test::FixtureTree tree;
        tree.write("/proc/meminfo", "MemTotal: " + std::to_string(totalKB) + " kB\nMemAvailable: " +
                                        std::to_string(c.availableKB) + " kB\n");
        if (c.pressure) tree.write("/proc/pressure/memory", c.pressure);
        EXPECT_EQ(LinuxSysctl(tree.root()).integer("kern.memorystatus_vm_pressure_level"), c.level)
            << (c.pressure ? c.pressure : "no pressure file") << " available " << c.availableKB;
    }
    // With no memory figures and no stall figures there is no level, not the normal level 1.
    EXPECT_EQ(LinuxSysctl("/nonexistent-root").integer("kern.memorystatus_vm_pressure_level"), std::nullopt);
    EXPECT_EQ(LinuxSysctl(test::fixtureRoot("desktop")).integer("kern.memorystatus_vm_pressure_level"), 2);
    EXPECT_EQ(LinuxSysctl(test::fixtureRoot("vm")).integer("kern.memorystatus_vm_pressure_level"), 2);
}

TEST(LinuxSysctl, MemoryStallUnderADecimalCommaLocale) {
    test::CommaDecimalLocale comma;
    if (!comma.active()) GTEST_SKIP() << "localedef could not build a decimal-comma locale";
    test::FixtureTree tree;
    // Half the memory is available, which by itself means level 1, so a 4 can come from the stall
    // alone. If 45.50 were rejected because of its point, the answer would drop to 1.
    tree.write("/proc/meminfo", "MemTotal: 1000000 kB\nMemAvailable: 500000 kB\n");
    tree.write("/proc/pressure/memory", "some avg10=45.50 avg60=0.00 avg300=0.00 total=0\n");
    EXPECT_EQ(LinuxSysctl(tree.root()).integer("kern.memorystatus_vm_pressure_level"), 4);
}

}  // namespace
}  // namespace velvane::platform
