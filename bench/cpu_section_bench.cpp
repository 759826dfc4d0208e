// What the open CPU section costs: the dashboard root with the CPU section open (the panel with
// its history graph and the detail list with one ring per core), on a 520-point host at pixel
// ratio 2. Frames are simulated: a manual frame clock steps 1/60 s per frame for 3,600 frames
// (60 s of animation) as fast as the machine goes, each frame animated and painted on the
// offscreen platform exactly as a shown host would be. Once a second, as the sampler does while
// the dashboard is open, a snapshot with new per-core loads and a CPU history one point longer
// (up to 60) are published: every ring eases to its new load and the graph jumps a step and
// slides back over the second. The process CPU time (all threads) over those frames divided by
// the seconds of animation is the share of one core the open section takes; the argument is the
// number of cores (this machine's, then 16 and 64).
#include <benchmark/benchmark.h>

#include "BenchSupport.h"
#include "InMemorySampler.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "dashboard/DashboardEnvironment.h"
#include "dashboard/MenuRootView.h"
#include "platform/Console.h"
#include "platform/Machine.h"
#include "platform/NotificationCenter.h"
#include "platform/SystemServices.h"
#include "platform/UserDefaults.h"
#include "platform/linux/LinuxMachine.h"
#include "telemetry/CPUHardwareInfo.h"
#include "ui/HostingView.h"
#include "ui/LivePresenter.h"
#include "ui/UI.h"

namespace {

using velvane::bench::processCpuSeconds;

using namespace velvane;
using namespace velvane::ui;

constexpr int frames = 3600;
constexpr int framesPerSecond = 60;
constexpr double frameInterval = 1.0 / framesPerSecond;

// A busy machine: every core's load moves each second. A quarter of the cores are efficiency cores.
SystemSnapshot snapshotOfSecond(int second, int cores) {
    SystemSnapshot s;
    s.timestamp = Date(std::chrono::seconds(second));
    const int efficiency = cores / 4;
    double eSum = 0, pSum = 0;
    for (int core = 0; core < cores; ++core) {
        const double load = (core * 37 + second * 13) % 100;
        (core < efficiency ? s.efficiencyCoreUsages : s.performanceCoreUsages).push_back(load);
        (core < efficiency ? eSum : pSum) += load;
    }
    s.efficiencyCoreUsage = efficiency ? eSum / efficiency : 0;
    s.performanceCoreUsage = pSum / (cores - efficiency);
    s.cpuUsagePercent = (eSum + pSum) / cores;
    s.idlePercent = 100 - s.cpuUsagePercent;
    s.uptime = 200000 + second;
    s.usedMemoryGB = 9.5;
    s.totalMemoryGB = 32;
    return s;
}

CPUHistoryPoint pointOf(const SystemSnapshot& s) {
    return {.performance = s.performanceCoreUsage, .efficiency = s.efficiencyCoreUsage, .total = s.cpuUsagePercent};
}

struct CPUSectionScene {
    explicit CPUSectionScene(int cores) : cores(cores) { setUp(); }
    int cores;
    bench::InMemorySampler sampled;
    platform::InMemoryMachine& machine = sampled.machine;
    PreferencesStore& prefs = sampled.prefs;
    std::shared_ptr<PerformanceSampler>& sampler = sampled.sampler;
    std::unique_ptr<CPUHardwareInfo> hardware;
    ManualFrameClock clock;
    std::unique_ptr<HostingView> host;
    LivePresenter* presenter = nullptr;
    std::vector<CPUHistoryPoint> history;
    int second = 0;

