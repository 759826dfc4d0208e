/*
 * Follows a PerformanceSampler tick from the machine's figures to the published values, using a
 * scripted machine, clock and queues. Ticks run on h.queue and send their results to h.mainQueue,
 * one block for a light tick and two for a full one; published values change only when those
 * blocks run. start() gives a tick at once and then one a second, and setVisible(true) adds a
 * forced full tick. Tests set figures, let ticks pass with elapse or ask for them directly, then
 * read h.latest() or the published values.
 */
#include "telemetry/PerformanceSampler.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "SamplerHarness.h"
#include "platform/Machine.h"
#include "platform/linux/LinuxMachine.h"
#include "platform/ReadingInstant.h"
#include "support/FixtureTree.h"

namespace velvane {
namespace {

using test::ReaderCounts;
using test::SamplerHarness;

constexpr double GiB = 1024.0 * 1024.0 * 1024.0;

// CPU numbers below efficiencyCores are the efficiency cores, the rest are the performance cores.
void setPerformanceLoad(SamplerHarness& h, double percent) {
    for (int cpu = SamplerHarness::efficiencyCores; cpu < static_cast<int>(h.coreLoads.size()); ++cpu) {
        h.coreLoads[static_cast<std::size_t>(cpu)] = percent;
    }
}

// Like its counterpart it changes one group only, so the load given to the other group earlier
// stays in force.
void setEfficiencyLoad(SamplerHarness& h, double percent) {
    for (int cpu = 0; cpu < SamplerHarness::efficiencyCores; ++cpu) {
        h.coreLoads[static_cast<std::size_t>(cpu)] = percent;
    }
}

// The tick numbers at which each cadence reader ran, once per reading.
struct CadenceLog {
    std::vector<int> gpu, disk, battery, volumes;
};

// Runs the opening ticks as given (tick 1, 2, ...), then one tick a second up to lastTick.
CadenceLog runAndLogCadences(SamplerHarness& h, int lastTick,
                             const std::vector<std::function<void()>>& openingTicks) {
    CadenceLog log;
    ReaderCounts before = h.readerCounts();
    for (int n = 1; n <= lastTick; ++n) {
        // Each opening callback has to cause exactly one tick, as elapse(1.0) does once the timer
        // runs. Otherwise n would no longer match the sampler's own tick number and the logged
        // cadences would be shifted.
        if (n <= static_cast<int>(openingTicks.size())) {
            openingTicks[static_cast<std::size_t>(n - 1)]();
        } else {
            h.elapse(1.0);
        }
        const ReaderCounts delta = h.readerCounts() - before;
        // Appends n as often as the reader ran during this tick: nothing for a count of 0, and 1,
        // 1 when the battery was read twice in tick 1.
        log.gpu.insert(log.gpu.end(), static_cast<std::size_t>(delta.gpu), n);
        log.disk.insert(log.disk.end(), static_cast<std::size_t>(delta.disk), n);
        log.battery.insert(log.battery.end(), static_cast<std::size_t>(delta.battery), n);
        log.volumes.insert(log.volumes.end(), static_cast<std::size_t>(delta.volumes), n);
        before = h.readerCounts();
    }
    return log;
}

// A failed ASSERT leaves this helper, not the calling test; it keeps the loop from reading past
// the end of the shorter list. The tolerance of 1e-9 takes up rounding in the computed loads.
void expectNear(const std::vector<double>& actual, const std::vector<double>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << "at " << i;
}

TEST(PerformanceSampler, FirstTickWithTheDashboardClosedPublishesTheVerdictAndFiguresOnly) {
    SamplerHarness h;
    // These three amounts add up to the 3.5 GB of used memory expected below.
    h.host.vm->wireCount = 65536;            // 1 GiB
    h.host.vm->activeCount = 131072;         // 2 GiB
    h.host.vm->compressorPageCount = 32768;  // 0.5 GiB
    h.cpuPercent = 70;
    h.sampler->start();
    // Runs the tick but not its main-queue block, so the published values can still be seen at
    // their defaults.
    h.queue.drain();
    EXPECT_EQ(h.mainQueue.pendingCount(), 1u) << "a light tick sends one block";
    EXPECT_EQ(h.readerCounts(), (ReaderCounts{0, 0, 1, 0})) << "only the battery of the cadence readers";
    EXPECT_EQ(h.sampler->menuBarStats.value(), (PerformanceSampler::MenuBarStats{0, 0, 1.0}))
        << "nothing is published before the main queue runs";
    h.mainQueue.drain();
    EXPECT_EQ(h.sampler->systemState.value(), ComponentState::normal);
    EXPECT_EQ(h.sampler->menuBarStats.value(), (PerformanceSampler::MenuBarStats{0, 3.5, 16}))
        << "the first CPU reading is 0";
    EXPECT_FALSE(h.sampler->snapshot.value().has_value());
    EXPECT_TRUE(h.sampler->cpuHistory.value().empty());

    // A CPU load is worked out between two readings, so the 70 % set at the start first shows in
    // this second tick.
    h.elapse(1.0);
    EXPECT_DOUBLE_EQ(h.sampler->menuBarStats.value().cpu, 70);
    EXPECT_FALSE(h.sampler->snapshot.value().has_value());
}

TEST(PerformanceSampler, FirstTickWithTheDashboardOpenReadsEverythingAndBuildsASnapshot) {
    SamplerHarness h;
    h.sampler->isUIVisible.set(true);
    h.sampler->start();
    h.queue.drain();
    // The hand-off's forced tick and the timer's first tick, each with its two blocks.
    EXPECT_EQ(h.mainQueue.pendingCount(), 4u);
    h.mainQueue.drain();
    // Tick 1 is the first tick (light-part battery) and a forced one (full-part battery).
    EXPECT_EQ(h.readerCounts(), (ReaderCounts{1, 1, 2, 1}));
    ASSERT_TRUE(h.sampler->snapshot.value().has_value());
    // Both ticks were full and added a point each, although the second one read nothing again from
    // the cadence readers.
    EXPECT_EQ(h.sampler->cpuHistory.value().size(), 2u);
    EXPECT_EQ(h.latest().volumes.size(), 2u);
}

TEST(PerformanceSampler, CadencesWhileTheDashboardIsShown) {
    SamplerHarness h;
    const CadenceLog log = runAndLogCadences(
        h, 63,
        {[&] { h.setVisible(true); },  // tick 1: the forced hand-off tick
         [&] {
             h.sampler->start();  // tick 2 comes at once from the timer
             h.settle();
         }});
    // Tick 1 is in the list because it was forced, not because of the cadence; after it come the
    // multiples of 3.
    const std::vector<int> everyThird = {1,  3,  6,  9,  12, 15, 18, 21, 24, 27, 30,
                                         33, 36, 39, 42, 45, 48, 51, 54, 57, 60, 63};
    EXPECT_EQ(log.gpu, everyThird);
    EXPECT_EQ(log.disk, everyThird);
    // Tick 1 reads it in the light part (first tick) and in the full part (forced); tick 60 only
    // in the full part, as the dashboard is shown.
    std::vector<int> battery = everyThird;
    battery.insert(battery.begin(), 1);
    EXPECT_EQ(log.battery, battery);
    // Again tick 1 is the forced one; the regular readings come with every 30th tick.
    EXPECT_EQ(log.volumes, (std::vector<int>{1, 30, 60}));
}

TEST(PerformanceSampler, CadencesWhileTheDashboardIsHidden) {
    SamplerHarness h;
    // One tick more than 120, so that a reading in the tick right after a due one would be
    // noticed.
    const CadenceLog log = runAndLogCadences(h, 121, {[&] {
                                                 h.sampler->start();
                                                 h.settle();
                                             }});
    EXPECT_TRUE(log.gpu.empty());
    EXPECT_TRUE(log.disk.empty());
    EXPECT_TRUE(log.volumes.empty());
    // With the dashboard hidden the battery is read in the first tick and then with every 60th,
    // not with every third as when it is shown.
    EXPECT_EQ(log.battery, (std::vector<int>{1, 60, 120}));
    EXPECT_FALSE(h.sampler->snapshot.value().has_value());
}

TEST(PerformanceSampler, OpeningTheDashboardForcesAFullTickThatReadsEverything) {
    SamplerHarness h;
    h.sampler->start();
    h.settle();
    h.elapse(3.0);  // ticks 1..4, light
    ASSERT_FALSE(h.sampler->snapshot.value().has_value());

    ReaderCounts before = h.readerCounts();
    h.setVisible(true);  // tick 5
    // 5 is a multiple of neither 3 nor 30, so all four readings come from the tick being forced.
    EXPECT_EQ(h.readerCounts() - before, (ReaderCounts{1, 1, 1, 1}));
    ASSERT_TRUE(h.sampler->snapshot.value().has_value());
    EXPECT_EQ(h.sampler->cpuHistory.value().size(), 1u);

    before = h.readerCounts();
    h.elapse(1.0);  // tick 6: the third-tick cadence
    EXPECT_EQ(h.readerCounts() - before, (ReaderCounts{1, 1, 1, 0}));
    before = h.readerCounts();
    h.elapse(1.0);  // tick 7
    EXPECT_EQ(h.readerCounts() - before, (ReaderCounts{0, 0, 0, 0}));

    // True over true: one more immediate full tick (8) that forces nothing.
    before = h.readerCounts();
    const auto stamp = h.latest().timestamp;
    // Moves the clock alone and not the queue, so the timer can't fire and the only tick is the
    // one asked for. The later clock is what gives its snapshot a greater timestamp.
    h.clock.advance(0.5);
    h.fullTick();
    EXPECT_EQ(h.readerCounts() - before, (ReaderCounts{0, 0, 0, 0}));
    EXPECT_GT(h.latest().timestamp, stamp);
    // One point for each of the full ticks 5, 6, 7 and 8.
    EXPECT_EQ(h.sampler->cpuHistory.value().size(), 4u);

    // Closing runs no tick; the ticks after it are light and the history stands still.
    h.setVisible(false);
    EXPECT_EQ(h.mainQueue.pendingCount(), 0u);
    const auto closedStamp = h.latest().timestamp;
    // Five light ticks go by: they leave both the snapshot and the history untouched.
    h.elapse(5.0);
    EXPECT_EQ(h.latest().timestamp, closedStamp);
    EXPECT_EQ(h.sampler->cpuHistory.value().size(), 4u);

    // Reopening continues the history without a gap.
    h.setVisible(true);
    EXPECT_EQ(h.sampler->cpuHistory.value().size(), 5u);
}

TEST(PerformanceSampler, FirstFullTickAfterAPauseHasNoRatesButAveragesTheCoresOverThePause) {
    SamplerHarness h;
    h.diskReadBytesPerSecond = 30.0 * 1024 * 1024;
    h.swapInPagesPerSecond = 256;  // 4 MB/s with 16 KiB pages
    h.sampler->start();
    h.settle();                    // tick 1, light
    h.elapse(1.0);                 // tick 2
    h.setVisible(true);            // tick 3, forced: the first rate readings
    // A rate needs two readings of a counter, and the light ticks before took none of disk or
    // swap. The forced tick can only set the starting point, so both rates are 0.
    EXPECT_EQ(h.latest().diskReadMBps, 0);
    EXPECT_EQ(h.latest().swapReadMBps, 0);
    h.elapse(3.0);                 // ticks 4, 5, 6; tick 6 reads the disk again
    EXPECT_DOUBLE_EQ(h.latest().diskReadMBps, 30);
    EXPECT_DOUBLE_EQ(h.latest().swapReadMBps, 4);
    h.elapse(1.0);                 // tick 7 keeps the cached disk rate
    EXPECT_DOUBLE_EQ(h.latest().diskReadMBps, 30);

    h.setVisible(false);
    // Five seconds at 100 % and five at 0 % give a mean of 50 over the pause. Light ticks don't
    // read the single cores, so the next full tick measures from the last one before the pause; a
    // reading taken meanwhile would give 0.
    setPerformanceLoad(h, 100);
    h.elapse(5.0);
    setPerformanceLoad(h, 0);
    h.elapse(5.0);
    h.setVisible(true);
    EXPECT_EQ(h.latest().diskReadMBps, 0) << "the previous disk reading is 10 s old";
    EXPECT_EQ(h.latest().swapReadMBps, 0) << "the previous swap reading is 10 s old";
    EXPECT_DOUBLE_EQ(h.latest().performanceCoreUsage, 50) << "the mean over the whole pause";
}

TEST(PerformanceSampler, OverallVerdictFollowsTheRawConditionsThroughTheDebouncer) {
    struct Case {
        std::string name;
        std::function<void(SamplerHarness&)> apply;
        ComponentState expected;
    };
    // Each condition is tried on both sides of its limit: 90 against 84 % CPU, pressure 4 against
    // 2, and thermal levels 2 and 3 against 1.
    const std::vector<Case> cases = {
        {"CPU at 90 %", [](SamplerHarness& h) { h.cpuPercent = 90; }, ComponentState::critical},
        {"CPU at 84 %", [](SamplerHarness& h) { h.cpuPercent = 84; }, ComponentState::normal},
        {"pressure level 4", [](SamplerHarness& h) { h.setPressure(4); }, ComponentState::critical},
        {"pressure level 2", [](SamplerHarness& h) { h.setPressure(2); }, ComponentState::normal},
        {"thermal serious", [](SamplerHarness& h) { h.setThermal(2); }, ComponentState::critical},
        {"thermal critical", [](SamplerHarness& h) { h.setThermal(3); }, ComponentState::critical},
        {"thermal fair", [](SamplerHarness& h) { h.setThermal(1); }, ComponentState::normal},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SamplerHarness h;
        h.sampler->start();
        h.settle();
        c.apply(h);
        // Long enough for the debouncer, which turns critical after five seconds.
        h.elapse(10.0);
        EXPECT_EQ(h.sampler->systemState.value(), c.expected);
    }
}

TEST(PerformanceSampler, SystemStateEscalatesAfterFiveSecondsAndRelaxesAfterTen) {
    SamplerHarness h;
    h.cpuPercent = 90;
    h.sampler->start();
    h.settle();  // t = 0: the first reading is 0
    std::vector<ComponentState> states;
    // Six readings a second apart, kept in a list so that one comparison shows the exact tick at
    // which the state changes.
    for (int t = 1; t <= 6; ++t) {
        h.elapse(1.0);
        states.push_back(h.sampler->systemState.value());
    }
    // The first 90 % tick is at t = 1; t = 6 is the first 5 s after it.
    EXPECT_EQ(states, (std::vector<ComponentState>{ComponentState::normal, ComponentState::normal,
                                                   ComponentState::normal, ComponentState::normal,
                                                   ComponentState::normal, ComponentState::critical}));
    h.cpuPercent = 10;
    // These ticks run from t = 7, the first at 10 %, to t = 16, nine seconds after it. The tick
    // behind the loop is t = 17, the first with a full ten seconds.
    for (int t = 1; t <= 10; ++t) {
        h.elapse(1.0);
        EXPECT_EQ(h.sampler->systemState.value(), ComponentState::critical) << "t = 6 + " << t;
    }
    h.elapse(1.0);  // 10 s after the first 10 % tick
    EXPECT_EQ(h.sampler->systemState.value(), ComponentState::normal);
}

TEST(PerformanceSampler, HeatDecidesTheImpactWithoutMovingTheImpactBands) {
    SamplerHarness h;
    h.sampler->isUIVisible.set(true);
    h.sampler->start();
    h.settle();
    h.cpuPercent = 10;
    // With efficiency cores and GPU idle the score is 0.7 times the performance load, here 0.7 *
    // 40 = 28.
    setPerformanceLoad(h, 40);  // score 28: the moderate band switches on
    h.elapse(8.0);
    EXPECT_EQ(h.latest().energyImpact, ImpactState::moderate);

    h.setThermal(2);
    // Heat makes the impact high by itself, and the score must not reach the bands meanwhile. If
    // 3.5 did switch the moderate band off, the later 17.5, below the 22 needed to switch it on,
    // would leave the impact low and the last expectation would fail.
    setPerformanceLoad(h, 5);   // score 3.5 would switch the moderate band off
    h.elapse(8.0);
    EXPECT_EQ(h.latest().energyImpact, ImpactState::high);
    EXPECT_EQ(h.sampler->systemState.value(), ComponentState::critical) << "heat alone at 10 % CPU";
    EXPECT_EQ(h.latest().cpuState, ComponentState::normal);

    h.setThermal(0);
    setPerformanceLoad(h, 25);  // score 17.5 lies inside the moderate band's 15..22
    // The verdict has to come down here, the slower direction: ten seconds against five in the
    // test of the system state.
    h.elapse(12.0);
    EXPECT_EQ(h.latest().energyImpact, ImpactState::moderate)
        << "the moderate band kept its state through the heat";
}

TEST(PerformanceSampler, ImpactBandsHaveHysteresis) {
    struct Phase {
        double performanceLoad;  // score = 0.7 × load
        ImpactState expected;
    };
    // The phases run on one sampler and build on each other. 17.5 counts as moderate only because
    // the band was already on; a sampler starting with that score would report low.
    const std::vector<Phase> phases = {
        {83, ImpactState::high},      // 58.1: on
        {73, ImpactState::high},      // 51.1: between 50 and 57, stays high
        {70, ImpactState::moderate},  // 49: off, the moderate band is still on
        {25, ImpactState::moderate},  // 17.5: between 15 and 22
        {20, ImpactState::low},       // 14: off
    };
    SamplerHarness h;
    h.sampler->isUIVisible.set(true);
    h.sampler->start();
    h.settle();
    for (const auto& phase : phases) {
        setPerformanceLoad(h, phase.performanceLoad);
        // Longer than the ten seconds that relaxing takes, so each phase ends with a settled
        // verdict.
        h.elapse(12.0);
        EXPECT_EQ(h.latest().energyImpact, phase.expected) << "load " << phase.performanceLoad;
    }
}

TEST(PerformanceSampler, ThrashingJudgedFromThePreviousFullTickMakesTheImpactHigh) {
    struct Case {
        bool thrashedBefore;
        ImpactState expected;
    };
    for (Case c : {Case{true, ImpactState::high}, Case{false, ImpactState::low}}) {
        SCOPED_TRACE(c.thrashedBefore ? "thrashing before" : "no thrashing before");
        SamplerHarness h;
        h.forcedTick();  // the swap baseline
        // 1600 pages of 16 KiB a second are exactly the 25 MB/s at which the thrashing band
        // switches on.
        h.swapInPagesPerSecond = c.thrashedBefore ? 1600 : 0;  // 25 MB/s
        // The sampler was never started, so elapse only lets time pass, and A, B and C are the
        // only ticks after the baseline.
        h.elapse(1.0);
        h.fullTick();  // A: the thrashing band switches on
        EXPECT_EQ(h.latest().isMemoryThrashing, c.thrashedBefore);
        EXPECT_EQ(h.latest().energyImpact, ImpactState::low);

        h.swapInPagesPerSecond = 0;
        h.setPressure(2);
        h.elapse(1.0);
        h.fullTick();  // B: raw high from A's band, though B's rates switch the band off
        EXPECT_FALSE(h.latest().isMemoryThrashing);
        EXPECT_EQ(h.latest().energyImpact, ImpactState::low) << "a candidate is not a verdict";

        // Heat keeps the raw impact high now that the thrashing is over. High is reached at C only
        // if it has been the candidate since B, five seconds earlier; without thrashing in A it
        // becomes the candidate at C itself, and the verdict is still low.
        h.setThermal(2);
        h.elapse(5.0);
        h.fullTick();  // C: raw high again, 5 s after B
        EXPECT_EQ(h.latest().energyImpact, c.expected);
    }
}

TEST(PerformanceSampler, SustainedCPUIsTheMeanOfTheLastThreeTicksLightOrFull) {
    SamplerHarness h;
    h.sampler->start();
    h.settle();  // reading 0
    for (double load : {30.0, 60.0, 90.0}) {
        h.cpuPercent = load;
        h.elapse(1.0);
    }
    h.cpuPercent = 0;
    // Lets half a second pass without a timer tick, so the next reading is the one made on opening
    // the dashboard.
    h.passTimeBetweenTicks(0.5);
    h.setVisible(true);  // its own reading: half a second of idle time
    EXPECT_DOUBLE_EQ(h.latest().cpuUsagePercent, 0);
    // The readings are 0, 30, 60, 90 and 0. The last three give (60 + 90 + 0) / 3 = 50, two of
    // them from light ticks and one from a full one; 50 is also below the moderate-load band.
    EXPECT_NEAR(h.latest().cpuSustained, 50, 1e-9);
    EXPECT_FALSE(h.latest().isCPUModerateLoad);
}

TEST(PerformanceSampler, HistoryKeepsTheLastSixtyPointsOldestFirst) {
    SamplerHarness h;
    // The subscription delivers on a queue of its own, so the snapshots can be collected whenever
    // the test likes, apart from the sampler's main queue.
    platform::ManualQueue deliveries;
    std::vector<SystemSnapshot> snapshots;
    auto subscription = h.sampler->snapshot.sink(
        [&](const std::optional<SystemSnapshot>& s) {
            // The sink also receives the value the snapshot had on subscribing, which is still
            // empty.
            if (s) snapshots.push_back(*s);
        },
        deliveries);
    h.sampler->isUIVisible.set(true);
    h.sampler->start();
    h.settle();
    // Counts history points and not rounds, because the ticks on opening and starting have already
    // added some.
    for (int i = 0; h.sampler->cpuHistory.value().size() < 60; ++i) {
        // The CPU load differs in every round, so a point that was lost, repeated or out of place
        // would not match its snapshot.
        h.cpuPercent = 10 + i;
        setPerformanceLoad(h, 20 + i % 50);
        setEfficiencyLoad(h, 70 - i % 60);
        h.elapse(1.0);
    }
    deliveries.drain();
    ASSERT_EQ(snapshots.size(), 60u);
    h.cpuPercent = 5;
    h.elapse(1.0);  // the 61st full tick
    deliveries.drain();
    ASSERT_EQ(snapshots.size(), 61u);

    const auto& history = h.sampler->cpuHistory.value();
    ASSERT_EQ(history.size(), 60u);
    for (std::size_t i = 0; i < history.size(); ++i) {
        const auto& s = snapshots[i + 1];  // the first point was dropped
        EXPECT_EQ(history[i], (CPUHistoryPoint{s.performanceCoreUsage, s.efficiencyCoreUsage,
                                               s.cpuUsagePercent}))
            << "point " << i;
    }
}

// One finding: how to give its band a value, and where the snapshot shows it.
struct BandCase {
    std::string name;
    std::function<void(SamplerHarness&, double)> setInput;
    // A pointer to member lets one loop check a different flag for each case.
    bool SystemSnapshot::*flag;
    // Inputs in order, with the flag expected after each.
    std::vector<std::pair<double, bool>> steps;
};

// Each list of steps goes the same way: short of the limit, at or past it, back between the two
// limits, and at or past the lower one. The third step is true only because the second switched
// the band on, so the steps must run in this order on one sampler.
std::vector<BandCase> bandCases() {
    auto gpu = [](SamplerHarness& h, double v) { h.setGPU(static_cast<std::int64_t>(v)); };
    auto performance = [](SamplerHarness& h, double v) { setPerformanceLoad(h, v); };
    // v is the free space in GB on a 500 GB boot volume, so these bands switch on as v falls.
    // storageFilling goes by the used share: 75 free is 425 used, or 85 %, where it switches on,
    // and 100 free is 80 %, where it switches off.
    auto bootFree = [](SamplerHarness& h, double v) { h.setBootVolume(v); };
    const std::vector<std::pair<double, bool>> rising63 = {{62, false}, {64, true}, {58, true}, {56, false}};
    return {
        {"cpuModerateLoad", [](SamplerHarness& h, double v) { h.cpuPercent = v; },
         &SystemSnapshot::isCPUModerateLoad, rising63},
        {"gpuCritical", gpu, &SystemSnapshot::isGPUSaturated, {{79, false}, {80, true}, {66, true}, {65, false}}},
        {"gpuHigh", gpu, &SystemSnapshot::isGPUHigh, {{59, false}, {60, true}, {46, true}, {45, false}}},
        {"gpuActive", gpu, &SystemSnapshot::isGPUActive, {{39, false}, {40, true}, {26, true}, {25, false}}},
        {"pCoreCritical", performance, &SystemSnapshot::isPCoreSaturated,
         {{84, false}, {86, true}, {71, true}, {69, false}}},
        {"pCoreActive", performance, &SystemSnapshot::isPCoreActive,
         {{49, false}, {51, true}, {36, true}, {34, false}}},
        {"idle",
         [](SamplerHarness& h, double v) {
             // v is the idle share wanted; giving every core the load 100 - v makes the mean idle
             // share v.
             for (auto& load : h.coreLoads) load = 100 - v;
         },
         &SystemSnapshot::isSystemIdle, {{84, false}, {86, true}, {76, true}, {74, false}}},
        {"optimized",
         [](SamplerHarness& h, double v) {
             // v is the lead of the efficiency cores over the performance cores. The latter stay
             // at 10 %, so a v of 21 means 31 against 10.
             setPerformanceLoad(h, 10);
             setEfficiencyLoad(h, 10 + v);
         },
         &SystemSnapshot::isAppleSiliconOptimized, {{19, false}, {21, true}, {6, true}, {4, false}}},
        {"thrashing",
         [](SamplerHarness& h, double v) {
             // The band judges reads and writes together, so each direction gets half: 24 MB/s
             // become 768 pages a second in and 768 out.
             h.swapInPagesPerSecond = v * 64 / 2;  // 64 pages of 16 KiB make a MB
             h.swapOutPagesPerSecond = v * 64 / 2;
         },
         &SystemSnapshot::isMemoryThrashing, {{24, false}, {25, true}, {11, true}, {10, false}}},
        {"swapHigh",
         [](SamplerHarness& h, double v) { h.sysctl.swap->used = static_cast<std::uint64_t>(v * GiB); },
         &SystemSnapshot::isMemorySwapHigh, {{1.25, false}, {1.5, true}, {1.125, true}, {1.0, false}}},
        {"compression",
         [](SamplerHarness& h, double v) {
             // v is a share of the 16 GiB of memory, turned into pages: 0.25 is 4 GiB, or 262144
             // pages of 16 KiB.
             h.host.vm->compressorPageCount = static_cast<std::uint64_t>(v * 16 * GiB / SamplerHarness::pageSize);
         },
         &SystemSnapshot::isMemoryHighlyCompressed, {{0.24, false}, {0.25, true}, {0.16, true}, {0.15, false}}},
        {"caching",
         [](SamplerHarness& h, double v) {
             // Cached memory is the sum of external and purgeable pages, so each gets half of the
             // share: 0.25 gives 131072 pages of either kind.
             h.host.vm->externalPageCount = static_cast<std::uint64_t>(v * 16 * GiB / SamplerHarness::pageSize / 2);
             h.host.vm->purgeableCount = static_cast<std::uint64_t>(v * 16 * GiB / SamplerHarness::pageSize / 2);
         },
         &SystemSnapshot::isMemoryCachingActive, {{0.1875, false}, {0.25, true}, {0.125, true}, {0.0625, false}}},
        {"storageCritical", bootFree, &SystemSnapshot::isStorageCritical,
         {{11, false}, {10, true}, {11.5, true}, {12, false}}},
        {"storageLow", bootFree, &SystemSnapshot::isStorageLow,
         {{31, false}, {30, true}, {34, true}, {35, false}}},
        {"storageFilling", bootFree, &SystemSnapshot::isStorageFilling,  // used / 500 GB
         {{80, false}, {75, true}, {90, true}, {100, false}}},
        {"storageIO",
         [](SamplerHarness& h, double v) {
             // Reads and writes count together here too: 400 MB/s are 200 each way.
             h.diskReadBytesPerSecond = v * 1024 * 1024 / 2;
             h.diskWriteBytesPerSecond = v * 1024 * 1024 / 2;
         },
         &SystemSnapshot::isStorageHeavyIO, {{399, false}, {400, true}, {201, true}, {200, false}}},
        {"batteryWarm", [](SamplerHarness& h, double v) { h.setBattery(80, true, v); },
         &SystemSnapshot::isBatteryWarm, {{34.5, false}, {35, true}, {32.5, true}, {32, false}}},
    };
}

TEST(PerformanceSampler, EveryFindingFollowsItsBandWithinTheSameTick) {
    for (const auto& c : bandCases()) {
        SCOPED_TRACE(c.name);
        SamplerHarness h;
        // A cool battery from the start, so that the warm band begins switched off.
        h.setBattery(80, true, 20.0);
        // Gives the CPU, disk and swap counters their first reading; loads and rates can be worked
        // out only from the second one on.
        h.forcedTick();
        for (const auto& [input, expected] : c.steps) {
            c.setInput(h, input);
            // Three forced ticks a second apart: the CPU window fills and every rate has a
            // fresh window; the flag of the last one is this input's.
            for (int i = 0; i < 3; ++i) {
                h.elapse(1.0);
                h.forcedTick();
            }
            EXPECT_EQ(h.latest().*c.flag, expected) << "input " << input;
        }
    }
}

TEST(PerformanceSampler, SnapshotCarriesThisTicksReadingsAndTheCachedOnes) {
    SamplerHarness h;
    h.host.vm->wireCount = 65536;
    h.host.vm->activeCount = 131072;
    h.host.vm->compressorPageCount = 32768;
    h.host.vm->externalPageCount = 16384;
    h.host.vm->purgeableCount = 16384;
    h.sysctl.swap->used = static_cast<std::uint64_t>(0.75 * GiB);
    h.setPressure(2);
    h.setThermal(1);
    h.setGPU(42);
    h.setBattery(67, true, 31.5, 321);
    h.setBootVolume(120);
    h.process.uptime = 12345;
    h.cpuPercent = 40;
    // The loads are 10, 20 and so on up to 80. The first four cores are the efficiency cores with
    // a mean of 25, the last four have a mean of 65, and the overall mean of 45 leaves 55 % idle.
    for (std::size_t cpu = 0; cpu < h.coreLoads.size(); ++cpu) h.coreLoads[cpu] = 10.0 * static_cast<double>(cpu + 1);
    // Takes the first readings; the loads checked below are measured over the second between this
    // tick and the next.
    h.forcedTick();
    h.elapse(1.0);
    h.forcedTick();
    const SystemSnapshot& s = h.latest();

    EXPECT_TRUE(s.isAppleSilicon);
    EXPECT_EQ(s.timestamp, h.clock.now());
    EXPECT_DOUBLE_EQ(s.cpuUsagePercent, 40);
    EXPECT_DOUBLE_EQ(s.cpuSustained, 20) << "mean of the first reading 0 and 40";
    expectNear(s.efficiencyCoreUsages, {10, 20, 30, 40});
    expectNear(s.performanceCoreUsages, {50, 60, 70, 80});
    EXPECT_DOUBLE_EQ(s.efficiencyCoreUsage, 25);
    EXPECT_DOUBLE_EQ(s.performanceCoreUsage, 65);
    EXPECT_DOUBLE_EQ(s.idlePercent, 55);
    EXPECT_EQ(s.uptime, 12345);
    EXPECT_EQ(s.gpuUsage, 42);
    // Wired 1, app 2 and compressed 0.5 together.
    EXPECT_DOUBLE_EQ(s.usedMemoryGB, 3.5);
    EXPECT_DOUBLE_EQ(s.totalMemoryGB, 16);
    EXPECT_DOUBLE_EQ(s.wiredMemoryGB, 1);
    EXPECT_DOUBLE_EQ(s.compressedMemoryGB, 0.5);
    EXPECT_DOUBLE_EQ(s.appMemoryGB, 2);
    EXPECT_DOUBLE_EQ(s.swapUsedGB, 0.75);
    EXPECT_EQ(s.memoryPressure, 2);
    // External and purgeable pages together: 32768 pages of 16 KiB.
    EXPECT_DOUBLE_EQ(s.cachedFilesGB, 0.5);
    // 500 GB in all less the 120 GB free on the boot volume.
    EXPECT_DOUBLE_EQ(s.usedDiskGB, 380);
    EXPECT_DOUBLE_EQ(s.totalDiskGB, 500);
    ASSERT_EQ(s.volumes.size(), 2u);
    // The boot volume is second in the list, so the disk figures above can't simply come from the
    // first entry.
    EXPECT_EQ(s.volumes[0].name, "USB");
    EXPECT_EQ(s.volumes[1].name, "Macintosh HD");
    EXPECT_TRUE(s.isOnBattery);
    EXPECT_EQ(s.thermalLevel, ThermalLevel::fair);
    EXPECT_EQ(s.batteryCycleCount, 321);
    EXPECT_EQ(s.batteryDesignCapacitymAh, 5000);
    EXPECT_EQ(s.batteryMaxCapacitymAh, 4600);
    // 67 % of the 4600 mAh maximum, which is 3082 mAh.
    EXPECT_EQ(s.batteryCurrentCapacitymAh, 46 * 67);
    EXPECT_EQ(s.batteryHealthCondition, "Good");
    EXPECT_EQ(s.batteryTemperatureC, 31.5);
    EXPECT_EQ(s.batteryPercentage, 67);
    EXPECT_EQ(s.batteryTimeRemaining, "1h 35m remaining");
    EXPECT_EQ(s.deviceModelName, "MacBook Pro");
    EXPECT_EQ(s.deviceModelIcon, "laptopcomputer");
    EXPECT_FALSE(s.isCharging);
    EXPECT_TRUE(s.hasBattery);
    EXPECT_EQ(s.cpuState, ComponentState::normal);
    EXPECT_EQ(s.memoryState, ComponentState::normal);
}

TEST(PerformanceSampler, SampleOfAMachineWithoutBatteryHasTheBatteryDefaults) {
    SamplerHarness h;  // no battery service, no power source
    h.forcedTick();
    const SystemSnapshot& s = h.latest();
    EXPECT_FALSE(s.hasBattery);
    EXPECT_FALSE(s.isOnBattery);
    // A machine without a power source counts as running on mains, so it shows as charging and at
    // 100 %.
    EXPECT_TRUE(s.isCharging);
    EXPECT_EQ(s.batteryPercentage, 100);
    EXPECT_EQ(s.batteryTimeRemaining, "\u2014");
    // Asks whether a value is there at all: a cycle count of 0 would fail this check, since it is
    // still a value.
    EXPECT_FALSE(s.batteryCycleCount || s.batteryDesignCapacitymAh || s.batteryMaxCapacitymAh ||
                 s.batteryCurrentCapacitymAh || s.batteryHealthCondition || s.batteryTemperatureC);
    EXPECT_FALSE(s.isBatteryWarm);
}

TEST(PerformanceSampler, SampleWithoutBootVolumeHasNoStorageFindings) {
    SamplerHarness h;
    h.setBootVolume(5);  // 495 of 500 GB used
    h.forcedTick();
    // Makes sure that all three findings are on, so that their absence below must come from losing
    // the volume. Three false flags would prove nothing otherwise.
    ASSERT_TRUE(h.latest().isStorageCritical);
    ASSERT_TRUE(h.latest().isStorageLow);
    ASSERT_TRUE(h.latest().isStorageFilling);
    h.removeBootVolume();
    h.elapse(1.0);
    h.forcedTick();
    // Losing the volume clears the bands at once: with no figure at all they don't hold their last
    // state, as they would for a value between their limits.
    EXPECT_FALSE(h.latest().isStorageCritical);
    EXPECT_FALSE(h.latest().isStorageLow);
    EXPECT_FALSE(h.latest().isStorageFilling);
    EXPECT_EQ(h.latest().usedDiskGB, 0);
    EXPECT_EQ(h.latest().totalDiskGB, 0);
    ASSERT_EQ(h.latest().volumes.size(), 1u);
    EXPECT_EQ(h.latest().volumes[0].name, "USB");
}

TEST(PerformanceSampler, MainQueueGetsTheVerdictBeforeTheFiguresAndTheSnapshotBeforeTheHistory) {
    SamplerHarness h;
    platform::ManualQueue deliveries;  // sinks deliver in assignment order
    std::vector<std::string> order;
    platform::CancellableSet subscriptions;
    subscriptions.insert(h.sampler->systemState.sink(
        [&](const ComponentState&) { order.push_back("systemState"); }, deliveries));
    subscriptions.insert(h.sampler->menuBarStats.sink(
        [&](const PerformanceSampler::MenuBarStats&) { order.push_back("menuBarStats"); }, deliveries));
    subscriptions.insert(h.sampler->snapshot.sink(
        [&](const std::optional<SystemSnapshot>&) { order.push_back("snapshot"); }, deliveries));
    subscriptions.insert(h.sampler->cpuHistory.sink(
        [&](const std::vector<CPUHistoryPoint>&) { order.push_back("cpuHistory"); }, deliveries));
    // Each sink first receives the value present on subscribing; those deliveries are thrown away,
    // so that order holds only what the ticks cause.
    deliveries.drain();
    order.clear();

    h.sampler->start();
    h.queue.drain();
    EXPECT_EQ(h.mainQueue.pendingCount(), 1u);
    h.mainQueue.drain();
    deliveries.drain();
    EXPECT_EQ(order, (std::vector<std::string>{"systemState", "menuBarStats"}));

    order.clear();
    // No time has passed since the timer's tick, so the forced tick is the only one to run and the
    // two blocks are its own.
    h.sampler->isUIVisible.set(true);
    h.queue.drain();
    EXPECT_EQ(h.mainQueue.pendingCount(), 2u);
    h.mainQueue.drain();
    deliveries.drain();
    // The first block is the same as a light tick's; the second sets the snapshot and then the
    // history.
    EXPECT_EQ(order, (std::vector<std::string>{"systemState", "menuBarStats", "snapshot", "cpuHistory"}));
}

TEST(PerformanceSampler, TimerHoldsTheSamplerWeakly) {
    SamplerHarness h;
    h.sampler->start();
    h.settle();
    std::weak_ptr<PerformanceSampler> watch = h.sampler;
    // settle has run every pending block, so the harness holds the last strong pointer and the
    // sampler goes at once, although its timer was started.
    h.sampler.reset();
    EXPECT_TRUE(watch.expired());
    // Three timer periods pass with the sampler gone, and nothing may be sent to the main queue.
    h.elapse(3.0);
    EXPECT_EQ(h.mainQueue.pendingCount(), 0u);
}

// Ownership passes along a chain: the queued hand-off holds the sampler first, then the two
// main-queue blocks of its tick do. Only when those have run does it go.
TEST(PerformanceSampler, HandOffAndMainQueueBlocksKeepTheSamplerUntilTheyHaveRun) {
    SamplerHarness h;
    std::weak_ptr<PerformanceSampler> watch = h.sampler;
    h.sampler->isUIVisible.set(true);
    // From here on only the hand-off waiting on h.queue keeps the sampler alive.
    h.sampler.reset();
    EXPECT_FALSE(watch.expired());
    h.queue.drain();
    EXPECT_FALSE(watch.expired());
    EXPECT_EQ(h.mainQueue.pendingCount(), 2u);
    h.mainQueue.drain();
    EXPECT_TRUE(watch.expired());
}

TEST(PerformanceSampler, StartingAgainReplacesTheTimer) {
    SamplerHarness h;
    h.sampler->start();
    h.sampler->start();
    h.queue.drain();
    EXPECT_EQ(h.mainQueue.pendingCount(), 1u) << "one tick at once, not two";
    h.mainQueue.drain();
    // Clock and queue are moved by hand because elapse would run the main queue as well, and the
    // blocks could no longer be counted.
    h.clock.advance(1.0);
    h.queue.advance(1.0);
    EXPECT_EQ(h.mainQueue.pendingCount(), 1u) << "one tick a second, not two";
}

// Host statistics that note whether each call came inside a reading instant.
class InstantWatchingHostStatistics final : public platform::HostStatistics {
public:
    // Keeps a reference only, so the wrapped statistics must outlive this object.
    explicit InstantWatchingHostStatistics(const platform::HostStatistics& inner) : inner_(inner) {}
    // Mutable because the interface's methods are const and yet have to count.
    mutable int calls = 0;
    mutable int callsInsideAnInstant = 0;

