// What the open dashboard costs: the dashboard root with the CPU section open and, where that
// section's panels go, its gauges (two neon bars, two rings, two velocity bars) with their glows
// breathing, on a 520-point host at pixel ratio 2. Frames are simulated: a manual frame clock
// steps 1/60 s per frame for 1,200 frames (20 s of animation) as fast as the machine goes, each
// frame animated and painted on the offscreen platform exactly as a shown host would be, and the
// sampler publishes a snapshot every 60 frames as it does once a second: with the same figures
// (a steady machine: only the glows move), or with new figures each second (a busy machine: the
// gauges spring to each new value while they breathe). The process CPU time
// (all threads) over those frames divided by the seconds of animation is the share of one core
// the open dashboard takes. Beside it, the same figure for the figures view alone: the tray's
// CPU and RAM figures written and drawn once a second over the same 20 s.
#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "InMemorySampler.h"

#include <QApplication>
#include <QEvent>

#include <memory>

#include "dashboard/DashboardEnvironment.h"
#include "dashboard/MenuRootView.h"
#include "dashboard/gauges/QuilNeonBar.h"
#include "dashboard/gauges/VelocityBar.h"
#include "dashboard/gauges/WidgetRingView.h"
#include "platform/Machine.h"
#include "platform/NotificationCenter.h"
#include "platform/SystemServices.h"
#include "platform/UserDefaults.h"
#include "platform/desktop/Desktop.h"
#include "platform/linux/LinuxMachine.h"
#include "shell/PassthroughHostingView.h"
#include "ui/HostingView.h"
#include "ui/LivePresenter.h"
#include "ui/UI.h"

namespace {

using velvane::bench::processCpuSeconds;

using namespace velvane;
using namespace velvane::ui;

constexpr int frames = 1200;
constexpr int framesPerSecond = 60;
constexpr double frameInterval = 1.0 / framesPerSecond;

// Counts the paints of a widget.
class PaintCounter final : public QObject {
public:
    int paints = 0;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

SystemSnapshot snapshotOfSecond(int second) {
    SystemSnapshot s;
    s.cpuUsagePercent = 20 + (second * 7) % 30;
    s.usedMemoryGB = 9.5 + (second % 5) * 0.01;
    s.totalMemoryGB = 32;
    s.usedDiskGB = 412.3;
    s.totalDiskGB = 994.7;
    s.batteryPercentage = 100;
    s.volumes.push_back(DiskSnapshot{.name = "root", .usedGB = 412.3, .totalGB = 994.7, .isBootVolume = true,
                                     .availableForImportantUsage = 582.4});
    return s;
}

// The gauges of an open section, fed from the snapshot as the panels will be.
View sectionGauges(const SystemSnapshot& s) {
    using namespace velvane::dashboard;
    return VStack({.alignment = HorizontalAlignment::leading, .spacing = 10},
                  {
                      HStack({.spacing = 24},
                             {WidgetRingView{.title = "Load", .valueText = "42%", .iconName = "cpu",
                                             .progress = s.cpuUsagePercent / 100, .activeColor = Color::green,
                                             .useSpring = true},
                              WidgetRingView{.title = "Memory", .valueText = "9.5 GB", .iconName = "memorychip",
                                             .progress = s.usedMemoryGB / s.totalMemoryGB, .activeColor = Color::purple},
                              Spacer()}),
                      View(QuilNeonBar{.value = s.usedMemoryGB, .total = s.totalMemoryGB, .color = Color::green}).frame({.height = 10}),
                      View(QuilNeonBar{.value = s.usedDiskGB, .total = s.totalDiskGB, .color = Color::yellow, .useSpring = true})
                          .frame({.height = 5}),
                      HStack({View(VelocityBar{.speedMBps = s.cpuUsagePercent, .color = Color::blue}).frame(60, 4),
                              View(VelocityBar{.speedMBps = 3, .color = Color::orange}).frame(60, 4), Spacer()}),
                  })
        .padding(12);
}

struct DashboardScene {
    explicit DashboardScene(bool withGauges) : withGauges(withGauges) { setUp(); }
    bool withGauges;
    bench::InMemorySampler sampled;
    PreferencesStore& prefs = sampled.prefs;
    std::shared_ptr<PerformanceSampler>& sampler = sampled.sampler;
    ManualFrameClock clock;
    HostingView host{VStack({.spacing = 0},
                            {View(dashboard::MenuRootView{.sampler = sampler}).environment(dashboard::preferencesKey, &prefs),
                             Computed([this] {
                                 if (!withGauges) return EmptyView();
                                 return sectionGauges(sampler->snapshot.value().value_or(snapshotOfSecond(0)));
                             })})};
    LivePresenter* presenter = nullptr;
    PaintCounter paints;