    void setUp() {
        machine.sysctl.strings["machdep.cpu.brand_string"] = "Benchmark Processor";
        hardware = std::make_unique<CPUHardwareInfo>(machine.sysctl);
        prefs.setIsSmartAutoExpandEnabled(false);
        // A full history, as after a minute with the dashboard open.
        for (second = 0; second < PerformanceSampler::cpuHistoryLength; ++second) history.push_back(pointOf(snapshotOfSecond(second, cores)));
        publish();
        host = std::make_unique<HostingView>(View(dashboard::MenuRootView{.sampler = sampler})
                                                 .environment(dashboard::preferencesKey, &prefs)
                                                 .environment(dashboard::cpuHardwareInfoKey,
                                                              static_cast<const CPUHardwareInfo*>(hardware.get())));
        auto live = std::make_unique<LivePresenter>(*host, clock);
        presenter = live.get();
        host->setPresenter(std::move(live));
        sampler->isUIVisible.set(true);
        host->show();
        for (int turn = 0; turn < 20; ++turn) QCoreApplication::processEvents();
        // The appearance's fade and the rings' sweep are over before the measuring starts.
        for (int frame = 0; frame < 2 * framesPerSecond; ++frame) step(frame);
    }
    // What a full tick publishes: the snapshot, then the history.
    void publish() {
        const SystemSnapshot s = snapshotOfSecond(second, cores);
        history.push_back(pointOf(s));
        if (history.size() > static_cast<std::size_t>(PerformanceSampler::cpuHistoryLength)) history.erase(history.begin());
        sampler->systemState.set(ComponentState::normal);
        sampler->snapshot.set(s);
        sampler->cpuHistory.set(history);
        ++second;
    }
    void step(int frame) {
        if (frame % framesPerSecond == 0) publish();
        clock.advance(frameInterval);
        QCoreApplication::processEvents();
    }
};

void BM_OpenCPUSection(benchmark::State& state) {
    CPUSectionScene scene(static_cast<int>(state.range(0)));
    const LivePresenter::FrameCounts before = scene.presenter->frameCounts();
    double cpu = 0.0;
    int frame = 0;
    for (auto _ : state) {
        const double start = processCpuSeconds();
        scene.step(++frame);
        cpu += processCpuSeconds() - start;
    }
    const LivePresenter::FrameCounts& after = scene.presenter->frameCounts();
    state.counters["cpu_share_of_core_pct"] = 100.0 * cpu / (frame * frameInterval);
    state.counters["goal_pct"] = 3.0;
    state.counters["frames_drawn"] = static_cast<double>(after.frames - before.frames);
    state.counters["builds_per_s"] = static_cast<double>(after.builds - before.builds) / (frame * frameInterval);
    state.counters["damage_pt2_per_frame"] = (after.damagedArea - before.damagedArea) / frame;
    state.counters["height_pt"] = scene.host->renderTree().size().height();
    state.counters["device_pixel_ratio"] = scene.host->devicePixelRatioF();
}

// One rebuild of the open section, as each snapshot, handler pass and slide causes: the layout
// of the whole dashboard and its hand-over to the animator, without painting.
void BM_RebuildCPUSection(benchmark::State& state) {
    CPUSectionScene scene(static_cast<int>(state.range(0)));
    const double start = processCpuSeconds();
    for (auto _ : state) scene.host->rebuild();
    state.counters["cpu_us_per_rebuild"] = 1e6 * (processCpuSeconds() - start) / static_cast<double>(state.iterations());
    state.counters["nodes"] = static_cast<double>(scene.host->renderTree().findAll([](const RenderNode&) { return true; }).size());
}

// With VELVANE_BENCH_FRAMES set to a folder, writes the section as painted frame by frame and
// as a fresh renderer draws it, while the rings ease, mid-slide and at rest, for comparing by eye
// and pixel.
void writeFrames(const QString& folder) {
    CPUSectionScene scene(16);
    // Each frame painted by one renderer, as the host paints it.
    Renderer renderer;
    const double scale = scene.host->devicePixelRatioF();
    QImage painted(scene.host->size() * scale, QImage::Format_ARGB32_Premultiplied);
    painted.setDevicePixelRatio(scale);
    auto paintFrame = [&] {
        painted.fill(Qt::transparent);
        QPainter painter(&painted);
        renderer.paint(painter, scene.host->paintedTree());
    };
    auto write = [&](const char* name) {
        const QImage fresh = renderToImage(scene.host->renderTree(), scale);
        painted.save(folder + "/" + name + "-painted.png");
        fresh.save(folder + "/" + name + "-fresh.png");
        int largest = 0, differing = 0;
        for (int y = 0; y < std::min(painted.height(), fresh.height()); ++y) {
            for (int x = 0; x < std::min(painted.width(), fresh.width()); ++x) {
                const QRgb p = painted.pixel(x, y), q = fresh.pixel(x, y);
                const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                        std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
                largest = std::max(largest, d);
                differing += d > 1;
            }
        }
        platform::consoleLine(QString("%1: largest channel difference %2, %3 pixels differ by more than 1")
                                  .arg(name).arg(largest).arg(differing).toStdString());
    };
    // A sixth of a second in, the rings are easing; at half a second only the graph slides.
    for (int frame = 0; frame < framesPerSecond / 2; ++frame) {
        scene.step(frame);
        paintFrame();
        if (frame == framesPerSecond / 6) write("easing");
    }
    write("sliding");
    // The rest of the second, then half a second without news: everything holds still, and the
    // host paints once more what was last drawn in motion.
    for (int frame = 0; frame < framesPerSecond; ++frame) {
        scene.clock.advance(frameInterval);
        QCoreApplication::processEvents();
        paintFrame();
    }
    paintFrame();
    write("still");
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // The pixel density of a HiDPI screen.
    if (qEnvironmentVariableIsEmpty("QT_SCALE_FACTOR")) qputenv("QT_SCALE_FACTOR", "2");
    QApplication app(argc, argv);
    // This machine, for Low Power Mode; preferences and notifications stay in memory.
    platform::useSystemServices(platform::machineWithServicesInMemory(platform::linuxMachine));
    if (const QString folder = qEnvironmentVariable("VELVANE_BENCH_FRAMES"); !folder.isEmpty()) {
        writeFrames(folder);
        return 0;
    }
    const int thisMachine = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    benchmark::RegisterBenchmark("BM_OpenCPUSection", BM_OpenCPUSection)
        ->ArgName("cores")
        ->Arg(thisMachine)
        ->Arg(16)
        ->Arg(64)
        ->Iterations(frames)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_RebuildCPUSection", BM_RebuildCPUSection)
        ->ArgName("cores")
        ->Arg(16)
        ->Arg(64)
        ->Iterations(300)
        ->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
