/*
 * Checks which section SmartPodManager::suggestedPod names for a snapshot, or that it names none.
 * One table lists conditions from strongest to weakest: the first test applies each alone, the
 * second applies them in pairs to show that the one higher in the table decides. Further tests
 * probe the numeric limits, states that must stay silent, and heat on a machine without a battery.
 * The table-driven tests start each case from a fresh calm snapshot, so a result depends on that
 * case's change alone.
 */
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "model/SystemSnapshot.h"
#include "telemetry/SmartPodManager.h"

namespace velvane {
namespace {

using Change = std::function<void(SystemSnapshot&)>;

// On power, every flag down, pressure level 1, verdicts normal, thermal nominal.
SystemSnapshot calmSnapshot() {
    SystemSnapshot snapshot;
    snapshot.hasBattery = true;
    // 80 % lies clear of both battery limits (11 and 21). The fields not set here keep the
    // defaults of SystemSnapshot, so the tests rely on those defaults being calm.
    snapshot.batteryPercentage = 80;
    return snapshot;
}

struct Row {
    std::string name;
    // Edits the snapshot in place and touches only the fields its row needs, so two rows can be
    // applied to one snapshot.
    Change makeHold;
    std::string pod;
};

// The suggestion rows in their order of precedence.
const std::vector<Row>& rows() {
    // Built once, on the first call, so the returned reference stays valid for the rest of the
    // run. The order of the entries is itself tested: moving one changes what the pairwise test
    // expects.
    static const std::vector<Row> table = {
        {"storage critical", [](auto& s) { s.isStorageCritical = true; }, "storage"},
        {"thermal critical", [](auto& s) { s.thermalLevel = ThermalLevel::critical; }, "battery"},
        {"on battery below 11 %",
         [](auto& s) {
             // Both fields are needed, because a low percentage while on power is no battery row.
             s.isOnBattery = true;
             s.batteryPercentage = 5;
         },
         "battery"},
        {"memory thrashing", [](auto& s) { s.isMemoryThrashing = true; }, "memory"},
        {"pressure level 4", [](auto& s) { s.memoryPressure = 4; }, "memory"},
        {"cpu critical", [](auto& s) { s.cpuState = ComponentState::critical; }, "cpu"},
        {"storage low", [](auto& s) { s.isStorageLow = true; }, "storage"},
        {"thermal serious", [](auto& s) { s.thermalLevel = ThermalLevel::serious; }, "battery"},
        {"on battery below 21 %",
         [](auto& s) {
             s.isOnBattery = true;
             s.batteryPercentage = 15;
         },
         "battery"},
        {"pressure above 1", [](auto& s) { s.memoryPressure = 2; }, "memory"},
        {"swap high", [](auto& s) { s.isMemorySwapHigh = true; }, "memory"},
        {"storage heavy I/O", [](auto& s) { s.isStorageHeavyIO = true; }, "storage"},
    };
    return table;
}

TEST(SmartPodManager, EachRowAloneSuggestsItsSection) {
    for (const auto& row : rows()) {
        SCOPED_TRACE(row.name);
        SystemSnapshot snapshot = calmSnapshot();
        // With a single condition set, the result can come only from this row, whatever its place
        // in the order.
        row.makeHold(snapshot);
        EXPECT_EQ(SmartPodManager::suggestedPod(snapshot), row.pod);
    }
}

// Tries each pair once: 12 rows give 12 * 11 / 2 = 66 pairs.
TEST(SmartPodManager, AnEarlierRowWinsOverEveryLaterOne) {
    const auto& table = rows();
    for (std::size_t earlier = 0; earlier < table.size(); ++earlier) {
        for (std::size_t later = earlier + 1; later < table.size(); ++later) {
            SCOPED_TRACE(table[earlier].name + " over " + table[later].name);
            SystemSnapshot snapshot = calmSnapshot();
            // The later row goes first so that the earlier one has the last word on a shared
            // field. For the two battery rows the percentage becomes 15 and then 5, which meets
            // both limits; in the opposite order it would end at 15 and the earlier row would no
            // longer hold.
            table[later].makeHold(snapshot);
            table[earlier].makeHold(snapshot);
            EXPECT_EQ(SmartPodManager::suggestedPod(snapshot), table[earlier].pod);
        }
    }
}

TEST(SmartPodManager, BoundsOfTheBatteryAndPressureRows) {
    struct Case {
        std::string name;
        Change change;
        // An empty optional means that no suggestion is expected.
        std::optional<std::string> pod;
    };
    // Builds a change that sets the battery level and then applies an optional second condition.
    // The inner lambda captures by value because it outlives the parameters of this call.
    const auto onBatteryAt = [](int percent, Change also = [](auto&) {}) -> Change {
        return [percent, also](SystemSnapshot& s) {
            s.isOnBattery = true;
            s.batteryPercentage = percent;
            also(s);
        };
    };
    // Thrashing ranks between the two battery rows. Both of those answer "battery", so adding it
    // tells them apart: at 10 % the answer stays "battery", at 11 % it turns to "memory".
    const Change thrashing = [](auto& s) { s.isMemoryThrashing = true; };
    // The CPU row separates the two pressure rows in the same way: level 4 beats it, level 2 loses
    // to it.
    const Change cpuCritical = [](auto& s) { s.cpuState = ComponentState::critical; };
    const std::vector<Case> cases = {
        {"10 % on battery is the urgent row, ahead of thrashing", onBatteryAt(10, thrashing),
         "battery"},
        {"0 % on battery is the urgent row", onBatteryAt(0, thrashing), "battery"},
        {"11 % on battery is not urgent: thrashing wins", onBatteryAt(11, thrashing), "memory"},
        {"20 % on battery is the low row", onBatteryAt(20), "battery"},
        {"21 % on battery is no battery row", onBatteryAt(21), std::nullopt},
        {"5 % on power is no battery row",
         [](auto& s) { s.batteryPercentage = 5; }, std::nullopt},
        {"pressure 4 is the urgent memory row, ahead of the CPU",
         [&](auto& s) {
             s.memoryPressure = 4;
             cpuCritical(s);
         },
         "memory"},
        {"pressure 2 is the later memory row, behind the CPU",
         [&](auto& s) {
             s.memoryPressure = 2;
             cpuCritical(s);
         },
         "cpu"},
        {"pressure 2 alone", [](auto& s) { s.memoryPressure = 2; }, "memory"},
        {"pressure 1 is calm", [](auto& s) { s.memoryPressure = 1; }, std::nullopt},
        {"pressure 0 is calm", [](auto& s) { s.memoryPressure = 0; }, std::nullopt},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        SystemSnapshot snapshot = calmSnapshot();
        testCase.change(snapshot);
        EXPECT_EQ(SmartPodManager::suggestedPod(snapshot), testCase.pod);
    }
}

TEST(SmartPodManager, CalmSnapshotsSuggestNothing) {
    struct Case {
        std::string name;
        Change change;
    };
    const std::vector<Case> cases = {
        {"on power, nominal", [](auto&) {}},
        {"thermal fair", [](auto& s) { s.thermalLevel = ThermalLevel::fair; }},
        {"flags that are no row",
         [](auto& s) {
             // None of these may lead to a suggestion, not even a critical memoryState, although a
             // critical cpuState does. Setting them together checks them in one go.
             s.isStorageFilling = true;
             s.isMemoryHighlyCompressed = true;
             s.isGPUSaturated = true;
             s.isBatteryWarm = true;
             s.memoryState = ComponentState::critical;
             s.energyImpact = ImpactState::high;
         }},
        {"a default record", [](auto& s) { s = SystemSnapshot{}; }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        SystemSnapshot snapshot = calmSnapshot();
        testCase.change(snapshot);
        EXPECT_EQ(SmartPodManager::suggestedPod(snapshot), std::nullopt);
    }
}

TEST(SmartPodManager, HeatIsReportedUnderBatteryEvenWithoutABattery) {
    SystemSnapshot snapshot;
    snapshot.hasBattery = false;
    snapshot.isOnBattery = false;
    snapshot.thermalLevel = ThermalLevel::critical;
    EXPECT_EQ(SmartPodManager::suggestedPod(snapshot), "battery");
    // Reuses the snapshot with only the level lowered, so both heat rows are shown to hold without
    // a battery.
    snapshot.thermalLevel = ThermalLevel::serious;
    EXPECT_EQ(SmartPodManager::suggestedPod(snapshot), "battery");
}

}  // namespace
}  // namespace velvane
