// What the renderer keeps between frames must look exactly like drawing afresh, and be drawn
// again exactly when what it shows changes.
#include "support/ViewLayoutSupport.h"

using namespace velvane::ui;
using namespace velvane::ui::test;

namespace {

// The size is in device pixels, while painting is in points: 120 by 80 at scale 2 shows 60 by 40
// points. The fill is needed because a new QImage holds uninitialised memory.
QImage blank(QSize pixels, double scale) {
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    return image;
}

// Every shape drawn straight with the painter, no layers, for comparison.
void paintDirectly(QPainter& painter, const RenderNode& node) {
    // Saving and restoring around each node lets transforms and opacities add up from parent to
    // child without reaching its siblings. Shadows and clips are not drawn here, and a group's
    // opacity is applied to each shape by itself, so the result stands for the tree only where
    // neither matters and shapes in a faded group do not overlap.
    painter.save();
    painter.setTransform(effectTransform(node), true);
    painter.setOpacity(painter.opacity() * node.opacity);
    if (node.shape()) paintShape(painter, node);
    for (const RenderNode& child : node.children) paintDirectly(painter, child);
    painter.restore();
}

// The worst difference in one channel of one pixel, from 0 for equal images to 255. Both images
// must have the same size, as the loops follow the bounds of the first alone.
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

// Adds up the difference in coverage over the whole image, which catches many small errors that a
// largest difference would pass. One pixel that is opaque in one image and clear in the other adds
// 255.
int totalAlphaDifference(const QImage& a, const QImage& b) {
    int total = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) total += std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y)));
    }
    return total;
}

// `tree` as a new renderer draws it, into `pixels` at `scale`.
QImage paintedAfresh(const RenderTree& tree, QSize pixels, double scale) {
    QImage image = blank(pixels, scale);
    QPainter painter(&image);
    // A temporary renderer starts with nothing kept, so the result cannot depend on an earlier
    // paint.
    Renderer().paint(painter, tree);
    return image;
}

