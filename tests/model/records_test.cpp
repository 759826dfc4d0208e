/*
 * Checks the model's small value types: building enumerations from raw values, equality, and the
 * choice of the boot volume. Raw values outside an enumeration come back absent, while a thermal
 * state the system reports beyond the known ones becomes nominal. No state is shared between the
 * tests.
 */
#include <gtest/gtest.h>

#include "model/CPUHistoryPoint.h"
#include "model/ComponentState.h"
#include "model/DiskSnapshot.h"
#include "model/ImpactState.h"
#include "model/SystemSnapshot.h"
#include "model/ThermalLevel.h"

namespace velvane {
namespace {

TEST(VerdictEnumerations, ConstructFromRawValuesOrYieldAbsent) {
    EXPECT_EQ(componentStateFromRawValue(0), ComponentState::normal);
    EXPECT_EQ(componentStateFromRawValue(1), ComponentState::critical);
    EXPECT_EQ(componentStateFromRawValue(2), std::nullopt);
    // Tests the lower bound: a check of the upper end alone would let -1 through.
    EXPECT_EQ(componentStateFromRawValue(-1), std::nullopt);
    EXPECT_EQ(impactStateFromRawValue(0), ImpactState::low);
    EXPECT_EQ(impactStateFromRawValue(1), ImpactState::moderate);
    EXPECT_EQ(impactStateFromRawValue(2), ImpactState::high);
    EXPECT_EQ(impactStateFromRawValue(3), std::nullopt);
}

TEST(ThermalLevelMapping, SystemStatesAndStrings) {
    struct Case { std::uint64_t state; ThermalLevel level; };
    // States 0 to 3 map one to one and the larger ones tried fall back to nominal, not to the
    // nearest level, critical. UINT64_MAX also shows up a narrowing cast, since it would become -1
    // as a signed int.
    for (auto [state, level] : {Case{0, ThermalLevel::nominal}, Case{1, ThermalLevel::fair},
                                Case{2, ThermalLevel::serious}, Case{3, ThermalLevel::critical},
                                Case{4, ThermalLevel::nominal}, Case{7, ThermalLevel::nominal},
                                Case{UINT64_MAX, ThermalLevel::nominal}}) {
        EXPECT_EQ(thermalLevelFromSystemState(state), level) << "state " << state;
    }
    // Round trip: each level's string has to lead back to the same level.
    for (auto level : {ThermalLevel::nominal, ThermalLevel::fair, ThermalLevel::serious,
                       ThermalLevel::critical}) {
        EXPECT_EQ(thermalLevelFromRawValue(rawValue(level)), level);
    }
    EXPECT_EQ(rawValue(ThermalLevel::serious), "serious");
    // The match is case sensitive, so a capital letter is enough to make the value absent.
    EXPECT_EQ(thermalLevelFromRawValue("Serious"), std::nullopt);
    EXPECT_EQ(thermalLevelFromRawValue(""), std::nullopt);
}

TEST(Records, DiskSnapshotsOfOneVolumeDifferButHistoryPointsCompareByValue) {
    // Neither initialiser names an id, so each snapshot gets its own by default. Two snapshots
    // that agree in every field given here still compare unequal because of it.
    DiskSnapshot first{.name = "Macintosh HD", .usedGB = 100, .totalGB = 500, .isBootVolume = true};
    DiskSnapshot second{.name = "Macintosh HD", .usedGB = 100, .totalGB = 500, .isBootVolume = true};
    EXPECT_FALSE(first.id.isNull());
    EXPECT_NE(first.id, second.id);
    EXPECT_NE(first, second);
    EXPECT_EQ(first, first);

    // The inner parentheses keep the macro from splitting its arguments at the commas inside the
    // braces.
    EXPECT_EQ((CPUHistoryPoint{10, 20, 30}), (CPUHistoryPoint{10, 20, 30}));
    EXPECT_NE((CPUHistoryPoint{10, 20, 30}), (CPUHistoryPoint{10, 20, 31}));
}

TEST(Records, BootVolumeIsTheFirstThatSaysSo) {
    std::vector<DiskSnapshot> volumes{{.name = "Data"},
                                      {.name = "Root", .isBootVolume = true},
                                      {.name = "Other", .isBootVolume = true}};
    ASSERT_NE(bootVolume(volumes), nullptr);
    EXPECT_EQ(bootVolume(volumes)->name, "Root");
    // Erases "Root" and "Other" and leaves "Data", which is not flagged; with no flagged volume
    // the answer is null, not the first entry.
    volumes.erase(volumes.begin() + 1, volumes.end());
    EXPECT_EQ(bootVolume(volumes), nullptr);
}

}  // namespace
}  // namespace velvane
