/*
 * Drives the battery side of SamplerReaders against an in-memory machine whose registry the tests
 * fill by hand. Two inputs feed the readers: the AppleSmartBattery service, which gives
 * capacities, temperature, flags and percentage, and the list of power sources, which gives the
 * time text and the health condition. The tests check the static helpers and the single reads,
 * then refreshBattery, which joins both inputs into the record that cachedBattery returns. The
 * registry is consulted at call time, so a test changes it and calls again on the same readers.
 */
#include <gtest/gtest.h>

#include "telemetry/SamplerReaders.h"

namespace velvane {
namespace {

using platform::RegistryDictionary;

class BatteryReaders : public testing::Test {
protected:
    // Declared before the readers, because members are built in declaration order and the readers
    // are made from machine.machine().
    platform::InMemoryMachine machine;
    SamplerReaders readers{machine.machine()};

    // Replaces the whole service list with one entry, so a key set by an earlier call in the same
    // test is gone unless it is given again.
    void setBattery(RegistryDictionary properties) {
        machine.registry.services["AppleSmartBattery"] = {std::move(properties)};
    }
    // Leaves exactly one source, with a description. The nested optionals keep three other states
    // apart: no answer at all, an empty list, and a source that has no description.
    void setPowerSource(RegistryDictionary description) {
        machine.registry.powerSources = std::vector<std::optional<RegistryDictionary>>{std::move(description)};
    }
};

// Splits by 60 and leaves out a zero part: 125 is 2 h and 5 min, 60 is just "1h". Zero itself
// still needs a text and gives "0m", and a negative value stays in the minutes form.
TEST_F(BatteryReaders, FormatMinutes) {
    struct Case {
        int minutes;
        const char* text;
    };
    for (auto [minutes, text] : {Case{0, "0m"}, Case{59, "59m"}, Case{60, "1h"}, Case{61, "1h 1m"},
                                  Case{125, "2h 5m"}, Case{600, "10h"}, Case{-5, "-5m"}}) {
        EXPECT_EQ(SamplerReaders::formatMinutes(minutes), text) << minutes;
    }
}

// On battery the text comes from "Time to Empty" and the charged flag is ignored. On power, 100 %
// or a true "Is Charged" gives "Fully Charged", and otherwise "Time to Full Charge" decides.
TEST_F(BatteryReaders, TimeRemainingTexts) {
    struct Case {
        const char* name;
        bool onBattery;
        int percentage;
        RegistryDictionary description;
        std::string text;
    };
    // An estimate counts when it is a number that is not negative: 95 becomes 1h 35m, while -1, a
    // missing key and the text "95" read as still estimating. "Is Charged" has to be a real
    // boolean, so the integer 1 does not make a 99 % battery full.
    const std::vector<Case> cases = {
        {"on battery", true, 50, {{"Time to Empty", 95}}, "1h 35m remaining"},
        {"on battery, not estimated", true, 50, {{"Time to Empty", -1}}, "Estimating\u2026"},
        {"on battery, no estimate", true, 50, {}, "Estimating\u2026"},
        {"on battery, estimate of another kind", true, 50, {{"Time to Empty", "95"}}, "Estimating\u2026"},
        {"on battery at 100 % and charged", true, 100, {{"Is Charged", true}, {"Time to Empty", 300}}, "5h remaining"},
        {"on power at 100 %", false, 100, {}, "Fully Charged"},
        {"on power at 99 %", false, 99, {{"Time to Full Charge", 5}}, "Full in 5m"},
        {"on power at 80 % filling", false, 80, {{"Time to Full Charge", 45}}, "Full in 45m"},
        {"on power at 80 % and charged", false, 80, {{"Is Charged", true}}, "Fully Charged"},
        {"on power at 100 %, not charged", false, 100, {{"Is Charged", false}}, "Fully Charged"},
        {"on power at 99 %, not charged", false, 99, {{"Is Charged", false}}, "Estimating\u2026"},
        {"on power, charged of another kind", false, 99, {{"Is Charged", 1}}, "Estimating\u2026"},
        {"on power, not estimated", false, 50, {{"Time to Full Charge", -1}}, "Estimating\u2026"},
    };
    for (const auto& c : cases) {
        setPowerSource(c.description);
        EXPECT_EQ(readers.batteryTimeRemaining(c.onBattery, c.percentage), c.text) << c.name;
    }
}

// With no described source the answer is a dash, which also wins over "Fully Charged" at 100 % on
// power. An empty description is different: the table above gets its text from the percentage in
// that case.
TEST_F(BatteryReaders, TimeRemainingWithoutPowerSources) {
    machine.registry.powerSources.reset();
    EXPECT_EQ(readers.batteryTimeRemaining(false, 100), "\u2014");
    machine.registry.powerSources = std::vector<std::optional<RegistryDictionary>>{};
    EXPECT_EQ(readers.batteryTimeRemaining(true, 50), "\u2014");
    machine.registry.powerSources = std::vector<std::optional<RegistryDictionary>>{std::nullopt};
    EXPECT_EQ(readers.batteryTimeRemaining(true, 50), "\u2014");
    // A source without a description is passed over.
    machine.registry.powerSources = std::vector<std::optional<RegistryDictionary>>{
        std::nullopt, RegistryDictionary{{"Time to Empty", 30}}};
    // The 30 minutes come from the second source, so the search goes on after an entry without a
    // description.
    EXPECT_EQ(readers.batteryTimeRemaining(true, 50), "30m remaining");
}

TEST_F(BatteryReaders, RegistryCapacitiesPreferTheRawFigures) {
    // Both the raw and the plain capacity keys are present and the raw ones win: 4600 over 100,
    // and 2300 over 50. The last field is the opposite of ExternalConnected, so a connected
    // battery reads as not on battery.
    setBattery({{"DesignCapacity", 5000}, {"AppleRawMaxCapacity", 4600}, {"MaxCapacity", 100},
                {"AppleRawCurrentCapacity", 2300}, {"CurrentCapacity", 50}, {"CycleCount", 321},
                {"Temperature", 3150}, {"ExternalConnected", true}});
    EXPECT_EQ(readers.readBatteryRegistry(),
              (SamplerReaders::BatteryRegistryReading{5000, 4600, 2300, 321, 31.5, false}));

    // A raw key of the wrong kind counts as absent: the text "4600" is passed over and MaxCapacity
    // supplies 4500. Keys that are missing altogether become empty optionals, not zeros.
    setBattery({{"MaxCapacity", 4500}, {"CurrentCapacity", 4000.7}, {"AppleRawMaxCapacity", "4600"},
                {"ExternalConnected", false}});
    const auto reading = readers.readBatteryRegistry();
    EXPECT_EQ(reading.maxmAh, 4500);
    EXPECT_EQ(reading.currentmAh, 4000) << "a real number's integer value";
    EXPECT_EQ(reading.designmAh, std::nullopt);
    EXPECT_EQ(reading.temperatureC, std::nullopt);
    EXPECT_TRUE(reading.isOnBattery);
}

// Finite numbers beyond the range of int stop at its limits, and fractions are cut toward zero, so
// -2.9 gives -2. Infinity is treated like not-a-number and gives nothing, unlike the finite 1e300.
// A boolean is not taken for the number 1.
TEST_F(BatteryReaders, RegistryNumbersOutsideAnIntAreClampedAndNotANumberIsNone) {
    struct Case {
        platform::RegistryValue value;
        std::optional<int> capacity;
    };
    const std::vector<Case> cases = {
        {1e300, std::numeric_limits<int>::max()}, {-1e300, std::numeric_limits<int>::min()},
        {std::numeric_limits<double>::quiet_NaN(), std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {std::int64_t{1} << 40, std::numeric_limits<int>::max()}, {-2.9, -2}, {true, std::nullopt},
    };
    for (const auto& [value, capacity] : cases) {
        setBattery({{"DesignCapacity", value}});
        EXPECT_EQ(readers.readBatteryRegistry().designmAh, capacity);
    }
}

// Nonzero numbers are true, and 0.5 shows that a real is compared with zero before any rounding to
// an integer. Text, tables and missing keys are false, even the text "Yes".
TEST_F(BatteryReaders, RegistryBooleansAcceptNumbers) {
    struct Case {
        const char* name;
        std::optional<platform::RegistryValue> value;
        bool result;
    };
    const std::vector<Case> cases = {
        {"true", true, true}, {"false", false, false}, {"one", 1, true}, {"zero", 0, false},
        {"real", 0.5, true}, {"text", "Yes", false}, {"missing", std::nullopt, false},
        {"table", RegistryDictionary{}, false},
    };
    for (const auto& c : cases) {
        RegistryDictionary entry;
        // The missing case leaves the table empty, which tests an absent key and not a key with an
        // odd value.
        if (c.value) entry.emplace("ExternalConnected", *c.value);
        EXPECT_EQ(SamplerReaders::readRegistryBool("ExternalConnected", entry), c.result) << c.name;
    }
}

TEST_F(BatteryReaders, TemperatureInHundredthsOfADegree) {
    EXPECT_EQ(SamplerReaders::readBatteryTemperature({{"Temperature", 3150}}), 31.5);
    // Exact comparison works here: 2999.0 / 100 is correctly rounded to the double nearest 29.99,
    // which is also what the literal means.
    EXPECT_EQ(SamplerReaders::readBatteryTemperature({{"Temperature", 2999.0}}), 29.99);
    EXPECT_EQ(SamplerReaders::readBatteryTemperature({{"Temperature", "31"}}), std::nullopt);
    EXPECT_EQ(SamplerReaders::readBatteryTemperature({}), std::nullopt);
}

// The quotient is cut, not rounded: 2 of 3 gives 66. A missing value, a real number or a maximum
// that is not positive gives 100.
TEST_F(BatteryReaders, PercentageFromCurrentOverMaxCapacity) {
    struct Case {
        std::optional<platform::RegistryValue> current, max;
        int percentage;
    };
    // 29 of 100 guards the order of the arithmetic: in doubles 0.29 * 100 is slightly below 29 and
    // would be cut to 28. The row with 2^62 would overflow 64 bits when multiplied by 100, and the
    // expected result is the int maximum.
    const std::vector<Case> cases = {
        {50, 0, 100}, {67, 100, 67}, {2, 3, 66}, {29, 100, 29}, {4500, 4500, 100},
        {std::nullopt, 100, 100}, {50, std::nullopt, 100}, {50.0, 100, 100}, {50, -1, 100},
        {std::int64_t{1} << 62, 1, std::numeric_limits<int>::max()},
    };
    for (const auto& c : cases) {
        RegistryDictionary battery;
        if (c.current) battery.emplace("CurrentCapacity", *c.current);
        if (c.max) battery.emplace("MaxCapacity", *c.max);
        setBattery(battery);
        EXPECT_EQ(readers.readBatteryState().percentage, c.percentage);
    }
}

// Unlike ExternalConnected, IsCharging has to be a boolean to count: the integer 0 does not mean
// false here and leaves the default of true. The condition comes from the power source, not from
// the battery service.
TEST_F(BatteryReaders, ChargingFlagAndCondition) {
    setBattery({{"IsCharging", false}});
    setPowerSource({{"BatteryHealthCondition", "Service Recommended"}});
    EXPECT_EQ(readers.readBatteryState(),
              (SamplerReaders::BatteryStateReading{100, false, true, "Service Recommended"}));

    setBattery({{"IsCharging", 0}});
    setPowerSource({{"BatteryHealthCondition", ""}});
    EXPECT_EQ(readers.readBatteryState(), (SamplerReaders::BatteryStateReading{100, true, true, std::nullopt}))
        << "a charging flag that is no boolean reads as charging; an empty condition is none";

    machine.registry.powerSources.reset();
    EXPECT_EQ(readers.readBatteryState().condition, std::nullopt);
}

// Without the service the record takes fixed fallbacks: 100 %, charging, not on battery. The
// on-battery flag must not come from a missing ExternalConnected here, since a missing key reads
// as false and false means on battery.
TEST_F(BatteryReaders, NoBatteryService) {
    machine.registry.powerSources.reset();
    readers.refreshBattery();
    const auto& battery = readers.cachedBattery();
    EXPECT_FALSE(battery.hasBattery);
    EXPECT_FALSE(battery.isOnBattery);
    EXPECT_TRUE(battery.isCharging);
    EXPECT_EQ(battery.percentage, 100);
    EXPECT_EQ(battery.designmAh, std::nullopt);
    EXPECT_EQ(battery.maxmAh, std::nullopt);
    EXPECT_EQ(battery.currentmAh, std::nullopt);
    EXPECT_EQ(battery.cycleCount, std::nullopt);
    EXPECT_EQ(battery.temperatureC, std::nullopt);
    EXPECT_EQ(battery.timeRemaining, "\u2014");

    // A lookup that fails outright has to end in the same no-battery record as one that finds
    // nothing.
    machine.registry.failingClasses.insert("AppleSmartBattery");
    readers.refreshBattery();
    EXPECT_FALSE(readers.cachedBattery().hasBattery);
}

TEST_F(BatteryReaders, RefreshFillsTheCachedRecord) {
    EXPECT_EQ(readers.cachedBattery(), SamplerReaders::CachedBattery{}) << "before the first refresh";
    // The initial text has three full stops, while batteryTimeRemaining answers with the single
    // ellipsis character, so the two strings do not compare equal.
    EXPECT_EQ(readers.cachedBattery().timeRemaining, "Estimating...");

    // The mAh figures come from the raw keys, and the percentage from CurrentCapacity over
    // MaxCapacity, 50 of 100. ExternalConnected false selects "Time to Empty" for the text.
    setBattery({{"DesignCapacity", 5000}, {"AppleRawMaxCapacity", 4600}, {"AppleRawCurrentCapacity", 2300},
                {"CurrentCapacity", 50}, {"MaxCapacity", 100}, {"CycleCount", 12}, {"Temperature", 3620},
                {"ExternalConnected", false}, {"IsCharging", false}});
    setPowerSource({{"Time to Empty", 95}, {"BatteryHealthCondition", "Check Battery"}});
    readers.refreshBattery();
    // Starts from the default record and sets the fields that should change, so the comparison
    // also covers a field left untouched by mistake.
    SamplerReaders::CachedBattery expected;
    expected.designmAh = 5000;
    expected.maxmAh = 4600;
    expected.currentmAh = 2300;
    expected.cycleCount = 12;
    expected.temperatureC = 36.2;
    expected.condition = "Check Battery";
    expected.isOnBattery = true;
    expected.percentage = 50;
    expected.timeRemaining = "1h 35m remaining";
    expected.isCharging = false;
    expected.hasBattery = true;
    EXPECT_EQ(readers.cachedBattery(), expected);

    // Plugged in, filling: the text follows the registry's on-battery flag and the percentage.
    setBattery({{"CurrentCapacity", 80}, {"MaxCapacity", 100}, {"ExternalConnected", true}, {"IsCharging", true}});
    setPowerSource({{"Time to Full Charge", 45}, {"Is Charged", false}});
    readers.refreshBattery();
    EXPECT_EQ(readers.cachedBattery().timeRemaining, "Full in 45m");
    EXPECT_EQ(readers.cachedBattery().maxmAh, 100) << "without raw figures the registry's MaxCapacity";
    // The earlier "Check Battery" must not survive: a refresh replaces old values even when the
    // new reading has none.
    EXPECT_EQ(readers.cachedBattery().condition, std::nullopt);
}

}  // namespace
}  // namespace velvane