TEST(RendererCache, KeptLayersLookLikeDrawingAfresh) {
    struct Case {
        const char* name;
        View view;
        double scale;
    };
    // Round caps matter for the trimmed arc below; on the closed rings the cap has no end to show
    // at.
    const StrokeStyle ring{.lineWidth = 6, .lineCap = LineCap::round};
    const Case cases[] = {
        {"translucent ring", Circle().stroke(Color::black.opacity(0.15), ring).frame(56, 56).padding(4), 2},
        {"at a fraction of a point", Circle().stroke(Color::black.opacity(0.15), ring).frame(56, 56).padding(4.3), 2},
        {"at scale 1", Circle().stroke(Color::blue.opacity(0.5), 4).frame(30, 30).padding(2.5), 1},
        {"tall enough to be copied in strips", Capsule().stroke(Color::red.opacity(0.6), 3).frame(20, 150).padding(3.25), 2},
        {"inside a faded group", RoundedRectangle(12, CornerStyle::continuous).stroke(Color::green, 1.5).frame(100, 60).opacity(0.5).padding(2), 2},
        {"an opaque ring", Circle().stroke(Color::blue, ring).frame(56, 56).padding(4), 2},
        {"a quarter-turned arc", Circle().trim(0, 0.7).stroke(Color::green, ring).rotationEffect(Angle::degrees(-90)).frame(56, 56).padding(4.5), 2},
        {"a gradient capsule",
         Capsule(CornerStyle::continuous)
             .fill(LinearGradient::of({Color::green.opacity(0.7), Color::green}, UnitPoint::leading, UnitPoint::trailing))
             .frame(280, 10).padding(2.5),
         2},
        {"a card of half a million pixels", RoundedRectangle(10, CornerStyle::continuous).fill(Color::black.opacity(0.4)).frame(490, 260), 2},
        {"a translucent path", Path([](const QRectF& r) {
             QPainterPath p;
             p.moveTo(0, r.height());
             p.cubicTo(r.width() / 3, 0, 2 * r.width() / 3, r.height(), r.width(), 0);
             return p;
         }).stroke(Color::purple.opacity(0.4), StrokeStyle{.lineWidth = 1.2, .lineCap = LineCap::round, .lineJoin = LineJoin::round})
             .frame(120, 40).padding(5),
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RenderTree tree = lay(c.view);
        // Rounded up so that a part of a pixel at the right or bottom edge still has room: 56
        // points with 4.3 of padding on both sides is 64.6, at scale 2 129.2, so the image is 130
        // pixels wide.
        const QSize pixels(int(std::ceil(tree.size().width() * c.scale)), int(std::ceil(tree.size().height() * c.scale)));
        QImage kept = blank(pixels, c.scale), fresh = blank(pixels, c.scale);
        Renderer renderer;
        for (int frame = 0; frame < 2; ++frame) {   // the second frame draws from the kept layer
            kept.fill(Qt::transparent);
            // The painter is local to the loop body, so it has ended before the image is filled
            // again or read.
            QPainter painter(&kept);
            renderer.paint(painter, tree);
        }
        // One render after two frames shows that the second frame reused the layer; without this
        // check the comparison below could pass with nothing kept at all.
        EXPECT_EQ(renderer.shapeLayerRenders(), 1u);
        {
            QPainter painter(&fresh);
            // A plain QPainter starts without antialiasing, so it is asked for here; otherwise
            // every curved edge would differ from the renderer's.
            painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
            paintDirectly(painter, tree.root());
        }
        // Two levels allow for the rounding when a translucent layer is first drawn and then
        // blended, where the direct drawing blends once.
        EXPECT_LE(largestDifference(kept, fresh), 2);
    }
}

TEST(RendererCache, LayersAreDrawnAgainWhenTheyWouldLookDifferent) {
    struct Case {
        const char* name;
        // Positions are in points and the image has two device pixels to a point: from 10 to 13 is
        // six whole pixels, which a kept layer can follow by being copied elsewhere, while 10 to
        // 10.25 is half a pixel and changes how the edges are antialiased.
        double x;
        Color color;
        double trim;
        // The total over the three paints. The first paint accounts for one, so 2 means the change
        // was drawn into a new layer and 1 that the first layer served throughout.
        std::size_t renders;
    };
    // Starting from a ring at x = 10, grey, whole; the changed ring is painted twice, as it comes
    // to rest, and what holds still is drawn exactly.
    const Case cases[] = {
        {"unchanged", 10, Color::black.opacity(0.15), 1, 1},
        {"moved by whole pixels", 13, Color::black.opacity(0.15), 1, 1},
        {"moved by half a pixel", 10.25, Color::black.opacity(0.15), 1, 2},
        {"another colour", 10, Color::red.opacity(0.15), 1, 2},
        {"trimmed", 10, Color::black.opacity(0.15), 0.5, 2},
    };
    auto ring = [](double x, Color color, double trim) {
        return lay(Circle().trim(0, trim).stroke(color, 4).frame(30, 30).offset(x, 0).frame(60, 40, Alignment::leading));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = blank(QSize(120, 80), 2);
        Renderer renderer;
        const RenderTree changed = ring(c.x, c.color, c.trim);
        // The changed tree comes twice so that the last paint sees nothing move. A renderer that
        // drew a layer anew on both paints would count 3 and fail the check on renders.
        for (const RenderTree& tree : {ring(10, Color::black.opacity(0.15), 1), changed, changed}) {
            image.fill(Qt::transparent);
            QPainter painter(&image);
            renderer.paint(painter, tree);
        }
        EXPECT_EQ(renderer.shapeLayerRenders(), c.renders);
        QImage fresh = blank(QSize(120, 80), 2);
        {
            QPainter painter(&fresh);
            Renderer().paint(painter, changed);
        }
        // No tolerance here, since both images come from the renderer: a reused layer must give
        // the very pixels that a new one would.
        EXPECT_EQ(largestDifference(image, fresh), 0);
        // At rest nothing may be left marked as approximate; this area is how the renderer tells
        // that a further paint would sharpen what it drew.
        EXPECT_TRUE(renderer.approximateArea().isEmpty());
    }
}

TEST(RendererCache, AShapeSlidingByFractionsOfAPixelKeepsItsLayerUntilItStops) {
    auto ring = [](double x) {
        return lay(Circle().stroke(Color::blue.opacity(0.6), 3).frame(30, 30).offset(x, 0).frame(80, 40, Alignment::leading));
    };
    QImage image = blank(QSize(160, 80), 2);
    Renderer renderer;
    // The value of x is stepped after each paint, so after the twelve frames it stands one step
    // beyond the last ring painted: 11.56 against 11.43. The lines below take off 0.13 to get back
    // to that ring.
    double x = 10;
    std::size_t afterFirstStep = 0;
    for (int frame = 0; frame < 12; ++frame, x += 0.13) {   // about a quarter of a device pixel a frame
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.paint(painter, ring(x));
        // Frame 0 draws the first layer and frame 1 is the first that moves, so the count taken
        // here covers both; from then on it has to stand still.
        if (frame == 1) afterFirstStep = renderer.shapeLayerRenders();
    }
    EXPECT_EQ(afterFirstStep, 2u) << "a single step is drawn exactly";
    EXPECT_EQ(renderer.shapeLayerRenders(), afterFirstStep) << "a sliding shape is not drawn into a new layer";
    EXPECT_FALSE(renderer.approximateArea().isEmpty()) << "the last frame was drawn at a whole pixel";
    const QRect moved = renderer.approximateArea().boundingRect();
    // The ring last painted spans 11.43 to 41.43 across and 5 to 35 down, being centred in a
    // height of 40. The rectangle from 12, 6 with a side of 28 lies just inside it, so rounding at
    // the edges does not matter.
    EXPECT_TRUE(moved.contains(QRect(int(x) + 1, 6, 28, 28))) << "the area covers the ring where it stands";
    QImage fresh = blank(QSize(160, 80), 2);
    {
        QPainter painter(&fresh);
        Renderer().paint(painter, ring(x - 0.13));
    }
    // Still again: drawn exactly where it stands.
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        // The same position as in the last sliding frame, so the renderer now sees a shape that
        // holds still and has to replace the shifted copy by an exact layer, which accounts for
        // the one further render below.
        renderer.paint(painter, ring(x - 0.13));
    }
    EXPECT_EQ(renderer.shapeLayerRenders(), afterFirstStep + 1);
    EXPECT_EQ(largestDifference(image, fresh), 0);
    EXPECT_TRUE(renderer.approximateArea().isEmpty());
}