    void setUp() {
        prefs.setIsSmartAutoExpandEnabled(false);
        sampler->snapshot.set(snapshotOfSecond(0));
        auto live = std::make_unique<LivePresenter>(host, clock);
        presenter = live.get();
        host.setPresenter(std::move(live));
        sampler->isUIVisible.set(true);
        host.show();
        host.installEventFilter(&paints);
        for (int turn = 0; turn < 20; ++turn) QCoreApplication::processEvents();
        // The first appearance's fade and sweeps are over before the measuring starts.
        for (int frame = 0; frame < 2 * framesPerSecond; ++frame) step();
        paints.paints = 0;
    }
    void step() {
        clock.advance(frameInterval);
        QCoreApplication::processEvents();
    }
};

void BM_OpenDashboard(benchmark::State& state) {
    // 0: the root alone, its section's panels not there yet; 1: with the section's gauges, the
    // figures steady; 2: the gauges with new figures every second.
    const auto scenario = state.range(0);
    const bool figuresChange = scenario == 2;
    DashboardScene scene(scenario != 0);
    const LivePresenter::FrameCounts before = scene.presenter->frameCounts();
    double cpu = 0.0;
    int frame = 0;
    for (auto _ : state) {
        const double start = processCpuSeconds();
        if (++frame % framesPerSecond == 0) {
            scene.sampler->systemState.set(ComponentState::normal);
            scene.sampler->snapshot.set(snapshotOfSecond(figuresChange ? frame / framesPerSecond : 0));
        }
        scene.step();
        cpu += processCpuSeconds() - start;
    }
    const LivePresenter::FrameCounts& after = scene.presenter->frameCounts();
    const double animated = frame * frameInterval;
    state.counters["cpu_share_of_core_pct"] = 100.0 * cpu / animated;
    state.counters["goal_pct"] = 3.0;
    state.counters["frames_drawn"] = static_cast<double>(after.frames - before.frames);
    state.counters["builds_per_s"] = static_cast<double>(after.builds - before.builds) / animated;
    state.counters["damage_pt2_per_frame"] = (after.damagedArea - before.damagedArea) / frame;
    state.counters["partial_frame_share_pct"] =
        after.frames > before.frames
            ? 100.0 * static_cast<double>(after.partialFrames - before.partialFrames) / static_cast<double>(after.frames - before.frames)
            : 0.0;
    state.counters["paints"] = scene.paints.paints;
    state.counters["width_pt"] = scene.host.renderTree().size().width();
    state.counters["height_pt"] = scene.host.renderTree().size().height();
    state.counters["device_pixel_ratio"] = scene.host.devicePixelRatioF();
}
BENCHMARK(BM_OpenDashboard)->ArgName("scene")->Arg(0)->Arg(1)->Arg(2)->Iterations(frames)->Unit(benchmark::kMicrosecond);

// The tray's figures, written and drawn once a second; the frames between draw nothing.
void BM_FiguresViewAlone(benchmark::State& state) {
    MenuBarStatsModel model;
    platform::StatusItem item{54, 22, true};
    auto view = std::make_shared<PassthroughHostingView>(MenuBarStatsView{model});
    view->setFrame(item.button()->bounds());
    item.button()->addSubview(view);
    double cpu = 0.0;
    int frame = 0;
    for (auto _ : state) {
        const double start = processCpuSeconds();
        if (++frame % framesPerSecond == 0) {
            const int second = frame / framesPerSecond;
            model.cpuPercent.set(20 + (second * 7) % 30);
            model.ramUsedGB.set(9.5 + (second % 5) * 0.01);
            model.ramTotalGB.set(32);
            benchmark::DoNotOptimize(item.render(2));
        }
        QCoreApplication::processEvents();
        cpu += processCpuSeconds() - start;
    }
    state.counters["cpu_share_of_core_pct"] = 100.0 * cpu / (frame * frameInterval);
}
BENCHMARK(BM_FiguresViewAlone)->Iterations(frames)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The pixel density of a HiDPI screen.
    if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    // This machine, for Low Power Mode; preferences and notifications stay in memory.
    platform::useSystemServices(platform::machineWithServicesInMemory(platform::linuxMachine));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
