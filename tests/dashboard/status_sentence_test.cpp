/*
 * Checks two steps of the status line: choosing a sentence from a snapshot, and holding it back
 * until it has stood unchanged for three seconds. The first part runs a table of snapshots through
 * statusSentence and counts how often the low power question is put. The second part feeds
 * sentences through one task handle on a queue whose clock moves when the test advances it, so no
 * real time passes and the order of change and advance is the timeline.
 */
#include <gtest/gtest.h>

#include <QString>

#include <optional>
#include <vector>

#include "dashboard/StatusSentence.h"
#include "platform/Dispatch.h"

namespace velvane::dashboard {
namespace {

using T = StatusSentenceTexts;

// A snapshot that matches no warning row, so each case changes just the fields it is about and any
// other sentence comes from that change.
SystemSnapshot calm() {
    SystemSnapshot s;
    s.isOnBattery = false;
    s.batteryPercentage = 100;
    s.memoryPressure = 1;
    return s;
}

TEST(StatusSentence, FirstRowThatHoldsGivesTheSentence) {
    struct Case {
        const char* what;
        std::optional<SystemSnapshot> snapshot;
        ComponentState systemState;
        bool lowPower;
        const char* sentence;
    };
    auto with = [](auto change) {
        SystemSnapshot s = calm();
        change(s);
        return std::optional<SystemSnapshot>(s);
    };
    // Adds a nearly empty battery and memory pressure 4 to the heat. Each would give its own
    // sentence, so the heat cases prove the order of the rows and not just that heat is noticed.
    const auto hot = [](ThermalLevel level) {
        return [level](SystemSnapshot& s) {
            s.thermalLevel = level;
            s.isOnBattery = true;
            s.batteryPercentage = 3;
            s.memoryPressure = 4;
        };
    };
    const std::vector<Case> cases = {
        {"no snapshot, even critical and in low power", std::nullopt, ComponentState::critical, true, T::initializing},
        {"critical heat wins over battery, memory and verdict", with(hot(ThermalLevel::critical)),
         ComponentState::critical, true, T::thermalCritical},
        {"serious heat likewise", with(hot(ThermalLevel::serious)), ComponentState::critical, true, T::thermalSerious},
        {"fair heat is no row", with([](SystemSnapshot& s) { s.thermalLevel = ThermalLevel::fair; }),
         ComponentState::normal, false, T::optimal},
        {"on battery at 15 %", with([](SystemSnapshot& s) { s.isOnBattery = true; s.batteryPercentage = 15; }),
         ComponentState::critical, false, T::batteryLow},
        {"on battery at 16 %", with([](SystemSnapshot& s) { s.isOnBattery = true; s.batteryPercentage = 16; }),
         ComponentState::normal, false, T::optimal},
        {"on power at 5 %", with([](SystemSnapshot& s) { s.batteryPercentage = 5; }), ComponentState::normal, false,
         T::optimal},
        {"pressure level 4", with([](SystemSnapshot& s) { s.memoryPressure = 4; s.isGPUSaturated = true; }),
         ComponentState::critical, true, T::memoryCritical},
        {"level 3 with a critical verdict and a saturated GPU",
         with([](SystemSnapshot& s) { s.memoryPressure = 3; s.isGPUSaturated = true; }), ComponentState::critical,
         true, T::resourceSaturation},
        {"level 3 with a critical verdict", with([](SystemSnapshot& s) { s.memoryPressure = 3; }),
         ComponentState::critical, true, T::processorCritical},
        {"the verdict is the sampler's, not the snapshot's",
         with([](SystemSnapshot& s) { s.cpuState = ComponentState::critical; s.memoryState = ComponentState::critical; }),
         ComponentState::normal, false, T::optimal},
        {"a saturated GPU alone is no row", with([](SystemSnapshot& s) { s.isGPUSaturated = true; }),
         ComponentState::normal, false, T::optimal},
        {"low power mode", with([](SystemSnapshot&) {}), ComponentState::normal, true, T::lowPowerMode},
        {"calm", with([](SystemSnapshot&) {}), ComponentState::normal, false, T::optimal},
    };
    for (const Case& c : cases) {
        int lowPowerReads = 0;
        // Low power mode goes in as a callable rather than a bool so that the test can count the
        // reads; a row that matches earlier must return without asking.
        const QString sentence = statusSentence(c.snapshot, c.systemState, [&] {
            ++lowPowerReads;
            return c.lowPower;
        });
        EXPECT_EQ(sentence, QString::fromUtf8(c.sentence)) << c.what;
        // The two sentences that can come out once the low power row is reached: the mode's own,
        // or the calm one below it. Both need exactly one read, all others none.
        const bool reachedLowPowerRow = sentence == T::lowPowerMode || sentence == T::optimal;
        EXPECT_EQ(lowPowerReads, reachedLowPowerRow ? 1 : 0) << c.what << ": Low Power Mode is asked only last";
    }
}

// The status line's debounce on a manual queue: what the line shows as time passes.
struct Debounce {
    // The queue is declared before the task handle and so outlives it. The callback in change()
    // captures this, so a Debounce must stay where it was built while a wait is pending.
    platform::ManualQueue queue;
    ui::TaskHandle task;
    std::vector<QString> adopted;
    QString shown = "start";

