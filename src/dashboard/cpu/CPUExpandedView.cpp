/*
 * Builds the CPU panel from an optional snapshot and the CPU history: two rows of figures, the
 * graph and the insight. The status word and the figures follow the snapshot directly. The insight
 * goes from insightRow through currentVerbalText, which adds the case without a snapshot and the
 * concise cut, and then through the StableVerbalText kept in the view's state. body wraps that
 * computation in a callback, used both for drawing and by followingStableText.
 */
#include "dashboard/cpu/CPUExpandedView.h"

#include "dashboard/DashboardEnvironment.h"
#include "dashboard/InsightText.h"
#include "dashboard/NumberFormat.h"
#include "dashboard/cpu/QuilMultiCPUGraph.h"
#include "dashboard/gauges/DashboardColors.h"

namespace velvane::dashboard {

using namespace ui;
using T = CPUExpandedTexts;

namespace {

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

// The first match wins. A critical CPU always returns inside its own block, so the idle and load
// flags are not consulted then. A saturated GPU is tested before the performance cores, so with
// both saturated the text speaks of the whole system.
const char* insightRow(const SystemSnapshot& s) {
    if (s.cpuState == ComponentState::critical) {
        if (s.isGPUSaturated) return T::criticalSystemLoad;
        if (s.isPCoreSaturated) return T::criticalPCores;
        return T::criticalCPU;
    }
    if (s.isSystemIdle) return T::resting;
    if (s.isCPUModerateLoad) return T::moderateLoad;
    // Reached only when the CPU is neither idle nor moderately loaded; a moderate load with an
    // active GPU reads as moderateLoad.
    if (s.isGPUActive) return T::gpuActive;
    return T::efficient;
}

View dot(const Color& fill) { return Circle().fill(fill).frame(4.5, 4.5); }

View valueText(const QString& value) {
    return Text(value).font(Font::system(11, Weight::medium, FontDesign::monospaced).monospacedDigit());
}

// A label, a dot, then the value (absent without a snapshot).
View figureItem(View label, View dotView, std::optional<QString> value) {
    return HStack({.alignment = VerticalAlignment::center, .spacing = 4},
                  {std::move(label), std::move(dotView), value ? valueText(*value) : EmptyView()});
}

View figureLabel(const char* label) { return Text(text(label)).font(Font::system(12, Weight::medium)); }

}  // namespace

QString CPUExpandedView::uptimeString(double seconds) {
    // wholeNumber turns a figure it cannot represent into 0, and max lifts negative ones to 0, so
    // the divisions below work on a count of at least 0.
    const std::int64_t s = std::max<std::int64_t>(wholeNumber(seconds), 0);
    constexpr std::int64_t day = 86400, hour = 3600, minute = 60;
    // 86399 seconds gives "23h 59m"; 86400 is no longer below a day and gives "1d 0h". Chained arg
    // calls fill the lowest marker left, so the larger unit goes first.
    if (s < day) return text(T::hoursAndMinutes).arg(s / hour).arg((s % hour) / minute);
    // For 200000 seconds, 2 days leave 27200, which is 7 whole hours: "2d 7h". The remaining
    // minutes are dropped.
    return text(T::daysAndHours).arg(s / day).arg((s % day) / hour);
}

QString CPUExpandedView::currentVerbalText(const std::optional<SystemSnapshot>& snapshot, InsightVerbosity verbosity) {
    if (!snapshot) return text(T::unavailable);
    const QString full = text(insightRow(*snapshot));
    return verbosity == InsightVerbosity::concise ? conciseCut(full) : full;
}

View CPUExpandedView::body(ComponentContext& context) const {
    const State<StableVerbalText> verbal = context.state(StableVerbalText{});
    PreferencesStore* prefs = &preferencesIn(context.environment());
    // The snapshot is copied because the callback can run after body has returned. The verbosity
    // is read at each call, so a changed preference counts from the next computation on.
    const auto current = [snapshot = snapshot, prefs] { return currentVerbalText(snapshot, prefs->insightVerbosity()); };

    // Without a snapshot this is false, and the status takes the normal word and colour.
    const bool critical = snapshot && snapshot->cpuState == ComponentState::critical;
    const Color statusColor = critical ? Color::red : Color::green;
    // In the normal state the dot itself is neutral and only its glow is green; in the critical
    // state both are red.
    const View statusDot = dot(statusColor == Color::green ? neutralDotColor : statusColor).shadow(statusColor.opacity(0.3), 2, 0, 0);
    const View statusWord = Text(text(critical ? T::critical : T::normal))
                                .font(Font::system(14, Weight::semibold))
                                .foregroundStyle(statusColor);
    // The member pointer lets one lambda read different percentages. Without a snapshot it yields
    // no value, and figureItem then keeps the label and dot alone.
    auto figure = [&](double SystemSnapshot::*field) -> std::optional<QString> {
        if (!snapshot) return std::nullopt;
        return formatPercent((*snapshot).*field, 2);
    };
    const std::optional<QString> uptime = snapshot ? std::optional(uptimeString(snapshot->uptime)) : std::nullopt;

    const View cpuUsageItem = HStack({.alignment = VerticalAlignment::center, .spacing = 4},
                                     {figureLabel(T::cpuUsage).foregroundStyle(ShapeStyle::primary), statusDot, statusWord});
    const View gpuImpactItem = figureItem(figureLabel(T::gpuImpact), dot(neutralDotColor), figure(&SystemSnapshot::gpuUsage));
    const View systemUptimeItem = figureItem(figureLabel(T::systemUptime), dot(neutralDotColor), uptime);
    const View idleCapacityItem =
        figureItem(figureLabel(T::idleCapacity), dot(neutralDotColor), figure(&SystemSnapshot::idlePercent));

    const StableVerbalText& shownState = verbal.get();
    // current() is only the candidate; shown answers with the text to draw, which can still be an
    // earlier one.
    const View insightLines = VStack({.alignment = HorizontalAlignment::leading, .spacing = 2},
                                     {insightLineViews(shownState.shown(current()))})
                                  .padding(Edges(Edge::top), 4);

    const std::optional<Date> timestamp = snapshot ? std::optional(snapshot->timestamp) : std::nullopt;
    return followingStableText(
        VStack({.alignment = HorizontalAlignment::leading, .spacing = 10},
               {
                   HStack({.alignment = VerticalAlignment::center}, {cpuUsageItem, Spacer(), gpuImpactItem}),
                   HStack({.alignment = VerticalAlignment::center}, {systemUptimeItem, Spacer(), idleCapacityItem})
                       .foregroundStyle(ShapeStyle::primary),
                   View(QuilMultiCPUGraph{.history = history}).frame({.height = 80}),
                   Divider(),
                   insightLines,
               }),
        verbal, timestamp, current);
}

}  // namespace velvane::dashboard
