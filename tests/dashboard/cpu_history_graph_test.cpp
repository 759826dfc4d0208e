/*
 * Checks the CPU history graph from numbers to motion. series turns history points into fractions
 * of the height, buildPaths turns those and a size into two bands and two outlines, and both are
 * tested as plain functions with exact coordinates. GraphHost then lays the view out at 116 by 80,
 * where one step between points is 2, and reads layers and offset from the render tree. A new
 * history puts the layers one step to the right at once and leaves the slide back in the deferred
 * queue, so the motion tests must call runDeferred before they advance the clock.
 */
#include <gtest/gtest.h>

#include <QPainterPath>

#include <cmath>
#include <ostream>
#include <limits>
#include <vector>

#include "DeferredViewHost.h"
#include "dashboard/cpu/QuilGridBackground.h"
#include "dashboard/cpu/QuilMultiCPUGraph.h"
#include "dashboard/gauges/DashboardColors.h"

namespace velvane::dashboard {
namespace {

using namespace ui;
using Graph = QuilMultiCPUGraph;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// A path as its elements: kind and point, control points included.
struct Element {
    QPainterPath::ElementType type;
    double x, y;
    bool operator==(const Element&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Element& e) {
        return out << "(" << int(e.type) << ": " << e.x << ", " << e.y << ")";
    }
};
// Qt stores a cubic curve as three elements: a CurveToElement with the first control point, then
// two CurveToDataElements with the second control point and the end. One segment of the graph
// therefore shows up here as three entries.
std::vector<Element> elements(const QPainterPath& path) {
    std::vector<Element> out;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        out.push_back({e.type, e.x, e.y});
    }
    return out;
}
constexpr auto moveTo = QPainterPath::MoveToElement;
constexpr auto lineTo = QPainterPath::LineToElement;
constexpr auto curveTo = QPainterPath::CurveToElement;
constexpr auto curveData = QPainterPath::CurveToDataElement;

bool allFinite(const QPainterPath& path) {
    for (const Element& e : elements(path))
        if (!std::isfinite(e.x) || !std::isfinite(e.y)) return false;
    return true;
}

// The total is divided by 100 and held between 0 and 1; the efficiency line is that height times
// efficiency over the sum of both clusters. For 30, 10 and 40 the share is 10 / 40 = 0.25, and
// 0.25 of 0.4 gives 0.1. The share is limited separately from the total: 30 / 20 counts as 1 and
// -10 / 20 as 0.
TEST(QuilMultiCPUGraphSeries, TotalHeldInsideTheGraphAndSplitByTheClusterShare) {
    struct Case {
        CPUHistoryPoint point;
        double efficiency, total;
    };
    const std::vector<Case> cases = {
        {{.performance = 30, .efficiency = 10, .total = 40}, 0.1, 0.4},
        {{.performance = 0, .efficiency = 0, .total = 50}, 0, 0.5},         // zero sum: all performance
        {{.performance = nan, .efficiency = 10, .total = 50}, 0, 0.5},      // sum not a number
        {{.performance = 10, .efficiency = 10, .total = nan}, 0, 0},
        {{.performance = 10, .efficiency = 10, .total = inf}, 0.5, 1},
        {{.performance = 10, .efficiency = 10, .total = -inf}, 0, 0},
        {{.performance = 10, .efficiency = 10, .total = 250}, 0.5, 1},
        {{.performance = 10, .efficiency = 10, .total = -20}, 0, 0},
        {{.performance = 10, .efficiency = inf, .total = 80}, 0, 0.8},      // inf / inf is no share
        {{.performance = -10, .efficiency = 30, .total = 80}, 0.8, 0.8},    // a share past 1 is the whole
        {{.performance = 30, .efficiency = -10, .total = 80}, 0, 0.8},      // a negative share is none
    };
    for (const Case& c : cases) {
        const Graph::Series s = Graph::series({c.point});
        ASSERT_EQ(s.total.size(), 1u);
        // The zero line is the baseline under the efficiency band, so it must stay at 0 whatever
        // the point holds.
        EXPECT_EQ(s.zero[0], 0);
        EXPECT_NEAR(s.efficiency[0], c.efficiency, 1e-12)
            << c.point.performance << " " << c.point.efficiency << " " << c.point.total;
        EXPECT_NEAR(s.total[0], c.total, 1e-12) << c.point.total;
    }
    EXPECT_TRUE(Graph::series({}).total.empty());
}

// Heights count down from the top, so on a height of 80 a total of 50 lies at y = 40 and 100 at y
// = 0. Both cluster values are zero, which leaves the efficiency share at 0 and its line on the
// bottom edge at y = 80.
TEST(QuilMultiCPUGraphPaths, TwoPointsOnASmallGraphGiveTheExactCurveAndAFlatEfficiencyBand) {
    const Graph::CachedPaths paths = Graph::buildPaths({58, 80}, {{0, 0, 50}, {0, 0, 100}});
    // Step 1: the newest point on the right edge, the older one a step to its left; both controls
    // at the middle x, at the heights of the segment's two ends.
    EXPECT_EQ(elements(paths.perfStroke), (std::vector<Element>{{moveTo, 57, 40},
                                                                 {curveTo, 57.5, 40},
                                                                 {curveData, 57.5, 0},
                                                                 {curveData, 58, 0}}));
    EXPECT_EQ(elements(paths.effStroke), (std::vector<Element>{{moveTo, 57, 80},
                                                                {curveTo, 57.5, 80},
                                                                {curveData, 57.5, 80},
                                                                {curveData, 58, 80}}));
    EXPECT_EQ(paths.effBand.boundingRect().height(), 0) << "flat on the bottom edge";
    EXPECT_EQ(paths.effBand.boundingRect().top(), 80);
    // Up the left side, along the total, down the right edge, back along the efficiency line.
    EXPECT_EQ(elements(paths.perfBand), (std::vector<Element>{{moveTo, 57, 80},
                                                               {lineTo, 57, 40},
                                                               {curveTo, 57.5, 40},
                                                               {curveData, 57.5, 0},
                                                               {curveData, 58, 0},
                                                               {lineTo, 58, 80},
                                                               {curveTo, 57.5, 80},
                                                               {curveData, 57.5, 80},
                                                               {curveData, 57, 80}}))
        << "closed where it began";
}

// The step is the width divided by 58, here 2, and points are placed backwards from the right
// edge. With 60 points the oldest lies at 116 - 59 * 2 = -2, with 59 exactly at 0. The point
// outside is needed during a slide: with the layers one step to the right, it lands on the left
// edge and no gap opens.
TEST(QuilMultiCPUGraphPaths, AFullHistoryBeginsOneStepOutsideTheLeftEdge) {
    for (const auto& [count, firstX] : std::vector<std::pair<int, double>>{{60, -2}, {59, 0}, {3, 112}}) {
        const std::vector<CPUHistoryPoint> history(static_cast<std::size_t>(count), CPUHistoryPoint{20, 20, 40});
        const Graph::CachedPaths paths = Graph::buildPaths({116, 80}, history);
        const auto line = elements(paths.perfStroke);
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.front().x, firstX) << count;
        EXPECT_EQ(line.back().x, 116) << count;
        // A total of 40 percent lies 0.6 of the way down, at 48. Equal clusters halve it, which
        // puts the efficiency line at 20 percent of the height, at 64.
        EXPECT_NEAR(line.back().y, 80 * 0.6, 1e-12);
        EXPECT_NEAR(elements(paths.effStroke).back().y, 80 * 0.8, 1e-12) << "half of 40 % of the height";
    }
}

