/*
 * Checks the CPU detail list from its data rule up to its drawn rings. coreItems is tested first
 * as a plain function from a snapshot to numbered, coloured entries. DetailList then lays the
 * whole view out over a real sampler whose snapshot the test publishes itself, and reads texts,
 * frames and arcs from the render tree. The last tests take a single QuilCoreArc and follow its
 * sweep. Time moves only when a test asks: deferred work waits until runDeferred, and animations
 * advance by the seconds given to live.at, so a sweep needs both, in that order.
 */
#include <gtest/gtest.h>

#include <QString>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "DeferredViewHost.h"
#include "GaugeInspection.h"
#include "dashboard/DashboardEnvironment.h"
#include "dashboard/cpu/CPUDetailListView.h"
#include "dashboard/cpu/QuilCoreArc.h"
#include "dashboard/gauges/DashboardColors.h"
#include "platform/Machine.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "preferences/PreferencesStore.h"
#include "ui/TimingCurve.h"

namespace velvane::dashboard {
namespace {

using namespace ui;
using Item = CPUDetailListView::CoreItem;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Sets the loads of the single cores and nothing else. The clusters' own usage figures keep their
// defaults, so a test that checks a cluster percentage has to set that field itself.
SystemSnapshot withCores(std::vector<double> efficiency, std::vector<double> performance) {
    SystemSnapshot s;
    s.efficiencyCoreUsages = std::move(efficiency);
    s.performanceCoreUsages = std::move(performance);
    return s;
}

// An entry holds its position from zero, its load, its cluster's colour and its number from one.
// Position and number run on across the clusters: after four efficiency cores the first
// performance core is {4, 10, p, 5}. An empty cluster leaves no gap, so performance cores then
// start at 1.
TEST(CPUDetailListCoreItems, EfficiencyCoresFirstNumberedFromOneAndColouredByCluster) {
    struct Case {
        const char* name;
        SystemSnapshot snapshot;
        std::vector<Item> items;
    };
    const Color e = efficiencyCoreColor, p = performanceCoreColor;
    const std::vector<Case> cases = {
        {"hybrid",
         withCores({1, 2, 3, 4}, {10, 20, 30, 40, 50, 60}),
         {{0, 1, e, 1}, {1, 2, e, 2}, {2, 3, e, 3}, {3, 4, e, 4}, {4, 10, p, 5}, {5, 20, p, 6}, {6, 30, p, 7},
          {7, 40, p, 8}, {8, 50, p, 9}, {9, 60, p, 10}}},
        {"performance only", withCores({}, {70, 80, 90}), {{0, 70, p, 1}, {1, 80, p, 2}, {2, 90, p, 3}}},
        {"efficiency only", withCores({5, 6}, {}), {{0, 5, e, 1}, {1, 6, e, 2}}},
        {"no cores", withCores({}, {}), {}},
    };
    for (const Case& c : cases) EXPECT_EQ(CPUDetailListView::coreItems(c.snapshot), c.items) << c.name;
}

// The list over a sampler whose snapshot the test publishes itself, in a 496-point column.
struct DetailList {
    // The sampler is given the machine, queues, preferences and notification centre declared here,
    // so these come before it. The host stands last and is destroyed first, while the sampler and
    // the hardware info its view uses are still alive.
    platform::InMemoryMachine machine;
    platform::ManualQueue samplerQueue, samplerMainQueue;
    platform::InMemoryUserDefaults defaults;
    PreferencesStore prefs{defaults};
    platform::InMemoryNotificationCenter notifications;
    std::shared_ptr<PerformanceSampler> sampler = PerformanceSampler::make(
        {machine.machine(), machine.clock, samplerQueue, samplerMainQueue, prefs, notifications});
    std::unique_ptr<CPUHardwareInfo> hw;
    std::optional<test::DeferredViewHost> host;

