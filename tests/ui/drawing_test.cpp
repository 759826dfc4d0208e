// Drawing each kind of shape and effect into an image, checking pixels where they must be.
#include "support/ViewLayoutSupport.h"
#include "platform/desktop/Image.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace velvane::ui;
using namespace velvane::ui::test;

namespace {

// Coordinates are in points on the canvas, not pixels, so {20, 20} is the centre of a 40 by 40
// canvas at whatever scale it is drawn.
struct Probe {
    double x, y;
    bool painted;
};

// Draws `view` centred on a transparent canvas of `size` points, `scale` pixels a point.
QImage draw(const View& view, QSizeF size, double scale = 2) {
    // The ZStack's frame centres the view, and the probes below count on it: a 20 by 20 shape on a
    // 40 by 40 canvas covers 10 to 30 both ways.
    return renderToImage(ZStack({view}).frame(size.width(), size.height()), scale);
}

// The limits 200 and 40 leave a gap on purpose. A half-covered edge pixel, with an alpha near 128,
// fails either way, so a probe has to lie clear of the outline it tests.
void expectPainted(const QImage& image, const std::vector<Probe>& probes) {
    for (const Probe& p : probes) {
        const int alpha = pixel(image, p.x, p.y).alpha();
        if (p.painted) {
            EXPECT_GT(alpha, 200) << "at " << p.x << ", " << p.y;
        } else {
            EXPECT_LT(alpha, 40) << "at " << p.x << ", " << p.y;
        }
    }
}

TEST(Drawing, EachShapeFillsItsOutline) {
    struct Case {
        const char* name;
        View shape;
        std::vector<Probe> probes;
    };
    // The probes follow from centring. The 20-point rectangle spans 10 to 30, so 11 is inside
    // while 8 and 32 are outside. A circle in a 40 by 20 frame takes the shorter side as its
    // diameter and spans x 10 to 30, leaving 5 and 35 empty. The ellipse fills the same frame, yet
    // misses {2, 12}: (18/20)² + (8/10)² is 1.45, more than 1.
    const Case cases[] = {
        {"rectangle", Rectangle().fill(Color::red).frame(20, 20), {{20, 20, true}, {11, 11, true}, {8, 20, false}, {20, 32, false}}},
        {"circle", Circle().fill(Color::red).frame(40, 40), {{20, 20, true}, {20, 1, true}, {2, 2, false}, {38, 38, false}}},
        {"circle in a wide frame keeps round", Circle().fill(Color::red).frame(40, 20), {{20, 20, true}, {5, 20, false}, {35, 20, false}}},
        {"ellipse fills a wide frame", Ellipse().fill(Color::red).frame(40, 20), {{5, 20, true}, {35, 20, true}, {2, 12, false}}},
        {"capsule", Capsule().fill(Color::red).frame(40, 20), {{20, 20, true}, {1, 20, true}, {39, 20, true}, {1, 11, false}, {39, 29, false}}},
        {"rounded rectangle", RoundedRectangle(10).fill(Color::red).frame(40, 40),
         {{20, 20, true}, {1, 20, true}, {20, 1, true}, {1, 1, false}, {39, 39, false}}},
        {"continuous corners", RoundedRectangle(10, CornerStyle::continuous).fill(Color::red).frame(40, 40),
         {{20, 20, true}, {1, 20, true}, {1, 1, false}, {39, 39, false}}},
        {"colour view", View(Color::red).frame(10, 10), {{20, 20, true}, {12, 12, false}}},
        {"path in local coordinates", Path([](const QRectF& r) {
             QPainterPath p;
             // The path is a triangle with its right angle at the frame's top-left corner and its
             // long side along x + y = 40. The point {5, 5} sums to 10 and is filled; {35, 35}
             // sums to 70 and is not.
             p.moveTo(0, 0);
             p.lineTo(r.width(), 0);
             p.lineTo(0, r.height());
             p.closeSubpath();
             return p;
         }).fill(Color::red).frame(40, 40),
         {{5, 5, true}, {35, 35, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectPainted(draw(c.shape, {40, 40}), c.probes);
    }
}

TEST(Drawing, StrokesTrimsAndDashes) {
    struct Case {
        const char* name;
        View shape;
        std::vector<Probe> probes;
    };
    QPainterPath line;
    line.moveTo(0, 20);
    line.lineTo(40, 20);
    // The quarter-circle probes lie on the diagonals, 13.4 points from the centre each way, which
    // is about 19 along the diagonal and so within the stroke at radius 20. Dash lengths are in
    // points, not in line widths as QPen counts them: {4, 4} paints 0 to 4 and 8 to 12, whereas
    // counted in widths of 2 the first dash would run to 8 and cover the gap probed at 6. The
    // empty trim has round caps because a zero-length piece could still leave a dot at the start
    // point, near {39, 20}.
    const Case cases[] = {
        {"stroked circle", Circle().stroke(Color::black, 4).frame(40, 40), {{20, 1, true}, {1, 20, true}, {20, 20, false}, {20, 8, false}}},
        // Trimmed outlines start at the rightmost point and run clockwise.
        {"first quarter: the lower right", Circle().trim(0, 0.25).stroke(Color::black, 4).frame(40, 40),
         {{33.4, 33.4, true}, {33.4, 6.6, false}, {6.6, 33.4, false}}},
        {"turned back a quarter: the upper right", Circle().trim(0, 0.25).stroke(Color::black, 4).rotationEffect(Angle::degrees(-90)).frame(40, 40),
         {{33.4, 6.6, true}, {33.4, 33.4, false}, {6.6, 6.6, false}}},
        {"an empty trim draws nothing", Circle().trim(0, 0).stroke(Color::black, StrokeStyle{.lineWidth = 4, .lineCap = LineCap::round}).frame(40, 40),
         {{39, 20, false}, {20, 1, false}}},
        {"dashes of 4 and gaps of 4", Path(line).stroke(Color::black, StrokeStyle{.lineWidth = 2, .dash = {4, 4}}).frame(40, 40),
         {{2, 20, true}, {6, 20, false}, {10, 20, true}, {14, 20, false}}},
        {"dash phase shifts the pattern", Path(line).stroke(Color::black, StrokeStyle{.lineWidth = 2, .dash = {4, 4}, .dashPhase = 4}).frame(40, 40),
         {{2, 20, false}, {6, 20, true}}},
        {"round caps reach past the end", Path(line).trim(0.25, 0.75).stroke(Color::black, StrokeStyle{.lineWidth = 6, .lineCap = LineCap::round}).frame(40, 40),
         {{8.5, 20, true}, {31.5, 20, true}, {5, 20, false}}},
        {"butt caps stop at the end", Path(line).trim(0.25, 0.75).stroke(Color::black, StrokeStyle{.lineWidth = 6}).frame(40, 40),
         {{10.5, 20, true}, {8.5, 20, false}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectPainted(draw(c.shape, {40, 40}), c.probes);
    }
}

// A long curve across a chart is stroked a strip at a time; the strips must meet without a seam
// or an overlap, caps and joins included, and draw just what one stroke of the whole draws.
TEST(Drawing, ALongLineStrokedInStripsDrawsTheSamePixelsAsOneStroke) {
    // Sine times cosine stays within -1 and 1, so the samples stay between y 10 and 70, inside the
    // frame of height 80. There must be at least two points, as the step divides by points - 1; 60
    // points over 472 give steps of 8.
    auto wave = [](int points, double width, bool straight) {
        QPainterPath path;
        const double step = width / (points - 1);
        auto y = [](int i) { return 40 + 30 * std::sin(i * 0.9) * std::cos(i * 0.31); };
        path.moveTo(0, y(0));
        for (int i = 1; i < points; ++i) {
            // Both control points sit at the middle x of the segment, at the heights of its two
            // ends. The curve therefore moves steadily to the right and is level at every sample,
            // so neighbouring segments join smoothly.
            const double m = (i - 0.5) * step;
            if (straight) path.lineTo(i * step, y(i));
            else path.cubicTo(m, y(i - 1), m, y(i), i * step, y(i));
        }
        return path;
    };
    QPainterPath backwards;   // not left to right: stroked whole
    backwards.moveTo(470, 20);
    backwards.cubicTo(300, 20, 300, 60, 10, 60);
    struct Case {
        const char* name;
        QPainterPath path;
        StrokeStyle style;
    };
    const Case cases[] = {
        {"smooth curve, round caps and joins", wave(60, 472, false), {.lineWidth = 1.2, .lineCap = LineCap::round, .lineJoin = LineJoin::round}},
        {"zigzag with long miters", wave(40, 472, true), {.lineWidth = 3, .lineCap = LineCap::square, .lineJoin = LineJoin::miter, .miterLimit = 10}},
        {"wide line, few segments", wave(5, 472, false), {.lineWidth = 12, .lineCap = LineCap::round, .lineJoin = LineJoin::round}},
        {"wide line over short segments", wave(200, 472, false), {.lineWidth = 9, .lineCap = LineCap::butt, .lineJoin = LineJoin::bevel}},
        {"right to left", backwards, {.lineWidth = 2, .lineCap = LineCap::round}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const double scale : {1.0, 2.0}) {
            const QImage drawn = renderToImage(Path(c.path).stroke(Color::black, c.style).frame(480, 80), scale);
            // The reference image keeps a device pixel ratio of 1, so the painter's own scale
            // below does all the enlarging. Copying the ratio from the drawn image as well would
            // scale the path twice.
            QImage whole(drawn.size(), QImage::Format_ARGB32_Premultiplied);
            // A QImage made from a size starts with undefined pixels, so it must be cleared before
            // anything is drawn or compared.
            whole.fill(Qt::transparent);
            {
                // The inner block ends the painter before the pixels of the image are read.
                QPainter p(&whole);
                p.setRenderHint(QPainter::Antialiasing);
                p.scale(scale, scale);
                const Qt::PenJoinStyle join = c.style.lineJoin == LineJoin::miter ? Qt::MiterJoin : c.style.lineJoin == LineJoin::round ? Qt::RoundJoin : Qt::BevelJoin;
                const Qt::PenCapStyle cap = c.style.lineCap == LineCap::round ? Qt::RoundCap : c.style.lineCap == LineCap::square ? Qt::SquareCap : Qt::FlatCap;
                QPen pen(Qt::black, c.style.lineWidth, Qt::SolidLine, cap, join);
                // Qt measures the limit from the join point to the tip, while the style measures
                // the whole miter, about twice as long; both count in line widths. A style limit
                // of 10 is thus 5 for the pen, and without halving, the two drawings would cut off
                // different corners.
                pen.setMiterLimit(c.style.miterLimit / 2);
                p.strokePath(c.path, pen);
            }
            // Differences are counted first and checked once, so a mismatch gives one failure with
            // a total instead of one for each pixel. Comparing alpha is enough because both
            // strokes are black.
            int differing = 0;
            for (int y = 0; y < whole.height(); ++y)
                for (int x = 0; x < whole.width(); ++x) differing += qAlpha(drawn.pixel(x, y)) != qAlpha(whole.pixel(x, y));
            EXPECT_EQ(differing, 0) << "at scale " << scale;
        }
    }
    // An empty list is the answer for a path that does not run left to right.
    EXPECT_TRUE(leftToRightStrips(backwards, 2, 0, 192, 4).empty());
    const std::vector<OutlineStrip> strips = leftToRightStrips(wave(60, 472, false), 2, 0, 192, 4);
    // This stops the test when there are too few strips; with fewer than two, the loop below would
    // compare nothing and pass.
    ASSERT_GE(strips.size(), 4u);
    // The edges are compared exactly, with no tolerance: even a tiny gap or overlap between strips
    // could show in the antialiased pixels.
    for (std::size_t i = 1; i < strips.size(); ++i) EXPECT_EQ(strips[i].left, strips[i - 1].right) << "strips meet";
}

// NaN fails every ordered comparison, so it can slip through a plain range check. Here a trim
// ending at NaN acts like an empty trim and an opacity of NaN like 0, while an opacity of 3, a
// real number out of range, still draws the shape.
TEST(Drawing, FractionsThatAreNotFiguresDrawNothingAndSayNothing) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Qt writes its warnings to stderr by default, so capturing it around both drawings shows
    // whether a bad number reached the painter. The capture has to be closed by GetCapturedStderr
    // before another one can start.
    testing::internal::CaptureStderr();
    const QImage trimmed = draw(Circle().trim(0, nan).stroke(Color::black, 4).frame(40, 40), {40, 40});
    const QImage faded = draw(Rectangle().fill(Color::red).frame(20, 20).opacity(nan), {40, 40});
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    expectPainted(trimmed, {{20, 1, false}, {39, 20, false}});
    expectPainted(faded, {{20, 20, false}});
    expectPainted(draw(Rectangle().fill(Color::red).frame(20, 20).opacity(3), {40, 40}), {{20, 20, true}});
}

TEST(Drawing, LinearGradientsRunFromStartToEnd) {
    const QImage image = draw(Rectangle().fill(LinearGradient::of({Color::red, Color::blue}, UnitPoint::leading, UnitPoint::trailing)).frame(100, 10),
                              {100, 10});
    // The samples sit one point in from both ends, clear of the antialiased edge. The middle needs
    // just a fair share of both colours, so the exact blend is left open.
    const QColor start = pixel(image, 1, 5), end = pixel(image, 99, 5), middle = pixel(image, 50, 5);
    EXPECT_GT(start.red(), start.blue());
    EXPECT_GT(end.blue(), end.red());
    EXPECT_GT(middle.red(), 60);
    EXPECT_GT(middle.blue(), 60);
}

TEST(Drawing, EffectsMoveScaleFadeAndClip) {
    struct Case {
        const char* name;
        View view;
        std::vector<Probe> probes;
    };
    // The numbers start from the centred position. The 10-point square spans 15 to 25 and an
    // offset of 10 takes it to 25 to 35. Halving the 20-point square leaves 10 to 20 when its
    // top-leading corner is fixed, but 15 to 25 about its centre, which is why {12, 12} differs.
    // In the case clipped to its frame, the content reaches from x 20 to 60 and the frame from 10
    // to 30, so 20 to 30 remains: 25 is painted and 32 is cut.
    const Case cases[] = {
        {"offset", Rectangle().fill(Color::red).frame(10, 10).offset(10, 0), {{30, 20, true}, {20, 20, false}}},
        {"scaled about the top-leading corner", Rectangle().fill(Color::red).frame(20, 20).scaleEffect(0.5, UnitPoint::topLeading),
         {{12, 12, true}, {25, 25, false}}},
        {"scaled about the centre", Rectangle().fill(Color::red).frame(20, 20).scaleEffect(0.5), {{20, 20, true}, {12, 12, false}}},
        {"rotated a quarter about its centre", Rectangle().fill(Color::red).frame(30, 4).rotationEffect(Angle::degrees(90)),
         {{20, 8, true}, {8, 20, false}}},
        {"clipped to a circle", Rectangle().fill(Color::red).frame(40, 40).clipShape(Circle()), {{20, 20, true}, {2, 2, false}}},
        {"clipped to its frame", Rectangle().fill(Color::red).frame(40, 40).offset(20, 0).frame(20, 20).clipped(),
         {{25, 20, true}, {32, 20, false}}},
        {"opacity 0 draws nothing", Rectangle().fill(Color::red).frame(20, 20).opacity(0), {{20, 20, false}}},
        {"a background behind, an overlay in front",
         Rectangle().fill(Color::clear).frame(20, 20).background(Rectangle().fill(Color::red)).overlay(Circle().fill(Color::blue).frame(4, 4)),
         {{12, 12, true}, {20, 20, true}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectPainted(draw(c.view, {40, 40}), c.probes);
    }
}

TEST(Drawing, OpacityMultipliesAlpha) {
    const QImage image = draw(Rectangle().fill(Color::red).frame(20, 20).opacity(0.5).opacity(0.5), {40, 40});
    // Nested opacities multiply: 0.5 × 0.5 × 255 is 63.75. The tolerance of 3 allows for rounding
    // at both steps.
    EXPECT_NEAR(pixel(image, 20, 20).alpha(), 64, 3);
}

TEST(Drawing, OverlayColoursDrawOverTheContent) {
    // The overlay spans 18 to 22 and the rectangle 10 to 30, so the centre shows blue while {12,
    // 12} still shows the red beneath.
    const QImage image = draw(Rectangle().fill(Color::red).frame(20, 20).overlay(Rectangle().fill(Color::blue).frame(4, 4)), {40, 40});
    EXPECT_GT(pixel(image, 20, 20).blue(), 200);
    EXPECT_GT(pixel(image, 12, 12).red(), 200);
}

TEST(Drawing, ShadowsAreBlurredAndOffset) {
    // The rectangle spans 25 to 35. Its shadow, moved down by 8, spans 33 to 43 before blurring by
    // 6. So y 42 is within the shadow's own shape, 21 is 12 points above its top, and 57 is 14
    // points below its bottom.
    const QImage image = draw(Rectangle().fill(Color::red).frame(10, 10).shadow(Color::black, 6, 0, 8), {60, 60});
    const int below = pixel(image, 30, 42).alpha();    // under the rectangle, where the shadow falls
    const int above = pixel(image, 30, 21).alpha();    // above it, away from the offset
    const int far = pixel(image, 30, 57).alpha();      // beyond the blur
    EXPECT_GT(below, 30);
    EXPECT_LT(above, below);
    EXPECT_EQ(far, 0);
    EXPECT_GT(pixel(image, 30, 30).red(), 200) << "the rectangle itself draws over its shadow";
    // The blur is soft: its alpha falls off gradually below the rectangle.
    EXPECT_GT(pixel(image, 30, 40).alpha(), pixel(image, 30, 46).alpha());
}

TEST(Drawing, SeveralShadowsStack) {
    // The shadow colour is half transparent so that a second layer has room to darken it. The
    // rectangle ends at y 25, so the probe at 27 reads shadow alone.
    const View one = Rectangle().fill(Color::red).frame(10, 10).shadow(Color::black.opacity(0.5), 4);
    const QImage single = draw(one, {40, 40});
    const QImage twice = draw(one.shadow(Color::black.opacity(0.5), 4), {40, 40});
    EXPECT_GT(pixel(twice, 20, 27).alpha(), pixel(single, 20, 27).alpha());
}

TEST(Drawing, ShadowLayersAreKeptWhileUnchanged) {
    // Every call lays out a new tree, so a kept shadow has to be recognised by what it is drawn
    // from, not by the identity of its node.
    const auto tree = [](Color c) { return lay(Rectangle().fill(c).frame(10, 10).shadow(Color::black, 4).padding(10)); };
    QImage image(40, 40, QImage::Format_ARGB32_Premultiplied);
    // One renderer serves all the paints because it holds the shadow cache. Its count of renders
    // adds up over its life: 1 after two equal red trees, 2 once the colour changes.
    Renderer renderer;
    auto paint = [&](const RenderTree& t) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.paint(painter, t);
    };
    paint(tree(Color::red));
    paint(tree(Color::red));
    EXPECT_EQ(renderer.shadowRenders(), 1u);
    paint(tree(Color::blue));
    EXPECT_EQ(renderer.shadowRenders(), 2u);
    paint(lay(Text("no shadow")));
    EXPECT_EQ(renderer.cachedShadowCount(), 0u) << "shadows of nodes that left the tree are dropped";
}

TEST(Drawing, TextsDrawInsideTheirFrame) {
    // The padding leaves canvas around the text's own frame. Without it, ink that strays past the
    // frame would fall off the image and go uncounted.
    const RenderTree tree = layout(Text("Quit").font(Font::system(13)).foregroundColor(Color::black).padding(4), {});
    const QImage image = renderToImage(tree, 2);
    const QRectF frame = tree.findText("Quit")->frame;
    int inside = 0, outside = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Faint pixels at the edges of glyphs are skipped. Pixel positions are halved to
            // compare them with the frame, which is in points while the image has two pixels a
            // point, and one point of slack is allowed on all sides.
            if (image.pixelColor(x, y).alpha() < 100) continue;
            (frame.adjusted(-1, -1, 1, 1).contains(QPointF(x / 2.0, y / 2.0)) ? inside : outside)++;
        }
    }
    EXPECT_GT(inside, 30);
    EXPECT_EQ(outside, 0);
}

TEST(Drawing, ImagesRenderAtTheirScale) {
    const QImage one = renderToImage(Rectangle().fill(Color::red).frame(10, 5), 1);
    const QImage two = renderToImage(Rectangle().fill(Color::red).frame(10, 5), 2);
    EXPECT_EQ(one.size(), QSize(10, 5));
    EXPECT_EQ(two.size(), QSize(20, 10));
    EXPECT_EQ(two.devicePixelRatio(), 2);
    // This is the last pixel of the 20 by 10 image, so the content is scaled along with the canvas
    // and fills it to the corner.
    EXPECT_GT(two.pixelColor(19, 9).alpha(), 200);
}

TEST(Drawing, NamedAndGivenImagesDrawStretchedToTheirFrame) {
    // The 8-pixel logo is enlarged to 30 points and spans 5 to 35 on the canvas, so 7 is inside it
    // and 3 outside.
    QImage logo(8, 8, QImage::Format_ARGB32_Premultiplied);
    logo.fill(Qt::blue);
    const QImage image = draw(Image(logo).resizable().frame(30, 30), {40, 40});
    EXPECT_GT(pixel(image, 7, 7).blue(), 200);
    EXPECT_EQ(pixel(image, 3, 3).alpha(), 0);
}

TEST(Drawing, NamedImagesComeFromTheCatalogueInTheEnvironment) {
    // The environment is given a pointer to the catalogue, so the catalogue must outlive the views
    // and drawings that look names up in it.
    velvane::platform::InMemoryImageCatalog catalog;
    catalog.add("MenuIconNormal", Qt::red, QSizeF(18, 18));
    // The entry is changed through the pointer that add returns. The template flag makes the
    // artwork count as a shape alone, so its red must not appear in the result.
    catalog.add("Silhouette", Qt::red, QSizeF(10, 20))->setTemplate(true);
    const auto withCatalog = [&](const View& view) { return view.environment(imageCatalogKey, &catalog); };

    EXPECT_EQ(lay(withCatalog(Image("MenuIconNormal"))).size(), QSizeF(18, 18)) << "its own size in points";
    EXPECT_EQ(lay(withCatalog(Image("NoSuchArtwork"))).size(), QSizeF(0, 0)) << "an unknown name takes no space";
    EXPECT_EQ(lay(Image("MenuIconNormal")).size(), QSizeF(0, 0)) << "without a catalogue nothing is found";

    const QImage own = draw(withCatalog(Image("MenuIconNormal").resizable().frame(30, 30)), {40, 40});
    EXPECT_EQ(pixel(own, 6, 6), QColor(Qt::red)) << "stretched to its frame, in its own colours";
    EXPECT_EQ(pixel(own, 4, 4).alpha(), 0);

    // A template is a silhouette in the foreground style; it keeps its aspect ratio in a square.
    const QImage silhouette = draw(withCatalog(Image("Silhouette").resizable().frame(20, 20).foregroundColor(Color::green)), {20, 20});
    // Artwork of 10 by 20 in a 20-point square keeps its full height and spans x 5 to 15. The
    // centre is therefore filled, and x 2 stays empty.
    const QColor centre = pixel(silhouette, 10, 10);
    EXPECT_EQ(centre, Color::green.resolve(ColorScheme::light).toRgb());
    EXPECT_EQ(pixel(silhouette, 2, 10).alpha(), 0);
}

} // namespace
