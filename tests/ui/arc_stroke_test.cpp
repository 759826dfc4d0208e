// The quick arc stroke covers exactly the arc's area, where the painter's stroke draws it.
#include "support/ViewLayoutSupport.h"

#include "ui/ArcStroke.h"

using namespace velvane::ui;
using namespace velvane::ui::test;

namespace {

// Gives the largest gap in a single channel of a single pixel, from 0 to 255, so one bad pixel is
// not averaged away. Both images must have the same size, as b is read at a's coordinates.
int largestDifference(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qAlpha(p) - qAlpha(q)), std::abs(qRed(p) - qRed(q)),
                              std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return worst;
}

// The pixels covered, in whole pixels.
double coveredArea(const QImage& image) {
    // A partly covered pixel counts by its alpha, so 51 adds 0.2. A translucent colour lowers the
    // sum in proportion, and the caller has to divide by its alpha.
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) sum += qAlpha(image.pixel(x, y)) / 255.0;
    }
    return sum;
}

// The arc node of a laid-out ring, and the transform its painter has at its place.
struct Arc {
    // Keeps the layout alive, since node points into it.
    RenderTree tree;
    const RenderNode* node;
    QTransform toImage;
};

Arc arcOf(const View& view, const QTransform& around) {
    Arc arc{lay(view), nullptr, {}};
    arc.node = arc.tree.findAll("Circle").front();
    // QTransform applies the left factor first: from the node to the laid-out root, then on to the
    // image. The line above needs a Circle in the view, as front() of an empty result is
    // undefined.
    arc.toImage = arc.tree.transformTo(*arc.node) * around;
    return arc;
}

QImage over(QColor background, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage starts with undefined pixels, so it must be filled before anything is blended
    // onto it.
    image.fill(background);
    return image;
}

