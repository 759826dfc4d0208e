/*
 * Feeds a Deadband one input at a time and compares isActive after every one, so the order of
 * inputs in a case matters: what is expected depends on the state that the earlier inputs left
 * behind. Each case builds its own Deadband and drives it through either updateRising or
 * updateFalling from first to last, never both. A second test pins the inactive start and that an
 * update leaves both thresholds as they were.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "telemetry/Deadband.h"

namespace velvane {
namespace {

enum class Direction { rising, falling };

// A rising case has thresholdOn above thresholdOff (63 and 57), a falling case has it below (30
// and 35). expected[i] is the flag once inputs[0] up to inputs[i] have been applied in turn.
struct BandCase {
    std::string name;
    Direction direction;
    double thresholdOn;
    double thresholdOff;
    std::vector<double> inputs;
    std::vector<bool> expected;
};

// Every ordered comparison with NaN is false; the cases using it expect the flag to stay as the
// input before it left it.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

TEST(Deadband, FollowsItsThresholdsAndKeepsItsStateBetweenThem) {
    const std::vector<BandCase> cases = {
        {"rising switches on at exactly on and off at exactly off", Direction::rising, 63, 57,
         {62, 63, 60, 57.5, 57}, {false, true, true, true, false}},
        {"rising stays off between the thresholds", Direction::rising, 63, 57,
         {60, 62.99, 57}, {false, false, false}},
        {"rising stays on above on", Direction::rising, 63, 57, {70, 100, 63}, {true, true, true}},
        {"falling switches on at on and off at off", Direction::falling, 30, 35,
         {40, 30, 33, 35}, {false, true, true, false}},
        {"falling edges met exactly", Direction::falling, 10, 12,
         {10, 11.99, 12, 11, 10.01}, {true, true, false, false, false}},
        {"rising NaN leaves off and on unchanged", Direction::rising, 63, 57,
         {notANumber, 80, notANumber, 10, notANumber}, {false, true, true, false, false}},
        {"falling NaN leaves off and on unchanged", Direction::falling, 30, 35,
         {notANumber, 20, notANumber, 50, notANumber}, {false, true, true, false, false}},
        {"infinities are ordinary extremes", Direction::rising, 63, 57,
         {INFINITY, -INFINITY}, {true, false}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Ends the test on a row of unequal lengths before the loop reads expected at a position
        // that exists only in inputs.
        ASSERT_EQ(testCase.inputs.size(), testCase.expected.size());
        Deadband band{.thresholdOn = testCase.thresholdOn, .thresholdOff = testCase.thresholdOff};
        for (std::size_t i = 0; i < testCase.inputs.size(); ++i) {
            if (testCase.direction == Direction::rising) {
                band.updateRising(testCase.inputs[i]);
            } else {
                band.updateFalling(testCase.inputs[i]);
            }
            EXPECT_EQ(band.isActive, testCase.expected[i]) << "after input #" << i << " = "
                                                           << testCase.inputs[i];
        }
    }
}

TEST(Deadband, StartsInactiveAndKeepsItsThresholds) {
    Deadband band{.thresholdOn = 63, .thresholdOff = 57};
    EXPECT_FALSE(band.isActive);
    band.updateRising(90);
    EXPECT_EQ(band.thresholdOn, 63);
    EXPECT_EQ(band.thresholdOff, 57);
}

}  // namespace
}  // namespace velvane
