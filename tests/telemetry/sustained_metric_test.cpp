/*
 * Checks that SustainedMetric keeps only the last maxSamples appended values, oldest first, and
 * that mean averages the values actually held. It also covers a non-double element type and the
 * mean of an empty window.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "telemetry/SustainedMetric.h"

namespace velvane {
namespace {

TEST(SustainedMetric, KeepsTheLastValuesOldestFirstAndTheirMean) {
    struct Case {
        std::string name;
        int maxSamples;
        std::vector<double> appended;
        std::vector<double> window;
        double mean;
    };
    // In the first case 4 pushes out 1, leaving (2 + 3 + 4) / 3 = 3. A partly filled window
    // divides by the number of values held, not by its capacity: (1 + 2) / 2 = 1.5.
    const std::vector<Case> cases = {
        {"a full window drops the oldest", 3, {1, 2, 3, 4}, {2, 3, 4}, 3},
        {"a window not yet full keeps everything", 3, {1, 2}, {1, 2}, 1.5},
        {"exactly full", 3, {10, 20, 60}, {10, 20, 60}, 30},
        {"many more than the window", 3, {9, 9, 9, 9, 0, 3, 6}, {0, 3, 6}, 3},
        {"a window of one is the last value", 1, {5, 7, 8}, {8}, 8},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        SustainedMetric<double> metric(testCase.maxSamples);
        for (double value : testCase.appended) metric.append(value);
        EXPECT_EQ(metric.window, testCase.window);
        EXPECT_DOUBLE_EQ(mean(metric), testCase.mean);
    }
}

TEST(SustainedMetric, WorksForOtherElementTypes) {
    SustainedMetric<int> metric(2);
    for (int value : {1, 2, 3}) metric.append(value);
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ(metric.window, (std::vector<int>{2, 3}));
    EXPECT_EQ(metric.maxSamples, 2);
}

TEST(SustainedMetric, AnEmptyWindowHasNoMean) {
    // The result is tested with isnan because NaN compares unequal even to itself.
    EXPECT_TRUE(std::isnan(mean(SustainedMetric<double>(3))));
}

}  // namespace
}  // namespace velvane
