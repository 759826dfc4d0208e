// What a breathing dashboard costs: a 520 x 700 point host with a scene of about the dashboard's
// size, two glows breathing for ever (a blurred shadow whose opacity and radius pulse) and
// nothing else moving. Frames are simulated: a manual frame clock steps 1/60 s per frame as fast
// as the machine goes, and each frame is animated and painted on the offscreen platform exactly
// as a shown host would be. The process CPU time over those frames, divided by the seconds of
// animation they stand for, is the share of one core the animation takes at 60 Hz. Run with
// QT_SCALE_FACTOR=2 to paint at the pixel density of a HiDPI screen.
#include <benchmark/benchmark.h>

#include "BenchSupport.h"

#include <QApplication>
#include <QEvent>

#include <functional>
#include <memory>
#include <vector>

#include "ui/Controls.h"
#include "ui/HostingView.h"
#include "ui/LivePresenter.h"
#include "ui/ViewState.h"

namespace {

using velvane::bench::processCpuSeconds;

using namespace velvane::ui;

// A glow that breathes from dim to bright and back every four seconds, as the bars and rings do.
View breathing(std::function<View(bool bright)> draw) {
    // The flag has to outlive a single evaluation, so it sits in a Component's state. draw only
    // says how the two ends look, and nothing in it deals with time.
    return Component("BenchGlow", [draw = std::move(draw)](ComponentContext& c) {
        // Starts dim, so the first evaluation shows one end of the breath and the appearance
        // handler has a change to animate.
        const State<bool> bright = c.state(false);
        // The handler runs after this function has returned, so it captures the state handle by
        // value.
        return draw(bright.get()).onAppear([bright] {
            // One write of true starts the endless breath: two seconds up and, as the repeat
            // reverses, two seconds down. Nothing ever writes false.
            withAnimation(Animation::easeInOut(2.0).repeatForever(true), [&] { bright.set(true); });
        });
    });
}

View neonBar(double ratio, Color color) {
    // Ratio and colour are captured by value because the component calls this again after neonBar
    // has returned.
    return breathing([=](bool bright) {
        // Only the shadow depends on bright: opacity runs between 0.2 and 0.8, radius between 2
        // and 6. The fill keeps its size, so a breath moves no layout. At ratio 0.64 it is 440 *
        // 0.64 = 281.6 points wide.
        const View fill = Capsule(CornerStyle::continuous)
                              .fill(LinearGradient::of({color.opacity(0.7), color}, UnitPoint::leading, UnitPoint::trailing))
                              .frame(440 * ratio, 10)
                              .shadow(color.opacity(bright ? 0.8 : 0.2), bright ? 6 : 2);
        // The clip comes after the overlay and so takes in the fill's glow too, which is cut at
        // the track's outline.
        return Capsule(CornerStyle::continuous)
            .fill(Color::primary.opacity(0.05))
            .overlay(fill, Alignment::leading)
            .clipShape(Capsule(CornerStyle::continuous))
            .frame(440, 10);
    });
}

View ring(double progress, Color color) {
    return breathing([=](bool bright) {
        // The glow here is not clipped and may spread past the stroke. Progress is a fraction of
        // the full circle: 0.72 gives an arc of 259.2 degrees, and the quarter turn back moves its
        // start.
        return ZStack({Circle().stroke(Color::primary.opacity(0.15), StrokeStyle{6, LineCap::round}),
                       Circle()
                           .trim(0, progress)
                           .stroke(color, StrokeStyle{6, LineCap::round})
                           .rotationEffect(Angle::degrees(-90))
                           .shadow(color.opacity(bright ? 0.8 : 0.3), bright ? 7 : 3),
                       Image::system("bolt.fill").font(Font::system(20))})
            .frame(56, 56);
    });
}

View tile(const char* title, const char* value, const char* unit, Color color) {
    // Tiles do not go through breathing(), so their shadows are still ones beside the two that
    // pulse. The minimum width of 48 keeps the unit in place when the value is short.
    return VStack(VStackOptions{HorizontalAlignment::leading, 4},
                  {HStack({Image::system("cpu").font(Font::system(12)), Spacer(),
                           Circle().fill(color).frame(4, 4).shadow(color, 4)}),
                   Text(title).font(Font::system(9, Weight::bold)).foregroundStyle(ShapeStyle::secondary),
                   HStack(HStackOptions{VerticalAlignment::center, 2},
                          {Text(value).font(Font::system(13, Weight::medium, FontDesign::monospaced)).frame(FrameSpec{.minWidth = 48, .alignment = Alignment::leading}),
                           Text(unit).font(Font::system(11))})})
        .padding(10)
        .background(RoundedRectangle(12, CornerStyle::continuous).fill(color.opacity(0.12)))
        .overlay(RoundedRectangle(12, CornerStyle::continuous).stroke(color.opacity(0.5), 1).shadow(color.opacity(0.5), 6));
}

View detailRow(int i) {
    // Odd rows get a blue dot and even rows a purple one. Row 3 reads "9.3 GB" and the last, row
    // 19, "57.19 GB".
    return HStack({Circle().fill(i % 2 ? Color::blue : Color::purple).frame(4.5, 4.5),
                   Text(QString("Detail %1").arg(i)).font(Font::system(10, Weight::medium)), Spacer(),
                   Text(QString::asprintf("%d.%d GB", i * 3, i)).font(Font::system(11, Weight::medium, FontDesign::monospaced))});
}

View dashboard() {
    std::vector<View> tiles = {tile("CPU", "23", "%", Color::green), tile("RAM", "11.2", "GB", Color::green),
                               tile("Disk", "412", "GB", Color::yellow), tile("Impact", "Low", "", Color::teal)};
    std::vector<View> cores;
    // Arcs grow by 0.04 a step, from empty at 0 to 0.92 at 23, so none closes. In the eight-column
    // grid below they fill three rows, the first of them blue.
    for (int i = 0; i < 24; ++i) {
        cores.push_back(ZStack({Circle().stroke(Color::primary.opacity(0.1), 4.5),
                                Circle().trim(0, 0.04 * i).stroke(i < 8 ? Color::blue : Color::purple, StrokeStyle{4.5, LineCap::round})}).frame(28, 28));
    }
    std::vector<View> rows;
    for (int i = 0; i < 20; ++i) rows.push_back(detailRow(i));
    // Only the ring and the bar inside this stack breathe, which leaves the rest of a frame
    // unchanged. The outer frame is fixed at 520 x 700 and holds the content to its top.
    return VStack(VStackOptions{HorizontalAlignment::leading, 12},
                  {HStack({Text("Velvane").font(Font::headline), Spacer(), Image::system("pin").font(Font::system(15)),
                           Image::system("gearshape").font(Font::system(15)), Image::system("info.circle").font(Font::system(15))}),
                   Text("Everything is running smoothly.").font(Font::system(12)),
                   HStack(HStackOptions{VerticalAlignment::center, 8}, tiles),
                   VStack(VStackOptions{HorizontalAlignment::leading, 10},
                          {HStack({ring(0.72, Color::green), VStack({Text("Battery").font(Font::caption), Text("72%")}), Spacer()}),
                           neonBar(0.64, Color::green),
                           LazyVGrid(std::vector<GridItem>(8, GridItem{}), GridOptions{HorizontalAlignment::leading, 16}, cores),
                           Text("Memory is comfortable.\nApps have plenty of room.").font(Font::system(11)).foregroundStyle(ShapeStyle::secondary)})
                       .padding(12)
                       .background(RoundedRectangle(10, CornerStyle::continuous).fill(Color::controlBackground.opacity(0.4))),
                   VStack(VStackOptions{HorizontalAlignment::leading, 6}, rows),
                   Divider(),
                   Button(HStack({Text("Quit Velvane"), Spacer(), Text("⌘Q")}), [] {}).buttonStyle(ButtonStyle::plain)})
        .padding(16)
        .frame(520, 700, Alignment::top);
}

std::size_t countNodes(const RenderNode& node) {
    // The node itself counts, so a leaf gives 1 and the root gives the whole tree.
    std::size_t n = 1;
    for (const RenderNode& child : node.children) n += countNodes(child);
    return n;
}

void BM_BreathingDashboard(benchmark::State& state) {
    // Declared before the host, so it is destroyed after the host and the presenter the host owns,
    // which was built on this clock.
    ManualFrameClock clock;
    HostingView host(dashboard());
    auto live = std::make_unique<LivePresenter>(host, clock);
    // Ownership moves to the host two lines on. This plain pointer stays for reading the counts
    // and is good only while the host keeps that presenter.
    LivePresenter* presenter = live.get();
    host.setPresenter(std::move(live));
    host.show();
    // Lets the events that follow show() run before the measured loop, so start-up work is not
    // charged to the animation.
    for (int turn = 0; turn < 20; ++turn) QCoreApplication::processEvents();

    constexpr double frameInterval = 1.0 / 60.0;
    long frames = 0;
    double cpu = 0.0;
    for (auto _ : state) {
        // CPU time is read on both sides of the step and the paint, so counting frames stays
        // outside the sum.
        const double before = processCpuSeconds();
        clock.advance(frameInterval);
        QCoreApplication::processEvents();  // paints the region the frame invalidated
        cpu += processCpuSeconds() - before;
        ++frames;
    }
    // Simulated time, not elapsed time: 1200 frames stand for 20 seconds however fast they ran.
    const double animatedSeconds = static_cast<double>(frames) * frameInterval;
    const LivePresenter::FrameCounts& counts = presenter->frameCounts();
    state.counters["nodes"] = static_cast<double>(countNodes(host.renderTree().root()));
    // With 20 simulated seconds, 0.6 s of CPU time gives 100 * 0.6 / 20 = 3 percent.
    state.counters["cpu_share_of_core_pct"] = 100.0 * cpu / animatedSeconds;
    // Without any counted frame the share is reported as 0, which avoids a division by zero.
    state.counters["partial_frame_share_pct"] =
        counts.frames ? 100.0 * static_cast<double>(counts.partialFrames) / static_cast<double>(counts.frames) : 0.0;
    // Printed beside the measured share for comparison. Nothing checks it, so a run above it still
    // succeeds.
    state.counters["goal_pct"] = 3.0;
    state.counters["device_pixel_ratio"] = host.devicePixelRatioF();  // QT_SCALE_FACTOR=2 for a HiDPI screen
}
// A fixed count makes runs comparable: 1200 frames are 20 seconds, or five whole breaths of four
// seconds.
BENCHMARK(BM_BreathingDashboard)->Iterations(1200)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Qt picks its platform when the application object is built, so the default has to be set
    // first. A value already in the environment wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Built before the benchmark library reads argv, so Qt can take out the options it knows
    // first.
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
