/*
 * Checks the CPU panel at two levels: its static text functions through tables of inputs, and the
 * whole view as rendered into a tree of nodes. snapshotWith builds the input snapshots for both
 * levels. The view tests go through Panel, which holds the preferences and the host, gives each
 * snapshot it sends a fresh timestamp and reads the insight back from the tree. The timestamps
 * matter because a changed insight shows on the third snapshot in a row that produces it, so the
 * order and number of sends decide each expected text.
 */
#include <gtest/gtest.h>

#include <QString>

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "DeferredViewHost.h"
#include "dashboard/DashboardEnvironment.h"
#include "dashboard/cpu/CPUExpandedView.h"
#include "dashboard/gauges/DashboardColors.h"
#include "platform/UserDefaults.h"
#include "preferences/PreferencesStore.h"

namespace velvane::dashboard {
namespace {

using namespace ui;
using T = CPUExpandedTexts;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

QString text(const char* utf8) { return QString::fromUtf8(utf8); }
// Cuts at the first newline, so a text without one comes back whole.
QString headline(const char* utf8) { return text(utf8).section(u'\n', 0, 0); }

TEST(CPUExpandedViewUptime, HoursAndMinutesBelowADayThenDaysAndHours) {
    struct Case {
        double seconds;
        const char* text;
    };
    // Figures are cut, never rounded up: 86399.99 stays at 23h 59m. From 86400 seconds on, days
    // replace the minutes: 200000 is 2 days (172800) plus 27200 seconds, which holds 7 whole
    // hours, and the remaining 33 minutes are dropped. Negative and non-finite input gives the
    // zero text, and so does 9.3e18, which lies above the largest 64-bit integer (about 9.22e18).
    const std::vector<Case> cases = {
        {0, "0h 0m"},          {59, "0h 0m"},          {59.9, "0h 0m"},       {3599, "0h 59m"},
        {3600, "1h 0m"},       {3725, "1h 2m"},        {86399, "23h 59m"},    {86399.99, "23h 59m"},
        {86400, "1d 0h"},      {86400 + 3661, "1d 1h"}, {200000, "2d 7h"},    {1e15, "11574074074d 1h"},
        {nan, "0h 0m"},        {inf, "0h 0m"},         {-inf, "0h 0m"},       {9.3e18, "0h 0m"},
        {-5, "0h 0m"},         {-1e30, "0h 0m"},
    };
    for (const Case& c : cases) EXPECT_EQ(CPUExpandedView::uptimeString(c.seconds), c.text) << c.seconds;
}

// Takes pointers to the snapshot's bool members, so a test names just the flags it wants set; the
// others keep the snapshot's defaults. The timestamp is left alone as well, and Panel sets it when
// the snapshot is sent.
SystemSnapshot snapshotWith(ComponentState cpu, std::vector<bool SystemSnapshot::*> flags = {}) {
    SystemSnapshot s;
    s.cpuState = cpu;
    for (auto flag : flags) s.*flag = true;
    return s;
}

TEST(CPUExpandedViewInsight, TheFirstRowThatHoldsGivesTheTextAndConciseKeepsItsHeadline) {
    using S = SystemSnapshot;
    const auto critical = ComponentState::critical, normal = ComponentState::normal;
    // With all these flags set several rows hold at once, so the text that comes out shows which
    // row is tested first.
    const std::vector<bool S::*> everything = {&S::isGPUSaturated, &S::isPCoreSaturated, &S::isSystemIdle,
                                                &S::isCPUModerateLoad, &S::isGPUActive};
    struct Case {
        const char* name;
        std::optional<SystemSnapshot> snapshot;
        const char* text;
    };
    // The state picks the group of rows and the flags pick within it. A critical state gives a
    // critical text even when the idle flag is set, and a normal state ignores the saturation
    // flags. Within the normal group idle comes before moderate load, moderate load before an
    // active GPU, and the efficient text is left when none of these is set.
    const std::vector<Case> cases = {
        {"no snapshot", std::nullopt, T::unavailable},
        {"critical, all flags", snapshotWith(critical, everything), T::criticalSystemLoad},
        {"critical, saturated cores", snapshotWith(critical, {&S::isPCoreSaturated, &S::isSystemIdle}), T::criticalPCores},
        {"critical while idle", snapshotWith(critical, {&S::isSystemIdle, &S::isCPUModerateLoad, &S::isGPUActive}),
         T::criticalCPU},
        {"normal, all flags", snapshotWith(normal, everything), T::resting},
        {"normal, moderate and GPU", snapshotWith(normal, {&S::isCPUModerateLoad, &S::isGPUActive, &S::isGPUSaturated}),
         T::moderateLoad},
        {"normal, GPU active", snapshotWith(normal, {&S::isGPUActive, &S::isPCoreSaturated}), T::gpuActive},
        {"normal", snapshotWith(normal), T::efficient},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CPUExpandedView::currentVerbalText(c.snapshot, InsightVerbosity::detailed), text(c.text)) << c.name;
        // The unavailable text has no concise form: without a snapshot both verbosities must give
        // it whole.
        const QString concise = c.snapshot ? headline(c.text) : text(T::unavailable);
        EXPECT_EQ(CPUExpandedView::currentVerbalText(c.snapshot, InsightVerbosity::concise), concise) << c.name;
    }
    // Written out as a literal because the expectations above are cut from the same constants the
    // view uses and would follow a change in them.
    EXPECT_EQ(CPUExpandedView::currentVerbalText(snapshotWith(critical, {&S::isPCoreSaturated}), InsightVerbosity::concise),
              "Critical CPU load.");
    for (const Case& c : cases)
        if (c.snapshot) {
            // The concise form is what stands before the newline, so a text without exactly one
            // newline would lose its split into headline and detail.
            EXPECT_EQ(text(c.text).count(u'\n'), 1) << c.name << ": a headline and a detail";
        }
}

// The panel in a 496-point column with in-memory preferences; each snapshot the test sends
// carries a new timestamp, as the sampler's do.
struct Panel {
    // The order of these members matters: prefs is built on defaults, and the shown view holds a
    // pointer to prefs. Members are destroyed in reverse, so the host goes before the preferences
    // its view points to.
    platform::InMemoryUserDefaults defaults;
    PreferencesStore prefs{defaults};
    // Optional so that the constructor body can fill it, after seconds has been initialised;
    // building the first view already needs that counter.
    std::optional<test::DeferredViewHost> host;
    int seconds = 0;