TEST(RendererCache, AGlowWhoseArcEasesBlursFewerTimesThanFramesAndExactlyAtRest) {
    auto arc = [](double fraction) {
        // Butt caps: the arc itself is drawn exactly, so only the glow can be approximate.
        return lay(Circle().trim(0, fraction).stroke(Color::green, StrokeStyle{.lineWidth = 4.5, .lineCap = LineCap::butt})
                       .shadow(Color::green.opacity(0.6), 5).frame(38, 38).padding(12));
    };
    QImage image = blank(QSize(124, 124), 2);
    Renderer renderer;
    constexpr int frames = 21;   // a 0.35 s ease at 60 frames a second
    // Multiplying by 0.4 first keeps the division in floating point. The fraction runs from 0.2 at
    // frame 0 to 0.6 at frame 21, both painted, which makes 22 paints.
    auto easing = [](int frame) { return 0.2 + 0.4 * frame / frames; };
    for (int frame = 0; frame <= frames; ++frame) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.paint(painter, arc(easing(frame)));
    }
    const std::size_t whileEasing = renderer.shadowRenders();
    // The two bounds guard opposite mistakes: fewer than 4 blurs would leave the glow visibly
    // behind the arc, and more than 8 in 22 paints would mean that keeping blurs saves too little.
    EXPECT_GE(whileEasing, 4u) << "the glow follows the arc while it moves";
    EXPECT_LE(whileEasing, 8u);
    // Whether the last easing frame happened to be blurred for its own arc depends on how the
    // renderer spaces its blurs, so the test reads it instead of assuming it.
    const bool lastFrameWasExact = renderer.approximateArea().isEmpty();
    // The next frame, with the arc at rest, blurs the final arc unless the last one did.
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        renderer.paint(painter, arc(easing(frames)));
    }
    // If the last blur already fits the final arc it must be reused; if not, exactly one more is
    // due. Either way the paint at rest has to end with no approximate area.
    EXPECT_EQ(renderer.shadowRenders(), whileEasing + (lastFrameWasExact ? 0 : 1));
    EXPECT_TRUE(renderer.approximateArea().isEmpty());
    QImage fresh = blank(QSize(124, 124), 2);
    {
        QPainter painter(&fresh);
        Renderer().paint(painter, arc(easing(frames)));
    }
    // One level of tolerance covers rounding in the blur and in blending it.
    EXPECT_LE(largestDifference(image, fresh), 1);
}

TEST(RendererCache, AnEasingArcDrawnFromItsRingStaysCloseToItsStrokeAndIsExactAtRest) {
    auto arc = [](double fraction) {
        return lay(Circle().trim(0, fraction).stroke(Color::orange, StrokeStyle{.lineWidth = 4.5, .lineCap = LineCap::round})
                       .rotationEffect(Angle::degrees(-90)).frame(38, 38).padding(3.3));
    };
    struct Case {
        // The values near 0 and 1 are where an arc taken from a ring is most delicate: at 0.003
        // the two round caps nearly coincide, and at 0.999 they close over the gap. At 0 and 1 the
        // path itself is a special case.
        double fraction;
        double scale;
    };
    const Case cases[] = {{0, 2}, {0.003, 2}, {0.5, 2}, {0.999, 2}, {1, 2}, {0, 1}, {0.003, 1}, {0.5, 1}, {0.999, 1}, {1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "fraction " << c.fraction << " at scale " << c.scale);
        // The arc's frame of 38 with 3.3 of padding on both sides makes 44.6 points, which gives
        // 90 pixels at scale 2 and 45 at scale 1. The odd padding also puts the arc off the pixel
        // grid.
        const QSize pixels(int(std::ceil(44.6 * c.scale)), int(std::ceil(44.6 * c.scale)));
        QImage image = blank(pixels, c.scale);
        Renderer renderer;
        // From the second of two changes in a row the arc eases, back and forth, then to its end.
        auto paint = [&](double fraction) {
            image.fill(Qt::transparent);
            QPainter painter(&image);
            renderer.paint(painter, arc(fraction));
        };
        // Of these five paints the first has nothing before it and the second is a single change,
        // both drawn exactly. The last three, including the step back from 0.6 to 0.4, count as
        // easing, hence the 3 expected below.
        for (double fraction : {0.2, 0.3, 0.45, 0.6, 0.4}) paint(fraction);
        const std::size_t easedBefore = renderer.easingArcPaints();
        paint(c.fraction);
        const QImage exact = paintedAfresh(arc(c.fraction), pixels, c.scale);
        // A fraction of 1 is the whole ring, with no ends to approximate, so it is drawn exactly
        // even in the middle of an ease: the count stays and no area is marked. A fraction of 0
        // still counts as trimmed.
        const bool trimmed = c.fraction < 1;
        EXPECT_EQ(easedBefore, 3u);
        EXPECT_EQ(renderer.easingArcPaints(), easedBefore + (trimmed ? 1 : 0));
        EXPECT_EQ(renderer.approximateArea().isEmpty(), !trimmed);
        // Off by less than four device pixels' coverage in all, at the ends, where the caps meet.
        EXPECT_LE(totalAlphaDifference(image, exact), 4 * 255) << "close to the stroke";
        // A single pixel may be far off where a cap's edge falls, so this bound is loose; the sum
        // above keeps such pixels few.
        EXPECT_LE(largestDifference(image, exact), 160);
        // Painting the same fraction again tells the renderer that the arc has stopped, and the
        // image must then equal that of a new renderer to the last level.
        paint(c.fraction);
        EXPECT_EQ(largestDifference(image, exact), 0) << "at rest";
        EXPECT_TRUE(renderer.approximateArea().isEmpty());
    }
}

