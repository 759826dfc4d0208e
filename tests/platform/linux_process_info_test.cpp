/*
 * Checks the figures LinuxProcessInfo reads from files below a root directory: memory, uptime,
 * thermal state and low-power mode. Tests read a named fixture as it stands, or edit files in a
 * FixtureTree and compare the answer before and after. Several tests build a new reader after an
 * edit, while those about repeated readings keep one reader alive across edits, since what it
 * remembers is the point there.
 */
#include <gtest/gtest.h>

#include "support/CommaDecimalLocale.h"
#include "support/FixtureTree.h"
#include "platform/linux/LinuxProcessInfo.h"

namespace velvane::platform {
namespace {

TEST(LinuxProcessInfo, PhysicalMemoryAndUptime) {
    const LinuxProcessInfo laptop(test::fixtureRoot("laptop"));
    // The expected figure is 16047320 kB turned into bytes.
    EXPECT_EQ(laptop.physicalMemory(), 16047320ull * 1024);
    EXPECT_DOUBLE_EQ(laptop.systemUptime(), 98765.43);

    // A root that does not exist gives zeros, not an error.
    const LinuxProcessInfo nothing("/nonexistent-root");
    EXPECT_EQ(nothing.physicalMemory(), 0u);
    EXPECT_EQ(nothing.systemUptime(), 0);
}

TEST(LinuxProcessInfo, UptimeUnderADecimalCommaLocale) {
    // Must be in place before the reading: under such a locale strtod stops at the point and would
    // give 98765.
    test::CommaDecimalLocale comma;
    if (!comma.active()) GTEST_SKIP() << "localedef could not build a decimal-comma locale";
    EXPECT_DOUBLE_EQ(LinuxProcessInfo(test::fixtureRoot("laptop")).systemUptime(), 98765.43);
}

TEST(LinuxProcessInfo, MalformedUptimeIsZero) {
    // "nan", "inf" and "-5.0" are numbers to strtod, so parsing alone does not weed them out;
    // "12.5x" starts with a number but has a tail.
    for (const std::string text : {"", "abc 12", "-5.0 3", "nan 1", "inf 2", "12.5x 3"}) {
        test::FixtureTree tree;
        tree.write("/proc/uptime", text);
        EXPECT_EQ(LinuxProcessInfo(tree.root()).systemUptime(), 0) << text;
    }
}

TEST(LinuxProcessInfo, ThermalStateOfEachFixture) {
    struct Case {
        const char* fixture;
        std::uint64_t state;
    };
    for (auto [fixture, state] : {Case{"laptop", 0}, Case{"vm", 0}, Case{"desktop", 1}, Case{"arm-board", 2}}) {
        EXPECT_EQ(LinuxProcessInfo(test::fixtureRoot(fixture)).thermalState(), state) << fixture;
    }
}

TEST(LinuxProcessInfo, ThermalStateClimbsThroughTheHottestZonesTripPoints) {
    // The laptop's TCPU zone: active 80 °C, passive 100 °C, hot 105 °C, critical 110 °C.
    struct Case {
        const char* temperature;
        std::uint64_t state;
    };
    // Temperatures are in thousandths of a degree, and a trip point counts once it is reached:
    // 79999 is still 0, 80000 is 1. Hot and critical both give 3.
    const std::vector<Case> cases = {
        {"79999", 0}, {"80000", 1}, {"99999", 1}, {"100000", 2}, {"104999", 2},
        {"105000", 3}, {"110000", 3}, {"-274000", 0}, {"garbage", 0}, {"", 0},
    };
    for (const auto& [temperature, state] : cases) {
        test::FixtureTree tree("laptop");
        tree.write("/sys/class/thermal/thermal_zone2/temp", temperature);
        EXPECT_EQ(LinuxProcessInfo(tree.root()).thermalState(), state) << temperature;
    }
}

TEST(LinuxProcessInfo, OneReaderFollowsTheTemperatureFromReadingToReading) {
    test::FixtureTree tree("laptop");
    // Built once, ahead of the writes, so a state held over from an earlier reading would show
    // when the temperature falls from 110000 to 80000 or becomes empty.
    const LinuxProcessInfo processInfo(tree.root());
    for (auto [temperature, state] : {std::pair{"50000", 0u}, std::pair{"100000", 2u}, std::pair{"110000", 3u},
                                      std::pair{"80000", 1u}, std::pair{"", 0u}, std::pair{"79999", 0u}}) {
        tree.write("/sys/class/thermal/thermal_zone2/temp", temperature);
        EXPECT_EQ(processInfo.thermalState(), state) << temperature;
    }
}

// Which zones there are and their trip points are kept for a while; temperatures are read every
// time.
TEST(LinuxProcessInfo, ThermalZonesAreReadAgainOnlyOnceTheirReadingIsOld) {
    test::FixtureTree tree("laptop");
    // The second argument is how old the zone list may grow before it is read again; zero makes
    // each call read it.
    const LinuxProcessInfo keeping(tree.root(), std::chrono::hours(1));
    const LinuxProcessInfo readingEachTime(tree.root(), std::chrono::seconds(0));
    // These first calls have to precede the new zone, so that the keeping reader already holds a
    // list without it.
    ASSERT_EQ(keeping.thermalState(), 0u);
    ASSERT_EQ(readingEachTime.thermalState(), 0u);
    tree.write("/sys/class/thermal/thermal_zone9/temp", "95000");
    tree.write("/sys/class/thermal/thermal_zone9/trip_point_0_type", "critical");
    tree.write("/sys/class/thermal/thermal_zone9/trip_point_0_temp", "90000");
    EXPECT_EQ(keeping.thermalState(), 0u);
    EXPECT_EQ(readingEachTime.thermalState(), 3u) << "the new zone counts once read";
    tree.write("/sys/class/thermal/thermal_zone2/temp", "100000");
    EXPECT_EQ(keeping.thermalState(), 2u) << "a known zone's temperature follows";
}

TEST(LinuxProcessInfo, DisabledZonesAndUnsetTripPointsDoNotCount) {
    test::FixtureTree tree("laptop");
    // The package sensor's trip points are 0 (unset): 95 °C there reaches none of them.
    tree.write("/sys/class/thermal/thermal_zone3/temp", "95000");
    // A disabled zone that would be critical.
    tree.write("/sys/class/thermal/thermal_zone1/trip_point_0_type", "critical");
    // A critical point of 10 °C, which the zone's own temperature passes as soon as the zone
    // counts.
    tree.write("/sys/class/thermal/thermal_zone1/trip_point_0_temp", "10000");
    EXPECT_EQ(LinuxProcessInfo(tree.root()).thermalState(), 0u);
    // Nothing but the mode changes here, so the step from 0 to 3 shows that the mode kept the zone
    // out.
    tree.write("/sys/class/thermal/thermal_zone1/mode", "enabled");
    EXPECT_EQ(LinuxProcessInfo(tree.root()).thermalState(), 3u);
}

TEST(LinuxProcessInfo, LowPowerModeFollowsThePlatformProfile) {
    test::FixtureTree tree("laptop");
    EXPECT_FALSE(LinuxProcessInfo(tree.root()).isLowPowerModeEnabled());
    // The trailing newline, as sysfs writes it, must not spoil the match.
    tree.write("/sys/firmware/acpi/platform_profile", "low-power\n");
    EXPECT_TRUE(LinuxProcessInfo(tree.root()).isLowPowerModeEnabled());
    tree.write("/sys/firmware/acpi/platform_profile", "quiet\n");
    EXPECT_FALSE(LinuxProcessInfo(tree.root()).isLowPowerModeEnabled());
    EXPECT_FALSE(LinuxProcessInfo(test::fixtureRoot("vm")).isLowPowerModeEnabled());
}

}  // namespace
}  // namespace velvane::platform
