/*
 * Checks the battery panel in two layers. The static rules that turn a snapshot, the Low Power
 * Mode flag and a unit into texts, colours and ratios are called directly over tables of cases;
 * the views are then laid out in a DeferredViewHost and read back from the render tree. Snapshots
 * start from onBattery or pluggedIn and are changed field by field. The two fixtures run the
 * host's deferred work after showing a view, so assertions see the state that follows it. The
 * insight tests depend on how many snapshots are shown and in which order, because the panel
 * counts repeats.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "DeferredViewHost.h"
#include "GaugeInspection.h"
#include "dashboard/DashboardEnvironment.h"
#include "dashboard/battery/BatteryDetailListView.h"
#include "dashboard/battery/BatteryExpandedView.h"
#include "dashboard/gauges/LegendItem.h"
#include "platform/UserDefaults.h"
#include "preferences/PreferencesStore.h"

namespace velvane::dashboard {
namespace {

using namespace ui;
using T = BatteryExpandedTexts;
using Inputs = BatteryExpandedView::Inputs;

// NaN makes an ordered comparison false, so a chain of thresholds sends it to whichever branch
// comes last. The temperature table pins the outcome: green, progress 0 and a text of 0 degrees.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// The expected texts hold characters outside ASCII, such as the degree sign, the ellipsis and the
// em dash, so the bytes are decoded as UTF-8 before they are compared with a QString.
QString text(const char* utf8) { return QString::fromUtf8(utf8); }

// The base snapshot for the whole file. Fields not set here keep their defaults, and the insight
// cases rely on that: at 50 or 80 percent nothing else may raise a thermal, wear or energy row, or
// the expected text would be a different one.
SystemSnapshot onBattery(int percentage) {
    SystemSnapshot s;
    s.hasBattery = true;
    s.isOnBattery = true;
    s.isCharging = false;
    s.batteryPercentage = percentage;
    s.deviceModelIcon = "laptopcomputer";
    s.batteryTimeRemaining = "3h 5m remaining";
    return s;
}

// Builds on onBattery, so the device icon and the remaining time stay filled in; that is why a
// plugged-in snapshot still reads "3h 5m remaining" below. Plugged in without charging is a state
// of its own, which the insight rules answer with fully charged or charge on hold.
SystemSnapshot pluggedIn(int percentage, bool charging) {
    SystemSnapshot s = onBattery(percentage);
    s.isOnBattery = false;
    s.isCharging = charging;
    return s;
}

// Low Power Mode is decided first and gives yellow whatever the source or charge. Charging comes
// next and gives green even at 5 percent. On battery the limits are inclusive: up to 10 is red, 11
// to 20 is orange, and teal starts at 21. Without a snapshot the ring takes the colour of an empty
// battery.
TEST(BatteryPanelRules, TheLevelRingColourFollowsLowPowerModeThePowerSourceAndTheCharge) {
    struct Case {
        std::optional<SystemSnapshot> snapshot;
        bool lowPower;
        Color color;
    };
    const std::vector<Case> cases = {
        {onBattery(10), false, Color::red},     {onBattery(11), false, Color::orange},
        {onBattery(20), false, Color::orange},  {onBattery(21), false, Color::teal},
        {onBattery(0), false, Color::red},      {pluggedIn(5, true), false, Color::green},
        {onBattery(80), true, Color::yellow},   {pluggedIn(80, false), true, Color::yellow},
        {std::nullopt, false, Color::red},      {std::nullopt, true, Color::yellow},
    };
    for (const Case& c : cases) {
        const Inputs in{c.snapshot, c.lowPower};
        EXPECT_EQ(BatteryExpandedView::batteryLevelColor(in), c.color)
            << (c.snapshot ? c.snapshot->batteryPercentage : -1) << " low power " << c.lowPower;
    }
}

// The title follows the power source alone, while Low Power Mode acts on the symbol in two ways:
// on the adapter the bolt stays and turns yellow, on battery a leaf replaces the device's own
// symbol. A colour of nullopt means the rule names no colour for the symbol.
TEST(BatteryPanelRules, ThePowerSourceTitleSymbolAndSymbolColour) {
    struct Case {
        std::optional<SystemSnapshot> snapshot;
        bool lowPower;
        const char* title;
        const char* icon;
        std::optional<Color> iconColor;
    };
    // onBattery's icon equals the one expected without a snapshot, so a different name is needed
    // to prove that the symbol is read from the snapshot.
    SystemSnapshot desktopModel = onBattery(50);
    desktopModel.deviceModelIcon = "macbook";
    const std::vector<Case> cases = {
        {pluggedIn(50, true), false, "Power Adapter", "bolt.fill", Color::green},
        {pluggedIn(50, true), true, "Power Adapter", "bolt.fill", Color::yellow},
        {desktopModel, false, "Battery", "macbook", std::nullopt},
        {desktopModel, true, "Battery", "leaf.fill", Color::yellow},
        {std::nullopt, false, "Battery", "laptopcomputer", std::nullopt},
        {std::nullopt, true, "Battery", "leaf.fill", Color::yellow},
    };
    for (const Case& c : cases) {
        const Inputs in{c.snapshot, c.lowPower};
        EXPECT_EQ(BatteryExpandedView::powerSourceTitle(in), text(c.title));
        EXPECT_EQ(BatteryExpandedView::powerSourceIcon(in), text(c.icon)) << c.icon;
        EXPECT_EQ(BatteryExpandedView::powerSourceIconColor(in), c.iconColor) << c.icon;
    }
    // The three lines have a fixed order: source, time, energy mode. Without a snapshot the source
    // falls back to the battery and the time to an estimating text, but the mode line still
    // follows the Low Power Mode flag.
    const auto lines = BatteryExpandedView::powerTexts({std::nullopt, true});
    EXPECT_EQ(lines[0], QStringLiteral("Power Source: Battery"));
    EXPECT_EQ(lines[1], QString::fromUtf8("Estimating\u2026"));
    EXPECT_EQ(lines[2], QStringLiteral("Energy mode: Low Power"));
    const auto plugged = BatteryExpandedView::powerTexts({pluggedIn(100, false), false});
    EXPECT_EQ(plugged[0], QStringLiteral("Power Source: Power Adapter"));
    EXPECT_EQ(plugged[1], QStringLiteral("3h 5m remaining"));
    EXPECT_EQ(plugged[2], QStringLiteral("Energy mode: Automatic"));
}

// Text, colour and progress come from the same reading but not by the same path. Progress runs
// from 25 to 50 degrees Celsius and is held between 0 and 1: 30.9 gives 5.9 / 25 = 0.236, and 60
// gives 1. Fahrenheit is converted first and truncated afterwards: 36.6 becomes 97.88 and reads
// 97.
TEST(BatteryPanelRules, TemperaturesAreTruncatedInTheirUnitAndColouredInCelsius) {
    struct Case {
        std::optional<double> celsius;
        TemperatureUnit unit;
        const char* text;
        Color color;
        double progress;
    };
    using enum TemperatureUnit;
    // Colours change at 37, 42 and 47 Celsius, each limit belonging to the hotter colour, and the
    // unit has no say: 42 is orange although it reads 107°F. Truncation goes towards zero, so -5.5
    // reads -5. Infinity and 1e300 read 0 because they have no usable whole number, yet they still
    // count as hot, with red and a full ring. A missing reading shows a dash, unlike NaN, which
    // shows 0.
    const std::vector<Case> cases = {
        {30.9, celsius, "30\u00b0C", Color::green, 0.236},
        {30.9, fahrenheit, "87\u00b0F", Color::green, 0.236},
        {36.6, fahrenheit, "97\u00b0F", Color::green, 0.464},
        {36.9, celsius, "36\u00b0C", Color::green, 0.476},
        {37, celsius, "37\u00b0C", Color::yellow, 0.48},
        {37.5, celsius, "37\u00b0C", Color::yellow, 0.5},
        {41.99, celsius, "41\u00b0C", Color::yellow, 0.6796},
        {42, fahrenheit, "107\u00b0F", Color::orange, 0.68},
        {46.99, celsius, "46\u00b0C", Color::orange, 0.8796},
        {47, celsius, "47\u00b0C", Color::red, 0.88},
        {60, celsius, "60\u00b0C", Color::red, 1},
        {20, celsius, "20\u00b0C", Color::green, 0},
        {-5.5, celsius, "-5\u00b0C", Color::green, 0},
        {std::nullopt, celsius, "\u2014", Color::green, 0},
        {nan, celsius, "0\u00b0C", Color::green, 0},
        {inf, fahrenheit, "0\u00b0F", Color::red, 1},
        {1e300, celsius, "0\u00b0C", Color::red, 1},
    };
    for (const Case& c : cases) {
        SystemSnapshot s = onBattery(50);
        s.batteryTemperatureC = c.celsius;
        const Inputs in{s, false, c.unit};
        EXPECT_EQ(BatteryExpandedView::temperatureText(in), text(c.text)) << c.text;
        EXPECT_EQ(BatteryExpandedView::temperatureColor(in), c.color) << c.text;
        EXPECT_NEAR(BatteryExpandedView::temperatureProgress(in), c.progress, 1e-9) << c.text;
    }
    // No snapshot at all must give the same three results as a snapshot without a temperature.
    const Inputs none{std::nullopt};
    EXPECT_EQ(BatteryExpandedView::temperatureText(none), text("\u2014"));
    EXPECT_EQ(BatteryExpandedView::temperatureColor(none), Color::green);
    EXPECT_EQ(BatteryExpandedView::temperatureProgress(none), 0);
}

// The rules form an ordered list, so most cases set up two conditions at once and name the one
// that must win. The order tested is heat, then the charging and plugged-in texts, then on battery
// the condition, the low charge, the energy impact and Low Power Mode, and last the two texts for
// a battery in order.
TEST(BatteryPanelRules, TheFirstMatchingInsightRowWinsAndOnlyOnBatteryJudgesTheBattery) {
    struct Case {
        const char* name;
        SystemSnapshot snapshot;
        bool lowPower;
        const char* text;
    };
    // Takes the snapshot by value and returns the changed copy, so a case can be written as one
    // expression and leaves the others untouched.
    auto with = [](SystemSnapshot s, auto change) {
        change(s);
        return s;
    };
    const auto serious = [](SystemSnapshot& s) { s.thermalLevel = ThermalLevel::serious; };
    // Plugged in, a worn battery or a high impact is passed over in favour of charge on hold. On
    // battery at 5 percent a condition other than exactly "Normal" outranks the low charge, and
    // "normal" in lower case counts as other. For a high impact the swap text needs both the swap
    // flag and a memory pressure above 1, and it goes before the GPU text; a moderate impact does
    // not stop the Low Power Mode text.
    const std::vector<Case> cases = {
        {"hot and saturated", with(onBattery(5), [](auto& s) { s.thermalLevel = ThermalLevel::critical; s.isGPUSaturated = true; }),
         false, T::thermalCompute},
        {"hot while charging", with(pluggedIn(50, true), serious), false, T::thermalVentilation},
        {"charging warm", with(pluggedIn(50, true), [](auto& s) { s.isBatteryWarm = true; }), false, T::chargingWarm},
        {"charging", pluggedIn(50, true), false, T::charging},
        {"charging at 100", pluggedIn(100, true), false, T::charging},
        {"full", pluggedIn(100, false), false, T::fullyCharged},
        {"holding at 99", pluggedIn(99, false), false, T::chargeOnHold},
        {"plugged in with a worn battery",
         with(pluggedIn(60, false), [](auto& s) { s.batteryHealthCondition = "Service Recommended"; }), false,
         T::chargeOnHold},
        {"plugged in, high impact, low power", with(pluggedIn(60, false), [](auto& s) { s.energyImpact = ImpactState::high; }),
         true, T::chargeOnHold},
        {"worn", with(onBattery(5), [](auto& s) { s.batteryHealthCondition = "Service Recommended"; }), false,
         T::serviceRecommended},
        {"condition compared case and all", with(onBattery(5), [](auto& s) { s.batteryHealthCondition = "normal"; }),
         false, T::serviceRecommended},
        {"normal condition", with(onBattery(5), [](auto& s) { s.batteryHealthCondition = "Normal"; }), false,
         T::criticallyLow},
        {"10 percent", onBattery(10), false, T::criticallyLow},
        {"11 percent", onBattery(11), false, T::runningLow},
        {"20 percent", onBattery(20), false, T::runningLow},
        {"high impact with swap",
         with(onBattery(50), [](auto& s) { s.energyImpact = ImpactState::high; s.memoryPressure = 2; s.isMemorySwapHigh = true; s.isGPUHigh = true; }),
         false, T::highImpactSwap},
        {"high impact, swap flag at pressure 1",
         with(onBattery(50), [](auto& s) { s.energyImpact = ImpactState::high; s.isMemorySwapHigh = true; }), false,
         T::highImpact},
        {"high impact with GPU", with(onBattery(50), [](auto& s) { s.energyImpact = ImpactState::high; s.isGPUHigh = true; }),
         true, T::highImpactGPU},
        {"moderate impact in low power", with(onBattery(50), [](auto& s) { s.energyImpact = ImpactState::moderate; }), true,
         T::lowPowerMode},
        {"optimised Apple silicon",
         with(onBattery(21), [](auto& s) { s.isAppleSilicon = true; s.isAppleSiliconOptimized = true; }), false, T::optimal},
        {"21 percent, flag off", with(onBattery(21), [](auto& s) { s.isAppleSilicon = true; }), false, T::healthy},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BatteryExpandedView::currentVerbalText({c.snapshot, c.lowPower}, InsightVerbosity::detailed), text(c.text))
            << c.name;

    // The concise form keeps the headline sentence and drops the rest. The text for a missing
    // snapshot has no shorter form, so both verbosities must return it whole.
    const SystemSnapshot high = with(onBattery(50), [](auto& s) { s.energyImpact = ImpactState::high; });
    EXPECT_EQ(BatteryExpandedView::currentVerbalText({high}, InsightVerbosity::concise), QStringLiteral("High energy impact."));
    for (auto verbosity : {InsightVerbosity::detailed, InsightVerbosity::concise})
        EXPECT_EQ(BatteryExpandedView::currentVerbalText({std::nullopt}, verbosity), text(T::unavailable));
}

// The panel in a host, with in-memory preferences and a Low Power Mode the test switches; each
// snapshot it is given comes a second after the one before.
struct BatteryPanel {
    // Members are destroyed in reverse order, so the host goes first, while the preferences and
    // the flag its views point to still exist. The defaults in turn must outlive the store built
    // on them.
    platform::InMemoryUserDefaults defaults;
    PreferencesStore prefs{defaults};
    // Read through the function put in the environment, which captures this: a test can flip it
    // between two snapshots, and a BatteryPanel must stay where it was built.
    bool lowPowerMode = false;
    Date clock{std::chrono::seconds(1'800'000'000)};
    std::optional<test::DeferredViewHost> host;

    // Gives the snapshot a new timestamp before wrapping it in the view, so showing the same A or
    // B again arrives as a later reading and not as the identical one. Without a snapshot the
    // clock stands still.
    View panel(std::optional<SystemSnapshot> snapshot) {
        if (snapshot) snapshot->timestamp = clock += std::chrono::seconds(1);
        return View(BatteryExpandedView{.snapshot = std::move(snapshot)})
            .environment(preferencesKey, &prefs)
            .environment(lowPowerModeKey, std::function<bool()>([this] { return lowPowerMode; }));
    }
    // The first call creates the host, which is the panel's appearance; later calls update that
    // same host, so the view's state, including its count of repeated insights, carries on. The
    // deferred work runs after either.
    void show(std::optional<SystemSnapshot> snapshot) {
        if (!host) host.emplace(panel(snapshot), QSizeF(472, 160));
        else host->show(panel(snapshot));
        host->runDeferred();
    }
    const RenderTree& tree() const { return host->tree(); }
    bool shows(const char* insight) const { return tree().findText(text(insight)) != nullptr; }
};

// Snapshots whose insight is A ("Battery is healthy."), B ("Battery is running low.") or C
// ("Battery critically low.").
const SystemSnapshot A = onBattery(80), B = onBattery(15), C = onBattery(5);

// An insight is held back until it has been produced three times in a row, which keeps the text
// from flickering around a limit. A different insight in between starts the count again, and so
// does a return to the text already shown.
TEST(BatteryPanelView, ANewInsightShowsOnTheThirdSnapshotInARowThatProducesIt) {
    BatteryPanel panel;
    panel.show(A);
    ASSERT_TRUE(panel.shows(T::healthy)) << "the current text at once on appearance";

    for (int i = 1; i <= 2; ++i) {
        panel.show(B);
        EXPECT_TRUE(panel.shows(T::healthy)) << "B seen " << i << " times";
    }
    panel.show(B);
    EXPECT_TRUE(panel.shows(T::runningLow)) << "the third B";

    // B shown: A, B, A, A leaves B, because the B resets the count.
    for (const SystemSnapshot& s : {A, B, A, A}) panel.show(s);
    // The four snapshots hold three As in total, but just two since the B, so the text must not
    // have changed yet. The next A completes the run.
    EXPECT_TRUE(panel.shows(T::runningLow));
    panel.show(A);
    EXPECT_TRUE(panel.shows(T::healthy)) << "the third A in a row";

    // A shown: B, C, C, C shows C after the fourth snapshot.
    for (const SystemSnapshot& s : {B, C, C}) panel.show(s);
    // The single B matches neither the text shown nor the Cs after it, so it may not count towards
    // them: two Cs are still one short.
    EXPECT_TRUE(panel.shows(T::healthy));
    panel.show(C);
    EXPECT_TRUE(panel.shows(T::criticallyLow));
}

// Two ways for a text to change are set against each other: an appearance bypasses the count of
// three, while a new verbosity goes through it like a new insight.
TEST(BatteryPanelView, AnAppearanceShowsTheCurrentTextAtOnceAndAVerbosityChangeWaitsItsTurn) {
    BatteryPanel panel;
    panel.show(A);
    panel.show(B);
    // One B is not enough to replace A's text, which makes sure that the change after the hide and
    // show comes from the appearance and not from the count.
    ASSERT_TRUE(panel.shows(T::healthy));
    panel.host->live.host.hide();
    panel.host->live.settle();
    panel.host->live.host.show();
    panel.host->live.settle();
    EXPECT_TRUE(panel.shows(T::runningLow)) << "shown again: the current text at once";

    // The charge stays at 15 percent, yet the shorter wording is a different text from the one
    // shown, so it too needs three snapshots. The first two leave the detailed text standing.
    panel.prefs.setInsightVerbosity(InsightVerbosity::concise);
    panel.show(B);
    panel.show(B);
    EXPECT_TRUE(panel.shows(T::runningLow));
    panel.show(B);
    EXPECT_TRUE(panel.tree().findText(QStringLiteral("Battery is running low.")) != nullptr) << "the headline alone";
    EXPECT_FALSE(panel.shows(T::runningLow));
}

TEST(BatteryPanelView, RingsAndPowerTextsFollowTheSnapshotLowPowerModeAndTheUnit) {
    BatteryPanel panel;
    SystemSnapshot s = onBattery(85);
    s.batteryTemperatureC = 36.6;
    panel.prefs.setTemperatureUnit(TemperatureUnit::fahrenheit);
    panel.show(s);
    // Moves the animation clock two seconds on, so the values are read once the rings have come to
    // rest.
    panel.host->live.at(2);
    for (const char* shown : {"85%", "97\u00b0F", "Battery Level", "Battery Temperature", "Power Source: Battery",
                              "3h 5m remaining", "Energy mode: Automatic"})
        EXPECT_NE(panel.tree().findText(text(shown)), nullptr) << shown;
    const RenderNode* time = panel.tree().findText(QStringLiteral("3h 5m remaining"));
    EXPECT_TRUE(time->text()->font.hasMonospacedDigits());
    EXPECT_EQ(time->text()->font.size(), 12);
    EXPECT_GT(time->frame.left(), 110) << "between the rings";

    panel.lowPowerMode = true;
    // The energy line is taken from the flag at this very update, while the insight has to wait
    // for its third snapshot. This is the first of the three, and the two calls below are the
    // others.
    panel.show(s);
    EXPECT_NE(panel.tree().findText(QStringLiteral("Energy mode: Low Power")), nullptr) << "asked at each build";
    // Low Power Mode reaches the insight through the stable rule.
    EXPECT_TRUE(panel.shows(T::healthy));
    panel.show(s);
    panel.show(s);
    EXPECT_TRUE(panel.shows(T::lowPowerMode));
}

// The ratio is maximum over design capacity, held to at most 1: 3600 / 5000 gives 0.72 and 5200 /
// 5000 gives 1. Both colour limits are inclusive, green from 0.8 and orange from 0.7, so 80.0% is
// still green and 70.0% still orange.
TEST(BatteryDetailList, HealthRatioPercentageAndColourFromTheTwoCapacities) {
    struct Case {
        std::optional<int> max, design;
        double ratio;
        const char* percent;
        Color color;
    };
    const Color faint = Color::primary.opacity(0.2);
    // The maximum is judged before the design capacity. Missing, zero or negative, it gives ratio
    // 0, a dash and the faint colour even when the design capacity is known. With a usable
    // maximum, a missing or zero design capacity counts as full health, which also keeps the
    // division away from zero.
    const std::vector<Case> cases = {
        {4200, 5000, 0.84, "84.0%", Color::green},   {4000, 5000, 0.8, "80.0%", Color::green},
        {3600, 5000, 0.72, "72.0%", Color::orange},  {3500, 5000, 0.7, "70.0%", Color::orange},
        {3400, 5000, 0.68, "68.0%", Color::red},     {5200, 5000, 1, "100.0%", Color::green},
        {4000, std::nullopt, 1, "100.0%", Color::green}, {4000, 1, 1, "100.0%", Color::green},
        {4000, 0, 1, "100.0%", Color::green},        {4366, 5000, 0.8732, "87.3%", Color::green},
        {std::nullopt, 5000, 0, "\u2014", faint},    {0, 5000, 0, "\u2014", faint},
        {-20, 5000, 0, "\u2014", faint},             {std::nullopt, std::nullopt, 0, "\u2014", faint},
    };
    for (const Case& c : cases) {
        SystemSnapshot s = onBattery(50);
        s.batteryMaxCapacitymAh = c.max;
        s.batteryDesignCapacitymAh = c.design;
        EXPECT_NEAR(BatteryDetailListView::healthRatio(s), c.ratio, 1e-12) << c.percent;
        EXPECT_EQ(BatteryDetailListView::healthPercentText(s), text(c.percent));
        EXPECT_EQ(BatteryDetailListView::healthColor(s), c.color) << c.percent;
    }
    EXPECT_EQ(BatteryDetailListView::healthRatio(std::nullopt), 0);
    EXPECT_EQ(BatteryDetailListView::healthColor(std::nullopt), faint);
}

// Lays the list out at the panel's width, runs the deferred work and moves two seconds on, so bar
// widths are read at rest and can be compared with exact fractions of 472.
struct DetailList {
    test::DeferredViewHost host;
    explicit DetailList(const SystemSnapshot& s) : host(BatteryDetailListView{.snapshot = s}, QSizeF(472, 160)) {
        host.runDeferred();
        host.live.at(2);
    }
    const RenderNode* find(const char* shown) const { return host.tree().findText(text(shown)); }
    // The square drawn on the row or legend entry of `label`.
    const RenderNode* squareBeside(const char* label) const {
        // The label may be a value such as "812" as well as a title, since whatever stands on the
        // same line finds the square. A text that is not in the tree leaves this null, and the
        // result is null too.
        const RenderNode* labelNode = find(label);
        const RenderNode* best = nullptr;
        // Three filters pick the square: the exact size of 4.5 by 4.5, a vertical centre within 2
        // points of the label's, and then the smallest horizontal distance. The last one is what
        // tells neighbours on one line apart, as in the legend.
        for (const RenderNode* n : host.tree().findAll("Rectangle"))
            if (n->frame.size() == QSizeF(4.5, 4.5) && labelNode &&
                std::abs(n->frame.center().y() - labelNode->frame.center().y()) < 2)
                if (!best || std::abs(n->frame.center().x() - labelNode->frame.center().x()) <
                                 std::abs(best->frame.center().x() - labelNode->frame.center().x()))
                    best = n;
        return best;
    }
};

// 3600 of 5000 mAh is 72 percent, the orange band. The same colour must reach the bar, the
// capacity row's square and the legend, while the cycle row keeps its own blue.
TEST(BatteryDetailList, TheRowsAndTheLegendOfAWornBattery) {
    SystemSnapshot s = onBattery(50);
    s.batteryMaxCapacitymAh = 3600;
    s.batteryDesignCapacitymAh = 5000;
    s.batteryCycleCount = 812;
    s.batteryHealthCondition = "Service Recommended";
    DetailList list(s);
    for (const char* shown : {"Battery Health", "72.0%", "Charge Cycles", "812", "Max Capacity", "3600 mAh",
                              "Design Capacity", "5000 mAh", "Service Recommended", "Degradation"})
        EXPECT_NE(list.find(shown), nullptr) << shown;
    const QColor orange = Color::orange.resolve(ColorScheme::light);
    // The gradient's last stop carries the health colour itself, so it can be compared with the
    // resolved orange directly.
    EXPECT_EQ(inspect::neonFill(list.host.tree())->shape()->fill.stops.back().color, orange);
    EXPECT_NEAR(inspect::neonFill(list.host.tree())->frame.width(), 472 * 0.72, 1e-6);
    ASSERT_NE(list.squareBeside("Service Recommended"), nullptr);
    EXPECT_EQ(list.squareBeside("Service Recommended")->shape()->fill.color, orange) << "the legend takes the bar's colour";
    EXPECT_EQ(list.squareBeside("812")->shape()->fill.color, Color::blue.resolve(ColorScheme::light));
    EXPECT_EQ(list.squareBeside("3600 mAh")->shape()->fill.color, orange);
    EXPECT_EQ(list.find("Degradation")->text()->font.size(), 10);
}

// The two capacities fail differently: without a design capacity the battery counts as fully
// healthy and the bar is full, without a maximum the ratio is unknown and the bar is empty.
TEST(BatteryDetailList, MissingReadingsReadZeroAndTheConditionReadsNormal) {
    SystemSnapshot s = onBattery(50);
    s.batteryMaxCapacitymAh = 4000;
    DetailList noDesign(s);
    EXPECT_NE(noDesign.find("100.0%"), nullptr);
    EXPECT_NE(noDesign.find("Normal"), nullptr);
    EXPECT_NE(noDesign.find("0 mAh"), nullptr) << "design capacity";
    EXPECT_NE(noDesign.find("0"), nullptr) << "charge cycles";
    EXPECT_NEAR(inspect::neonFill(noDesign.host.tree())->frame.width(), 472, 1e-6) << "a full bar";

    // This snapshot carries neither capacity, so the dash stands for the ratio while both capacity
    // rows still read 0 mAh. Counting the nodes is needed here, because findText would be
    // satisfied by one of them.
    DetailList noMax(onBattery(50));
    EXPECT_NE(noMax.find("\u2014"), nullptr);
    const QColor faint = Color::primary.opacity(0.2).resolve(ColorScheme::light);
    EXPECT_EQ(noMax.squareBeside("Normal")->shape()->fill.color, faint);
    EXPECT_EQ(inspect::neonFill(noMax.host.tree())->frame.width(), 0.0);
    EXPECT_EQ(noMax.host.tree().findAll([](const RenderNode& n) { return n.text() && n.text()->text == "0 mAh"; }).size(), 2u)
        << "max and design";
}

TEST(LegendItem, ASharpSquareThenASmallLabel) {
    // The gap of 4 checked at the end is the stack's spacing, so legendItem must hand the stack
    // its square and label as separate children.
    test::DeferredViewHost host(HStack({.spacing = 4}, legendItem(Color::purple, QStringLiteral("Used"))), QSizeF(80, 20));
    const RenderNode* label = host.tree().findText(QStringLiteral("Used"));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text()->font.size(), 10);
    EXPECT_EQ(label->text()->font.weight(), Weight::medium);
    const auto squares = host.tree().findAll("Rectangle");
    ASSERT_EQ(squares.size(), 1u) << "a rectangle, not a rounded one";
    EXPECT_EQ(squares[0]->frame.size(), QSizeF(4.5, 4.5));
    EXPECT_EQ(squares[0]->shape()->fill.color, Color::purple.resolve(ColorScheme::light));
    EXPECT_NEAR(label->frame.left() - squares[0]->frame.right(), 4, 1e-9);
}

}  // namespace
}  // namespace velvane::dashboard