TEST(RendererCache, AGlowingArcThatEasesIsDrawnFromItsRingsGlowCloseToItsBlurAndExactAtRest) {
    struct Case {
        double from, to;
        double scale;
        // The default leaves the glow centred on the arc, so only the last case, with 3, has to
        // give it. A shift applied in the arc's coordinates would go sideways there, as the arc is
        // turned by 90 degrees.
        double shadowY = 0;
    };
    // Short and long arcs, one across the outline's start, at the pixel ratios of common screens,
    // and a glow cast downwards (in the glowing node's coordinates, not the turned arc's).
    const Case cases[] = {{0, 0.02, 2}, {0, 0.35, 2}, {0, 0.97, 2}, {0.8, 1, 2}, {0, 0.35, 1}, {0.1, 0.6, 1.5}, {0, 0.35, 2, 3}};
    for (const Case& c : cases) {
        // The start of the arc stays at the case's value within a run; the end and the glow's
        // opacity are what change from paint to paint.
        auto arc = [&c](double from, double to, double opacity) {
            return lay(Circle().trim(from, to).stroke(Color::orange, StrokeStyle{.lineWidth = 4.5, .lineCap = LineCap::round})
                           .rotationEffect(Angle::degrees(-90)).shadow(Color::orange.opacity(opacity), 5, 0, c.shadowY).frame(38, 38).padding(12));
        };
        SCOPED_TRACE(testing::Message() << "arc " << c.from << " to " << c.to << " at scale " << c.scale << ", glow " << c.shadowY << " down");
        // A frame of 38 with 12 of padding on both sides is 62 points, or 93 pixels at scale 1.5.
        // The padding leaves room for the blur of radius 5 and its shift, so the glow is not cut
        // off by the image.
        const QSize pixels(int(std::ceil(62 * c.scale)), int(std::ceil(62 * c.scale)));
        QImage image = blank(pixels, c.scale);
        Renderer renderer;
        auto paint = [&](double to, double opacity) {
            image.fill(Qt::transparent);
            QPainter painter(&image);
            renderer.paint(painter, arc(c.from, to, opacity));
        };
        // A first change is blurred exactly; from the second in a row the ring's glow is blurred
        // once, and no frame blurs the arc.
        paint(c.from + 0.2 * (c.to - c.from), 0.5);
        // The steps are shares of the way from start to end: for the arc from 0.8 to 1 the end
        // goes to 0.84, 0.88, 0.92, 0.96 and 1. The opacity rises from 0.5 to 0.6 alongside, which
        // must not cost a blur of its own.
        paint(c.from + 0.4 * (c.to - c.from), 0.55);
        const std::size_t blursBefore = renderer.shadowRenders();
        for (double step : {0.6, 0.8, 1.0}) paint(c.from + step * (c.to - c.from), 0.6);
        // Three paints and one blur: the first of them makes the ring's glow and the other two
        // draw from it. A blur for each frame would give three.
        EXPECT_EQ(renderer.shadowRenders(), blursBefore + 1);
        // The last step already shows the final arc but still differs from the paint before it, so
        // it counts as moving and stays approximate until the same arc is painted again.
        EXPECT_FALSE(renderer.approximateArea().isEmpty());
        const QImage exact = paintedAfresh(arc(c.from, c.to, 0.6), pixels, c.scale);
        // Close to the blur: off by about a level a pixel on average, most where the arc's ends
        // meet the caps (as for an arc without a glow).
        EXPECT_LE(totalAlphaDifference(image, exact), 3 * pixels.width() * pixels.height() / 2);
        EXPECT_LE(largestDifference(image, exact), 160);
        paint(c.to, 0.6);
        EXPECT_EQ(largestDifference(image, exact), 0) << "at rest";
        EXPECT_TRUE(renderer.approximateArea().isEmpty());
        // The next ease, back down, starts from the glow the last one left.
        for (double step : {0.9, 0.7, 0.5}) paint(c.from + step * (c.to - c.from), 0.6);
        // The ease back down ends half-way, so the reference is drawn for that arc and not for the
        // end of the case. For the arc from 0.1 to 0.6 this is an end at 0.35.
        const QImage exactAfter = paintedAfresh(arc(c.from, c.from + 0.5 * (c.to - c.from), 0.6), pixels, c.scale);
        // The bound is one and a half levels of alpha for each pixel: at scale 2 the image is 124
        // by 124, so the sum may reach 23064.
        EXPECT_LE(totalAlphaDifference(image, exactAfter), 3 * pixels.width() * pixels.height() / 2) << "the next ease";
    }
}