    explicit Panel(std::optional<SystemSnapshot> snapshot = std::nullopt) {
        host.emplace(view(stamped(std::move(snapshot))), QSizeF(496, 300));
        // Runs the work that the first display put off to a later turn, so tests start from a
        // panel that has finished appearing.
        host->runDeferred();
    }
    View view(std::optional<SystemSnapshot> snapshot) {
        // The history is the same two samples in each build, so successive views differ by their
        // snapshot alone. No timestamp is set here; a caller that wants the snapshot to count as
        // new goes through stamped first.
        return View(CPUExpandedView{.snapshot = std::move(snapshot), .history = {{10, 10, 20}, {20, 20, 40}}})
            .environment(preferencesKey, &prefs);
    }
    std::optional<SystemSnapshot> stamped(std::optional<SystemSnapshot> snapshot) {
        // Counts up before use, so the first stamp is 1 second and no two are equal. An absent
        // snapshot uses up no number.
        if (snapshot) snapshot->timestamp = Date(std::chrono::seconds(++seconds));
        return snapshot;
    }
    void send(SystemSnapshot snapshot) { host->show(view(stamped(std::move(snapshot)))); }
    const RenderTree& tree() const { return host->tree(); }
    // The insight as shown: the texts under the divider.
    QString insight() const {
        // Needs at least one Divider in the tree, since front() on an empty result is undefined.
        // The comparison below uses frames, so a text counts as insight by its position and not by
        // its parent.
        const RenderNode* divider = tree().findAll("Divider").front();
        QStringList lines;
        for (const RenderNode* n : tree().findAll("Text"))
            if (n->frame.top() > divider->frame.bottom()) lines << n->text()->text;
        // Joining with a newline rebuilds the headline and detail form of the source texts, so the
        // result compares directly with them.
        return lines.join(u'\n');
    }
};

TEST(CPUExpandedView, WithoutASnapshotTheStatusIsNormalAndTheFiguresHaveNoValues) {
    Panel p;
    EXPECT_EQ(p.tree().texts(), (std::vector<QString>{"CPU Usage", "Normal", "GPU Impact", "System Uptime", "Idle Capacity",
                                                      "CPU status unavailable."}));
    const RenderNode* word = p.tree().findText("Normal");
    EXPECT_EQ(word->text()->foreground.color, Color::green.resolve(ColorScheme::light));
    EXPECT_EQ(word->text()->font.size(), 14);
    const auto dots = p.tree().findAll("Circle");
    // Stops the test here if the dots are missing, because the next lines index into the list.
    ASSERT_EQ(dots.size(), 4u);
    EXPECT_EQ(dots[0]->shape()->fill.color, neutralDotColor.resolve(ColorScheme::light)) << "grey, with a green glow";
    // The shadow may sit on a node that wraps the circle, so the search climbs through the parents
    // to the nearest one that has a shadow.
    const RenderNode* glow = dots[0];
    while (glow && !glow->shadow) glow = p.tree().parentOf(*glow);
    ASSERT_NE(glow, nullptr);
    EXPECT_EQ(glow->shadow->radius, 2);
    // rgb() leaves out the alpha, which is why the opacity is checked separately below, with a
    // tolerance for the rounding of stored colour channels.
    EXPECT_EQ(glow->shadow->color.rgb(), Color::green.resolve(ColorScheme::light).rgb());
    EXPECT_NEAR(glow->shadow->color.alphaF(), 0.3, 0.01);
    EXPECT_EQ(p.insight(), "CPU status unavailable.");
}

TEST(CPUExpandedView, FiguresAndACriticalStatus) {
    SystemSnapshot s = snapshotWith(ComponentState::critical);
    // A GPU usage of 0 is a real figure and must show as 0.00%, unlike an absent snapshot, which
    // shows no value. 99.999 rounds up to 100.00, and 3725 seconds are 1 hour, 2 minutes and 5
    // seconds.
    s.gpuUsage = 0;
    s.idlePercent = 99.999;
    s.uptime = 3725;
    Panel p(s);
    for (const char* shown : {"Critical", "0.00%", "100.00%", "1h 2m"}) EXPECT_TRUE(p.tree().findText(shown)) << shown;
    const QColor red = Color::red.resolve(ColorScheme::light);
    EXPECT_EQ(p.tree().findText("Critical")->text()->foreground.color, red);
    EXPECT_EQ(p.tree().findAll("Circle")[0]->shape()->fill.color, red) << "the status dot turns red";
    EXPECT_EQ(p.tree().findText("0.00%")->text()->font.design(), FontDesign::monospaced);
    // GPU on the trailing side of the first row, idle on the trailing side of the second.
    EXPECT_NEAR(p.tree().findText("0.00%")->frame.right(), 496, 0.5);
    EXPECT_NEAR(p.tree().findText("100.00%")->frame.right(), 496, 0.5);
    EXPECT_LT(p.tree().findText("0.00%")->frame.bottom(), p.tree().findText("100.00%")->frame.top());

    // The graph is found by its clip, so a second clipped node anywhere in the panel would fail
    // the count below.
    const auto clips = p.tree().findAll([](const RenderNode& n) { return n.clip.has_value(); });
    ASSERT_EQ(clips.size(), 1u) << "the graph";
    EXPECT_EQ(clips[0]->frame.size(), QSizeF(496, 80)) << "80 points high across the panel";
    EXPECT_GT(clips[0]->frame.top(), p.tree().findText("100.00%")->frame.bottom());
    EXPECT_LT(clips[0]->frame.bottom(), p.tree().findAll("Divider").front()->frame.top());
}

TEST(CPUExpandedView, ANewInsightShowsOnTheThirdSnapshotInARowThatProducesIt) {
    // Each of the three snapshots maps to a different insight, so the text on screen tells which
    // one was confirmed.
    const SystemSnapshot resting = snapshotWith(ComponentState::normal, {&SystemSnapshot::isSystemIdle});
    const SystemSnapshot moderate = snapshotWith(ComponentState::normal, {&SystemSnapshot::isCPUModerateLoad});
    const SystemSnapshot efficient = snapshotWith(ComponentState::normal);
    Panel p;
    // The text shown on appearance without a snapshot stays until the new one is confirmed.
    p.send(resting);
    p.send(resting);
    EXPECT_EQ(p.insight(), text(T::unavailable));
    p.send(resting);
    EXPECT_EQ(p.insight(), text(T::resting));

    // Moderate counts 1, resting clears it, and the last two bring moderate to 2, one short of a
    // change.
    for (const SystemSnapshot& s : {moderate, resting, moderate, moderate}) p.send(s);
    EXPECT_EQ(p.insight(), text(T::resting)) << "the return to the shown text started the count again";

    // Without this send the moderate candidate would still stand at 2, and the first moderate
    // below would be its third and would show.
    p.send(resting);  // the shown text again: no candidate waits
    // Moderate reaches 1, then efficient takes its place and counts 1 and 2; the moderate snapshot
    // does not count towards efficient.
    for (const SystemSnapshot& s : {moderate, efficient, efficient}) p.send(s);
    EXPECT_EQ(p.insight(), text(T::resting));
    p.send(efficient);
    EXPECT_EQ(p.insight(), text(T::efficient)) << "a third text counts from its own first snapshot";

    // A rebuild with the same snapshot is no new snapshot.
    p.host->show(p.view(std::optional(moderate)));  // no new timestamp: same as the last one sent
    p.host->show(p.view(std::optional(moderate)));
    // If each of these three builds counted, moderate would have reached its third here and
    // replaced the efficient text. send works on a copy, so moderate itself never gets a timestamp
    // and the two builds above carry the same one.
    p.send(moderate);
    EXPECT_EQ(p.insight(), text(T::efficient));
}

TEST(CPUExpandedView, AVerbositySwitchShowsOnTheThirdSnapshotOrAtOnceOnANewAppearance) {
    const SystemSnapshot critical = snapshotWith(ComponentState::critical, {&SystemSnapshot::isPCoreSaturated});
    Panel p(critical);
    EXPECT_EQ(p.insight(), text(T::criticalPCores)) << "shown at once on appearance, headline and detail";
    // The concise headline is a different text from the one on screen, so it has to pass the same
    // count of three as a changed state.
    p.prefs.setInsightVerbosity(InsightVerbosity::concise);
    p.send(critical);
    p.send(critical);
    EXPECT_EQ(p.insight(), text(T::criticalPCores));
    p.send(critical);
    EXPECT_EQ(p.insight(), "Critical CPU load.");

    p.prefs.setInsightVerbosity(InsightVerbosity::detailed);
    // No snapshot is sent from here on, so the detailed text can only come back through the new
    // appearance. Settling after each step keeps the hide and the show from falling together.
    p.host->live.host.hide();
    p.host->live.settle();
    p.host->live.host.show();
    p.host->live.settle();
    EXPECT_EQ(p.insight(), text(T::criticalPCores)) << "a new appearance shows the current text at once";
}

}  // namespace
}  // namespace velvane::dashboard
