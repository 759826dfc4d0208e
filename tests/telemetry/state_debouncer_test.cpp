/*
 * Drives StateDebouncer with a hand-moved clock to show when a new verdict replaces the current
 * one: after 5 s for a worse verdict, after 10 s for a better one. Most of the checks are tables
 * of timed steps that runCase plays through a fresh debouncer, for both ComponentState and
 * ImpactState. The last test looks at the pending candidate and the time it was first seen, which
 * must appear and vanish together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/ComponentState.h"
#include "model/ImpactState.h"
#include "platform/Clock.h"
#include "telemetry/StateDebouncer.h"

namespace velvane {
namespace {

// One update of a debouncer: at `atMs` milliseconds after the start, feed `raw`, expect `expected`.
template <class State>
struct Step {
    int atMs;
    State raw;
    State expected;
};

// The steps share one debouncer, so what a step expects depends on those before it.
template <class State>
struct DebounceCase {
    std::string name;
    std::vector<Step<State>> steps;
};

template <class State>
void runCase(const DebounceCase<State>& testCase) {
    SCOPED_TRACE(testCase.name);
    platform::ManualClock clock;
    StateDebouncer<State> debouncer(clock);
    int nowMs = 0;
    for (const auto& step : testCase.steps) {
        // Step times count from the start, while the clock takes an increment in seconds, so only
        // the difference is added. Times must not go backwards; two steps at the same time advance
        // by 0. Dividing by 1000.0 keeps fractions: the 100 ms from 4900 to 5000 become 0.1 s,
        // where an integer division would give 0.
        clock.advance((step.atMs - nowMs) / 1000.0);
        nowMs = step.atMs;
        EXPECT_EQ(debouncer.update(step.raw), step.expected) << "at " << step.atMs << " ms";
        // The returned verdict and the stored one must agree after each update.
        EXPECT_EQ(debouncer.currentState(), step.expected) << "at " << step.atMs << " ms";
    }
}

using C = ComponentState;
using I = ImpactState;

TEST(StateDebouncer, ComponentVerdictTimings) {
    // The delay runs from the first sighting of the new verdict, not from the last switch. In the
    // second case normal is first seen at 6000, so it takes over at 16000. In the third, normal at
    // 2000 drops the candidate and critical starts again at 3000, so 5000 is too early and 8000 is
    // right.
    const std::vector<DebounceCase<C>> cases = {
        {"escalates at 5.0 s, not at 4.9 s",
         {{0, C::critical, C::normal}, {4900, C::critical, C::normal},
          {5000, C::critical, C::critical}}},
        {"relaxes at 10.0 s, not at 9.9 s",
         {{0, C::critical, C::normal}, {5000, C::critical, C::critical},
          {6000, C::normal, C::critical}, {15900, C::normal, C::critical},
          {16000, C::normal, C::normal}}},
        {"the current verdict in between restarts the timing from the later one",
         {{0, C::critical, C::normal}, {2000, C::normal, C::normal},
          {3000, C::critical, C::normal}, {5000, C::critical, C::normal},
          {7900, C::critical, C::normal}, {8000, C::critical, C::critical}}},
        {"only elapsed time counts, not the number of updates",
         {{0, C::critical, C::normal}, {60000, C::critical, C::critical}}},
        {"the current verdict alone never changes anything",
         {{0, C::normal, C::normal}, {30000, C::normal, C::normal}}},
    };
    for (const auto& testCase : cases) runCase(testCase);
}

TEST(StateDebouncer, ImpactVerdictTimings) {
    // With three levels a candidate can be replaced by another one. In the first case high
    // displaces moderate at 3000 and needs its own 5 s, until 8000. The second case has two steps
    // at 5000 and at 10000: one completes a switch, the next starts timing the following verdict
    // at that same moment.
    const std::vector<DebounceCase<I>> cases = {
        {"a third verdict restarts the timing",
         {{0, I::moderate, I::low}, {3000, I::high, I::low}, {7000, I::high, I::low},
          {8000, I::high, I::high}}},
        {"moderate to high escalates in 5 s, high to moderate relaxes in 10 s",
         {{0, I::moderate, I::low}, {5000, I::moderate, I::moderate},
          {5000, I::high, I::moderate}, {10000, I::high, I::high},
          {10000, I::moderate, I::high}, {19900, I::moderate, I::high},
          {20000, I::moderate, I::moderate}}},
        {"high to low relaxes in 10 s, skipping moderate",
         {{0, I::high, I::low}, {5000, I::high, I::high}, {6000, I::low, I::high},
          {16000, I::low, I::low}}},
    };
    for (const auto& testCase : cases) runCase(testCase);
}

TEST(StateDebouncer, HoldsItsCandidateAndItsFirstSightingTogether) {
    platform::ManualClock clock;
    StateDebouncer<ComponentState> debouncer(clock);
    EXPECT_EQ(debouncer.currentState(), ComponentState::normal);
    EXPECT_FALSE(debouncer.candidateState());
    EXPECT_FALSE(debouncer.candidateSince());

    // The clock moves only through advance, so this is exactly the time the next update sees.
    const auto firstSeen = clock.now();
    debouncer.update(ComponentState::critical);
    EXPECT_EQ(debouncer.candidateState(), ComponentState::critical);
    EXPECT_EQ(debouncer.candidateSince(), firstSeen);

    clock.advance(2);
    debouncer.update(ComponentState::critical);
    EXPECT_EQ(debouncer.candidateSince(), firstSeen) << "a repeated sighting keeps the first date";

    // Seeing the current verdict again drops the pending candidate, so its earlier 2 s do not
    // count.
    debouncer.update(ComponentState::normal);
    EXPECT_FALSE(debouncer.candidateState());
    EXPECT_FALSE(debouncer.candidateSince());

    debouncer.update(ComponentState::critical);
    // The new candidate dates from 2 s, so the switch falls due at 7 s on the clock.
    clock.advance(5);
    debouncer.update(ComponentState::critical);
    EXPECT_EQ(debouncer.currentState(), ComponentState::critical);
    EXPECT_FALSE(debouncer.candidateState()) << "a switch clears the candidate";
    EXPECT_FALSE(debouncer.candidateSince());
}

}  // namespace
}  // namespace velvane