TEST(RendererCache, AFadingGlowKeepsItsBlurAndAGrowingOneBlursAgain) {
    auto glow = [](double opacity, double radius) {
        return lay(Circle().fill(Color::green).frame(20, 20).shadow(Color::green.opacity(opacity), radius).padding(20));
    };
    struct Case {
        const char* name;
        double opacity, radius;
        // Counted over both paints. The first glow, with opacity 0.2 and radius 2, needs one blur;
        // a second is due only if the kept one cannot be reused. Opacity can be applied when the
        // blur is drawn, whereas the radius shapes the blur itself.
        std::size_t blurs;
    };
    const Case cases[] = {
        {"same glow", 0.2, 2, 1},
        {"only its opacity changes", 0.8, 2, 1},
        {"its radius changes", 0.2, 6, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Separate images for the two paints, so the second starts clear and holds nothing of the
        // first glow when it is compared.
        QImage first = blank(QSize(120, 120), 2), second = blank(QSize(120, 120), 2), fresh = blank(QSize(120, 120), 2);
        Renderer renderer;
        {
            QPainter painter(&first);
            renderer.paint(painter, glow(0.2, 2));
        }
        {
            QPainter painter(&second);
            renderer.paint(painter, glow(c.opacity, c.radius));
        }
        EXPECT_EQ(renderer.shadowRenders(), c.blurs);
        {
            QPainter painter(&fresh);
            Renderer().paint(painter, glow(c.opacity, c.radius));
        }
        EXPECT_LE(largestDifference(second, fresh), 1) << "what was kept draws as a new renderer draws it";
    }
}

TEST(RendererCache, AGlowBreathingBetweenTwoRadiiBlursEachOnce) {
    auto glow = [](double radius) {
        return lay(Capsule().fill(Color::green).frame(60, 8).shadow(Color::green.opacity(0.6), radius).padding(20));
    };
    QImage image = blank(QSize(200, 100), 2);
    Renderer renderer;
    auto breathe = [&] {
        // Clearing the image between paints is not needed here, since only the number of blurs is
        // read from these rounds; the comparison of pixels further down uses images of its own.
        for (const double radius : {2.0, 6.0, 4.0}) {
            QPainter painter(&image);
            renderer.paint(painter, glow(radius));
        }
    };
    // The first breath widens the room around the content once, which draws the content again.
    breathe();
    breathe();
    // The count is taken after two rounds because the first may still blur a radius again when the
    // room around the content grows. From here on, blurs for all three radii must be held side by
    // side: keeping only the latest would add three in each round.
    const std::size_t firstBreath = renderer.shadowRenders();
    breathe();
    breathe();
    EXPECT_EQ(renderer.shadowRenders(), firstBreath) << "every later breath draws kept blurs";
    // The kept blur draws as a fresh renderer draws it.
    QImage fresh = blank(QSize(200, 100), 2), kept = blank(QSize(200, 100), 2);
    {
        QPainter painter(&fresh);
        Renderer().paint(painter, glow(2));
    }
    {
        QPainter painter(&kept);
        // The last breath ended at radius 4, so this paint has to pick the kept blur for radius 2
        // and not simply the one used last.
        renderer.paint(painter, glow(2));
    }
    EXPECT_LE(largestDifference(kept, fresh), 1);
    // Another colour blurs afresh.
    {
        QPainter painter(&image);
        // Content, radius and opacity equal those of a kept blur and only the hue differs, so the
        // one extra blur shows that the colour is part of what a kept blur is found by.
        renderer.paint(painter, lay(Capsule().fill(Color::green).frame(60, 8).shadow(Color::red.opacity(0.6), 2).padding(20)));
    }
    EXPECT_EQ(renderer.shadowRenders(), firstBreath + 1);
}

TEST(RendererCache, ShapesInsideAClippedLayerAreKept) {
    // A bar clipped to its capsule: the layer is drawn again every frame, its two capsules are not.
    const RenderTree tree = lay(Capsule(CornerStyle::continuous)
                                    .fill(Color::black.opacity(0.05))
                                    .overlay(Capsule(CornerStyle::continuous)
                                                 .fill(LinearGradient::of({Color::green.opacity(0.7), Color::green}, UnitPoint::leading, UnitPoint::trailing))
                                                 .frame(200, 10),
                                             Alignment::leading)
                                    .clipShape(Capsule(CornerStyle::continuous))
                                    .frame(300, 10)
                                    .padding(3.5));
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        // The content is 300 by 10 with 3.5 of padding all round, which makes 307 by 17 points and
        // whole pixels at both scales, while the capsules themselves start half-way between
        // points.
        QImage first = blank(QSize(int(307 * scale), int(17 * scale)), scale), second = first.copy();
        Renderer renderer;
        for (QImage* image : {&first, &second}) {
            QPainter painter(image);
            renderer.paint(painter, tree);
        }
        // Two capsules, each drawn into a layer once, over two paints. If the shapes were lost
        // along with the clipped layer around them, the count would be 4.
        EXPECT_EQ(renderer.shapeLayerRenders(), 2u);
        EXPECT_EQ(largestDifference(first, second), 0);
        // The point lies in the bar, which covers 3.5 to 203.5 across and 3.5 to 13.5 down. The
        // gradient is at about 0.85 of full opacity there, some 215 of 255, whereas the track
        // alone, at 0.05, would give about 13.
        EXPECT_GT(second.pixelColor(int(100 * scale), int(8 * scale)).alpha(), 200) << "the bar is drawn";
    }
}