// A line needs two points and an area needs a width and a height. In each other case the four
// paths must be empty, which includes the time before layout, when the size is still zero.
TEST(QuilMultiCPUGraphPaths, NothingToOutlineForFewerThanTwoPointsOrAnEmptySize) {
    const std::vector<CPUHistoryPoint> two = {{10, 10, 20}, {10, 10, 30}};
    struct Case {
        const char* name;
        QSizeF size;
        std::vector<CPUHistoryPoint> history;
    };
    for (const Case& c : std::vector<Case>{{"empty", {116, 80}, {}},
                                           {"one point", {116, 80}, {{10, 10, 20}}},
                                           {"before layout", {0, 0}, two},
                                           {"no height", {116, 0}, two}}) {
        const Graph::CachedPaths paths = Graph::buildPaths(c.size, c.history);
        for (const QPainterPath* path : {&paths.effBand, &paths.effStroke, &paths.perfBand, &paths.perfStroke})
            EXPECT_TRUE(path->isEmpty()) << c.name;
    }
}

// These values would otherwise reach the painter as coordinates. In the last point the two
// clusters add up to infinity although each is finite, so the share has to cope with an
// overflowing sum as well as with bad input.
TEST(QuilMultiCPUGraphPaths, InputsThatAreNotFiniteGiveFinitePathsInsideTheGraph) {
    const std::vector<CPUHistoryPoint> history = {
        {nan, nan, nan}, {inf, inf, inf}, {-inf, 5, -inf}, {5, inf, 90}, {0, 0, 0}, {1e308, 1e308, 1e308}};
    const Graph::CachedPaths paths = Graph::buildPaths({116, 80}, history);
    for (const QPainterPath* path : {&paths.effBand, &paths.effStroke, &paths.perfBand, &paths.perfStroke}) {
        EXPECT_FALSE(path->isEmpty());
        EXPECT_TRUE(allFinite(*path));
        // The controls of a segment lie at the heights of its two ends, so the curve cannot swing
        // above or below them; totals held between 0 and 1 therefore keep the bounds between 0 and
        // 80.
        const QRectF bounds = path->boundingRect();
        EXPECT_GE(bounds.top(), 0);
        EXPECT_LE(bounds.bottom(), 80);
    }
}