    std::optional<platform::CPULoadInfo> cpuLoadInfo() const override { return note(inner_.cpuLoadInfo()); }
    std::optional<platform::ProcessorLoadInfo> processorLoadInfo() const override {
        return note(inner_.processorLoadInfo());
    }
    std::optional<platform::VMStatistics> vmStatistics() const override { return note(inner_.vmStatistics()); }
    std::uint64_t kernelPageSize() const override { return note(inner_.kernelPageSize()); }
    std::optional<std::uint64_t> hostPageSize() const override { return note(inner_.hostPageSize()); }

private:
    template <class T>
    T note(T value) const {
        // The argument has been evaluated by the time this runs, so the check comes right after
        // the reading it is about. An instant that closed too early would be noticed, provided it
        // was shut by the end of the call.
        ++calls;
        if (platform::ReadingInstant::isOpen()) ++callsInsideAnInstant;
        return value;
    }
    const platform::HostStatistics& inner_;
};

TEST(PerformanceSampler, EachTickReadsTheMachineAsOneInstant) {
    SamplerHarness h;
    InstantWatchingHostStatistics host(h.host);
    // The harness's own machine with the host statistics exchanged, so only calls to those are
    // counted.
    platform::Machine machine{host, h.sysctl, h.process, h.registry, h.volumes, h.clock};
    auto sampler = PerformanceSampler::make(
        {machine, h.clock, h.queue, h.mainQueue, h.preferences, h.notifications});
    sampler->start();
    sampler->isUIVisible.set(true);
    h.settle();
    // Without a single call the comparison below would hold as 0 == 0.
    EXPECT_GT(host.calls, 0);
    EXPECT_EQ(host.callsInsideAnInstant, host.calls);
    EXPECT_FALSE(platform::ReadingInstant::isOpen()) << "the instant ends with the tick";
}

// The files a tick read are not kept for the next one: a kernel file rewritten between two
// ticks of a sampler on a Linux machine tree gives the second tick the new figures.
TEST(PerformanceSampler, EachTickReadsTheKernelFilesAfresh) {
    SamplerHarness h;
    test::FixtureTree tree("laptop");
    const platform::LinuxMachine linux(tree.root(), h.clock);
    auto sampler = PerformanceSampler::make(
        {linux.machine(), h.clock, h.queue, h.mainQueue, h.preferences, h.notifications});
    // A tick must run on the sampler's queue, so it is queued there and not called directly.
    // Capturing by reference works because drain runs the block before this lambda returns.
    const auto tick = [&] {
        h.queue.async([&] { sampler->tick(); });
        h.queue.drain();
        h.mainQueue.drain();
        return sampler->menuBarStats.value();
    };
    // The kernel gives these figures in KiB, the published ones are in GiB.
    constexpr double KiBPerGiB = 1024.0 * 1024.0;
    const auto first = tick();
    EXPECT_DOUBLE_EQ(first.ramTotal, 16047320 / KiBPerGiB);
    EXPECT_NEAR(first.ramUsed, (16047320 - 7354212) / KiBPerGiB, 1e-4) << "MemTotal - MemAvailable";

    // 8388608 kB are 8 GiB, and with 4194304 kB available 4 GiB are in use. A tick that still held
    // the old text would repeat the first figures.
    tree.write("/proc/meminfo",
               "MemTotal: 8388608 kB\nMemFree: 1048576 kB\nMemAvailable: 4194304 kB\n"
               "AnonPages: 2097152 kB\nSwapTotal: 0 kB\nSwapFree: 0 kB\n");
    const auto second = tick();
    EXPECT_DOUBLE_EQ(second.ramTotal, 8.0);
    EXPECT_NEAR(second.ramUsed, 4.0, 1e-4);
}

// Ticks on a real worker thread; the main queue is run by the test's main thread, or, wrongly,
// by the worker itself.
TEST(PerformanceSampler, PublishedValuesAreWrittenOnlyOnTheMainThread) {
    struct Case {
        std::string name;
        bool mainBlocksOnTheWorker;
    };
    for (const Case& c : {Case{"main queue on the main thread", false},
                          Case{"main queue on the worker", true}}) {
        SCOPED_TRACE(c.name);
        SamplerHarness h;
        platform::SerialQueue worker("Velvane.sampler");
        std::vector<std::string> violations;
        std::mutex violationsMutex;
        // When the main queue is the worker, the handler is called on the worker's thread, so the
        // list it shares with the test needs the mutex.
        auto previous = platform::setMainThreadViolationHandler([&](const char* what) {
            std::lock_guard lock(violationsMutex);
            violations.emplace_back(what);
        });
        // Both arms of the conditional need one common type, hence the cast to the base class.
        platform::DispatchQueue& mainQueue =
            c.mainBlocksOnTheWorker ? static_cast<platform::DispatchQueue&>(worker) : h.mainQueue;
        auto sampler = PerformanceSampler::make(
            {h.machine(), h.clock, worker, mainQueue, h.preferences, h.notifications});
        // Waits for what the worker has now, then for what that sent to the worker.
        const auto waitForWorker = [&] {
            // The first round ends when the tick has run. If the main queue is the worker, that
            // tick has put its blocks behind it, possibly after the first marker; the second
            // marker is queued after them and so waits for them too.
            for (int round = 0; round < 2; ++round) {
                std::promise<void> reached;
                worker.async([&] { reached.set_value(); });
                reached.get_future().wait();
            }
        };
        for (int i = 0; i < 3; ++i) {
            // Setting true over true runs a full tick again, so three rounds give three ticks.
            sampler->isUIVisible.set(true);
            waitForWorker();
            h.mainQueue.drain();
        }
        sampler.reset();
        // The handler refers to variables of this loop round, so it has to be taken back before
        // they go out of scope.
        platform::setMainThreadViolationHandler(previous);
        if (c.mainBlocksOnTheWorker) {
            // Two blocks of three ticks, two assignments each.
            EXPECT_EQ(violations.size(), 12u);
        } else {
            EXPECT_TRUE(violations.empty());
        }
    }
}

// A tick works on state that only the sampler's queue may touch: one run from anywhere else is
// reported.
TEST(PerformanceSampler, TickOffItsQueueIsReported) {
    SamplerHarness h;
    std::vector<std::string> violations;
    auto previous = platform::setMainThreadViolationHandler(
        [&](const char* what) { violations.emplace_back(what); });
    h.setVisible(true);  // a tick on the queue
    h.sampler->tick();   // and one beside it
    // Put back before the check, because the handler writes to a local list that ends with the
    // test.
    platform::setMainThreadViolationHandler(previous);
    // A single entry shows both halves: the tick on the queue reported nothing, and the one called
    // directly was reported once.
    EXPECT_EQ(violations, (std::vector<std::string>{"the sampler's tick"}));
}

}  // namespace
}  // namespace velvane