// Two bands and a line with a glow, as a graph draws them, grouped and placed `x` points along.
RenderTree graph(double x, Color line, bool grouped = true) {
    // The band reuses this curve as its upper edge, so the filled area and the line above it
    // always meet. Both are given relative to the rectangle they are laid out in.
    auto curve = [](const QRectF& r) {
        QPainterPath p;
        p.moveTo(0, r.height() * 0.8);
        p.cubicTo(r.width() / 3, 0, 2 * r.width() / 3, r.height(), r.width(), r.height() * 0.3);
        return p;
    };
    auto band = [curve](const QRectF& r) {
        QPainterPath p = curve(r);
        p.lineTo(r.width(), r.height());
        p.lineTo(0, r.height());
        p.closeSubpath();
        return p;
    };
    const View layers = ZStack({
        Path(band).fill(LinearGradient::of({Color::purple.opacity(0.6), Color::purple.opacity(0.15)}, UnitPoint::top, UnitPoint::bottom)),
        Path(curve).stroke(line, StrokeStyle{.lineWidth = 1.2, .lineCap = LineCap::round, .lineJoin = LineJoin::round})
            .shadow(line.opacity(0.6), 1.5, 0, 1),
    });
    // Without grouping, the same parts are laid out in the same places but not drawn as one, which
    // gives a picture to compare the grouped one with. The graph of 120 by 40 sits in 140 by 50,
    // so it starts 5 points down.
    return lay((grouped ? layers.drawingGroup() : layers).frame(120, 40).offset(x, 0).frame(140, 50, Alignment::leading));
}

QImage paintedFresh(const RenderTree& tree) { return paintedAfresh(tree, QSize(280, 100), 2); }

