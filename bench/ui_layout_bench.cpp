// Layout and paint time of the view kit per frame, for a reference scene shaped like the dashboard
// (header, status line, four tiles, an expanded panel with rings, bars and a graph, a grid of core
// rings, a list of volumes, a footer): about 300 render nodes.
//
// VELVANE_WRITE_REFERENCE=/path/scene.png writes the scene, drawn at twice its size, to that file
// before the benchmarks run.

#include "ui/Layout.h"
#include "ui/Renderer.h"

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>

#include <cmath>
#include <cstdio>

using namespace velvane::ui;

namespace {

View tile(const char* icon, const char* title, const char* value, const char* unit, Color color, bool active) {
    // One shape serves both the fill behind the tile and the stroke over it, so their corners
    // agree.
    const auto chrome = RoundedRectangle(12, CornerStyle::continuous);
    // An inactive tile keeps the structure of an active one: the dot stays in place at opacity 0
    // and the border shadow turns clear with radius 0. The flag therefore changes looks and
    // painting work, not the arrangement. An empty unit, as in the Impact tile, becomes an
    // EmptyView.
    return VStack({.alignment = HorizontalAlignment::leading, .spacing = 6}, {
               HStack({
                   Image::system(icon).font(Font::system(12)).foregroundColor(active ? color : Color::secondary),
                   Spacer(),
                   Circle().fill(color).frame(4, 4).shadow(color, 4).opacity(active ? 1 : 0),
               }),
               VStack({.alignment = HorizontalAlignment::leading, .spacing = 0}, {
                   Text(title).font(Font::system(9, Weight::bold)).foregroundStyle(ShapeStyle::secondary).opacity(0.7),
                   HStack({.spacing = 2}, {
                       Text(value).font(Font::system(13, Weight::medium, FontDesign::monospaced).monospacedDigit())
                           .foregroundStyle(ShapeStyle::secondary).frame({.minWidth = 48, .alignment = Alignment::leading}),
                       *unit ? Text(unit).font(Font::system(11)).foregroundColor(Color::secondary.opacity(0.7)) : EmptyView(),
                   }),
               }),
           })
        .padding(10)
        .frame({.maxWidth = infinity, .alignment = Alignment::leading})
        .background(chrome.fill(active ? color.opacity(0.12) : Color::primary.opacity(0.03)))
        .overlay(chrome.stroke(active ? color.opacity(0.65) : Color::primary.opacity(0.05), active ? 1.5 : 1)
                     .shadow(active ? color.opacity(0.5) : Color::clear, active ? 6 : 0));
}

View ring(const char* icon, const char* value, const char* caption, double progress, Color color) {
    // Track and arc share this style, so the arc covers the track exactly at the same width.
    const StrokeStyle line{.lineWidth = 6, .lineCap = LineCap::round};
    // Progress is a fraction, not a percentage: 0.85 draws 306 degrees. The value text is passed
    // separately and is not derived from it, so a caller has to keep the two in step.
    return VStack({.spacing = 12}, {
        ZStack({
            Circle().stroke(Color::primary.opacity(0.15), line),
            Circle().trim(0, progress).stroke(color, line).rotationEffect(Angle::degrees(-90)).shadow(color.opacity(0.3), 3),
            Image::system(icon).font(Font::system(20)).foregroundColor(Color::primary.opacity(0.8)),
        }).frame(56, 56),
        VStack({.spacing = 2}, {
            Text(value).font(Font::system(16, Weight::semibold, FontDesign::monospaced).monospacedDigit()),
            Text(caption).font(Font::system(10, Weight::medium)).foregroundStyle(ShapeStyle::secondary),
        }),
    });
}

View neonBar(double ratio, Color color) {
    // The track takes the width it is offered, and the reader in its overlay turns that into the
    // width of the fill. Callers therefore pass only a ratio.
    return Capsule(CornerStyle::continuous).fill(Color::primary.opacity(0.05))
        .overlay(GeometryReader([=](const GeometryProxy& proxy) {
                     // Kept as a shape so that the gradient fill and the thin highlight stroke
                     // follow the same outline.
                     const auto fill = Capsule(CornerStyle::continuous);
                     // The frame at the end of this chain sets the filled length: a track 400 wide
                     // at ratio 0.62 gives 248. The floor at zero keeps a negative product from
                     // becoming a negative width.
                     return fill.fill(LinearGradient::of({color.opacity(0.7), color}, UnitPoint::leading, UnitPoint::trailing))
                         .overlay(fill.stroke(LinearGradient::of({Color::white.opacity(0.4), Color::clear}, UnitPoint::top, UnitPoint::bottom), 0.5))
                         .shadow(color.opacity(0.2), 2)
                         .frame(std::max(0.0, proxy.size.width() * ratio), proxy.size.height());
                 }),
                 Alignment::leading)
        .clipShape(Capsule(CornerStyle::continuous))
        .frame({.height = 10});
}

View graph() {
    // The paths are built in the reader because their points are worked out from the real width
    // and height, which are known only at layout.
    return GeometryReader([](const GeometryProxy& proxy) {
        const double w = proxy.size.width(), h = proxy.size.height();
        // The phase shifts the sine, so the two calls below give different curves of the same
        // size.
        const auto series = [&](double phase) {
            QPainterPath p;
            // Sixty points have 59 gaps, but the step divides the width by 58, so the line is one
            // step longer than the graph is wide.
            const double step = w / 58;
            for (int i = 0; i < 60; ++i) {
                // Points are placed from the right edge. At width 580 the step is 10, the last
                // point lies at 580 and the first at -10, just outside on the left. The height
                // factor stays between 0.4 and 0.9, so at 80 high the curve runs between 32 and
                // 72.
                const QPointF point(w - step * (59 - i), h * (1 - (0.35 + 0.25 * std::sin(i * 0.3 + phase))));
                // The first point must be a move. A new painter path starts at the origin, and a
                // line from there would add a stray stroke.
                if (i == 0) p.moveTo(point); else p.lineTo(point);
            }
            return p;
        };
        // All grid lines go into one path and so share one dashed stroke and one opacity. At 80
        // high they lie at 0, 20, 40, 60 and 80.
        QPainterPath grid;
        for (double f : {0.0, 0.25, 0.5, 0.75, 1.0}) {
            grid.moveTo(0, f * h);
            grid.lineTo(w, f * h);
        }
        // The grid comes first and so lies beneath both curves. Clipping the stack cuts off the
        // part of each curve that starts left of the edge, and any shadow that reaches outside.
        return ZStack({
            Path(grid).stroke(Color::primary, StrokeStyle{.lineWidth = 1, .dash = {2, 4}}).opacity(0.1),
            Path(series(0)).stroke(Color::blue, StrokeStyle{.lineWidth = 1.2, .lineCap = LineCap::round, .lineJoin = LineJoin::round}),
            Path(series(1)).stroke(Color::purple, StrokeStyle{.lineWidth = 1.2, .lineCap = LineCap::round, .lineJoin = LineJoin::round})
                .shadow(Color::purple.opacity(0.6), 1.5, 0, 1),
        }).clipped();
    }).frame({.height = 80});
}

View coreArc(int index, double usage, Color color) {
    // Used for the track only. The arc has the same width but round ends, so it spells out its own
    // style.
    const StrokeStyle line{.lineWidth = 4.5};
    // Usage is a percentage here, unlike the fraction that ring() takes. At 55 the arc covers 0.55
    // of the circle and its shadow has opacity 0.55 * 0.8 = 0.44, so busier cores glow more
    // strongly.
    return VStack({.spacing = 8}, {
        ZStack({
            Circle().stroke(Color::primary.opacity(0.1), line),
            Circle().trim(0, usage / 100).stroke(color, StrokeStyle{.lineWidth = 4.5, .lineCap = LineCap::round})
                .rotationEffect(Angle::degrees(-90)).shadow(color.opacity(usage / 100 * 0.8), 5),
        }).frame(38, 38),
        Text(QString("Core %1").arg(index)).font(Font::system(10, Weight::medium)).foregroundStyle(ShapeStyle::secondary),
    });
}

View volumeRow(const char* name, const char* capacity, double used, Color color) {
    // The bar is drawn from the used fraction alone. The capacity text is shown as given and not
    // parsed, so the two are independent inputs.
    return HStack({.spacing = 12}, {
        Image::system("externaldrive.fill").font(Font::system(16)).frame({.width = 20}),
        VStack({.alignment = HorizontalAlignment::leading, .spacing = 6}, {
            Text(name).font(Font::system(12, Weight::medium)).lineLimit(1),
            Text(capacity).font(Font::system(11, Weight::medium, FontDesign::monospaced).monospacedDigit()).opacity(0.8),
            neonBar(used, color).frame({.height = 5}),
        }),
        Spacer(),
        Image::system("eject.fill").font(Font::system(11, Weight::bold)).frame(16, 16).padding(5)
            .background(Color::primary.opacity(0.1)).clipShape(RoundedRectangle(6, CornerStyle::continuous)),
    }).padding(Edge::top | Edge::bottom, 6);
}

View referenceScene() {
    // The scene has fixed figures and no state, so each call describes the same content and the
    // benchmarks can be compared with each other and with the written image.
    const auto headerButton = [](const char* symbol) {
        return Image::system(symbol).font(Font::system(15, Weight::semibold)).frame(20, 20);
    };
    std::vector<View> cores;
    // Usage climbs by 8 from 15 to 87, and labels start at 1 while ids start at 0. Ten arcs in the
    // eight-column grid leave a second row with two.
    for (int i = 0; i < 10; ++i) cores.push_back(coreArc(i + 1, 15 + 8 * i, i < 4 ? Color::blue : Color::purple).id(i));
    const auto figure = [](const char* label, const char* value) {
        return HStack({.spacing = 4}, {
            Text(label).font(Font::system(12, Weight::medium)),
            Circle().fill(Color::primary.opacity(0.5)).frame(4.5, 4.5),
            Text(value).font(Font::system(11, Weight::medium, FontDesign::monospaced).monospacedDigit()),
        });
    };
    // Built ahead of the main stack only to keep that readable; it is placed between the tiles and
    // the core grid. The two rings have fixed columns of 110 and the text between them takes what
    // is left. With 520 outside and 12 of padding on each side, twice, 472 remain, so the middle
    // column gets 252.
    const View panel = VStack({.alignment = HorizontalAlignment::leading, .spacing = 10}, {
        HStack({figure("CPU Usage", "23.50%"), Spacer(), figure("GPU Impact", "4.00%")}),
        HStack({figure("System Uptime", "3d 4h"), Spacer(), figure("Idle Capacity", "76.50%")}),
        graph(),
        HStack({.alignment = VerticalAlignment::top, .spacing = 0}, {
            ring("bolt.fill", "85%", "Battery Level", 0.85, Color::green).frame({.width = 110}),
            VStack({.alignment = HorizontalAlignment::leading, .spacing = 8}, {
                Text("Power Source: Power Adapter").font(Font::system(12, Weight::medium)),
                Text("Estimating\u2026").font(Font::system(12, Weight::medium).monospacedDigit()),
                Text("Energy mode: Automatic").font(Font::system(12, Weight::medium)),
            }).padding(Edges::horizontal, 20).frame({.maxWidth = infinity, .alignment = Alignment::leading}),
            ring("thermometer.medium", "31\u00b0C", "Battery Temperature", 0.24, Color::green).frame({.width = 110}),
        }),
        neonBar(0.62, Color::green),
        Divider().padding(Edge::top, 4),
        VStack({.alignment = HorizontalAlignment::leading, .spacing = 2}, {
            Text("Operating optimally.").font(Font::system(11)).foregroundStyle(ShapeStyle::secondary).lineSpacing(1.5)
                .fixedSize(false, true).layoutPriority(1),
            Text("Background work runs on the efficiency cores, which keeps the machine cool and quiet.")
                .font(Font::system(11)).foregroundStyle(ShapeStyle::secondary).lineSpacing(1.5).fixedSize(false, true).layoutPriority(1),
        }),
    })
        .padding(12)
        .background(RoundedRectangle(10, CornerStyle::continuous).fill(Color::controlBackground.opacity(0.4))
                        .shadow(Color::black.opacity(0.08), 6, 0, 2));
    // The padding is applied before the fixed width, so the content has 520 - 24 = 496 points. No
    // height is set: it follows from the content, and users of the laid-out tree read its size
    // instead of assuming one. The background comes last and covers the padding too.
    return VStack({.alignment = HorizontalAlignment::leading, .spacing = 12}, {
        VStack({.alignment = HorizontalAlignment::leading, .spacing = 6}, {
            HStack({Text("Velvane").font(Font::headline), Spacer(), headerButton("pin"), headerButton("gearshape"), headerButton("info.circle")}),
        }),
        Divider(),
        Text("System is operating optimally within comfortable parameters.").font(Font::system(12)).fixedSize(false, true)
            .lineSpacing(1.5).layoutPriority(1).padding(Edge::top | Edge::bottom, 4),
        HStack({.spacing = 12}, {
            tile("cpu", "CPU", "23.50", "%", Color::green, true),
            tile("memorychip", "RAM", "11.20", "GB used", Color::purple, false),
            tile("internaldrive", "Disk", "412.7", "GB used", Color::green, false),
            tile("bolt.circle.fill", "Impact", "Plugged In", "", Color::teal, false),
        }).padding(Edge::top | Edge::bottom, 8),
        panel,
        VStack({.spacing = 12}, {
            HStack({Text("Apple M2 Pro").font(Font::system(13, Weight::medium)), Spacer()}),
            LazyVGrid(std::vector<GridItem>(8, GridItem{.minimum = 10, .spacing = 8, .alignment = Alignment::leading}),
                      {.spacing = 16}, cores).padding(Edge::top, 4),
        }).padding(Edge::top, 8).padding(Edges::horizontal, 12),
        Divider(),
        VStack({.spacing = 0}, {
            HStack({Spacer(), HStack({.spacing = 4}, {Image::system("eject.fill").font(Font::system(10, Weight::bold)),
                                                      Text("Eject All").font(Font::system(11, Weight::medium))})
                                  .padding(Edges::horizontal, 8).padding(Edges::vertical, 4)
                                  .background(Color::primary.opacity(0.1)).clipShape(RoundedRectangle(6, CornerStyle::continuous))})
                .padding(Edge::bottom, 4),
            volumeRow("Backup", "812.40 GB available of 1.82 TB", 0.56, Color::green),
            volumeRow("Camera Card", "3.10 GB available of 63.86 GB", 0.95, Color::red),
            volumeRow("Installer", "0.20 GB available of 15.50 GB", 0.88, Color::orange),
        }).padding(Edges::horizontal, 12),
        Divider(),
        HStack({Text("Quit"), Spacer(), Text("\u2318Q").foregroundStyle(ShapeStyle::secondary)}).font(Font::system(13))
            .padding(Edges::horizontal, 12).frame({.height = 24}).frame({.maxWidth = infinity}).contentShape(Rectangle())
            .background(RoundedRectangle(6, CornerStyle::continuous).fill(Color::clear)),
    })
        .padding(12)
        .frame({.width = 520})
        .background(Color::controlBackground);
}

std::size_t countNodes(const RenderNode& node) {
    // Counts the node and everything below it; a node without children gives 1.
    std::size_t n = 1;
    for (const RenderNode& c : node.children) n += countNodes(c);
    return n;
}

LayoutOptions options() {
    // Every layout in these benchmarks and the written image use these options. Naming the colour
    // scheme keeps the runs from depending on a default.
    LayoutOptions o;
    o.environment.colorScheme = ColorScheme::light;
    return o;
}

void BM_LayoutPerFrame(benchmark::State& state) {
    // The description is built once, outside the loop, so its cost is left out and only turning it
    // into a tree is repeated.
    const View scene = referenceScene();
    std::size_t nodes = 0;
    for (auto _ : state) {
        RenderTree tree = layout(scene, {}, options());
        // The walk is inside the loop and so is part of the time, as is destroying the tree at the
        // end of each pass.
        nodes = countNodes(tree.root());
        // The tree is otherwise used only for its count, so this keeps the compiler from dropping
        // work whose result nobody reads.
        benchmark::DoNotOptimize(tree);
    }
    state.counters["nodes"] = double(nodes);
}
BENCHMARK(BM_LayoutPerFrame)->Unit(benchmark::kMicrosecond);

// Paints the whole scene each frame into a 2x image, with the shadow layers kept between frames
// as a host keeps them.
void BM_PaintPerFrame(benchmark::State& state) {
    // Laid out once before the loop, so the time below is painting without layout.
    const RenderTree tree = layout(referenceScene(), {}, options());
    // Rounded up so that a fractional size loses no edge: 700.3 points become 1400.6 and then 1401
    // pixels.
    QImage image(int(std::ceil(tree.size().width() * 2)), int(std::ceil(tree.size().height() * 2)), QImage::Format_ARGB32_Premultiplied);
    // Lets the painter work in points on an image of twice as many pixels. It has to be set before
    // a painter is opened on the image.
    image.setDevicePixelRatio(2);
    // One renderer lives through all passes. Moving it into the loop would throw away the kept
    // shadow layers and measure the first-frame case instead.
    Renderer renderer;
    for (auto _ : state) {
        // Each pass starts from an empty image, as translucent parts would otherwise build up over
        // the last frame. The painter is opened after this and closes at the end of the pass,
        // before the next fill.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.paint(painter, tree);
    }
    // Read once after the last frame and reported as it stands, not divided by the number of
    // passes.
    state.counters["shadow_layers_drawn"] = double(renderer.shadowRenders());
}
BENCHMARK(BM_PaintPerFrame)->Unit(benchmark::kMicrosecond);

// The first frame: every shadow layer drawn and blurred.
void BM_PaintFirstFrame(benchmark::State& state) {
    const RenderTree tree = layout(referenceScene(), {}, options());
    QImage image(int(std::ceil(tree.size().width() * 2)), int(std::ceil(tree.size().height() * 2)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    for (auto _ : state) {
        // A new renderer in each pass has no layers from the one before. Its construction and
        // destruction count towards the time.
        Renderer renderer;
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.paint(painter, tree);
    }
}
BENCHMARK(BM_PaintFirstFrame)->Unit(benchmark::kMicrosecond);

// One changed figure: layout, the region that changed, and painting only that region.
void BM_ChangedRegionPerFrame(benchmark::State& state) {
    const View scene = referenceScene();
    // The first tree has no overlay, so the first pass compares a scene without the digit to one
    // with it. From the second pass on, only the digit differs.
    RenderTree shown = layout(scene, {}, options());
    QImage image(int(std::ceil(shown.size().width() * 2)), int(std::ceil(shown.size().height() * 2)), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    Renderer renderer;
    {
        QPainter painter(&image);
        renderer.paint(painter, shown);
    }
    double damagedShare = 0;
    int frame = 0;
    for (auto _ : state) {
        // The digit alternates between 0 and 1, so each frame differs from the one before and
        // there is always something to repaint.
        const View changed = scene.overlay(Text(QString::number(frame++ % 2)).font(Font::system(11)), Alignment::topTrailing);
        RenderTree next = layout(changed, {}, options());
        // Needs the old and the new tree together, so the old one may be replaced only after this.
        const QRegion region = damageBetween(shown, next);
        QPainter painter(&image);
        // The image is not cleared between frames: everything outside the region must survive from
        // earlier passes, and the clip sees to that. The same region also goes to the renderer.
        painter.setClipRegion(region);
        renderer.paint(painter, next, &region);
        // The new tree becomes the base for the next comparison. It is moved, not copied, so next
        // must not be read after this line; the size below comes from shown.
        shown = std::move(next);
        // The share uses the box around the region, so scattered changes count with the gaps
        // between them. A box of 26 x 20 in a scene of 520 x 1000 gives 0.001. Each pass
        // overwrites the value, and the last one is reported.
        const QRect bounds = region.boundingRect();
        damagedShare = double(bounds.width()) * bounds.height() / (shown.size().width() * shown.size().height());
    }
    state.counters["repainted_share"] = damagedShare;
}
BENCHMARK(BM_ChangedRegionPerFrame)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    // Must come before the application object, which chooses the platform as it is built. A
    // platform named in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // A QGuiApplication is enough here, as the scene is painted into images and no widget is
    // created.
    QGuiApplication app(argc, argv);
    // An unset and an empty variable both skip the picture. The benchmarks run afterwards in
    // either case.
    if (const QByteArray path = qgetenv("VELVANE_WRITE_REFERENCE"); !path.isEmpty()) {
        const RenderTree tree = layout(referenceScene(), {}, options());
        // Drawn at scale 2 with the same options as the benchmarks. A failed save is only printed:
        // it neither stops the run nor changes the exit code.
        const bool saved = renderToImage(tree, 2).save(QString::fromLocal8Bit(path));
        std::printf("%s %s (%zu nodes, %.0f x %.0f points)\n", saved ? "wrote" : "could not write", path.constData(),
                    countNodes(tree.root()), tree.size().width(), tree.size().height());
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
