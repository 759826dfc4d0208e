/*
 * Builds the battery list from an optional snapshot: a health bar with its legend, a divider and
 * three rows of figures. The helpers derive ratio, colour and percentage from the maximum and
 * design capacities, and body() reads the same pair for the bar, so text, bar and colour agree. A
 * maximum of zero or less means the health is unknown, which gives a faint neutral colour and a
 * placeholder instead of a percentage. A missing snapshot takes that same path.
 */
#include "dashboard/battery/BatteryDetailListView.h"

#include <algorithm>

#include "dashboard/NumberFormat.h"
#include "dashboard/gauges/LegendItem.h"
#include "dashboard/gauges/QuilNeonBar.h"

namespace velvane::dashboard {

using namespace ui;
using T = BatteryDetailListTexts;

namespace {

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

// Folds a missing snapshot and a missing capacity into one empty optional, so callers test once.
std::optional<int> designCapacity(const std::optional<SystemSnapshot>& snapshot) {
    return snapshot ? snapshot->batteryDesignCapacitymAh : std::nullopt;
}

View statRow(const char* name, const Color& color, const QString& value) {
    return HStack({.alignment = VerticalAlignment::center},
                  {
                      Text(text(name)).font(Font::system(12, Weight::medium)).foregroundStyle(ShapeStyle::primary),
                      Spacer(),
                      HStack({.alignment = VerticalAlignment::center, .spacing = 6},
                             {Rectangle().fill(color).frame(4.5, 4.5),
                              Text(value)
                                  .font(Font::system(11, Weight::medium, FontDesign::monospaced).monospacedDigit())
                                  .foregroundStyle(ShapeStyle::primary)}),
                  });
}

}  // namespace

// Unknown becomes 0 here, which the health functions below treat as having no reading.
int BatteryDetailListView::maxCapacity(const std::optional<SystemSnapshot>& snapshot) {
    return snapshot ? snapshot->batteryMaxCapacitymAh.value_or(0) : 0;
}

double BatteryDetailListView::healthRatio(const std::optional<SystemSnapshot>& snapshot) {
    const int max = maxCapacity(snapshot);
    const std::optional<int> design = designCapacity(snapshot);
    // The design capacity must exceed 1 before it serves as divisor. The cast prevents integer
    // division, which would turn 4000 of 5000 into 0 instead of 0.8, and the clamp holds a battery
    // above its design, such as 5200 of 5000, at 1.
    if (design && *design > 1) return std::clamp(static_cast<double>(max) / *design, 0.0, 1.0);
    // Without a usable design capacity there is nothing to compare against, so a known maximum
    // counts as full health and an unknown one as 0.
    return max < 1 ? 0 : 1;
}

Color BatteryDetailListView::healthColor(const std::optional<SystemSnapshot>& snapshot) {
    // Must come before the ratio tests: an unknown maximum has ratio 0 and would otherwise show as
    // red.
    if (maxCapacity(snapshot) <= 0) return Color::primary.opacity(0.2);
    const double ratio = healthRatio(snapshot);
    // Both bounds are inclusive: 4000 of 5000 is green, 3500 of 5000 is orange and 3499 of 5000 is
    // red.
    if (ratio >= 0.8) return Color::green;
    if (ratio >= 0.7) return Color::orange;
    return Color::red;
}

QString BatteryDetailListView::healthPercentText(const std::optional<SystemSnapshot>& snapshot) {
    // The same test as in healthColor(), so the placeholder and the neutral colour appear
    // together.
    if (maxCapacity(snapshot) <= 0) return text(T::noHealth);
    // For example, 4321 of 5000 is a ratio of 0.8642 and prints as "86.4%".
    return formatFixed(healthRatio(snapshot) * 100, 1) + u'%';
}

View BatteryDetailListView::body() const {
    const int max = maxCapacity(snapshot);
    const std::optional<int> design = designCapacity(snapshot);
    const Color color = healthColor(snapshot);
    // The bar receives raw capacities, such as 4000 and 5000, rather than the ratio. An unknown
    // maximum gives 0 of 1, so the total is never zero.
    const double barValue = max >= 1 ? max : 0;
    const double barTotal = max >= 1 && design && *design > 1 ? *design : 1;
    // A condition that is not reported reads as normal, even when there is no snapshot.
    const QString condition =
        snapshot && snapshot->batteryHealthCondition ? QString::fromStdString(*snapshot->batteryHealthCondition)
                                                     : text(T::normalCondition);

    const View healthSection =
        VStack({.alignment = HorizontalAlignment::leading, .spacing = 6},
               {
                   HStack({.alignment = VerticalAlignment::center},
                          {Text(text(T::batteryHealth)).font(Font::system(12, Weight::medium)).foregroundStyle(ShapeStyle::primary),
                           Spacer(),
                           Text(healthPercentText(snapshot))
                               .font(Font::system(11, Weight::medium, FontDesign::monospaced).monospacedDigit())
                               .foregroundStyle(ShapeStyle::primary)}),
                   View(QuilNeonBar{.value = barValue, .total = barTotal, .color = color, .useSpring = true})
                       .frame({.height = 10}),
                   HStack({.alignment = VerticalAlignment::center, .spacing = 16},
                          {HStack({.alignment = VerticalAlignment::center, .spacing = 4}, legendItem(color, condition)),
                           HStack({.alignment = VerticalAlignment::center, .spacing = 4},
                                  legendItem(Color::primary.opacity(0.1), text(T::degradation)))})
                       .padding(Edges(Edge::top), 2),
               })
            .padding(Edges(Edge::bottom), 2);

    // Accepts an optional so that it serves both rows: the maximum is already a plain number,
    // while an absent design capacity is printed as 0.
    const auto mAh = [](std::optional<int> value) { return QString::number(value.value_or(0)) + text(T::milliampHours); };
    const View statsRows = VStack(
        {.alignment = HorizontalAlignment::center, .spacing = 10},
        {
            statRow(T::chargeCycles, Color::blue,
                    QString::number(snapshot ? snapshot->batteryCycleCount.value_or(0) : 0)),
            statRow(T::maxCapacity, Color::orange, mAh(max)),
            statRow(T::designCapacity, Color::primary.opacity(0.5), mAh(design)),
        });

    return VStack({.alignment = HorizontalAlignment::center, .spacing = 10},
                  {healthSection, Divider().opacity(0.3), statsRows});
}

}  // namespace velvane::dashboard
