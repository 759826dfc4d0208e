#include "dashboard/memory/MemoryExpandedView.h"

#include <cmath>

#include "dashboard/DashboardEnvironment.h"
#include "dashboard/InsightText.h"
#include "dashboard/NumberFormat.h"
#include "dashboard/gauges/DashboardColors.h"
#include "dashboard/gauges/QuilNeonBar.h"

namespace velvane::dashboard {

using namespace ui;
using T = MemoryExpandedTexts;

namespace {

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

// The checks run from worst to best and the first match wins, so their order matters. Expects the
// effective level, not the raw pressure. The swap and thrashing flags can make the sentence more
// severe, but they do not change the status word or the colour, which look at the level alone.
const char* insightRow(const SystemSnapshot& s, int level) {
    if (level == 4) return T::criticalLoad;
    if (s.isMemorySwapHigh && s.isMemoryThrashing) return T::criticalLoad;
    if (s.isMemorySwapHigh) return T::elevatedPressure;
    if (level >= 2) return T::elevatedPressure;
    // Reached only below level 2, so a compressed share above 0.4, which lifts the level to at
    // least 2, has already been answered above.
    if (s.isMemoryHighlyCompressed) return T::highlyUtilized;
    if (level == 1 && s.isMemoryCachingActive) return T::operatingOptimally;
    return T::healthy;
}

View dot() { return Circle().fill(neutralDotColor).frame(4.5, 4.5); }

View label(const char* name) { return Text(text(name)).font(Font::system(12, Weight::medium)); }

View figure(double gigabytes, double size) {
    return Text(MemoryExpandedView::formatGB(gigabytes))
        .font(Font::system(size, Weight::medium, FontDesign::monospaced).monospacedDigit());
}

}  // namespace

// Raises the reported pressure to at least 2 when swap or compression is heavy, and never lowers
// it: a reported 1 becomes 2, a reported 4 stays 4. No snapshot counts as level 1, which reads as
// normal and green.
int MemoryExpandedView::effectivePressureLevel(const std::optional<SystemSnapshot>& snapshot) {
    if (!snapshot) return 1;
    const SystemSnapshot& s = *snapshot;
    // Exactly 1 GB of swap does not count yet.
    const bool swapInUse = s.swapUsedGB > 1.0;
    // The total is tested first, so the division never runs with a zero total. With 16 GB, 7 GB
    // compressed gives 0.4375 and counts; 6 GB gives 0.375 and does not.
    const bool highlyCompressed = s.totalMemoryGB > 0 && s.compressedMemoryGB / s.totalMemoryGB > 0.4;
    return swapInUse || highlyCompressed ? std::max(s.memoryPressure, 2) : s.memoryPressure;
}

QString MemoryExpandedView::statusWord(int level) {
    return text(level == 4 ? T::critical : level == 2 ? T::elevated : T::normal);
}

// Tests the same levels as statusWord; change both together, or the word and its colour will
// disagree.
Color MemoryExpandedView::levelColor(int level) {
    return level == 4 ? Color::red : level == 2 ? Color::orange : Color::green;
}

// Finite values switch to terabytes at 1024: 1536 becomes 1.5 before formatting with two decimals.
// Negative values stay in gigabytes.
QString MemoryExpandedView::formatGB(double gigabytes) {
    if (!std::isfinite(gigabytes)) return text(T::notFinite);
    if (gigabytes >= 1024) return formatFixed(gigabytes / 1024, 2) + text(T::terabytes);
    return formatFixed(gigabytes, 2) + text(T::gigabytes);
}

// The sentence is chosen in full first and cut afterwards for the concise setting. The text for a
// missing snapshot is returned before that, so it is the same in both settings.
QString MemoryExpandedView::currentVerbalText(const std::optional<SystemSnapshot>& snapshot, InsightVerbosity verbosity) {
    if (!snapshot) return text(T::unavailable);
    const QString full = text(insightRow(*snapshot, effectivePressureLevel(snapshot)));
    return verbosity == InsightVerbosity::concise ? conciseCut(full) : full;
}

View MemoryExpandedView::body(ComponentContext& context) const {
    const PreferencesStore& prefs = preferencesIn(context.environment());
    const int level = effectivePressureLevel(snapshot);
    const Color color = levelColor(level);

    const View statusTitle = HStack({.alignment = VerticalAlignment::center, .spacing = 4},
                                    {label(T::memoryUsage).foregroundStyle(ShapeStyle::primary), dot(),
                                     Text(statusWord(level)).font(Font::system(14, Weight::semibold)).foregroundStyle(color)});
    const View header = HStack({.alignment = VerticalAlignment::center},
                               {statusTitle, Spacer(),
                                Text(formatGB(snapshot ? snapshot->totalMemoryGB : 8.0) + text(T::total))
                                    .font(Font::system(12, Weight::medium, FontDesign::monospaced).monospacedDigit())
                                    .foregroundStyle(ShapeStyle::primary)});

    // The parts appear from top to bottom in the order they are pushed.
    std::vector<View> content = {header};
    if (snapshot) {
        const SystemSnapshot& s = *snapshot;
        content.push_back(HStack({.alignment = VerticalAlignment::center},
                                 {label(T::wired), dot(), figure(s.wiredMemoryGB, 11), Spacer(), label(T::compressed),
                                  dot(), figure(s.compressedMemoryGB, 11)})
                              .foregroundStyle(ShapeStyle::primary));
        const View swapItem = HStack({.alignment = VerticalAlignment::center, .spacing = 4},
                                     {label(T::swap), dot(), figure(s.swapUsedGB, 12)});
        content.push_back(HStack({.alignment = VerticalAlignment::center},
                                 {label(T::appMemory), dot(), figure(s.appMemoryGB, 12), Spacer(), swapItem})
                              .foregroundStyle(ShapeStyle::primary));
    }
    // Without a snapshot the bar gets 0 of 1, a ratio of 0, so it stays empty although the header
    // shows 8 GB. Only the height is fixed here; the width is left to the layout.
    content.push_back(View(QuilNeonBar{.value = snapshot ? snapshot->usedMemoryGB : 0,
                                       .total = snapshot ? snapshot->totalMemoryGB : 1.0,
                                       .color = color,
                                       .useSpring = false})
                          .frame({.height = 10}));
    content.push_back(Divider().padding(Edges(Edge::top), 4));
    content.push_back(VStack({.alignment = HorizontalAlignment::leading, .spacing = 2},
                             {insightLineViews(currentVerbalText(snapshot, prefs.insightVerbosity()))}));
    return VStack({.alignment = HorizontalAlignment::leading, .spacing = 10}, content);
}

}  // namespace velvane::dashboard
