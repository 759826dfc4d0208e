#pragma once

#include <QPainterPath>
#include <QSizeF>

#include <optional>
#include <vector>

#include "model/CPUHistoryPoint.h"
#include "ui/UI.h"
#include "ui/View.h"

namespace velvane::dashboard {

// The recent CPU load as a scrolling stacked area chart over a dashed grid: the total load split
// in the ratio of the two clusters' mean loads, the efficiency band below and the performance
// band above it, each with a line along its top. The newest point stands on the right edge, the
// others one step (a 58th of the width) apart; each new history draws the chart one step to the
// right at once and slides it back over a second, so the curve scrolls steadily. It takes the
// size it is offered.
struct QuilMultiCPUGraph {
    static constexpr const char* kind = "QuilMultiCPUGraph";

    std::vector<CPUHistoryPoint> history;   // oldest first
    double refreshInterval = 1.0;

    // The four outlines, in the graph's coordinates (origin top-left, y down).
    struct CachedPaths {
        QPainterPath effBand;
        QPainterPath effStroke;
        QPainterPath perfBand;
        QPainterPath perfStroke;

        bool operator==(const CachedPaths&) const = default;
    };

    // Fractions of the height, one per point: the efficiency part and the total.
    struct Series {
        std::vector<double> zero;
        std::vector<double> efficiency;
        std::vector<double> total;
    };

    // Points a 58th of the width apart, so a full history of 60 begins one step outside the left edge.
    static constexpr double stepsAcross = 58;

    static Series series(const std::vector<CPUHistoryPoint>& history);
    static CachedPaths buildPaths(QSizeF size, const std::vector<CPUHistoryPoint>& history);
    // A closed band between two series of the same length, smoothed with flat tangents.
    static QPainterPath bandPath(const std::vector<double>& lower, const std::vector<double>& upper, QSizeF size);
    // An open smoothed line along a series.
    static QPainterPath strokePath(const std::vector<double>& values, QSizeF size);

    ui::View body(ui::ComponentContext& context) const;
};

}  // namespace velvane::dashboard