// Each line is a separate move and line, a quarter of the height apart: 20 points for a height of
// 80. The outermost two lie right on the top and bottom edges.
TEST(QuilGridBackground, FiveLinesAcrossAtTheQuarters) {
    EXPECT_EQ(elements(QuilGridBackground::gridPath({100, 80})),
              (std::vector<Element>{{moveTo, 0, 0},
                                    {lineTo, 100, 0},
                                    {moveTo, 0, 20},
                                    {lineTo, 100, 20},
                                    {moveTo, 0, 40},
                                    {lineTo, 100, 40},
                                    {moveTo, 0, 60},
                                    {lineTo, 100, 60},
                                    {moveTo, 0, 80},
                                    {lineTo, 100, 80}}));
}

// The totals rise by one per point, so the line is not flat, and equal clusters keep the share at
// one half. A longer history repeats the shorter one and adds to its end, just as a new sample
// would.
std::vector<CPUHistoryPoint> history(int count, double total = 50) {
    std::vector<CPUHistoryPoint> points;
    for (int i = 0; i < count; ++i) points.push_back({total / 2, total / 2, total + i});
    return points;
}

// The graph in a 116 x 80 frame (step 2).
struct GraphHost {
    test::DeferredViewHost host;
    // Running the deferred work here leaves nothing over from the first appearance, so whatever is
    // pending later was caused by the test's own update.
    explicit GraphHost(std::vector<CPUHistoryPoint> points) : host(QuilMultiCPUGraph{.history = std::move(points)}, {116, 80}) {
        host.runDeferred();
    }
    const RenderTree& tree() const { return host.tree(); }
    // The node that moves the four layers.
    const RenderNode* layers() const {
        const auto found = tree().findAll("offset");
        return found.empty() ? nullptr : found.front();
    }
    // Without an offset node this returns NaN, which equals nothing and is near nothing, so a
    // check of the offset fails instead of passing by chance with 0.
    double offset() const { return layers() ? layers()->offset.x() : std::nan(""); }
    std::vector<const RenderNode*> shapes(const char* kind = "Path") const { return tree().findAll(kind); }
};

// The paths come in drawing order: grid, efficiency band, efficiency line, performance band,
// performance line. The indices here and in the tests below depend on it.
TEST(QuilMultiCPUGraph, LayersGridAndClip) {
    GraphHost g(history(30));
    ASSERT_NE(g.layers(), nullptr);
    const auto paths = g.shapes();
    ASSERT_EQ(paths.size(), 5u) << "the grid and the four layers";

    const ShapeDrawing& grid = *paths[0]->shape();
    EXPECT_EQ(grid.strokeStyle.dash, (std::vector<double>{2, 4}));
    EXPECT_EQ(grid.strokeStyle.lineWidth, 1);
    // The opacity in effect at the node is read, because it need not be set on the grid's own
    // node.
    EXPECT_NEAR(g.tree().effectiveOpacity(*paths[0]), 0.1, 1e-9);

    const QColor blue = efficiencyCoreColor.resolve(ColorScheme::light);
    const QColor purple = performanceCoreColor.resolve(ColorScheme::light);
    const ShapeDrawing& effBand = *paths[1]->shape();
    ASSERT_EQ(effBand.fill.kind, Paint::Kind::linearGradient);
    EXPECT_NEAR(effBand.fill.stops.front().color.alphaF(), 0.5, 0.01);
    EXPECT_NEAR(effBand.fill.stops.back().color.alphaF(), 0.1, 0.01);
    EXPECT_EQ(effBand.fill.stops.front().color.rgb(), blue.rgb());
    // The frame must be the whole graph and not the band's own bounds, or the gradient would
    // stretch and shift as the load changes.
    EXPECT_EQ(paths[1]->frame, QRectF(0, 0, 116, 80)) << "the gradient runs over the whole graph";
    const ShapeDrawing& effStroke = *paths[2]->shape();
    EXPECT_EQ(effStroke.stroke.color.rgb(), blue.rgb());
    EXPECT_EQ(effStroke.strokeStyle.lineWidth, 1.2);
    EXPECT_EQ(effStroke.strokeStyle.lineJoin, LineJoin::round);
    const ShapeDrawing& perfBand = *paths[3]->shape();
    EXPECT_NEAR(perfBand.fill.stops.front().color.alphaF(), 0.6, 0.01);
    EXPECT_NEAR(perfBand.fill.stops.back().color.alphaF(), 0.15, 0.01);
    const RenderNode* perfStroke = paths[4];
    EXPECT_EQ(perfStroke->shape()->stroke.color.rgb(), purple.rgb());
    // The shadow can sit on a node around the line, so the search climbs until it meets one.
    const RenderNode* shadowed = perfStroke;
    while (shadowed && !shadowed->shadow) shadowed = g.tree().parentOf(*shadowed);
    ASSERT_NE(shadowed, nullptr);
    EXPECT_EQ(shadowed->shadow->radius, 1.5);
    EXPECT_EQ(shadowed->shadow->offset, QPointF(0, 1));

    // Exactly one clip, as large as the graph, cuts off what the layers have outside it: the
    // oldest point beyond the left edge, and the step to the right during a slide.
    const auto clips = g.tree().findAll([](const RenderNode& n) { return n.clip.has_value(); });
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_TRUE(clips[0]->clip->isRectangle());
    EXPECT_EQ(clips[0]->frame, QRectF(0, 0, 116, 80));
}

