/*
 * Drives a PerformanceSampler through SamplerHarness and checks which notification requests
 * arrive, when, and in what words. A test sets preferences and machine figures, moves the clock,
 * runs ticks and then looks at h.notifications, where requests pile up for as long as the harness
 * lives. judgeNow needs two ticks to get new storage or battery figures judged; startSpell needs
 * three and six seconds between them, because a sustained load is judged by a debounced state.
 * Tables whose steps build on each other share one harness, while independent cases get a new one
 * each.
 */
#include "telemetry/PerformanceSampler.h"

#include <QUuid>
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "SamplerHarness.h"

// The notification rules run in full ticks and judge the snapshot of the previous full tick.
// These tests run no timer: every tick is one the test asks for, and time jumps between them.

namespace velvane {
namespace {

using test::SamplerHarness;

// Seconds. Requests are dropped during the first thirty seconds of a sampler's life, so tests that
// expect a post move past that point first.
constexpr double afterGrace = 60;

// Two full ticks: the first reads the machine as it is now (a forced tick re-reads volumes and
// battery), the second judges the snapshot the first built.
void judgeNow(SamplerHarness& h) {
    h.forcedTick();
    h.fullTick();
}

// Keeps posting order and duplicates, so comparing the whole list checks the number and the order
// of the posts as well.
std::vector<std::string> titles(const SamplerHarness& h) {
    std::vector<std::string> result;
    for (const auto& request : h.notifications.requests()) result.push_back(request.title);
    return result;
}

// Free space is far too low from the start, yet the first full tick has no earlier snapshot to
// judge; the warning comes a second later, from the snapshot that tick built. No threshold is set,
// so the preferences' default applies.
TEST(NotificationRules, FirstFullTickRunsNoRule) {
    SamplerHarness h;
    h.preferences.setStorageAlertEnabled(true);
    h.setBootVolume(1);
    h.passTimeBetweenTicks(afterGrace);
    h.forcedTick();
    EXPECT_TRUE(h.notifications.requests().empty());
    h.passTimeBetweenTicks(1);
    h.fullTick();
    EXPECT_EQ(titles(h), (std::vector<std::string>{"Storage Warning"}));
}

// drive sets the one figure that makes the component critical or brings it back to normal. It runs
// no tick, so nothing shows until the caller runs some.
struct SpellCase {
    std::string key;
    std::function<void(SamplerHarness&, bool critical)> drive;
    std::string title;
    std::string body;
};

// The order matters: the test with the switch off takes entry 0 and expects the CPU title.
std::vector<SpellCase> spellCases() {
    return {
        {"CPU", [](SamplerHarness& h, bool critical) { h.cpuPercent = critical ? 90 : 10; },
         "CPU Sustained Load",
         "The processor has been pinned at maximum capacity for over 3 minutes."},
        {"Memory", [](SamplerHarness& h, bool critical) { h.setPressure(critical ? 4 : 1); },
         "Memory Sustained Load",
         "Memory pressure has been critically high for over 3 minutes. Consider closing "
         "inactive apps."},
    };
}

// Drives the component critical and returns once the rule has judged it critical for the first
// time (the spell's start).
void startSpell(SamplerHarness& h, const SpellCase& c) {
    // The three ticks fall 1, 6 and 7 seconds after the call. Callers count the three minutes from
    // the last of them, not from the moment the load rose.
    c.drive(h, true);
    h.passTimeBetweenTicks(1);
    h.fullTick();  // raw critical: the debouncer starts timing
    h.passTimeBetweenTicks(5);
    h.fullTick();  // this snapshot's verdict is critical
    h.passTimeBetweenTicks(1);
    h.fullTick();  // judged critical: the spell starts now
}

TEST(NotificationRules, SustainedLoadPostsOncePerSpellAfterThreeMinutes) {
    for (const auto& c : spellCases()) {
        SCOPED_TRACE(c.key);
        SamplerHarness h;
        h.preferences.setSustainedLoadNotificationsEnabled(true);
        h.passTimeBetweenTicks(afterGrace);
        // Uses up the first full tick, which runs no rule, so that every tick of the spell is
        // judged.
        h.forcedTick();
        startSpell(h, c);
        h.passTimeBetweenTicks(60);
        h.fullTick();
        EXPECT_TRUE(h.notifications.requests().empty()) << "judged critical at 60 s";
        h.passTimeBetweenTicks(119);
        h.fullTick();
        EXPECT_TRUE(h.notifications.requests().empty()) << "judged critical at 179 s";
        h.passTimeBetweenTicks(1);  // 180 s
        h.fullTick();
        // The post is due at exactly 180 s (60 + 119 + 1), not only beyond it. The assertion also
        // guards the [0] below against an empty list.
        ASSERT_EQ(h.notifications.requests().size(), 1u);
        EXPECT_EQ(h.notifications.requests()[0].title, c.title);
        EXPECT_EQ(h.notifications.requests()[0].body, c.body);
        h.passTimeBetweenTicks(20);  // 200 s
        h.fullTick();
        // The component is still critical, but this spell has had its one notification.
        EXPECT_EQ(h.notifications.requests().size(), 1u);

        // Judged normal once ends the spell; the next critical judgement starts a new one.
        c.drive(h, false);
        h.passTimeBetweenTicks(1);
        h.fullTick();
        // Relaxing takes ten seconds of normal readings, counted from the tick just before;
        // escalating takes five.
        h.passTimeBetweenTicks(10);
        h.fullTick();  // the verdict relaxes
        ASSERT_EQ(h.latest().cpuState, ComponentState::normal);
        ASSERT_EQ(h.latest().memoryState, ComponentState::normal);
        h.passTimeBetweenTicks(1);
        h.fullTick();  // judged normal
        startSpell(h, c);
        // The second spell runs on its own clock. By now 398 s have passed since the first one
        // began (200 + 12 + 7 + 179), yet nothing new is posted until this spell is 180 s old.
        h.passTimeBetweenTicks(179);
        h.fullTick();
        EXPECT_EQ(h.notifications.requests().size(), 1u);
        h.passTimeBetweenTicks(1);
        h.fullTick();
        EXPECT_EQ(titles(h), (std::vector<std::string>{c.title, c.title}));
    }
}

// The switch is left at its default here, and the ten silent minutes depend on that being off.
TEST(NotificationRules, SustainedLoadRuleStandsStillWhileSwitchedOff) {
    SamplerHarness h;
    h.passTimeBetweenTicks(afterGrace);
    h.forcedTick();
    startSpell(h, spellCases()[0]);
    for (int minute = 1; minute <= 10; ++minute) {
        h.passTimeBetweenTicks(60);
        h.fullTick();
    }
    EXPECT_TRUE(h.notifications.requests().empty());

    // No start time was kept while off: the spell starts when the switch is on.
    h.preferences.setSustainedLoadNotificationsEnabled(true);
    // This tick starts the spell. Had a start time been kept while the rule was off, more than ten
    // minutes would already count and the post would come here instead of 180 s later.
    h.passTimeBetweenTicks(1);
    h.fullTick();
    h.passTimeBetweenTicks(179);
    h.fullTick();
    EXPECT_TRUE(h.notifications.requests().empty());
    h.passTimeBetweenTicks(1);
    h.fullTick();
    EXPECT_EQ(titles(h), (std::vector<std::string>{"CPU Sustained Load"}));
}

TEST(NotificationRules, LowStorageCooldownAndRearming) {
    struct Step {
        double after;  // seconds since the previous step
        double freeGB;
        std::size_t expectedPosts;
        std::string why;
    };
    // The cooldown is 86400 s from the last post, so 86399 s are one too few and the next second
    // posts. Free space above 25 GB, not at it, cancels the cooldown: after 25.5 GB the next fall
    // to 19 GB posts one second later, well within the day.
    const std::vector<Step> steps = {
        {afterGrace, 19.5, 1, "below the threshold"},
        {43200, 18, 1, "12 hours later: still cooling down"},
        {1, 24, 1, "24 GB does not re-arm"},
        {1, 19, 1, "so a new fall posts nothing"},
        {1, 25.0, 1, "exactly threshold + 5 does not re-arm"},
        {1, 19, 1, "so a new fall posts nothing"},
        {1, 25.5, 1, "25.5 GB re-arms"},
        {1, 19, 2, "the next fall posts at once"},
        {86399, 19, 2, "a day less a second later"},
        {1, 19, 3, "a day later"},
    };
    // One harness for all steps: cooldown and re-arming carry over from row to row, so rows can't
    // be reordered or dropped on their own.
    SamplerHarness h;
    h.preferences.setStorageAlertEnabled(true);
    h.preferences.setStorageAlertThresholdGB(20);
    for (const auto& step : steps) {
        h.passTimeBetweenTicks(step.after);
        h.setBootVolume(step.freeGB);
        // No time passes inside judgeNow, which leaves step.after as the exact distance between
        // two judgements.
        judgeNow(h);
        EXPECT_EQ(h.notifications.requests().size(), step.expectedPosts) << step.why;
    }
    for (const auto& request : h.notifications.requests()) {
        EXPECT_EQ(request.title, "Storage Warning");
        EXPECT_EQ(request.body, "Your Mac has less than 20 GB of free space remaining.");
    }
}

TEST(NotificationRules, LowStorageThresholdIsInclusiveAndWrittenAsAnInteger) {
    struct Case {
        double threshold;
        double freeGB;
        std::vector<std::string> bodies;
    };
    // The comparison uses the full threshold, the text its whole part: 20.5 GB free is too little
    // for 20.7, but the message says 20. A huge or infinite threshold counts as 200, so 30 GB free
    // posts with "200" in the text and 250 GB free posts nothing.
    const std::vector<Case> cases = {
        {20, 20.0, {"Your Mac has less than 20 GB of free space remaining."}},
        {20, 20.5, {}},
        {20.7, 20.5, {"Your Mac has less than 20 GB of free space remaining."}},
        {35, 30, {"Your Mac has less than 35 GB of free space remaining."}},
        // Thresholds beyond the settings form's range (a hand-edited file) judge and read as its bound.
        {std::numeric_limits<double>::infinity(), 30,
         {"Your Mac has less than 200 GB of free space remaining."}},
        {1e30, 30, {"Your Mac has less than 200 GB of free space remaining."}},
        {1e30, 250, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "threshold " << c.threshold << ", free " << c.freeGB);
        SamplerHarness h;
        h.preferences.setStorageAlertEnabled(true);
        h.preferences.setStorageAlertThresholdGB(c.threshold);
        h.setBootVolume(c.freeGB);
        h.passTimeBetweenTicks(afterGrace);
        judgeNow(h);
        // An empty expected list means that no request may exist; one request too many fails as
        // well.
        std::vector<std::string> bodies;
        for (const auto& request : h.notifications.requests()) bodies.push_back(request.body);
        EXPECT_EQ(bodies, c.bodies);
    }
}

TEST(NotificationRules, NoStorageWarningWithoutTheSwitchOrABootVolume) {
    struct Case {
        std::string name;
        bool enabled;
        bool bootVolume;
    };
    for (const auto& c : {Case{"switched off", false, true}, Case{"no boot volume", true, false}}) {
        SCOPED_TRACE(c.name);
        SamplerHarness h;
        h.preferences.setStorageAlertEnabled(c.enabled);
        if (c.bootVolume) {
            h.setBootVolume(1);
        } else {
            h.removeBootVolume();
        }
        h.passTimeBetweenTicks(afterGrace);
        judgeNow(h);
        // One more judgement, so that a warning arriving a tick late would be noticed too.
        h.passTimeBetweenTicks(1);
        h.fullTick();
        EXPECT_TRUE(h.notifications.requests().empty());
    }
}

TEST(NotificationRules, LowBatteryOnBatteryWithCooldownAndRearmingOnPower) {
    struct Step {
        double after;
        int percentage;
        bool onBattery;
        std::size_t expectedPosts;
        std::string why;
    };
    // Plugging in re-arms the rule whatever the charge is: it stays at 14 % in the fourth step,
    // and the fifth posts 60 s later in spite of the day-long cooldown. The last step lies exactly
    // 86400 s after that second post.
    const std::vector<Step> steps = {
        {afterGrace, 16, true, 0, "16 % is above the threshold"},
        {60, 15, true, 1, "15 % is at the threshold"},
        {60, 14, true, 1, "cooling down"},
        {60, 14, false, 1, "plugged in: re-armed, nothing posted"},
        {60, 14, true, 2, "on battery again: posts at once"},
        {86400, 10, true, 3, "a day later"},
    };
    SamplerHarness h;
    h.preferences.setBatteryAlertEnabled(true);
    h.preferences.setBatteryAlertThresholdPct(15);
    for (const auto& step : steps) {
        h.passTimeBetweenTicks(step.after);
        h.setBattery(step.percentage, step.onBattery);
        judgeNow(h);
        EXPECT_EQ(h.notifications.requests().size(), step.expectedPosts) << step.why;
    }
    // The threshold is inclusive, so the text says "below 15%" even for the post made at 15 %.
    for (const auto& request : h.notifications.requests()) {
        EXPECT_EQ(request.title, "Battery Warning");
        EXPECT_EQ(request.body, "Battery has dropped below 15%.");
    }
}

TEST(NotificationRules, LowBatteryNeedsItsSwitch) {
    SamplerHarness h;
    h.preferences.setBatteryAlertThresholdPct(15);
    h.setBattery(5, true);
    h.passTimeBetweenTicks(afterGrace);
    judgeNow(h);
    EXPECT_TRUE(h.notifications.requests().empty());
    h.preferences.setBatteryAlertEnabled(true);
    // The fraction is cut off in the text. A single tick is enough here, since the snapshot left
    // by judgeNow already holds 5 %, and nothing counted as sent while the switch was off.
    h.preferences.setBatteryAlertThresholdPct(15.9);
    h.passTimeBetweenTicks(1);
    h.fullTick();
    ASSERT_EQ(h.notifications.requests().size(), 1u);
    EXPECT_EQ(h.notifications.requests()[0].body, "Battery has dropped below 15%.");
}

TEST(NotificationRules, NothingIsPostedInTheFirstThirtySecondsYetTheRuleCountsItAsSent) {
    struct Case {
        double judgedAt;  // seconds after the sampler was made
        std::size_t postsThen;
    };
    // 30 s still belongs to the quiet period, 30.5 s no longer does.
    for (Case c : {Case{20, 0}, Case{30, 0}, Case{30.5, 1}}) {
        SCOPED_TRACE(testing::Message() << "judged at " << c.judgedAt << " s");
        SamplerHarness h;
        h.preferences.setStorageAlertEnabled(true);
        h.setBootVolume(5);
        // The first tick only builds a snapshot. The judgement falls in the second one, exactly
        // judgedAt seconds after the harness was made.
        h.passTimeBetweenTicks(c.judgedAt - 1);
        h.forcedTick();
        h.passTimeBetweenTicks(1);
        h.fullTick();
        EXPECT_EQ(h.notifications.requests().size(), c.postsThen);
        // Even the earliest case is now at 60 s, past the quiet period, so silence at this point
        // comes from the cooldown alone.
        h.passTimeBetweenTicks(40);
        h.fullTick();
        EXPECT_EQ(h.notifications.requests().size(), c.postsThen) << "the cooldown runs either way";
        // Together with the 40 s before, this makes exactly one day since the judgement: a dropped
        // warning blocks the next one just as long as a posted one.
        h.passTimeBetweenTicks(86400 - 40);
        h.fullTick();
        EXPECT_EQ(h.notifications.requests().size(), c.postsThen + 1);
    }
}

TEST(NotificationRules, WarningDroppedInTheGracePeriodIsRearmedLikeAPostedOne) {
    SamplerHarness h;
    h.preferences.setStorageAlertEnabled(true);
    h.setBootVolume(5);
    h.passTimeBetweenTicks(19);
    judgeNow(h);  // judged 19 s after launch: dropped
    h.passTimeBetweenTicks(20);
    // Judged at 39 s, 26 GB cancels the cooldown that the dropped warning began. Without this step
    // the fall to 5 GB at 40 s would stay silent for the rest of the day.
    h.setBootVolume(26);
    judgeNow(h);  // re-armed
    h.passTimeBetweenTicks(1);
    h.setBootVolume(5);
    judgeNow(h);
    EXPECT_EQ(titles(h), (std::vector<std::string>{"Storage Warning"}));
}

TEST(NotificationRules, RequestsCarryAFreshIdentifierTheDefaultSoundAndAOneSecondTrigger) {
    SamplerHarness h;
    h.preferences.setStorageAlertEnabled(true);
    h.preferences.setBatteryAlertEnabled(true);
    h.setBootVolume(5);
    h.setBattery(5, true);
    h.passTimeBetweenTicks(afterGrace);
    judgeNow(h);
    const auto requests = h.notifications.requests();
    // Both rules fire in the same tick, and the storage rule posts first.
    ASSERT_EQ(titles(h), (std::vector<std::string>{"Storage Warning", "Battery Warning"}));
    std::set<std::string> identifiers;
    for (const auto& request : requests) {
        // QUuid::fromString gives a null UUID for text that isn't one, so this checks the
        // identifier's format.
        EXPECT_FALSE(QUuid::fromString(QString::fromStdString(request.identifier)).isNull())
            << request.identifier;
        identifiers.insert(request.identifier);
        EXPECT_TRUE(request.defaultSound);
        EXPECT_EQ(request.triggerInterval, 1.0);
        EXPECT_FALSE(request.repeats);
    }
    // A set drops duplicates, so two entries prove that the identifiers differ.
    EXPECT_EQ(identifiers.size(), 2u);
}

TEST(NotificationRules, FailedDeliveryPrintsOneLineAndCountsAsSent) {
    SamplerHarness h;
    h.notifications.setDeliveryError("The name org.freedesktop.Notifications was not provided");
    h.preferences.setStorageAlertEnabled(true);
    h.setBootVolume(5);
    h.passTimeBetweenTicks(afterGrace);
    // The capture spans a further tick after the failure. A second attempt would print another
    // line and add another request, and both checks below would fail.
    testing::internal::CaptureStderr();
    judgeNow(h);
    h.passTimeBetweenTicks(1);
    h.fullTick();
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed,
              "Velvane: Failed to deliver notification - The name "
              "org.freedesktop.Notifications was not provided\n");
    EXPECT_EQ(h.notifications.requests().size(), 1u);
}

TEST(NotificationRules, RulesStandStillWhileTheDashboardIsClosed) {
    SamplerHarness h;
    h.preferences.setStorageAlertEnabled(true);
    h.setBootVolume(5);
    h.sampler->start();
    h.settle();
    h.elapse(afterGrace);  // light ticks only
    EXPECT_TRUE(h.notifications.requests().empty());
    h.setVisible(true);    // the first full tick: no rule yet
    EXPECT_TRUE(h.notifications.requests().empty());
    // The timer's next tick is a full one because the dashboard is now shown, and it judges the
    // snapshot made on opening.
    h.elapse(1);
    EXPECT_EQ(titles(h), (std::vector<std::string>{"Storage Warning"}));
}

}  // namespace
}  // namespace velvane
