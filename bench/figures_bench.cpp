// What one second of figures mode costs the main thread: the controller writes the three figures,
// the status item lays the figures view out and draws the button into the tray's picture; and
// the same through a status bar.
#include "platform/desktop/Desktop.h"
#include "shell/PassthroughHostingView.h"

#include "platform/desktop/InMemoryStatusBar.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

using namespace velvane;

struct FiguresItem {
    FiguresItem() {
        view = std::make_shared<PassthroughHostingView>(MenuBarStatsView{model});
        view->setFrame(item.button()->bounds());
        item.button()->addSubview(view);
    }
    MenuBarStatsModel model;
    platform::StatusItem item{54, 22, true};
    std::shared_ptr<PassthroughHostingView> view;
};

void writeFigures(MenuBarStatsModel& model, double cpu, double used) {
    model.cpuPercent.set(cpu);
    model.ramUsedGB.set(used);
    model.ramTotalGB.set(16);
}

// Figures that change every second, as on a busy machine.
void BM_FiguresSecondChanging(benchmark::State& state) {
    FiguresItem figures;
    int second = 0;
    for (auto _ : state) {
        ++second;
        writeFigures(figures.model, second % 100, 4 + (second % 50) * 0.1);
        benchmark::DoNotOptimize(figures.item.render(1));
    }
}
BENCHMARK(BM_FiguresSecondChanging);

// The same figures again, as on an idle machine.
void BM_FiguresSecondUnchanged(benchmark::State& state) {
    FiguresItem figures;
    for (auto _ : state) {
        writeFigures(figures.model, 3, 4.2);
        benchmark::DoNotOptimize(figures.item.render(1));
    }
}
BENCHMARK(BM_FiguresSecondUnchanged);

// A second of figures as the tray sees it: the three writes, then the main loop's turn at which
// the item draws. "drawn" is the share of seconds that drew.
void figuresThroughTheBar(benchmark::State& state, bool changing) {
    platform::InMemoryStatusBar bar;
    MenuBarStatsModel model;
    auto item = bar.statusItemWithLength(54);
    auto view = std::make_shared<PassthroughHostingView>(MenuBarStatsView{model});
    view->setFrame(item->button()->bounds());
    item->button()->addSubview(view);
    QCoreApplication::sendPostedEvents();
    const std::size_t before = bar.shown().size();
    int second = 0;
    for (auto _ : state) {
        ++second;
        if (changing) {
            writeFigures(model, second % 100, 4 + (second % 50) * 0.1);
        } else {
            writeFigures(model, 3 + (second % 2) * 0.2, 4.2);
        }
        QCoreApplication::sendPostedEvents();
    }
    state.counters["drawn"] = static_cast<double>(bar.shown().size() - before) / static_cast<double>(second);
}
void BM_FiguresThroughTheBarChanging(benchmark::State& state) { figuresThroughTheBar(state, true); }
void BM_FiguresThroughTheBarUnchanged(benchmark::State& state) { figuresThroughTheBar(state, false); }
BENCHMARK(BM_FiguresThroughTheBarChanging);
BENCHMARK(BM_FiguresThroughTheBarUnchanged);

// The layout alone, without drawing.
void BM_FiguresLayout(benchmark::State& state) {
    FiguresItem figures;
    int second = 0;
    for (auto _ : state) {
        ++second;
        writeFigures(figures.model, second % 100, 4 + (second % 50) * 0.1);
        benchmark::DoNotOptimize(figures.view->renderTree());
    }
}
BENCHMARK(BM_FiguresLayout);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
