/*
 * Checks how LinuxRegistry answers IOKit class names and power source queries from Linux's /proc
 * and /sys files. Disks, graphics cards and the battery come back as dictionaries under IOKit's
 * keys, so the tests mostly build a tree, change a few files, and look up single keys. An answer
 * has three levels that are kept apart: no value when the source cannot be read, an empty list
 * when there is no such device, and a dictionary that lacks the keys whose figures are unusable.
 * Battery tests read both the AppleSmartBattery service and the power source description, which
 * draw on the same BAT0 files.
 */
#include <gtest/gtest.h>

#include "support/FixtureTree.h"
#include "platform/linux/LinuxRegistry.h"

namespace velvane::platform {
namespace {

// Gives nullopt both for a missing key and for a value of another type. Tests that need the key to
// be absent therefore compare lookup() with nullptr instead.
std::optional<std::int64_t> integerAt(const RegistryDictionary& table, std::string_view key) {
    const auto* value = lookup(table, key);
    const auto* integer = value ? value->get<std::int64_t>() : nullptr;
    return integer ? std::optional(*integer) : std::nullopt;
}

// Comparing the result with false fails when the key is missing, because an empty optional is not
// equal to false.
std::optional<bool> boolAt(const RegistryDictionary& table, std::string_view key) {
    const auto* value = lookup(table, key);
    const auto* boolean = value ? value->get<bool>() : nullptr;
    return boolean ? std::optional(*boolean) : std::nullopt;
}

// Uses EXPECT_TRUE because GoogleTest's ASSERT macros return without a value and so cannot stand
// in a function that returns one. After a failure the caller gets the first battery or an empty
// dictionary, and its own checks go on. The result is a copy, so the registry may be a temporary.
RegistryDictionary onlyBattery(const LinuxRegistry& registry) {
    const auto batteries = registry.matchingServices("AppleSmartBattery");
    EXPECT_TRUE(batteries && batteries->size() == 1);
    return batteries && !batteries->empty() ? batteries->front() : RegistryDictionary{};
}

// Each description is itself optional, so the list, its size and its one entry are checked in that
// order before the entry is dereferenced.
RegistryDictionary onlyDescription(const LinuxRegistry& registry) {
    const auto descriptions = registry.powerSourceDescriptions();
    EXPECT_TRUE(descriptions && descriptions->size() == 1 && descriptions->front());
    return descriptions && !descriptions->empty() && descriptions->front() ? *descriptions->front()
                                                                             : RegistryDictionary{};
}

TEST(LinuxRegistry, BlockStorageDriversAreTheWholeDisks) {
    const LinuxRegistry registry(test::fixtureRoot("laptop"));
    const auto drivers = registry.matchingServices("IOBlockStorageDriver");
    ASSERT_TRUE(drivers);
    // nvme0n1, sda, mmcblk0; not their partitions, dm-0, loop0 or zram0.
    ASSERT_EQ(drivers->size(), 3u);
    // In the order the drivers are returned, which the loop relies on. Sectors count 512 bytes:
    // 41234568 of them are 21112098816 bytes, more than 32 bits hold, hence the 64-bit arrays.
    const std::int64_t sectorsRead[] = {41234568, 567890, 20000};
    const std::int64_t sectorsWritten[] = {30000000, 11111, 222};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto* statistics = lookup((*drivers)[i], "Statistics")->get<RegistryDictionary>();
        ASSERT_TRUE(statistics);
        EXPECT_EQ(integerAt(*statistics, "Bytes (Read)"), sectorsRead[i] * 512);
        EXPECT_EQ(integerAt(*statistics, "Bytes (Write)"), sectorsWritten[i] * 512);
    }
}

TEST(LinuxRegistry, DiskStatisticsOfMalformedLinesAreLeftOut) {
    test::FixtureTree tree("vm");
    // After the name come reads, merged reads, sectors read, read time, then the same four for
    // writes. In the second line "x" stands where the sectors read belong and 600 where the
    // sectors written do.
    tree.write("/proc/diskstats",
               " 254 0 vda 1 2\n"                                  // truncated
               " 254 0 vda 20000 1 x 3 4 5 600 7 0 8 9\n"          // sectors read garbled
               " 254 0 ../vda 1 2 3 4 5 6 7 8 9 10 11\n");         // not a disk name
    const auto drivers = LinuxRegistry(tree.root()).matchingServices("IOBlockStorageDriver");
    ASSERT_TRUE(drivers);
    // The one driver comes from the second line: a garbled field costs its own key, whereas a
    // truncated line or a bad name costs the whole disk.
    ASSERT_EQ(drivers->size(), 1u);
    const auto* statistics = lookup(drivers->front(), "Statistics")->get<RegistryDictionary>();
    EXPECT_EQ(lookup(*statistics, "Bytes (Read)"), nullptr);
    EXPECT_EQ(integerAt(*statistics, "Bytes (Write)"), 600 * 512);

    tree.remove("/proc/diskstats");
    // Without the file the answer is no value, which differs from an empty list of disks.
    EXPECT_EQ(LinuxRegistry(tree.root()).matchingServices("IOBlockStorageDriver"), std::nullopt);
}

TEST(LinuxRegistry, AcceleratorsAreTheGraphicsCards) {
    const auto desktop = LinuxRegistry(test::fixtureRoot("desktop")).matchingServices("IOAccelerator");
    ASSERT_TRUE(desktop);
    ASSERT_EQ(desktop->size(), 2u) << "card0 and card1, not the connector card0-DP-1";
    const auto* statistics = lookup((*desktop)[0], "PerformanceStatistics")->get<RegistryDictionary>();
    ASSERT_TRUE(statistics);
    EXPECT_EQ(integerAt(*statistics, "Device Utilization %"), 37);
    // A card without statistics still counts as an accelerator, with an empty dictionary.
    EXPECT_TRUE((*desktop)[1].empty());

    const auto vm = LinuxRegistry(test::fixtureRoot("vm")).matchingServices("IOAccelerator");
    // A machine without a card answers with an empty list, not with a missing one.
    ASSERT_TRUE(vm);
    EXPECT_TRUE(vm->empty());
}

TEST(LinuxRegistry, BatteryReportingEnergyIsConvertedToCharge) {
    const LinuxRegistry registry(test::fixtureRoot("laptop"));
    const auto battery = onlyBattery(registry);
    // energy (µWh) × 1000 / voltage_min_design 7 600 000 µV.
    EXPECT_EQ(integerAt(battery, "DesignCapacity"), 6710);
    // Worked the same way, 45 980 000 µWh gives 6050 mAh; the 30 347 000 µWh present give 3993.03,
    // cut to 3993.
    EXPECT_EQ(integerAt(battery, "AppleRawMaxCapacity"), 6050);
    EXPECT_EQ(integerAt(battery, "AppleRawCurrentCapacity"), 3993);
    // With a usable percentage, CurrentCapacity and MaxCapacity are on a scale of 100, while the
    // AppleRaw keys stay in mAh.
    EXPECT_EQ(integerAt(battery, "CurrentCapacity"), 66);
    EXPECT_EQ(integerAt(battery, "MaxCapacity"), 100);
    EXPECT_EQ(integerAt(battery, "CycleCount"), 187);
    EXPECT_EQ(lookup(battery, "Temperature"), nullptr);
    EXPECT_EQ(boolAt(battery, "ExternalConnected"), false);
    EXPECT_EQ(boolAt(battery, "IsCharging"), false);

    const auto description = onlyDescription(registry);
    EXPECT_EQ(boolAt(description, "Is Charged"), false);
    // 30 347 000 µWh at 6 840 000 µW.
    EXPECT_EQ(integerAt(description, "Time to Empty"), 266);
    // -1 stands for no estimate; the key is present all the same.
    EXPECT_EQ(integerAt(description, "Time to Full Charge"), -1);
    EXPECT_EQ(lookup(description, "BatteryHealthCondition"), nullptr);
}

TEST(LinuxRegistry, BatteryReportingChargeAndCurrent) {
    test::FixtureTree tree("laptop");
    const std::string battery = "/sys/class/power_supply/BAT0/";
    // With the energy files gone the charge files must serve, and without "capacity" there is no
    // percentage to prefer.
    for (auto file : {"energy_full_design", "energy_full", "energy_now", "power_now", "capacity"}) {
        tree.remove(battery + file);
    }
    // The charge files count in µAh, so 5000000 becomes 5000 mAh with no voltage involved.
    tree.write(battery + "charge_full_design", "5000000\n");
    tree.write(battery + "charge_full", "4500000\n");
    tree.write(battery + "charge_now", "2250000\n");
    tree.write(battery + "current_now", "-1500000\n");  // some drivers sign the discharge
    tree.write(battery + "temp", "315\n");
    const LinuxRegistry registry(tree.root());
    const auto properties = onlyBattery(registry);
    EXPECT_EQ(integerAt(properties, "DesignCapacity"), 5000);
    EXPECT_EQ(integerAt(properties, "AppleRawMaxCapacity"), 4500);
    EXPECT_EQ(integerAt(properties, "AppleRawCurrentCapacity"), 2250);
    EXPECT_EQ(integerAt(properties, "CurrentCapacity"), 2250) << "without a capacity percent: mAh";
    // Both capacities switch to mAh together, so that their ratio still holds: 2250 of 4500 is
    // half.
    EXPECT_EQ(integerAt(properties, "MaxCapacity"), 4500);
    // The file counts tenths of a degree and the key hundredths: 315 is 31.5 °C, hence 3150.
    EXPECT_EQ(integerAt(properties, "Temperature"), 3150);
    // 2250000 µAh at 1500000 µA last 1.5 hours. The sign of the current must be dropped, or the
    // time would come out negative.
    EXPECT_EQ(integerAt(onlyDescription(registry), "Time to Empty"), 90);
}

TEST(LinuxRegistry, EnergyWithoutDesignVoltageUsesThePresentVoltage) {
    test::FixtureTree tree("laptop");
    tree.remove("/sys/class/power_supply/BAT0/voltage_min_design");
    // Gives 6278 mAh at the present 8.123 V. The ll suffix keeps the product, 51 000 000 000, out
    // of 32-bit arithmetic.
    EXPECT_EQ(integerAt(onlyBattery(LinuxRegistry(tree.root())), "DesignCapacity"), 51000000ll * 1000 / 8123000);
    // Now neither voltage is left, so energy cannot become charge and the key is missing; the
    // percentage needs no voltage and stays.
    tree.remove("/sys/class/power_supply/BAT0/voltage_now");
    const auto battery = onlyBattery(LinuxRegistry(tree.root()));
    EXPECT_EQ(lookup(battery, "DesignCapacity"), nullptr);
    EXPECT_EQ(integerAt(battery, "CurrentCapacity"), 66);
}

TEST(LinuxRegistry, StatusDecidesChargingChargedAndTheTimes) {
    struct Case {
        const char* status;
        // Without a value no threshold file is written.
        std::optional<const char*> threshold;
        bool isCharging, isCharged;
        // In minutes, or -1 for no estimate. Discharging fills the first and charging the second;
        // the other statuses leave both at -1.
        std::int64_t toEmpty, toFull;
    };
    // For the charging row, 15 633 000 µWh at 6 840 000 µW take 137.1 minutes. "Not charging"
    // counts as charged when the battery's 66 % has passed the threshold of 60, but not with a
    // threshold of 80 or with none.
    const std::vector<Case> cases = {
        {"Discharging", std::nullopt, false, false, 266, -1},
        // (45 980 000 - 30 347 000) µWh at 6 840 000 µW.
        {"Charging", std::nullopt, true, false, -1, 137},
        {"Full", std::nullopt, false, true, -1, -1},
        // Held at the charge limit the user set (the battery is at 66 %).
        {"Not charging", "60", false, true, -1, -1},
        {"Not charging", "80", false, false, -1, -1},
        {"Not charging", std::nullopt, false, false, -1, -1},
        {"Unknown", std::nullopt, false, false, -1, -1},
    };
    for (const auto& c : cases) {
        test::FixtureTree tree("laptop");
        tree.write("/sys/class/power_supply/BAT0/status", std::string(c.status) + "\n");
        if (c.threshold) tree.write("/sys/class/power_supply/BAT0/charge_control_end_threshold", *c.threshold);
        const LinuxRegistry registry(tree.root());
        EXPECT_EQ(boolAt(onlyBattery(registry), "IsCharging"), c.isCharging) << c.status;
        const auto description = onlyDescription(registry);
        EXPECT_EQ(boolAt(description, "Is Charged"), c.isCharged) << c.status;
        EXPECT_EQ(integerAt(description, "Time to Empty"), c.toEmpty) << c.status;
        EXPECT_EQ(integerAt(description, "Time to Full Charge"), c.toFull) << c.status;
    }
}

TEST(LinuxRegistry, TheKernelsOwnEstimatesComeFirst) {
    test::FixtureTree tree("laptop");
    // The kernel gives seconds, so 7200 becomes 120 minutes and replaces the 266 that energy and
    // power would yield.
    tree.write("/sys/class/power_supply/BAT0/time_to_empty_now", "7200\n");
    EXPECT_EQ(integerAt(onlyDescription(LinuxRegistry(tree.root())), "Time to Empty"), 120);
    tree.write("/sys/class/power_supply/BAT0/status", "Charging\n");
    tree.write("/sys/class/power_supply/BAT0/time_to_full_now", "0\n");  // unknown
    // The zero estimate above makes the registry fall back on energy over power. Zero power takes
    // that away too; with the fixture's own power the answer would be 137.
    tree.write("/sys/class/power_supply/BAT0/power_now", "0\n");
    EXPECT_EQ(integerAt(onlyDescription(LinuxRegistry(tree.root())), "Time to Full Charge"), -1);
}

TEST(LinuxRegistry, ExternalPowerFromTheChargersElseTheBatteryStatus) {
    struct Case {
        const char* name;
        // Takes a const tree, so the generic lambdas below deduce a const reference; the tree's
        // write and remove are callable on it.
        std::function<void(const test::FixtureTree&)> setUp;
        bool connected;
    };
    const std::string supplies = "/sys/class/power_supply/";
    // In the first two cases the battery's status stays as the fixture has it, discharging, so a
    // charger that is online outweighs it. The status decides once both chargers are removed:
    // discharging means no external power, not charging means there is some.
    const std::vector<Case> cases = {
        {"adapter online", [&](auto& tree) { tree.write(supplies + "AC/online", "1\n"); }, true},
        {"USB-C charger online", [&](auto& tree) { tree.write(supplies + "ucsi-source-psy-USBC000:001/online", "1\n"); }, true},
        {"no charger, discharging",
         [&](auto& tree) { tree.remove(supplies + "AC"); tree.remove(supplies + "ucsi-source-psy-USBC000:001"); }, false},
        {"no charger, not charging",
         [&](auto& tree) {
             tree.remove(supplies + "AC");
             tree.remove(supplies + "ucsi-source-psy-USBC000:001");
             tree.write(supplies + "BAT0/status", "Not charging\n");
         }, true},
    };
    for (const auto& [name, setUp, connected] : cases) {
        test::FixtureTree tree("laptop");
        setUp(tree);
        EXPECT_EQ(boolAt(onlyBattery(LinuxRegistry(tree.root())), "ExternalConnected"), connected) << name;
    }
}

TEST(LinuxRegistry, HealthIsAConditionOnlyWhenTheBatteryNeedsService) {
    struct Case {
        const char* health;
        std::optional<std::string> condition;
    };
    // Overheat and Cold yield no condition, like Good and Unknown. The other three texts come
    // through unchanged, without the newline of the file.
    for (const auto& [health, condition] : {Case{"Good", std::nullopt}, Case{"Unknown", std::nullopt},
                                             Case{"Overheat", std::nullopt}, Case{"Cold", std::nullopt},
                                             Case{"Dead", "Dead"}, Case{"Calibration required", "Calibration required"},
                                             Case{"Over voltage", "Over voltage"}}) {
        test::FixtureTree tree("laptop");
        tree.write("/sys/class/power_supply/BAT0/health", std::string(health) + "\n");
        const auto description = onlyDescription(LinuxRegistry(tree.root()));
        const auto* value = lookup(description, "BatteryHealthCondition");
        // A value that is not a string would read as no condition here.
        const auto* text = value ? value->get<std::string>() : nullptr;
        EXPECT_EQ(text ? std::optional(*text) : std::nullopt, condition) << health;
    }
}

TEST(LinuxRegistry, NoSystemBatteryNoServiceAndNoPowerSource) {
    struct Case {
        const char* name;
        std::function<void(const test::FixtureTree&)> setUp;
    };
    const std::vector<Case> cases = {
        {"battery slot empty", [](auto& tree) { tree.write("/sys/class/power_supply/BAT0/present", "0\n"); }},
        {"battery gone", [](auto& tree) { tree.remove("/sys/class/power_supply/BAT0"); }},
        {"no power supplies", [](auto& tree) { tree.remove("/sys/class/power_supply"); }},
    };
    for (const auto& [name, setUp] : cases) {
        test::FixtureTree tree("laptop");
        setUp(tree);
        const LinuxRegistry registry(tree.root());
        // The expected value is a list that is there but empty; an answer of no value would not be
        // equal to it.
        EXPECT_EQ(registry.matchingServices("AppleSmartBattery"), std::vector<RegistryDictionary>{}) << name;
        EXPECT_EQ(registry.powerSourceDescriptions(), std::vector<std::optional<RegistryDictionary>>{}) << name;
    }
    // A fixture that has no battery from the start must answer like the edited laptop.
    EXPECT_EQ(LinuxRegistry(test::fixtureRoot("desktop")).matchingServices("AppleSmartBattery"),
              std::vector<RegistryDictionary>{});
}

TEST(LinuxRegistry, MalformedBatteryFiguresAreLeftOut) {
    test::FixtureTree tree("laptop");
    const std::string battery = "/sys/class/power_supply/BAT0/";
    // Each figure is unusable in its own way: above 100 %, negative, not a number, and a
    // temperature of some ten million degrees. One bad figure must not take the others with it, so
    // the battery itself is still reported.
    tree.write(battery + "capacity", "150\n");
    tree.write(battery + "cycle_count", "-1\n");
    tree.write(battery + "energy_full_design", "lots\n");
    tree.write(battery + "temp", "99999999\n");
    const auto properties = onlyBattery(LinuxRegistry(tree.root()));
    EXPECT_EQ(lookup(properties, "DesignCapacity"), nullptr);
    EXPECT_EQ(lookup(properties, "CycleCount"), nullptr);
    EXPECT_EQ(lookup(properties, "Temperature"), nullptr);
    EXPECT_EQ(integerAt(properties, "CurrentCapacity"), 3993) << "capacity 150 % is no percentage: mAh";
}

TEST(LinuxRegistry, GarbledChargeFiguresGiveNoTimeEstimate) {
    struct Case {
        const char* status;
        // Written to energy_now; the next two go to energy_full and power_now.
        const char* now;
        const char* full;
        const char* power;
    };
    // Overflow of a signed difference is undefined in C++, so the figures have to be checked
    // before the subtraction. The later rows fit in 64 bits but are just as wrong: -10 of 45980000
    // would pass for a plausible 403 minutes, and -30347000 while discharging would give -266.
    const std::vector<Case> cases = {
        // What is left to charge does not fit a 64-bit difference.
        {"Charging", "9223372036854775807", "-10", "9223372036854775807"},
        {"Charging", "-9223372036854775807", "9223372036854775807", "1000000"},
        {"Charging", "-10", "45980000", "6840000"},
        {"Discharging", "-30347000", "45980000", "6840000"},
        {"Charging", "30347000", "-45980000", "6840000"},
    };
    for (const auto& c : cases) {
        test::FixtureTree tree("laptop");
        const std::string battery = "/sys/class/power_supply/BAT0/";
        tree.write(battery + "status", std::string(c.status) + "\n");
        tree.write(battery + "energy_now", c.now);
        tree.write(battery + "energy_full", c.full);
        tree.write(battery + "power_now", c.power);
        const auto description = onlyDescription(LinuxRegistry(tree.root()));
        // Both times are checked whatever the status, so that a bad figure cannot surface as the
        // other estimate.
        EXPECT_EQ(integerAt(description, "Time to Empty"), -1) << c.status << " " << c.now << " of " << c.full;
        EXPECT_EQ(integerAt(description, "Time to Full Charge"), -1) << c.status << " " << c.now << " of " << c.full;
    }
}

TEST(LinuxRegistry, OtherClassesHaveNoServices) {
    // An unknown class is answered with an empty list, as a known class without devices is.
    EXPECT_EQ(LinuxRegistry(test::fixtureRoot("laptop")).matchingServices("IOUSBDevice"),
              std::vector<RegistryDictionary>{});
}

}  // namespace
}  // namespace velvane::platform
