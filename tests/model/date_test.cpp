/*
 * Checks the conversion of date differences to seconds, for small steps in both directions and for
 * the extremes of the date range.
 */
#include "model/Date.h"

#include <gtest/gtest.h>

namespace velvane {
namespace {

using namespace std::chrono_literals;

TEST(Date, SecondsBetweenNearbyDatesIsExact) {
    const Date start = std::chrono::system_clock::now();
    struct Case {
        Date::duration step;
        double seconds;
    };
    // The comparison is exact: 4900ms has to give the same double as the literal 4.9. The result
    // is the second date minus the first, so a step of -10s gives -10.0.
    for (Case c : {Case{5s, 5.0}, Case{-10s, -10.0}, Case{4900ms, 4.9}, Case{30s, 30.0},
                   Case{86400s, 86400.0}, Case{29s + 1s, 30.0}}) {
        EXPECT_EQ(secondsBetween(start, start + c.step), c.seconds);
    }
}

TEST(Date, DistantPastLiesFarBeforeEveryRealDate) {
    const Date today = std::chrono::system_clock::now();
    EXPECT_LT(distantPast(), today);
    // A day's cooldown has always elapsed against the distant past, in both directions.
    EXPECT_GT(secondsBetween(distantPast(), today), 86400.0 * 365 * 200);
    EXPECT_LT(secondsBetween(today, distantPast()), -86400.0 * 365 * 200);
    // Taking a date before the clock's epoch from the largest date exceeds the range of its tick
    // count, so a plain integer subtraction could wrap and turn negative.
    EXPECT_GT(secondsBetween(distantPast(), Date::max()), 0.0);
}

}  // namespace
}  // namespace velvane