    // Every change passes the same handle, which is how a new sentence finds the wait of the one
    // before and cancels it.
    void change(const QString& sentence) {
        scheduleStatusDebounce(task, sentence, [this](const QString& s) { adopted.push_back(s); shown = s; }, queue);
    }
};

TEST(StatusDebounce, ANewSentenceShowsAfterThreeSecondsUnchanged) {
    Debounce d;
    d.change("B");
    d.queue.advance(2.999);
    EXPECT_EQ(d.shown, "start");
    d.queue.advance(0.001);
    EXPECT_EQ(d.shown, "B");
    d.queue.advance(10);
    EXPECT_EQ(d.adopted, std::vector<QString>{"B"});
}

TEST(StatusDebounce, ABackAndForthWithinThreeSecondsEndsOnTheLastSentence) {
    Debounce d;
    d.shown = "A";
    d.change("B");
    d.queue.advance(1);
    d.change("A");
    // A was scheduled at 1 s and is due at 4 s. The clock now reads 3.5 s, past B's old due time
    // of 3 s, so an uncancelled B would already show.
    d.queue.advance(2.5);
    EXPECT_EQ(d.shown, "A");
    EXPECT_TRUE(d.adopted.empty()) << "B's wait was cancelled, A's is still running";
    d.queue.advance(0.5);
    EXPECT_EQ(d.adopted, std::vector<QString>{"A"}) << "the task for A rewrites A";
    d.queue.advance(10);
    EXPECT_EQ(d.adopted, std::vector<QString>{"A"}) << "B never reaches the line";
}

TEST(StatusDebounce, ChangesMoreOftenThanEveryThreeSecondsNeverReachTheLine) {
    Debounce d;
    // Odd rounds send X and the last round is 9, so X is the final sentence. It has waited 2.9 s
    // when the loop ends, and 0.1 s more completes its three seconds.
    for (int i = 0; i < 10; ++i) {
        d.change(i % 2 ? "X" : "Y");
        d.queue.advance(2.9);
    }
    EXPECT_EQ(d.shown, "start");
    d.queue.advance(0.1);
    EXPECT_EQ(d.shown, "X") << "the sentence of the last change, once it held for 3 s";
}

TEST(StatusDebounce, TheWaitHandsOverTheSentenceItWasStartedWith) {
    Debounce d;
    QString live = "B";
    d.change(live);
    // Changing the variable after scheduling shows that the wait keeps its own copy of the
    // sentence rather than a reference to the caller's.
    live = "changed later";
    d.queue.advance(3);
    EXPECT_EQ(d.shown, "B");
    EXPECT_TRUE(d.task.isFinished()) << "the handle is kept after the task ends";
}

}  // namespace
}  // namespace velvane::dashboard