TEST(RendererCache, AGroupDrawnAsOneIsDrawnAgainOnlyWhenItWouldLookDifferent) {
    struct Case {
        const char* name;
        // At two device pixels to a point, moving from 5 to 7.5 is five whole pixels and the layer
        // can be copied; moving to 5.2 is 0.4 of a pixel, so the layer has to be drawn again.
        double x;
        Color line;
        std::size_t renders;
    };
    // Starting from the graph at x = 5; the changed graph is painted twice, as it comes to rest.
    const Case cases[] = {
        {"unchanged", 5, Color::purple, 1},
        {"moved by whole pixels", 7.5, Color::purple, 1},
        {"moved by a fraction of a pixel", 5.2, Color::purple, 2},
        {"its line another colour", 5, Color::blue, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = blank(QSize(280, 100), 2);
        Renderer renderer;
        const RenderTree first = graph(5, Color::purple), changed = graph(c.x, c.line);
        // The first tree fills the renderer's store, the second brings the change and the third
        // holds still. The image is cleared before each paint, as translucent bands would
        // otherwise build up on top of each other.
        for (const RenderTree* tree : {&first, &changed, &changed}) {
            image.fill(Qt::transparent);
            QPainter painter(&image);
            renderer.paint(painter, *tree);
        }
        EXPECT_EQ(renderer.groupLayerRenders(), c.renders);
        // Equal to a new renderer's grouped picture to the last level; the comparison with the
        // parts drawn singly below allows two, because a group blends its parts together first and
        // then onto the image.
        EXPECT_EQ(largestDifference(image, paintedFresh(changed)), 0);
        EXPECT_LE(largestDifference(image, paintedFresh(graph(c.x, c.line, false))), 2) << "as its parts draw it";
        EXPECT_TRUE(renderer.approximateArea().isEmpty());
    }
}

TEST(RendererCache, AnAreaOfSeveralRectanglesIsDrawnAsOneAreaWouldBe) {
    // A graph sliding paint after paint (drawn from its layer at whole pixels) with its glow,
    // over an area of two rectangles apart that both cut through it, and over the whole, which
    // is compared outside the gap between them.
    const QRegion halves = QRegion(0, 0, 60, 50) + QRegion(80, 0, 60, 50);
    const QRegion whole(0, 0, 140, 50);
    ASSERT_EQ(halves.rectCount(), 2);
    // Takes the image by value, so clearing the gap leaves the caller's picture as it is. The
    // painter has to be ended by hand, because it would otherwise still be active on the image
    // when that is returned.
    auto outsideTheGap = [](QImage image) {
        QPainter painter(&image);
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
        painter.fillRect(QRectF(60, 0, 20, 50), Qt::transparent);
        painter.end();
        return image;
    };
    QImage byHalves = blank(QSize(280, 100), 2), byWhole = blank(QSize(280, 100), 2);
    // Two renderers, so each goes through the same four positions with its own kept layers;
    // sharing one would let the first paint at a position serve the second.
    Renderer halvesRenderer, wholeRenderer;
    // Steps of 0.3 points are 0.6 of a device pixel, and from the second change in a row the layer
    // is reused at whole pixels. The rounding must come out the same however the area is divided.
    for (const double x : {5.0, 5.3, 5.6, 5.9}) {
        const RenderTree tree = graph(x, Color::purple);
        for (auto [image, renderer, area] : {std::tuple(&byHalves, &halvesRenderer, &halves), std::tuple(&byWhole, &wholeRenderer, &whole)}) {
            image->fill(Qt::transparent);
            QPainter painter(image);
            renderer->paint(painter, tree, area);
        }
        // The gap is cleared only in the whole picture, so this also fails if the paint over two
        // rectangles leaves anything between them.
        EXPECT_EQ(largestDifference(byHalves, outsideTheGap(byWhole)), 0) << "at " << x;
    }
    // Dividing the area must not cost extra work either: a layer or blur made for each rectangle
    // would show up as a higher count.
    EXPECT_EQ(halvesRenderer.groupLayerRenders(), wholeRenderer.groupLayerRenders());
    EXPECT_EQ(halvesRenderer.shadowRenders(), wholeRenderer.shadowRenders());
}

TEST(RendererCache, AGroupSlidingByFractionsOfAPixelKeepsItsLayerUntilItStops) {
    QImage image = blank(QSize(280, 100), 2);
    Renderer renderer;
    double x = 10;
    // The graph slides to the left and x is stepped after each paint: the last graph painted is at
    // 8.46 and x ends at 8.32, so the lines below add 0.14 to return to it.
    for (int frame = 0; frame < 12; ++frame, x -= 0.14) {   // about a quarter of a device pixel a frame
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.paint(painter, graph(x, Color::purple));
    }
    EXPECT_EQ(renderer.groupLayerRenders(), 2u) << "drawn once, and again exactly for its first step";
    EXPECT_EQ(renderer.shadowRenders(), 1u) << "the glow inside keeps its blur";
    EXPECT_TRUE(renderer.approximateArea().boundingRect().contains(QRect(int(x) + 1, 25, 118, 18)));
    // A copy placed at the nearest whole pixel shifts each edge a little, so single pixels along
    // the line and the band differ; 80 allows for that but not for a graph left where its slide
    // began.
    EXPECT_LE(largestDifference(image, paintedFresh(graph(x + 0.14, Color::purple))), 80) << "at most half a device pixel off";
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        renderer.paint(painter, graph(x + 0.14, Color::purple));
    }
    // Two renders from the slide and one more now that the graph has stopped; after it the image
    // must be exact and nothing marked as approximate.
    EXPECT_EQ(renderer.groupLayerRenders(), 3u);
    EXPECT_EQ(largestDifference(image, paintedFresh(graph(x + 0.14, Color::purple))), 0);
    EXPECT_TRUE(renderer.approximateArea().isEmpty());
}

TEST(RendererCache, AKeptTextFollowsItsTextFontAndColourAndDrawsAsThePainterDrawsIt) {
    auto label = [](const QString& text, const Font& font, const Color& colour, double x) {
        // A width of 90 with at most two lines makes the longest text wrap, while the short ones
        // stay on one line. The offset moves the text after layout, so it changes where it is
        // drawn and not how it breaks.
        return layout(Text(text).font(font).foregroundColor(colour).lineLimit(2).frame({.width = 90}).offset(x, 0).padding(6), {});
    };
    // The painter's own text drawing of every line, for comparison.
    auto drawnDirectly = [](const RenderTree& tree, double scale) {
        QImage image = blank(QSize(int(std::ceil(tree.size().width() * scale)), int(std::ceil(tree.size().height() * scale))), scale);
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
        for (const RenderNode* n : tree.findAll([](const RenderNode& n) { return n.text() != nullptr; })) {
            const TextDrawing& t = *n->text();
            painter.setFont(t.font.toQFont());
            painter.setPen(t.foreground.color);
            // The node's frame is in its own coordinates, so its corner is mapped to those of the
            // tree first; without this the padding and the offset would be lost.
            const QPointF at = tree.transformTo(*n).map(n->frame.topLeft());
            // QPainter places text by its baseline, hence the ascent added to the top edge. Each
            // further line lies one line height plus the line spacing lower, and starts at the
            // same left edge.
            double y = at.y() + t.ascent;
            for (const TextLine& line : t.lines) {
                painter.drawText(QPointF(at.x(), y), line.text);
                y += t.lineHeight + t.lineSpacing;
            }
        }
        return image;
    };
    const Font caption = Font::system(10, Weight::medium), figure = Font::system(16, Weight::semibold, FontDesign::monospaced);
    struct Case {
        const char* name;
        QString text;
        Font font;
        Color colour;
        double x;
    };
    const Case cases[] = {
        {"unchanged", "Core 12", caption, Color::black, 0},
        {"another text", "Core 13", caption, Color::black, 0},
        {"another font", "Core 12", figure, Color::black, 0},
        {"another colour", "Core 12", caption, Color::red, 0},
        {"moved off the pixel grid", "Core 12", caption, Color::black, 3.3},
        {"two lines", "Performance Cluster 56.56%", caption, Color::blue.opacity(0.6), 0},
    };
    for (const double scale : {1.0, 2.0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(scale);
            const RenderTree first = label("Core 12", caption, Color::black, 0), changed = label(c.text, c.font, c.colour, c.x);
            // One renderer paints both labels, so a kept text that was wrongly reused for the
            // changed label would show in the image compared below.
            Renderer renderer;
            QImage image;
            for (const RenderTree* tree : {&first, &changed}) {
                // A new image for each tree, because another text or font can change the size of
                // the layout; it also starts clear, so nothing of the first label remains.
                image = blank(QSize(int(std::ceil(tree->size().width() * scale)), int(std::ceil(tree->size().height() * scale))), scale);
                QPainter painter(&image);
                renderer.paint(painter, *tree);
            }
            // Glyphs shaped once may sit a fraction of a pixel from where the painter's own text
            // drawing puts them; a text, font or colour not followed differs by far more.
            EXPECT_LE(largestDifference(image, drawnDirectly(changed, scale)), 64);
            // The bound above allows for different glyph placement, but between two renderers
            // there is none to allow for, so text drawn after a change must match exactly.
            EXPECT_EQ(largestDifference(image, paintedAfresh(changed, image.size(), scale)), 0) << "as a new renderer draws it";
        }
    }
}