// The four layers stay in the tree with empty paths instead of being left out, so the node count
// is the same with and without data. The loop starts at 1 to pass over the grid, which is still
// drawn.
TEST(QuilMultiCPUGraph, OnlyTheGridForFewerThanTwoPoints) {
    for (int count : {0, 1}) {
        GraphHost g(history(count));
        const auto paths = g.shapes();
        ASSERT_EQ(paths.size(), 5u);
        for (std::size_t i = 1; i < paths.size(); ++i)
            EXPECT_TRUE(paths[i]->shape()->geometry.pathIn(paths[i]->frame).isEmpty()) << count;
    }
}

TEST(QuilMultiCPUGraph, ANewHistoryJumpsOneStepRightThenSlidesBackLinearlyOverASecond) {
    GraphHost g(history(10));
    EXPECT_EQ(g.offset(), 0);
    EXPECT_EQ(g.host.deferred.pendingCount(), 0u) << "the first showing does not slide";

    // The count is taken right before the new history is shown, so the difference covers this
    // update alone. More than one build would mean a frame could show the new paths before the
    // jump.
    const long buildsBefore = g.host.live.presenter->frameCounts().builds;
    g.host.show(QuilMultiCPUGraph{.history = history(11)});
    EXPECT_EQ(g.offset(), 2) << "one step to the right at once, without animation";
    EXPECT_EQ(g.host.live.presenter->frameCounts().builds - buildsBefore, 1)
        << "the new history, its new paths and the jump in one update";
    EXPECT_EQ(elements(g.shapes()[4]->shape()->geometry.pathIn(g.shapes()[4]->frame)).back().x, 116)
        << "rebuilt with the newest point on the right edge";
    // Time passes without the queue being run, so the offset may not move. The slide's second
    // begins at runDeferred below and not at the moment the history arrived.
    g.host.live.at(0.3);
    EXPECT_EQ(g.offset(), 2) << "the slide waits for the next turn of the main queue";

    g.host.runDeferred();
    g.host.live.at(0.5);
    // The slide is linear, from 2 to 0 in one second: after 0.5 seconds 1 is left, and after 0.75
    // seconds 0.5.
    EXPECT_NEAR(g.offset(), 1, 1e-9) << "half way at half time";
    g.host.live.at(0.25);
    EXPECT_NEAR(g.offset(), 0.5, 1e-9);

    // One that arrives during the slide starts it again from one step.
    g.host.show(QuilMultiCPUGraph{.history = history(12)});
    // The offset is set to one step and not added to the 0.5 still left, so quick updates cannot
    // push the layers further and further to the right.
    EXPECT_EQ(g.offset(), 2);
    g.host.runDeferred();
    g.host.live.at(1.0);
    EXPECT_NEAR(g.offset(), 0, 1e-9);
    EXPECT_FALSE(g.host.live.clock.isRunning()) << "at rest, nothing asks for frames";
}

// A slide stands for a new sample. A new width changes the step and the paths but not the history,
// so the offset stays at 0 and nothing is queued.
TEST(QuilMultiCPUGraph, AResizeRebuildsThePathsWithoutASlide) {
    GraphHost g(history(20));
    g.host.resize({232, 80});
    EXPECT_EQ(g.offset(), 0);
    EXPECT_EQ(g.host.deferred.pendingCount(), 0u);
    const RenderNode* perfStroke = g.shapes()[4];
    const auto line = elements(perfStroke->shape()->geometry.pathIn(perfStroke->frame));
    EXPECT_EQ(line.back().x, 232);
    // The 20 points have 19 gaps of 232 / 58 = 4 between them, which puts the oldest at 156.
    EXPECT_EQ(line.front().x, 232 - 4 * 19) << "step 4 at the new width";
}

}  // namespace
}  // namespace velvane::dashboard