    // The brand string is set before CPUHardwareInfo is constructed, and the snapshot is published
    // before the host exists, so the first build already finds both.
    explicit DetailList(std::optional<SystemSnapshot> snapshot, std::string chipName = "Test Chip 9000") {
        machine.sysctl.strings["machdep.cpu.brand_string"] = chipName;
        hw = std::make_unique<CPUHardwareInfo>(machine.sysctl);
        sampler->snapshot.set(std::move(snapshot));
        // The environment receives a plain pointer; hw keeps the ownership and must outlive the
        // host.
        host.emplace(View(CPUDetailListView{.sampler = sampler})
                         .environment(cpuHardwareInfoKey, static_cast<const CPUHardwareInfo*>(hw.get())),
                     QSizeF(496, 400));
        host->runDeferred();
        // One second is well past the 0.35 seconds of a ring's sweep, so the arcs are read at
        // their final length.
        host->live.at(1.0);
    }
    const RenderTree& tree() const { return host->tree(); }
    // A missing text is reported as a failure but yields an empty rectangle, so the test goes on
    // to its other checks without touching a null node.
    QRectF frameOf(const QString& text) const {
        const RenderNode* node = tree().findText(text);
        EXPECT_NE(node, nullptr) << text.toStdString();
        return node ? node->frame : QRectF();
    }
    bool shows(const QString& text) const { return tree().findText(text) != nullptr; }
    // The drawn arc of each ring, in grid order.
    std::vector<const RenderNode*> arcs() const {
        // The round line cap is what marks the arc that shows the load, so another circle drawn
        // without one is passed over.
        return tree().findAll([](const RenderNode& n) {
            return std::string(n.kind) == "Circle" && n.shape() && n.shape()->strokeStyle.lineCap == LineCap::round;
        });
    }
};

// The cores' loads rise in tens from 10 to 100, so the expected arc follows from the index alone:
// arc 0 stands at 0.1 and arc 9 at 1. The cluster figures are set apart from the cores' average,
// which shows that the list prints the snapshot's own fields.
TEST(CPUDetailListView, HybridMachineShowsBothClustersAndANinthCoreStartsTheSecondRow) {
    SystemSnapshot s = withCores({10, 20, 30, 40}, {50, 60, 70, 80, 90, 100});
    s.efficiencyCoreUsage = 7.5;
    s.performanceCoreUsage = 100;
    DetailList list(s);

    const QRectF chip = list.frameOf("Test Chip 9000");
    const QRectF efficiency = list.frameOf("Efficiency Cluster");
    const QRectF performance = list.frameOf("Performance Cluster");
    EXPECT_TRUE(list.shows("7.50%"));
    EXPECT_TRUE(list.shows("100.00%"));
    EXPECT_LT(chip.bottom(), efficiency.top()) << "the chip's name above the clusters";
    EXPECT_LT(efficiency.right(), performance.left()) << "efficiency at the leading, performance at the trailing edge";
    EXPECT_NEAR(list.frameOf("100.00%").right(), 496, 1) << "the performance group ends at the trailing edge";

    for (int core = 1; core <= 10; ++core) EXPECT_TRUE(list.shows(QString("Core %1").arg(core))) << core;
    EXPECT_FALSE(list.shows("Core 11"));
    const QRectF core1 = list.frameOf("Core 1"), core8 = list.frameOf("Core 8"), core9 = list.frameOf("Core 9");
    EXPECT_DOUBLE_EQ(core8.top(), core1.top()) << "cores 1 to 8 fill the first row";
    EXPECT_GT(core9.top(), core1.bottom()) << "the ninth core begins the second row";
    EXPECT_NEAR(core9.left(), core1.left(), 0.5) << "at the leading edge";
    EXPECT_LT(efficiency.bottom(), core1.top());

    // Cores 1 to 4 blue, 5 to 10 purple; each drawn at its load, its glow growing with it.
    const auto arcs = list.arcs();
    ASSERT_EQ(arcs.size(), 10u);
    const QColor blue = efficiencyCoreColor.resolve(ColorScheme::light);
    const QColor purple = performanceCoreColor.resolve(ColorScheme::light);
    for (std::size_t i = 0; i < arcs.size(); ++i) {
        // rgb() leaves the alpha out, so the comparison holds whatever opacity the stroke has.
        EXPECT_EQ(arcs[i]->shape()->stroke.color.rgb(), (i < 4 ? blue : purple).rgb()) << i;
        const double load = static_cast<double>(i + 1) * 0.1;
        EXPECT_NEAR(arcs[i]->shape()->trimTo, load, 1e-9) << i;
        const RenderNode* glow = inspect::glowAround(list.tree(), arcs[i]);
        ASSERT_NE(glow, nullptr);
        // The glow's opacity is 0.8 times the load, 0.08 for the first core and 0.8 for the last,
        // while its radius stays at 5. The tolerance allows for the colour's alpha being stored in
        // whole steps.
        EXPECT_NEAR(glow->shadow->color.alphaF(), load * 0.8, 0.01) << i;
        EXPECT_EQ(glow->shadow->radius, 5);
    }
}

// With no efficiency cores their group must be absent and not merely empty, and the remaining
// group keeps the trailing edge instead of moving to the front. Three equal loads leave the colour
// as the one thing to compare between the rings.
TEST(CPUDetailListView, PerformanceOnlyShowsOneGroupAtTheTrailingEdgeAndPurpleRings) {
    SystemSnapshot s = withCores({}, {40, 40, 40});
    s.performanceCoreUsage = 40;
    DetailList list(s);
    EXPECT_FALSE(list.shows("Efficiency Cluster"));
    EXPECT_NEAR(list.frameOf("40.00%").right(), 496, 1);
    EXPECT_TRUE(list.shows("Core 1"));
    const QColor purple = performanceCoreColor.resolve(ColorScheme::light);
    for (const RenderNode* arc : list.arcs()) EXPECT_EQ(arc->shape()->stroke.color.rgb(), purple.rgb());
}

TEST(CPUDetailListView, WhatIsLeftOutWithoutCoresANameOrASnapshot) {
    {
        DetailList list(withCores({}, {}));
        EXPECT_TRUE(list.shows("Test Chip 9000")) << "the chip's name stays";
        EXPECT_FALSE(list.shows("Performance Cluster"));
        EXPECT_FALSE(list.shows("Efficiency Cluster"));
        EXPECT_TRUE(list.arcs().empty());
    }
    {
        DetailList list(withCores({}, {5}), "");
        // The whole list of texts is compared, so an additional one fails the test as much as a
        // missing one. The cluster reads 0.00% beside a core at 5 because withCores leaves the
        // cluster's usage at its default.
        EXPECT_EQ(list.tree().texts(), (std::vector<QString>{"Performance Cluster", "0.00%", "Core 1"}));
    }
    {
        DetailList list(std::nullopt);
        EXPECT_TRUE(list.tree().texts().empty());
        // The root still fills the 400-point host, so the missing content has to be checked on the
        // stack itself, whose height is 0.
        EXPECT_NEAR(list.tree().root().frame.height(), 400, 1e-9);
        const auto stacks = list.tree().findAll("VStack");
        ASSERT_FALSE(stacks.empty());
        EXPECT_EQ(stacks.front()->frame.height(), 0) << "an empty stack inside its 4-point padding";
    }
}

// A ring's identity has to survive a new snapshot, or each sample would make the rings start from
// zero again. The efficiency count stays the same here, so the first two entries keep their
// positions and the third is new.
TEST(CPUDetailListView, RingsKeepTheirIdentityAcrossSnapshotsAndDoNotSweepAgain) {
    DetailList list(withCores({60}, {30}));
    ASSERT_NEAR(list.arcs()[0]->shape()->trimTo, 0.6, 1e-9);
    list.sampler->snapshot.set(withCores({20}, {30, 90}));
    // Settling applies the new snapshot but leaves the deferred work queued. That makes it
    // possible to look at the moment before the new ring's sweep starts.
    list.host->live.settle();
    EXPECT_EQ(list.host->deferred.pendingCount(), 1u) << "only the new core's ring waits to sweep in";
    EXPECT_NEAR(list.arcs()[0]->shape()->trimTo, 0.6, 1e-9) << "the old ring eases from where it was";
    EXPECT_EQ(list.arcs()[2]->shape()->trimTo, 0.0) << "the new ring starts empty";
    list.host->runDeferred();
    // 0.35 seconds is the full length of both movements, so the old ring has eased from 0.6 to 0.2
    // and the new one has swept from 0 to 0.9.
    list.host->live.at(0.35);
    EXPECT_NEAR(list.arcs()[0]->shape()->trimTo, 0.2, 1e-9);
    EXPECT_NEAR(list.arcs()[2]->shape()->trimTo, 0.9, 1e-9);
}

TEST(QuilCoreArc, SweepsInOnceThenEasesToEachLoad) {
    test::DeferredViewHost host(QuilCoreArc{.usage = 60, .color = performanceCoreColor, .index = 3}, {60, 70});
    // Looked up again at each use, so no check reads a node kept from before an update.
    auto arc = [&] { return inspect::shapeNode(host.tree(), "Circle", [](const ShapeDrawing& s) { return s.strokeStyle.lineCap == LineCap::round; }); };
    ASSERT_NE(arc(), nullptr);
    EXPECT_EQ(arc()->shape()->trimTo, 0.0) << "the first frame draws an empty arc";
    EXPECT_EQ(inspect::glowAround(host.tree(), arc())->shadow->color.alphaF(), 0.0);
    EXPECT_TRUE(host.live.shows("Core 3"));
    ASSERT_EQ(host.deferred.pendingCount(), 1u);

    host.runDeferred();
    const TimingCurve easeOut = TimingCurve::easeOut();
    host.live.at(0.1);
    // The sweep follows the ease-out curve over 0.35 seconds: at 0.1 the arc stands at the curve's
    // value for about 0.286 of the time, times the load of 0.6. The next step of 0.25 completes
    // the 0.35.
    EXPECT_NEAR(arc()->shape()->trimTo, 0.6 * easeOut.value(0.1 / 0.35), 1e-6);
    host.live.at(0.25);
    EXPECT_NEAR(arc()->shape()->trimTo, 0.6, 1e-9);

    host.show(QuilCoreArc{.usage = 20, .color = performanceCoreColor, .index = 3});
    // Half of the duration, so the drop from 0.6 to 0.2 has gone as far as the curve's value at
    // 0.5. The further 0.2 seconds carry it past the end, where it must hold at 0.2.
    host.live.at(0.175);
    EXPECT_NEAR(arc()->shape()->trimTo, 0.6 - 0.4 * easeOut.value(0.5), 1e-6) << "eases down";
    host.live.at(0.2);
    EXPECT_NEAR(arc()->shape()->trimTo, 0.2, 1e-9);

    // The sweep belongs to the first appearance. After hiding and showing, nothing may be queued
    // and the arc must stand at its last load at once.
    host.live.host.hide();
    host.live.settle();
    host.live.host.show();
    host.live.settle();
    EXPECT_EQ(host.deferred.pendingCount(), 0u) << "a second appearance does not sweep again";
    EXPECT_NEAR(arc()->shape()->trimTo, 0.2, 1e-9);

    // A circle's outline begins at the right, so a quarter turn back brings the start to the top.
    // The rotation sits on an ancestor, hence the walk upwards from the arc.
    const RenderNode* rotation = arc();
    while (rotation && std::string(rotation->kind) != "rotationEffect") rotation = host.tree().parentOf(*rotation);
    ASSERT_NE(rotation, nullptr);
    EXPECT_NEAR(rotation->rotation, -M_PI / 2, 1e-12) << "from the top, clockwise";
}

// The load is limited once, ahead of both uses, so arc and glow agree: 150 draws a full ring with
// a glow of 0.8, and NaN draws an empty one with none. Plus infinity counts as full, minus
// infinity as empty.
TEST(QuilCoreArc, LoadsOutsideTheRangeAreHeldInsideItBeforeTheTrimAndTheGlow) {
    struct Case {
        double usage, drawn;
    };
    for (const Case& c : std::vector<Case>{{nan, 0}, {inf, 1}, {-inf, 0}, {150, 1}, {-5, 0}, {0, 0}, {100, 1}}) {
        test::DeferredViewHost host(QuilCoreArc{.usage = c.usage, .color = efficiencyCoreColor, .index = 1}, {60, 70});
        host.runDeferred();
        host.live.at(1.0);
        const RenderNode* arc = inspect::shapeNode(host.tree(), "Circle", [](const ShapeDrawing& s) { return s.strokeStyle.lineCap == LineCap::round; });
        ASSERT_NE(arc, nullptr);
        EXPECT_EQ(arc->shape()->trimTo, c.drawn) << c.usage;
        EXPECT_NEAR(inspect::glowAround(host.tree(), arc)->shadow->color.alphaF(), c.drawn * 0.8, 0.01) << c.usage;
    }
}

}  // namespace
}  // namespace velvane::dashboard