TEST(RendererCache, AClippedLayerKeptForTheNextPaintFollowsItsContentAndOutline) {
    // The fill is a share of the width: 0.5 of 300 is a bar of 150 and 0.7 one of 210. Its glow of
    // radius 4 spreads beyond the 10-point height and is cut by the capsule, so the clipped layer
    // holds bar, glow and outline together.
    auto bar = [](double fill, double x, double width, Color colour) {
        return lay(Capsule(CornerStyle::continuous)
                       .fill(Color::black.opacity(0.05))
                       .overlay(Capsule(CornerStyle::continuous).fill(colour).frame(width * fill, 10).shadow(colour.opacity(0.8), 4),
                                Alignment::leading)
                       .clipShape(Capsule(CornerStyle::continuous))
                       .frame(width, 10)
                       .offset(x, 0)
                       .frame(320, 16, Alignment::leading));
    };
    struct Case {
        const char* name;
        // Each tree differs from the first in one argument. Narrowing to 240 changes the outline
        // and, as the fill is a share of it, also shortens the bar from 150 to 120.
        RenderTree changed;
    };
    const Case cases[] = {
        {"unchanged", bar(0.5, 3, 300, Color::green)},
        {"a longer fill", bar(0.7, 3, 300, Color::green)},
        {"another colour", bar(0.5, 3, 300, Color::red)},
        {"moved by a fraction of a pixel", bar(0.5, 3.3, 300, Color::green)},
        {"narrower", bar(0.5, 3, 240, Color::green)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Renderer renderer;
        // The outer frame is 320 by 16 in each case, whatever the bar's own width, so one image
        // size of 640 by 32 at scale 2 fits them all.
        QImage image = blank(QSize(640, 32), 2);
        const RenderTree first = bar(0.5, 3, 300, Color::green);
        for (const RenderTree* tree : {&first, &c.changed}) {
            image.fill(Qt::transparent);
            QPainter painter(&image);
            renderer.paint(painter, *tree);
        }
        // The number of layers drawn is not checked here, only that a layer kept from the first
        // tree leaves no trace: a stale fill, colour, position or outline would make a difference
        // above 0.
        EXPECT_EQ(largestDifference(image, paintedAfresh(c.changed, QSize(640, 32), 2)), 0);
    }
}

TEST(RendererCache, PaintingAnAreaDrawsOnlyWhatMeetsIt) {
    // The square covers 0 to 20 and, after a gap of 20, the circle 40 to 60. An area that ends at
    // 25 therefore holds the whole square and ends well short of the circle.
    const RenderTree tree = lay(HStack({.spacing = 20}, {Rectangle().fill(Color::red).frame(20, 20), Circle().fill(Color::blue).frame(20, 20)}));
    QImage image = blank(QSize(60, 20), 1);
    const QRegion left(0, 0, 25, 20);
    {
        QPainter painter(&image);
        Renderer().paint(painter, tree, &left);
    }
    // Both samples are taken at the centre of a shape, at 10 and at 50, away from soft edges, so
    // the alpha is either close to full or exactly 0.
    EXPECT_GT(image.pixelColor(10, 10).alpha(), 200);
    EXPECT_EQ(image.pixelColor(50, 10).alpha(), 0);
    // An empty region passed by pointer is not the same as passing none: the calls without an area
    // elsewhere in these tests draw the whole tree, while this one must draw nothing.
    const QRegion nothing;
    QImage untouched = blank(QSize(60, 20), 1);
    {
        QPainter painter(&untouched);
        Renderer().paint(painter, tree, &nothing);
    }
    EXPECT_EQ(untouched.pixelColor(10, 10).alpha(), 0) << "an empty area draws nothing";
}

} // namespace
