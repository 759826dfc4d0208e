/*
 * Maps one snapshot, the Low Power Mode answer and the temperature unit to the battery panel's
 * rings, text lines and insight. The static functions are plain mappings from Inputs to a text, a
 * symbol, a colour or a fill, and body gathers the Inputs once and passes them round. The insight
 * takes a second path: a callback holding its own copy of the snapshot computes the text again on
 * demand, and the StableVerbalText in the view's state settles which text is drawn. Rings and
 * power lines skip that step and follow the snapshot at once.
 */
#include "dashboard/battery/BatteryExpandedView.h"

#include <algorithm>
#include <cmath>

#include "dashboard/DashboardEnvironment.h"
#include "dashboard/InsightText.h"
#include "dashboard/NumberFormat.h"
#include "dashboard/gauges/WidgetRingView.h"

namespace velvane::dashboard {

using namespace ui;
using T = BatteryExpandedTexts;

namespace {

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

// False without a snapshot, so callers then go on to their battery or no-reading branches.
bool onExternalPower(const BatteryExpandedView::Inputs& in) { return in.snapshot && !in.snapshot->isOnBattery; }

// The first match wins, so the order is the ranking: heat, then the power source, battery
// condition, charge, energy impact and the calm rows. On battery at 15 % with high energy impact
// the answer is runningLow, because charge is tested first.
const char* insightRow(const SystemSnapshot& s, bool lowPowerMode) {
    const bool hot = s.thermalLevel == ThermalLevel::serious || s.thermalLevel == ThermalLevel::critical;
    if (hot && (s.isPCoreSaturated || s.isGPUSaturated)) return T::thermalCompute;
    if (hot) return T::thermalVentilation;
    if (!s.isOnBattery) {
        if (s.isCharging) return s.isBatteryWarm ? T::chargingWarm : T::charging;
        // Plugged in without charging: 100 reads as full, while 80 reads as held.
        return s.batteryPercentage > 99 ? T::fullyCharged : T::chargeOnHold;
    }
    // A missing condition passes as no complaint. Any other text than the normal one outranks the
    // charge rows below.
    if (s.batteryHealthCondition && *s.batteryHealthCondition != T::normalCondition) return T::serviceRecommended;
    // 10 and below is critical, 11 to 20 is low. batteryLevelColor changes colour at the same
    // limits, so move them together.
    if (s.batteryPercentage < 11) return T::criticallyLow;
    if (s.batteryPercentage < 21) return T::runningLow;
    if (s.energyImpact == ImpactState::high) {
        if (s.memoryPressure >= 2 && s.isMemorySwapHigh) return T::highImpactSwap;
        if (s.isGPUHigh) return T::highImpactGPU;
        return T::highImpact;
    }
    if (lowPowerMode) return T::lowPowerMode;
    if (s.isAppleSilicon && s.isAppleSiliconOptimized) return T::optimal;
    return T::healthy;
}

// Folds two cases into one empty result: no snapshot, and a snapshot without a battery
// temperature.
std::optional<double> temperature(const BatteryExpandedView::Inputs& in) {
    return in.snapshot ? in.snapshot->batteryTemperatureC : std::nullopt;
}

}  // namespace

QString BatteryExpandedView::powerSourceTitle(const Inputs& in) { return text(onExternalPower(in) ? T::powerAdapter : T::battery); }

QString BatteryExpandedView::powerSourceIcon(const Inputs& in) {
    if (onExternalPower(in)) return text(T::pluggedInIcon);
    if (in.lowPowerMode) return text(T::lowPowerIcon);
    if (in.snapshot) return QString::fromStdString(in.snapshot->deviceModelIcon);
    return text(T::laptopIcon);
}

// Low Power Mode is tested before external power here, the reverse of powerSourceIcon. Plugged in
// with the mode on, the ring shows the bolt symbol in yellow.
std::optional<Color> BatteryExpandedView::powerSourceIconColor(const Inputs& in) {
    if (in.lowPowerMode) return Color::yellow;
    if (onExternalPower(in)) return Color::green;
    return std::nullopt;
}

// The charge counts only on battery with Low Power Mode off: 21 is teal, 20 and 11 are orange, 10
// is red. Without a snapshot both charge tests fail and the result is red.
Color BatteryExpandedView::batteryLevelColor(const Inputs& in) {
    if (in.lowPowerMode) return Color::yellow;
    if (onExternalPower(in)) return Color::green;
    if (in.snapshot && in.snapshot->batteryPercentage > 20) return Color::teal;
    if (in.snapshot && in.snapshot->batteryPercentage >= 11) return Color::orange;
    return Color::red;
}

QString BatteryExpandedView::temperatureText(const Inputs& in) {
    const std::optional<double> celsius = temperature(in);
    if (!celsius) return text(T::noTemperature);
    // Converted first, truncated last: 30.9 °C is 87.62 °F and shows 87, where truncating first
    // would give 86. The multiplication by 9 comes before the division, which keeps 9 / 5 out of
    // integer arithmetic.
    if (in.unit == TemperatureUnit::fahrenheit) return QString::number(wholeNumber(*celsius * 9 / 5 + 32)) + text(T::fahrenheit);
    return QString::number(wholeNumber(*celsius)) + text(T::celsius);
}

Color BatteryExpandedView::temperatureColor(const Inputs& in) {
    // NaN fails each "less than" test, so without the isnan check it would fall through to red.
    const std::optional<double> t = temperature(in);
    // A figure that is not a number is no reading to judge.
    if (!t || std::isnan(*t) || *t < 37) return Color::green;
    if (*t < 42) return Color::yellow;
    if (*t < 47) return Color::orange;
    return Color::red;
}

double BatteryExpandedView::temperatureProgress(const Inputs& in) {
    const std::optional<double> t = temperature(in);
    if (!t || std::isnan(*t)) return 0;
    // 40 °C gives 15 / 25 = 0.6. NaN has to be gone by now, since clamp would hand it back
    // unchanged.
    return std::clamp((*t - 25) / 25, 0.0, 1.0);
}

// The order matters to body, which picks the lines by index and gives the middle one fixed-width
// digits.
std::array<QString, 3> BatteryExpandedView::powerTexts(const Inputs& in) {
    return {text(T::powerSource) + powerSourceTitle(in),
            in.snapshot ? QString::fromStdString(in.snapshot->batteryTimeRemaining) : text(T::estimating),
            text(T::energyMode) + text(in.lowPowerMode ? T::lowPower : T::automatic)};
}

QString BatteryExpandedView::currentVerbalText(const Inputs& in, InsightVerbosity verbosity) {
    // Must come first, as insightRow needs a snapshot to read.
    if (!in.snapshot) return text(T::unavailable);
    const QString full = text(insightRow(*in.snapshot, in.lowPowerMode));
    return verbosity == InsightVerbosity::concise ? conciseCut(full) : full;
}

View BatteryExpandedView::body(ComponentContext& context) const {
    // The struct is rebuilt with the snapshots, so the text on show has to live in the context's
    // state to carry over.
    const State<StableVerbalText> verbal = context.state(StableVerbalText{});
    // The callback below keeps this bare pointer, so the store must outlive the handlers that run
    // it.
    PreferencesStore* prefs = &preferencesIn(context.environment());
    const std::function<bool()> isLowPowerModeEnabled = lowPowerModeIn(context.environment());
    // Inputs refers to the snapshot instead of copying it, so this value must not be kept beyond
    // body.
    const Inputs in{snapshot, isLowPowerModeEnabled(), prefs->temperatureUnit()};
    // The text is computed afresh when a snapshot arrives or the panel appears, with what holds then.
    const auto current = [snapshot = snapshot, prefs, isLowPowerModeEnabled] {
        // The reference inside Inputs points at the closure's own copy here, which stays valid
        // when the callback runs after body has returned.
        return currentVerbalText({snapshot, isLowPowerModeEnabled(), prefs->temperatureUnit()}, prefs->insightVerbosity());
    };

    // Dividing by 100.0 keeps the fraction: a charge of 73 shows "73%" and fills 0.73 of the ring.
    const View levelRing = View(WidgetRingView{
                                    .title = text(T::levelTitle),
                                    .valueText = QString::number(snapshot ? snapshot->batteryPercentage : 0) + text(T::percent),
                                    .iconName = powerSourceIcon(in),
                                    .iconColor = powerSourceIconColor(in),
                                    .progress = snapshot ? snapshot->batteryPercentage / 100.0 : 0,
                                    .activeColor = batteryLevelColor(in),
                                    .useSpring = true,
                                })
                               .frame({.width = 110});
    const View temperatureRing = View(WidgetRingView{
                                          .title = text(T::temperatureTitle),
                                          .valueText = temperatureText(in),
                                          .iconName = text(T::thermometerIcon),
                                          .iconColor = std::nullopt,
                                          .progress = temperatureProgress(in),
                                          .activeColor = temperatureColor(in),
                                          .useSpring = true,
                                      })
                                     .frame({.width = 110});
    const auto lines = powerTexts(in);
    const Font lineFont = Font::system(12, Weight::medium);
    // Both rings are 110 wide, and this column takes the width left between them.
    const View powerLines = VStack({.alignment = HorizontalAlignment::leading, .spacing = 8},
                                   {Text(lines[0]).font(lineFont), Text(lines[1]).font(lineFont.monospacedDigit()),
                                    Text(lines[2]).font(lineFont)})
                                .foregroundStyle(ShapeStyle::primary)
                                .padding(Edges::horizontal, 20)
                                .frame({.maxWidth = infinity, .alignment = Alignment::leading});
    const View ringsRow = HStack({.alignment = VerticalAlignment::top, .spacing = 0}, {levelRing, powerLines, temperatureRing})
                              .frame({.maxWidth = infinity, .alignment = Alignment::center})
                              .padding(Edges(Edge::top), 4);

    const View insight = VStack({.alignment = HorizontalAlignment::leading, .spacing = 2},
                                {Text(verbal.get().shown(current()))
                                     .font(Font::system(11))
                                     .foregroundStyle(ShapeStyle::secondary)
                                     .fixedSize(false, true)
                                     .lineSpacing(1.5)
                                     .lineLimit(std::nullopt)
                                     .layoutPriority(1)});

    // The explicit std::optional gives both branches one type; a Date and nullopt alone have none
    // in common.
    const std::optional<Date> timestamp = snapshot ? std::optional(snapshot->timestamp) : std::nullopt;
    // Gets the same callback that supplied the text drawn above, so drawing and tracking judge the
    // same candidate.
    return followingStableText(
        VStack({.alignment = HorizontalAlignment::leading, .spacing = 10}, {ringsRow, Divider().opacity(0.3), insight}),
        verbal, timestamp, current);
}

}  // namespace velvane::dashboard
