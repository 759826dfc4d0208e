/*
 * Checks the summary tiles in two halves. The pod functions turn a snapshot, or none, into icon,
 * title, value, unit and colour, and are tested with plain values around each limit. The tile view
 * is tested in a live host, where the test calls the hover and tap handlers found in the tree,
 * lets the animation clock run and reads colours, shadows and scale from the drawn nodes. A redraw
 * replaces the tree, so nodes are searched for again after every step.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "GaugeInspection.h"
#include "dashboard/QuilSnapshotPodView.h"
#include "dashboard/SummaryTiles.h"
#include "support/LiveHost.h"

namespace velvane::dashboard {
namespace {

using namespace ui;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Starts with a full battery so that a low charge can't colour a tile unless the case asks for it.
SystemSnapshot snapshot() {
    SystemSnapshot s;
    s.batteryPercentage = 100;
    return s;
}

// Used and total are fixed at 1 of 2, as the disk tile takes its fill from the snapshot's totals
// and reads just the free space from the boot volume.
DiskSnapshot volume(bool boot, double available) {
    return DiskSnapshot{.name = "v", .usedGB = 1, .totalGB = 2, .isBootVolume = boot, .availableForImportantUsage = available};
}

TEST(SummaryTiles, WithoutASnapshot) {
    const std::optional<SystemSnapshot> none;
    EXPECT_EQ(cpuPod(none), (PodContent{"cpu", "CPU", "0.00", "%", Color::green}));
    EXPECT_EQ(memoryPod(none), (PodContent{"memorychip", "RAM", "0.00", "GB used", Color::purple}));
    EXPECT_EQ(diskPod(none), (PodContent{"internaldrive", "Disk", "0.0", "GB used", Color::blue}));
    // Without a snapshot the number tiles show zero, while the impact tile shows a dash, having no
    // number to reset.
    EXPECT_EQ(energyPod(none), (PodContent{"bolt.circle", "Impact", QString::fromUtf8("\u2014"), "", Color::teal}));
}

TEST(SummaryTiles, FiguresAndUnitsSwitchToTerabytesByTheTotal) {
    SystemSnapshot s = snapshot();
    s.cpuUsagePercent = 37.456;
    s.usedMemoryGB = 11.234;
    s.totalMemoryGB = 32;
    // The total picks the unit and 1024 is both limit and divisor: 1536 of 2048 GB becomes 1.5 TB.
    // At a total of 1023.9 the same tile stays in GB, and memory at exactly 1024 already reads in
    // TB.
    s.usedDiskGB = 1536;
    s.totalDiskGB = 2048;
    EXPECT_EQ(cpuPod(s).value, "37.46");
    EXPECT_EQ(memoryPod(s).value, "11.23");
    EXPECT_EQ(memoryPod(s).unit, "GB used");
    EXPECT_EQ(diskPod(s).value, "1.5");
    EXPECT_EQ(diskPod(s).unit, "TB used");
    s.totalDiskGB = 1023.9;
    s.usedDiskGB = 500.04;
    EXPECT_EQ(diskPod(s).value, "500.0");
    EXPECT_EQ(diskPod(s).unit, "GB used");
    s.totalMemoryGB = 1024;
    s.usedMemoryGB = 512;
    EXPECT_EQ(memoryPod(s).value, "0.50");
    EXPECT_EQ(memoryPod(s).unit, "TB used");
    // No comparison with such a value is true, so the test for 1024 or more fails and GB remains.
    s.totalMemoryGB = nan;
    EXPECT_EQ(memoryPod(s).unit, "GB used") << "a total that is not a number counts as below 1024";
    s.cpuUsagePercent = nan;
    EXPECT_EQ(cpuPod(s).value, "0.00");
}

TEST(SummaryTiles, VerdictColoursOfCpuAndMemory) {
    SystemSnapshot s = snapshot();
    EXPECT_EQ(cpuPodColor(s), Color::green);
    EXPECT_EQ(memoryPodColor(s), Color::purple);
    s.cpuState = ComponentState::critical;
    s.memoryState = ComponentState::critical;
    EXPECT_EQ(cpuPodColor(s), Color::red);
    EXPECT_EQ(memoryPodColor(s), Color::red);
}

TEST(SummaryTiles, DiskColourByBootVolumeSpaceThenByFill) {
    struct Case {
        const char* what;
        std::vector<DiskSnapshot> volumes;
        double used, total;
        Color color;
    };
    // Free space on the first boot volume goes before the fill, as in the storage panel, and
    // external volumes are skipped. A total below 1 counts as 1: 0.9 used of 0.5 is taken as 0.9
    // and orange, where a plain division would give 1.8 and red. A total that is not a number ends
    // on red, a negative fill on green.
    const std::vector<Case> cases = {
        {"9.5 GB free on the boot volume", {volume(false, 500), volume(true, 9.5)}, 1, 100, Color::red},
        {"25 GB free", {volume(true, 25)}, 1, 100, Color::orange},
        {"30 GB free: the fill decides", {volume(true, 30)}, 1, 100, Color::green},
        {"only the first boot volume counts", {volume(true, 500), volume(true, 1)}, 1, 100, Color::green},
        {"an external volume low on space", {volume(false, 1)}, 1, 100, Color::green},
        {"fill 0.7", {}, 70, 100, Color::yellow},
        {"fill 0.85", {}, 85, 100, Color::orange},
        {"fill 0.95", {}, 95, 100, Color::red},
        {"fill just below 0.7", {}, 69.99, 100, Color::green},
        {"total 0 counts as 1, used 0.5", {}, 0.5, 0, Color::green},
        {"total 0.5 counts as 1, used 0.9", {}, 0.9, 0.5, Color::orange},
        {"a total that is not a number", {}, 10, nan, Color::red},
        {"a negative fill", {}, -5, 100, Color::green},
    };
    for (const Case& c : cases) {
        SystemSnapshot s = snapshot();
        s.volumes = c.volumes;
        s.usedDiskGB = c.used;
        s.totalDiskGB = c.total;
        EXPECT_EQ(diskPodColor(s), c.color) << c.what;
    }
}

TEST(SummaryTiles, ImpactTileByHeatBatteryAndImpact) {
    struct Case {
        const char* what;
        bool onBattery;
        int percent;
        ImpactState impact;
        ThermalLevel heat;
        Color color;
        const char* value;
        const char* icon;
    };
    // Serious or critical heat is red on battery and on power alike; fair heat changes nothing. A
    // charge of 15 % or less is red on battery even at low impact, but 5 % on power is not. High
    // impact gives orange on battery only. The value names the impact on battery and says Plugged
    // In on power, whatever the impact.
    const std::vector<Case> cases = {
        {"15 % on battery, low impact", true, 15, ImpactState::low, ThermalLevel::nominal, Color::red, "Normal", "bolt.circle"},
        {"16 % on battery, high impact", true, 16, ImpactState::high, ThermalLevel::nominal, Color::orange, "High", "bolt.circle"},
        {"moderate on battery", true, 80, ImpactState::moderate, ThermalLevel::nominal, Color::teal, "Moderate", "bolt.circle"},
        {"5 % on power", false, 5, ImpactState::high, ThermalLevel::nominal, Color::teal, "Plugged In", "bolt.circle.fill"},
        {"fair heat", false, 100, ImpactState::low, ThermalLevel::fair, Color::teal, "Plugged In", "bolt.circle.fill"},
        {"serious heat on power", false, 100, ImpactState::low, ThermalLevel::serious, Color::red, "Plugged In", "bolt.circle.fill"},
        {"critical heat on battery", true, 90, ImpactState::low, ThermalLevel::critical, Color::red, "Normal", "bolt.circle"},
    };
    for (const Case& c : cases) {
        SystemSnapshot s = snapshot();
        s.isOnBattery = c.onBattery;
        s.batteryPercentage = c.percent;
        s.energyImpact = c.impact;
        s.thermalLevel = c.heat;
        const PodContent pod = energyPod(s);
        EXPECT_EQ(pod.color, c.color) << c.what;
        EXPECT_EQ(pod.value, c.value) << c.what;
        EXPECT_EQ(pod.icon, c.icon) << c.what;
        EXPECT_EQ(pod.unit, "") << c.what;
    }
}

// A tile in a live host: hover and click it as the pointer would.
struct TileHost {
    int clicks = 0;
    test::LiveHost live;

    // The action captures this, so the host must stay at its address. The click counter is
    // declared before live and is ready when the tile is built.
    explicit TileHost(bool active)
        : live(QuilSnapshotPodView{.icon = "cpu", .title = "CPU", .value = "12.00", .unit = "%", .isActive = active,
                                   .color = Color::green, .action = [this] { ++clicks; }}) {}

    // Returns the first node that carries the handler, or null if there is none; hover() relies on
    // finding one.
    const RenderNode* withHandler(bool hover) const {
        const auto found = live.tree().findAll([hover](const RenderNode& n) { return hover ? bool(n.onHover) : bool(n.onTap); });
        return found.empty() ? nullptr : found.front();
    }
    void hover(bool inside) {
        const auto hover = withHandler(true)->onHover;  // the tree it lives in is replaced as it runs
        hover(inside);
        live.settle();
        // Moves past the 0.16 s ease-out, so what is read next is the final look and not a step in
        // between.
        live.at(0.2);
    }
    // The fill and the border are both rounded rectangles and are told apart by which paint they
    // use. The reference points into the current tree, so it should be read at once and fetched
    // again after a redraw.
    const ShapeDrawing& background() const {
        return *inspect::shapeNode(live.tree(), "RoundedRectangle", [](const ShapeDrawing& s) {
                    return s.fill.kind != Paint::Kind::none;
                })->shape();
    }
    const RenderNode& border() const {
        return *inspect::shapeNode(live.tree(), "RoundedRectangle",
                                            [](const ShapeDrawing& s) { return s.stroke.kind != Paint::Kind::none; });
    }
    double scale() const { return live.tree().findAll("scaleEffect").front()->scale.width(); }
};

TEST(QuilSnapshotPodView, HoveringAnInactiveTileLiftsItAndOnlyItsBorderBrightens) {
    TileHost tile(false);
    const QColor black = Color::black.resolve(ColorScheme::light);
    // The expected alpha is a product, black's own 0.85 times the tile's opacity: 0.0255 for the
    // fill, and for the border 0.0425 at rest and 0.068 under the pointer.
    EXPECT_NEAR(tile.background().fill.color.alphaF(), 0.85 * 0.03, 1e-3);
    EXPECT_NEAR(tile.border().shape()->stroke.color.alphaF(), 0.85 * 0.05, 1e-3);
    EXPECT_EQ(tile.scale(), 1.0);

    tile.hover(true);
    EXPECT_NEAR(tile.background().fill.color.alphaF(), 0.85 * 0.03, 1e-3) << "the fill stays";
    EXPECT_NEAR(tile.border().shape()->stroke.color.alphaF(), 0.85 * 0.08, 1e-3);
    EXPECT_NEAR(tile.scale(), 1.025, 1e-9);
    // Shadows of zero radius draw nothing and are left out, as are those in another colour, such
    // as a glow. Two black ones must remain.
    auto shadows = tile.live.tree().findAll(
        [&](const RenderNode& n) { return n.shadow && n.shadow->radius > 0 && n.shadow->color.rgb() == black.rgb(); });
    ASSERT_EQ(shadows.size(), 2u);
    // Outermost first: the second shadow wraps the first.
    std::swap(shadows[0], shadows[1]);
    // After the swap, index 0 is the inner, wide shadow and index 1 the tight one around it.
    EXPECT_EQ(shadows[0]->shadow->radius, 12);
    EXPECT_EQ(shadows[0]->shadow->offset, QPointF(0, 6));
    EXPECT_NEAR(shadows[0]->shadow->color.alphaF(), 0.12, 1e-3);
    EXPECT_EQ(shadows[1]->shadow->radius, 2);
    EXPECT_EQ(shadows[1]->shadow->offset, QPointF(0, 1));
    EXPECT_NEAR(shadows[1]->shadow->color.alphaF(), 0.2, 1e-3);
    EXPECT_NE(tile.live.tree().findText("CPU"), nullptr);

    tile.hover(false);
    EXPECT_EQ(tile.scale(), 1.0);
}

TEST(QuilSnapshotPodView, AnActiveTileGlowsBrighterUnderThePointerAndAClickRunsTheAction) {
    TileHost tile(true);
    const QColor green = Color::green.resolve(ColorScheme::light);
    EXPECT_NEAR(tile.background().fill.color.alphaF(), 0.12, 1e-3);
    EXPECT_EQ(tile.background().fill.color.rgb(), green.rgb());
    EXPECT_EQ(tile.border().shape()->strokeStyle.lineWidth, 1.5);
    // The glow sits on the node that wraps the border, hence the step to the parent.
    EXPECT_NEAR(tile.live.tree().parentOf(tile.border())->shadow->color.alphaF(), 0.5, 1e-3);

    // Half-way through the 0.16 s ease-out the fill is between its two looks.
    const auto hover = tile.withHandler(true)->onHover;
    // Called directly because tile.hover() would run the clock to 0.2 s and pass over the moment
    // measured here.
    hover(true);
    tile.live.settle();
    tile.live.at(0.05);
    const double midway = tile.background().fill.color.alphaF();
    // Strictly between the resting 0.12 and the final 0.16: a jump to either end, without
    // animation, would fail one of the two checks.
    EXPECT_GT(midway, 0.12);
    EXPECT_LT(midway, 0.16);
    tile.live.at(0.2);
    EXPECT_NEAR(tile.background().fill.color.alphaF(), 0.16, 1e-3);
    EXPECT_NEAR(tile.live.tree().parentOf(tile.border())->shadow->color.alphaF(), 0.7, 1e-3);

    const auto tap = tile.withHandler(false)->onTap;
    // Runs a copy of the handler, as hover() does, so a redraw caused by the action can't destroy
    // it during the call.
    tap();
    EXPECT_EQ(tile.clicks, 1);
}

}  // namespace
}  // namespace velvane::dashboard
