// What one blur under a glow or a shadow costs, at the sizes the dashboard blurs most: a core
// ring's glow (122 x 122 pixels at pixel ratio 2, made from a quarter of the pixels), the history
// graph's line shadow (944 x 180 pixels, a narrow blur at full resolution) and a wide glow under
// a bar. Each case prints the time of one blur and the time per output pixel, so that runs
// before and after a change compare directly.
#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <functional>

#include "ui/Blur.h"

namespace {

using velvane::ui::blurredAlpha;

QImage drawn(QSize size, const std::function<void(QPainter&)>& draw) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return image;
}

// A core ring as its glow sees it: two thirds of a 38-point ring of 4.5 points at pixel ratio 2.
QImage coreRing() {
    return drawn(QSize(122, 122), [](QPainter& p) {
        p.setPen(QPen(QColor(175, 82, 222), 9, Qt::SolidLine, Qt::RoundCap));
        p.drawArc(QRectF(23, 23, 76, 76), 90 * 16, -240 * 16);
    });
}

// The history graph's top line: a wavy 1.2-point line across 472 points at pixel ratio 2.
QImage graphLine() {
    return drawn(QSize(944, 180), [](QPainter& p) {
        QPainterPath path;
        path.moveTo(0, 90);
        for (int i = 1; i <= 58; ++i) {
            const double x0 = (i - 1) * 944.0 / 58, x1 = i * 944.0 / 58, m = (x0 + x1) / 2;
            const double y0 = 90 + 60 * std::sin((i - 1) * 0.7), y1 = 90 + 60 * std::sin(i * 0.7);
            path.cubicTo(m, y0, m, y1, x1, y1);
        }
        p.setPen(QPen(QColor(175, 82, 222), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(path);
    });
}

// A bar's glow: a 440 x 10 point capsule at pixel ratio 2 with room for a 6-point blur.
QImage barGlow() {
    return drawn(QSize(940, 78), [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(52, 199, 89));
        p.drawRoundedRect(QRectF(30, 29, 880, 20), 10, 10);
    });
}

void blur(benchmark::State& state, const QImage& content, double radius, bool halved) {
    for (auto _ : state) benchmark::DoNotOptimize(blurredAlpha(content, radius, qRgb(175, 82, 222), halved));
    const double pixels = double(content.width()) * content.height();
    state.counters["us_per_blur"] = benchmark::Counter(1e-6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["ns_per_pixel"] = benchmark::Counter(1e-9 * pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Radii in the blur's pixels, as the renderer passes them at pixel ratio 2.
    benchmark::RegisterBenchmark("BM_Blur/core_ring_glow_halved", blur, coreRing(), 5.0, true)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_Blur/graph_line_shadow", blur, graphLine(), 3.0, false)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark("BM_Blur/bar_glow_halved", blur, barGlow(), 6.0, true)->Unit(benchmark::kMicrosecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
