// Outlines of shapes: corner styles, where outlines start and how they run, trimming.
#include "ui/ShapeGeometry.h"

#include <gtest/gtest.h>

using namespace velvane::ui;

namespace {

TEST(ShapeGeometry, ContinuousCornersLeaveTheEdgeEarlierThanCircularOnes) {
    // A circular corner of radius 10 has its centre at (10, 10), so (8, 0.3) lies 9.90 away and is
    // inside, while (1, 1) lies 12.73 away and is outside. The points at x = 12 and x = 16 stand
    // on either side of 15.3, where the continuous corner begins to bend.
    const QRectF r(0, 0, 40, 40);
    const QPainterPath circular = ShapeGeometry::roundedRectangle(10).pathIn(r);
    const QPainterPath continuous = ShapeGeometry::roundedRectangle(10, CornerStyle::continuous).pathIn(r);
    struct Case {
        QPointF point;
        bool inCircular, inContinuous;
    };
    const Case cases[] = {
        {{20, 20}, true, true},
        {{1, 1}, false, false},
        {{8, 0.3}, true, false},     // the continuous corner has already bent away from the edge
        {{0.3, 8}, true, false},
        {{12, 0.02}, true, false},   // it starts bending 1.53 radii from the corner
        {{16, 0.02}, true, true},
        {{5, 5}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x() << ", " << c.point.y());
        EXPECT_EQ(circular.contains(c.point), c.inCircular);
        EXPECT_EQ(continuous.contains(c.point), c.inContinuous);
    }
}

TEST(ShapeGeometry, CornerRadiiAreLimitedToHalfTheShorterSide) {
    const QRectF r(0, 0, 40, 20);
    // A radius of 100 cannot fit into 40 by 20, so it is cut to 20 / 2 = 10, which makes the same
    // outline as a capsule.
    const QPainterPath huge = ShapeGeometry::roundedRectangle(100).pathIn(r);
    const QPainterPath capsule = ShapeGeometry::capsule().pathIn(r);
    // (1, 10) and (20, 0.5) are inside; (2, 3) and (39, 18) fall in the cut-off corners, so a
    // shape that kept square corners would disagree.
    for (QPointF p : {QPointF(1, 10), QPointF(2, 3), QPointF(20, 0.5), QPointF(39, 18)}) {
        EXPECT_EQ(huge.contains(p), capsule.contains(p)) << p.x() << ", " << p.y();
    }
    // Two straight sides of 40 - 2 * 10 = 20 and two half circles of diameter 20 make about
    // 102.83.
    EXPECT_NEAR(capsule.length(), 2 * 20 + 3.14159265 * 20, 0.5);
}

TEST(ShapeGeometry, OutlinesStartAndRunClockwise) {
    // The y axis points down, so going from the right end (40, 20) to (20, 40) is clockwise on
    // screen.
    const QPainterPath circle = ShapeGeometry::circle().pathIn(QRectF(0, 0, 40, 40));
    const QPointF start = circle.pointAtPercent(0), quarter = circle.pointAtPercent(0.25);
    EXPECT_NEAR(start.x(), 40, 0.01);
    EXPECT_NEAR(start.y(), 20, 0.01);
    EXPECT_NEAR(quarter.x(), 20, 0.5);
    EXPECT_NEAR(quarter.y(), 40, 0.5) << "a quarter on, the outline is at the bottom";
    const QPainterPath rect = ShapeGeometry::rectangle().pathIn(QRectF(0, 0, 40, 20));
    EXPECT_EQ(rect.pointAtPercent(0), QPointF(0, 0));
    // The perimeter is 120 and the top edge 40 of it, so this fraction ends at the top right
    // corner.
    EXPECT_NEAR(rect.pointAtPercent(40.0 / 120).x(), 40, 0.01);
}

TEST(ShapeGeometry, TrimmingKeepsThatFractionOfTheLength) {
    const QPainterPath rect = ShapeGeometry::rectangle().pathIn(QRectF(0, 0, 40, 20));
    struct Case {
        double from, to, length;
        QPointF start, end;
    };
    // Fractions count along the perimeter of 120 from the top left: 0.25 is 30 along the top edge,
    // and 0.5 is 60, the top edge plus the right side, which ends at (40, 20).
    const Case cases[] = {
        {0, 0.5, 60, {0, 0}, {40, 20}},
        {0.25, 0.5, 30, {30, 0}, {40, 20}},
        {0.5, 1, 60, {40, 20}, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << " to " << c.to);
        const QPainterPath trimmed = trimmedPath(rect, c.from, c.to);
        EXPECT_NEAR(trimmed.length(), c.length, 0.01);
        EXPECT_NEAR(QLineF(trimmed.pointAtPercent(0), c.start).length(), 0, 0.01);
        EXPECT_NEAR(QLineF(trimmed.pointAtPercent(1), c.end).length(), 0, 0.01);
    }
    // An empty or reversed range gives an empty path; it does not wrap round past the start.
    EXPECT_TRUE(trimmedPath(rect, 0.6, 0.6).isEmpty());
    EXPECT_TRUE(trimmedPath(rect, 0.7, 0.2).isEmpty());
    EXPECT_EQ(trimmedPath(rect, 0, 1), rect) << "the whole outline stays closed";
    const QPainterPath circle = ShapeGeometry::circle().pathIn(QRectF(0, 0, 38, 38));
    EXPECT_NEAR(trimmedPath(circle, 0, 0.6).length(), 0.6 * 3.14159265 * 38, 0.05);
}

TEST(ShapeGeometry, CustomPathsAreDrawnInTheShapesCoordinates) {
    const ShapeGeometry line = ShapeGeometry::path([](const QRectF& r) {
        QPainterPath p;
        p.moveTo(0, r.height());
        p.lineTo(r.width(), 0);
        return p;
    });
    // The closure sees only the size and draws from (0, 40) to (30, 0); placing adds the
    // rectangle's origin (10, 20).
    const QPainterPath placed = line.pathIn(QRectF(10, 20, 30, 40));
    EXPECT_EQ(placed.pointAtPercent(0), QPointF(10, 60));
    EXPECT_EQ(placed.pointAtPercent(1), QPointF(40, 20));
}

} // namespace
