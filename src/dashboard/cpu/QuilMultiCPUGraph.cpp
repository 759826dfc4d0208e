#include "dashboard/cpu/QuilMultiCPUGraph.h"

#include <algorithm>
#include <cmath>

#include "dashboard/cpu/QuilGridBackground.h"
#include "dashboard/gauges/DashboardColors.h"

namespace velvane::dashboard {

using namespace ui;

namespace {

// Where the points of a series of `count` values lie: the newest on the right edge.
struct Geometry {
    QSizeF size;
    std::size_t count;
    double step() const { return size.width() / QuilMultiCPUGraph::stepsAcross; }
    double x(std::size_t i) const { return size.width() - step() * static_cast<double>(count - 1 - i); }
    double y(double value) const { return size.height() * (1 - value); }
};

// Cubic segments from point `from` to point `to` of `values`, both controls at the middle x.
void curveTo(QPainterPath& path, const Geometry& g, const std::vector<double>& values, std::size_t from, std::size_t to) {
    const double m = (g.x(from) + g.x(to)) / 2;
    path.cubicTo(m, g.y(values[from]), m, g.y(values[to]), g.x(to), g.y(values[to]));
}

// The graph cannot draw into an empty size (before its first layout): nothing to outline.
bool isDrawable(QSizeF size) { return size.width() > 0 && size.height() > 0 && std::isfinite(size.width()) && std::isfinite(size.height()); }

}  // namespace

QuilMultiCPUGraph::Series QuilMultiCPUGraph::series(const std::vector<CPUHistoryPoint>& history) {
    Series s;
    for (const CPUHistoryPoint& p : history) {
        double total = p.total / 100;
        if (total > 1) total = 1;
        if (!(total >= 0)) total = 0;
        const double sum = p.performance + p.efficiency;
        double share = sum > 0 ? p.efficiency / sum : 0;
        // An infinite or negative cluster load would put the efficiency line outside the band.
        share = std::isnan(share) ? 0 : std::clamp(share, 0.0, 1.0);
        s.zero.push_back(0);
        s.efficiency.push_back(total * share);
        s.total.push_back(total);
    }
    return s;
}

QuilMultiCPUGraph::CachedPaths QuilMultiCPUGraph::buildPaths(QSizeF size, const std::vector<CPUHistoryPoint>& history) {
    if (!isDrawable(size)) return {};
    const Series s = series(history);
    return {
        .effBand = bandPath(s.zero, s.efficiency, size),
        .effStroke = strokePath(s.efficiency, size),
        .perfBand = bandPath(s.efficiency, s.total, size),
        .perfStroke = strokePath(s.total, size),
    };
}

QPainterPath QuilMultiCPUGraph::strokePath(const std::vector<double>& values, QSizeF size) {
    QPainterPath path;
    const std::size_t n = values.size();
    if (n < 2) return path;
    const Geometry g{size, n};
    path.moveTo(g.x(0), g.y(values[0]));
    for (std::size_t i = 1; i < n; ++i) curveTo(path, g, values, i - 1, i);
    return path;
}

QPainterPath QuilMultiCPUGraph::bandPath(const std::vector<double>& lower, const std::vector<double>& upper, QSizeF size) {
    QPainterPath path;
    const std::size_t n = lower.size();
    if (n < 2 || upper.size() != n) return path;
    const Geometry g{size, n};
    path.moveTo(g.x(0), g.y(lower[0]));
    path.lineTo(g.x(0), g.y(upper[0]));
    for (std::size_t i = 1; i < n; ++i) curveTo(path, g, upper, i - 1, i);
    path.lineTo(g.x(n - 1), g.y(lower[n - 1]));
    for (std::size_t j = n - 1; j >= 1; --j) curveTo(path, g, lower, j, j - 1);
    path.closeSubpath();
    return path;
}

namespace {

View pathLayers(const QuilMultiCPUGraph::CachedPaths& paths) {
    const StrokeStyle line{.lineWidth = 1.2, .lineCap = LineCap::round, .lineJoin = LineJoin::round, .miterLimit = 10};
    auto topToBottom = [](const Color& color, double top, double bottom) {
        return LinearGradient::of({color.opacity(top), color.opacity(bottom)}, UnitPoint::top, UnitPoint::bottom);
    };
    return ZStack({
        Path(paths.effBand).fill(topToBottom(efficiencyCoreColor, 0.5, 0.1)),
        Path(paths.effStroke).stroke(efficiencyCoreColor, line),
        Path(paths.perfBand).fill(topToBottom(performanceCoreColor, 0.6, 0.15)),
        Path(paths.perfStroke).stroke(performanceCoreColor, line).shadow(performanceCoreColor.opacity(0.6), 1.5, 0, 1),
    });
}

}  // namespace

View QuilMultiCPUGraph::body(ComponentContext& context) const {
    const State<std::optional<CachedPaths>> cached = context.state(std::optional<CachedPaths>());
    const State<QSizeF> geoSize = context.state(QSizeF(0, 0));
    const State<double> graphOffset = context.state(0.0);
    // Counts the jumps: the layers jump, without animation, in the update that shows one.
    const State<int> jumps = context.state(0);
    platform::DispatchQueue* mainQueue = &context.mainQueue();
    const std::vector<CPUHistoryPoint> points = history;
    const double interval = refreshInterval;

    return GeometryReader([=](const GeometryProxy& proxy) {
        const QSizeF size = proxy.size;
        std::vector<View> layers = {View(QuilGridBackground{}).opacity(0.1)};
        // The paths only move while they slide: drawn once as one layer, then copied.
        if (cached.get()) {
            layers.push_back(
                pathLayers(*cached.get()).drawingGroup().offset(graphOffset.get(), 0).transaction(Transaction::disabled(), jumps.get()));
        }

        auto rebuild = [cached, geoSize, points](QSizeF newSize) {
            geoSize.set(newSize);
            cached.set(buildPaths(newSize, points));
        };
        // Drawn one step to the right at once, where the previous points stood, then slid back.
        // The jump carries no animation of its own, so it is drawn in one update with the other
        // changes of this turn.
        auto slide = [cached, geoSize, graphOffset, jumps, mainQueue, interval](const std::vector<CPUHistoryPoint>&,
                                                                                 const std::vector<CPUHistoryPoint>& newHistory) {
            const double step = geoSize.get().width() / stepsAcross;
            cached.set(buildPaths(geoSize.get(), newHistory));
            graphOffset.set(step);
            jumps.set(jumps.get() + 1);
            mainQueue->async([graphOffset, interval] {
                withAnimation(Animation::linear(interval), [&] { graphOffset.set(0.0); });
            });
        };
        return ZStack(Alignment::center, layers)
            .frame(size.width(), size.height())
            .clipped()
            .onAppear([rebuild, size] { rebuild(size); })
            .onChange(points, slide)
            .onChange(size, [rebuild](const QSizeF&, const QSizeF& newSize) { rebuild(newSize); });
    });
}

}  // namespace velvane::dashboard