TEST(ArcStroke, DrawsTheArcWhereThePainterDrawsIt) {
    struct Case {
        const char* name;
        double from, to;
        double width;
        QColor colour;
        double degrees;   // the ring's own turn
        QTransform around;
    };
    const QColor blue(10, 132, 255), purple = QColor::fromRgbF(0.75f, 0.35f, 0.95f, 0.8f);
    const Case cases[] = {
        {"a sliver", 0, 0.02, 4.5, blue, -90, QTransform::fromScale(2, 2)},
        {"under half", 0, 0.37, 4.5, blue, -90, QTransform::fromScale(2, 2)},
        {"just past half", 0, 0.51, 4.5, blue, -90, QTransform::fromScale(2, 2)},
        {"almost whole, the ends overlapping", 0, 0.995, 4.5, blue, -90, QTransform::fromScale(2, 2)},
        {"from a start past zero", 0.2, 0.8, 6, blue, 0, QTransform::fromScale(2, 2)},
        {"translucent, off the pixel grid", 0, 0.66, 4.5, purple, -90, QTransform::fromScale(2, 2).translate(0.3, 0.45)},
        {"at scale 1, turned", 0, 0.42, 6, purple, 30, QTransform()},
        {"mirrored", 0, 0.3, 4.5, blue, 0, QTransform::fromScale(-2, 2).translate(-60, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Arc arc = arcOf(Circle().trim(c.from, c.to).stroke(Color::fromQColor(c.colour), StrokeStyle{.lineWidth = c.width, .lineCap = LineCap::round})
                                  .rotationEffect(Angle::degrees(c.degrees)).frame(38, 38).padding(8),
                              c.around);
        ASSERT_TRUE(canDrawArcStroke(*arc.node, arc.toImage));
        // The length of the transformed x axis gives the scale whatever the turn or mirroring: for
        // (-2, 2) it is still 2. The 38 wide frame makes the radius 19, or 38 pixels at that
        // scale.
        const double scale = std::hypot(c.around.m11(), c.around.m12());
        const double radius = 19 * scale, width = c.width * scale, length = 2 * M_PI * radius * (c.to - c.from);
        for (const QColor background : {QColor(Qt::transparent), QColor(40, 40, 40)}) {
            // The copy is taken before either drawing, so both start from the same background. The
            // opaque grey shows whether blending agrees as well as coverage.
            QImage quick = over(background, QSize(120, 120)), painted = quick.copy();
            ASSERT_TRUE(drawArcStroke(quick, arc.toImage, *arc.node));
            {
                // The inner scope ends the painter, and so finishes its drawing, before the image
                // is compared.
                QPainter painter(&painted);
                painter.setRenderHint(QPainter::Antialiasing);
                painter.setTransform(arc.toImage);
                paintShape(painter, *arc.node);
            }
            // The painter's outline of a wide stroke strays up to half a pixel from the true
            // curve midway between its control points; a wrong end, turn or radius strays more.
            EXPECT_LE(largestDifference(quick, painted), 160);
            // Coverage can be read from alpha only on the transparent background. In the 0.995
            // case the gap is about 1.2 pixels against a width of 9, so the round ends overlap and
            // the sum below would count that area twice.
            if (background.alpha() == 0 && 2 * M_PI * radius - length > width) {
                // Where the two round ends do not meet: the band and two half discs.
                const double area = length * width + M_PI * width * width / 4;
                // For "under half" the length is 88.3 and the width 9, which gives 795.1 for the
                // band and 63.6 for the ends, 858.7 in all, with about 4.3 pixels allowed.
                EXPECT_NEAR(coveredArea(quick) / (c.colour.alphaF()), area, 0.005 * area);
            }
        }
    }
}

// Each case breaks one condition: the arc needs two round ends, an undashed line, a single colour
// and a circle that is still a circle in the image. Turning and even scaling keep it one, but
// uneven scaling and shear make it an ellipse.
TEST(ArcStroke, LeavesToThePainterWhatItCannotDrawExactly) {
    const StrokeStyle round{.lineWidth = 4, .lineCap = LineCap::round};
    struct Case {
        const char* name;
        View view;
        QTransform around;
    };
    const Case cases[] = {
        {"a whole ring", Circle().stroke(Color::blue, round).frame(30, 30), QTransform()},
        {"butt ends", Circle().trim(0, 0.4).stroke(Color::blue, StrokeStyle{.lineWidth = 4}).frame(30, 30), QTransform()},
        {"dashes", Circle().trim(0, 0.4).stroke(Color::blue, StrokeStyle{.lineWidth = 4, .lineCap = LineCap::round, .dash = {2, 2}}).frame(30, 30), QTransform()},
        {"a gradient", Circle().trim(0, 0.4).stroke(LinearGradient::of({Color::blue, Color::green}, UnitPoint::top, UnitPoint::bottom), round).frame(30, 30), QTransform()},
        {"an ellipse", Ellipse().trim(0, 0.4).stroke(Color::blue, round).frame(40, 30), QTransform()},
        {"an uneven scale", Circle().trim(0, 0.4).stroke(Color::blue, round).frame(30, 30), QTransform::fromScale(2, 1)},
        {"a shear", Circle().trim(0, 0.4).stroke(Color::blue, round).frame(30, 30), QTransform().shear(0.3, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RenderTree tree = lay(c.view);
        // Searches by shape rather than by the name Circle, because one case is an Ellipse.
        const auto shapes = tree.findAll([](const RenderNode& n) { return n.shape() != nullptr; });
        ASSERT_FALSE(shapes.empty());
        QImage image = over(Qt::transparent, QSize(80, 80));
        // A refusal must also leave the image untouched, or the painter's stroke would land on top
        // of a half-drawn one.
        EXPECT_FALSE(drawArcStroke(image, c.around, *shapes.front()));
        EXPECT_EQ(image, over(Qt::transparent, QSize(80, 80))) << "nothing drawn";
    }
}

} // namespace
