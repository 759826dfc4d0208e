/*
 * Checks how memory figures become pressure levels, words, colours, insight sentences and rate
 * texts, first through static functions and then in the drawn tree. The rule tests run tables of
 * inputs, among them limits, missing totals, NaN and infinities, straight against
 * MemoryExpandedView and MemoryDetailListView. The panel tests go through the MemoryPanel fixture,
 * which wraps a snapshot in a view, hosts it and lets deferred work run before a test looks up
 * texts and shapes. A second snapshot goes to the same host, so a test can follow one panel from
 * state to state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "DeferredViewHost.h"
#include "GaugeInspection.h"
#include "dashboard/DashboardEnvironment.h"
#include "dashboard/memory/MemoryDetailListView.h"
#include "dashboard/memory/MemoryExpandedView.h"
#include "platform/UserDefaults.h"
#include "preferences/PreferencesStore.h"

namespace velvane::dashboard {
namespace {

using namespace ui;
using T = MemoryExpandedTexts;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

// Sets just the four figures that decide the level; the other snapshot fields keep their defaults,
// and a test that needs them sets them afterwards.
SystemSnapshot memory(int pressure, double swapGB, double compressedGB, double totalGB) {
    SystemSnapshot s;
    s.memoryPressure = pressure;
    s.swapUsedGB = swapGB;
    s.compressedMemoryGB = compressedGB;
    s.totalMemoryGB = totalGB;
    return s;
}

TEST(MemoryPanelRules, SwapAndCompressionRaiseANormalLevelToElevatedOnlyPastTheirStrictLimits) {
    struct Case {
        int pressure;
        double swap, compressed, total;
        int level;
        const char* word;
        Color color;
    };
    // Swap counts past 1.0 GB and compression past 0.4 of the total, so 1.2 GB raises level 1 to 2
    // while 1.0 GB does not. 6.4 / 16 gives exactly the double 0.4, because dividing by 16 changes
    // just the exponent, so that row really tests a strict comparison. Comparisons with NaN are
    // false, so it raises nothing.
    const std::vector<Case> cases = {
        {1, 1.2, 0, 16, 2, "Elevated", Color::orange},
        {1, 0, 7, 16, 2, "Elevated", Color::orange},   // 0.4375 of the memory compressed
        {1, 1.0, 6.4, 16, 1, "Normal", Color::green},  // exactly at both limits
        {1, 0, 5, 0, 1, "Normal", Color::green},       // no total: no compression test
        {1, 0, 5, -8, 1, "Normal", Color::green},
        {1, nan, nan, 16, 1, "Normal", Color::green},
        {1, 0, 8, nan, 1, "Normal", Color::green},
        {2, 0, 0, 16, 2, "Elevated", Color::orange},
        {4, 0, 0, 16, 4, "Critical", Color::red},
        {4, 3, 12, 16, 4, "Critical", Color::red},     // a level above 2 stays
        {3, 3, 0, 16, 3, "Normal", Color::green},      // not a level the kernel gives: normal
    };
    for (const Case& c : cases) {
        const int level = MemoryExpandedView::effectivePressureLevel(memory(c.pressure, c.swap, c.compressed, c.total));
        EXPECT_EQ(level, c.level) << c.pressure << " " << c.swap << " " << c.compressed << "/" << c.total;
        EXPECT_EQ(MemoryExpandedView::statusWord(level), text(c.word));
        EXPECT_EQ(MemoryExpandedView::levelColor(level), c.color);
    }
    // Without a snapshot the level is the normal one, which gives the panel a word and a colour
    // before any data arrives.
    EXPECT_EQ(MemoryExpandedView::effectivePressureLevel(std::nullopt), 1);
}

TEST(MemoryPanelRules, GigabytesSwitchToTerabytesFrom1024BeforeRounding) {
    struct Case {
        double gigabytes;
        const char* text;
    };
    // The unit is picked from the unrounded value: 1023.999 is below 1024, stays in GB and then
    // rounds to 1024.00. A tiny negative must lose its minus sign, as plain formatting would print
    // -0.00. Values that are not finite give a fallback with one decimal instead of two.
    const std::vector<Case> cases = {
        {2048, "2.00 TB"}, {1024, "1.00 TB"}, {1023.999, "1024.00 GB"}, {12.345678, "12.35 GB"},
        {0, "0.00 GB"},    {-0.001, "0.00 GB"}, {nan, "0.0 GB"},        {inf, "0.0 GB"}, {-inf, "0.0 GB"},
    };
    for (const Case& c : cases) EXPECT_EQ(MemoryExpandedView::formatGB(c.gigabytes), text(c.text)) << c.gigabytes;
}

TEST(MemoryPanelRules, TheFirstMatchingInsightRowWins) {
    struct Case {
        const char* name;
        SystemSnapshot snapshot;
        const char* text;
    };
    // Takes the snapshot by value, so changing it leaves the shared calm one as it was for the
    // later rows.
    auto with = [](SystemSnapshot s, auto change) {
        change(s);
        return s;
    };
    const SystemSnapshot calm = memory(1, 0, 0, 16);
    // Several rows meet more than one condition, and these fix the order. With 7 of 16 GB
    // compressed the level is already raised to 2, so the elevated sentence wins over the
    // compression flag. Caching counts as optimal at level 1 alone; at a pressure of 3 the
    // elevated sentence appears, although statusWord says Normal for that level.
    const std::vector<Case> cases = {
        {"kernel critical, whatever the flags", with(memory(4, 0, 0, 16), [](auto& s) { s.isMemoryCachingActive = true; }),
         T::criticalLoad},
        {"swap high and thrashing", with(calm, [](auto& s) { s.isMemorySwapHigh = s.isMemoryThrashing = true; }),
         T::criticalLoad},
        {"swap high alone", with(calm, [](auto& s) { s.isMemorySwapHigh = true; }), T::elevatedPressure},
        {"escalated by swap, no flag", memory(1, 1.2, 0, 16), T::elevatedPressure},
        {"escalated by compression before the compression flag",
         with(memory(1, 0, 7, 16), [](auto& s) { s.isMemoryHighlyCompressed = true; }), T::elevatedPressure},
        {"compressed at a normal level", with(calm, [](auto& s) { s.isMemoryHighlyCompressed = true; }),
         T::highlyUtilized},
        {"caching at level 1", with(calm, [](auto& s) { s.isMemoryCachingActive = true; }), T::operatingOptimally},
        {"caching at level 2", with(memory(2, 0, 0, 16), [](auto& s) { s.isMemoryCachingActive = true; }),
         T::elevatedPressure},
        {"caching at an unknown level 3", with(memory(3, 0, 0, 16), [](auto& s) { s.isMemoryCachingActive = true; }),
         T::elevatedPressure},
        {"nothing", calm, T::healthy},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MemoryExpandedView::currentVerbalText(c.snapshot, InsightVerbosity::detailed), text(c.text)) << c.name;

    EXPECT_EQ(MemoryExpandedView::currentVerbalText(calm, InsightVerbosity::concise), QStringLiteral("Memory is healthy."));
    // The missing snapshot is tested at both verbosities because its sentence has no shorter form.
    for (auto verbosity : {InsightVerbosity::detailed, InsightVerbosity::concise})
        EXPECT_EQ(MemoryExpandedView::currentVerbalText(std::nullopt, verbosity), text(T::unavailable));
}

// The panel in a host, with in-memory preferences.
struct MemoryPanel {
    // Members are built in declaration order and destroyed in reverse. The defaults must exist
    // before prefs is built from them, and the host, declared last, goes first, while the
    // preferences its view points to are still alive.
    platform::InMemoryUserDefaults defaults;
    PreferencesStore prefs{defaults};
    std::optional<test::DeferredViewHost> host;

    // The environment gets the address of prefs, so this object must stay in place as long as the
    // host lives.
    View panel(std::optional<SystemSnapshot> snapshot) {
        return View(MemoryExpandedView{.snapshot = std::move(snapshot)}).environment(preferencesKey, &prefs);
    }
    // The first call creates the host, and later calls hand it a new view. Deferred work runs
    // before the time moves to 2, so that whatever it starts has had time to finish when a test
    // reads the tree.
    void show(std::optional<SystemSnapshot> snapshot) {
        if (!host) host.emplace(panel(snapshot), QSizeF(472, 300));
        else host->show(panel(snapshot));
        host->runDeferred();
        host->live.at(2);
    }
    const RenderTree& tree() const { return host->tree(); }
    // Gives null when the text is not drawn, which the tests also use to prove absence. The
    // pointer leads into the current tree, so look it up again after another show().
    const TextDrawing* drawn(const QString& text) const {
        const RenderNode* node = tree().findText(text);
        return node ? node->text() : nullptr;
    }
};

TEST(MemoryPanelView, WithoutASnapshotItShowsTheFallbacksAndNoBreakdown) {
    MemoryPanel panel;
    panel.show(std::nullopt);
    ASSERT_NE(panel.drawn("Normal"), nullptr);
    EXPECT_EQ(panel.drawn("Normal")->foreground.color, Color::green.resolve(ColorScheme::light));
    EXPECT_NE(panel.drawn("8.00 GB Total"), nullptr);
    EXPECT_EQ(panel.drawn("Wired"), nullptr);
    EXPECT_EQ(panel.drawn("App Memory"), nullptr);
    EXPECT_NE(panel.drawn(text(T::unavailable)), nullptr);
    // The bar is still drawn without data, with a fill of zero width, so the test needs the node
    // itself and not its absence. The last gradient stop carries the level colour.
    const RenderNode* fill = inspect::neonFill(panel.tree());
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->frame.width(), 0.0) << "0 of 1.0";
    EXPECT_EQ(fill->shape()->fill.stops.back().color, Color::green.resolve(ColorScheme::light));
}

TEST(MemoryPanelView, TheLevelColoursWordAndBarAndTheFiguresTakeTheirSizes) {
    MemoryPanel panel;
    // Swap of 1.5 GB is past its limit while 2 / 16 = 0.125 compressed is not, so swap alone makes
    // this Elevated. The wired, compressed, app and swap figures all differ, so each text below
    // can belong to just one of them. The bar fills 8 / 16 of 472 points, which is 236.
    SystemSnapshot s = memory(1, 1.5, 2, 16);
    s.usedMemoryGB = 8;
    s.wiredMemoryGB = 3;
    s.appMemoryGB = 4.25;
    panel.show(s);
    const QColor orange = Color::orange.resolve(ColorScheme::light);
    ASSERT_NE(panel.drawn("Elevated"), nullptr);
    EXPECT_EQ(panel.drawn("Elevated")->foreground.color, orange);
    EXPECT_EQ(panel.drawn("Elevated")->font.size(), 14);
    EXPECT_EQ(inspect::neonFill(panel.tree())->shape()->fill.stops.back().color, orange);
    EXPECT_NEAR(inspect::neonFill(panel.tree())->frame.width(), 236, 1e-6) << "half of the 472-point bar";

    EXPECT_EQ(panel.drawn("3.00 GB")->font.size(), 11) << "wired";
    EXPECT_EQ(panel.drawn("2.00 GB")->font.size(), 11) << "compressed";
    EXPECT_EQ(panel.drawn("4.25 GB")->font.size(), 12) << "app memory";
    EXPECT_EQ(panel.drawn("1.50 GB")->font.size(), 12) << "swap";
    EXPECT_EQ(panel.drawn("3.00 GB")->font.design(), FontDesign::monospaced);

    // The insight shows at once, one line view per piece.
    EXPECT_NE(panel.drawn("Elevated memory pressure."), nullptr);
    // Without swap the level falls back to 1, and the very next snapshot must already replace the
    // sentence.
    s.swapUsedGB = 0;
    panel.show(s);
    EXPECT_NE(panel.drawn("Memory is healthy."), nullptr) << "no confirmation over snapshots";
    EXPECT_EQ(panel.drawn("Elevated memory pressure."), nullptr);
    panel.prefs.setInsightVerbosity(InsightVerbosity::concise);
    panel.show(s);
    EXPECT_NE(panel.drawn("Memory is healthy."), nullptr);
    // The healthy sentence is expected at both verbosities and cannot tell them apart, so this
    // looks for a further line by its opening words.
    EXPECT_EQ(panel.tree().findAll([](const RenderNode& n) { return n.text() && n.text()->text.startsWith("Application demand"); }).size(), 0u);
}

TEST(MemoryDetailList, RatesAreTruncatedWholeMegabytesAndNeverStopTheProgram) {
    struct Case {
        double rate;
        const char* text;
        double dotOpacity;
    };
    // Text and dot follow different rules. 2.9 and -2.9 are cut towards zero to 2 and -2, while
    // the dot is bright for any rate above zero, so 0.4 reads 0 MB/s beside a bright dot. 1e19 is
    // beyond a 64-bit signed integer, where converting a double is undefined in C++, so the text
    // must fall back to 0 first.
    const std::vector<Case> cases = {
        {0, "0 MB/s", 0.4},   {0.4, "0 MB/s", 1.0},  {2.9, "2 MB/s", 1.0},  {100, "100 MB/s", 1.0},
        {-2.9, "-2 MB/s", 0.4}, {nan, "0 MB/s", 0.4}, {inf, "0 MB/s", 1.0}, {-inf, "0 MB/s", 0.4},
        {1e19, "0 MB/s", 1.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MemoryDetailListView::rateText(c.rate), text(c.text)) << c.rate;
        EXPECT_EQ(MemoryDetailListView::rateOpacity(c.rate), c.dotOpacity) << c.rate;
    }
}

TEST(MemoryDetailList, RowsShowCachedFilesInGigabytesAndEachRateWithItsBarDotAndText) {
    // 2048.004 is far past the point where formatGB changes to TB, so the list must use its own
    // format.
    test::DeferredViewHost host(MemoryDetailListView{.cachedFilesGB = 2048.004, .swapReadMBps = 10, .swapWriteMBps = 0},
                                QSizeF(472, 120));
    host.runDeferred();
    host.live.at(2);
    EXPECT_NE(host.tree().findText("2048.00 GB"), nullptr) << "never switched to TB";
    const QColor yellow = Color::yellow.resolve(ColorScheme::light);
    // QColor::rgb() leaves out the alpha, so this finds the bright and the dim dot alike; their
    // opacity is checked afterwards, read before write.
    const auto dots = host.tree().findAll([&](const RenderNode& n) {
        return std::string(n.kind) == "Rectangle" && n.shape() && n.shape()->fill.color.rgb() == yellow.rgb();
    });
    ASSERT_EQ(dots.size(), 2u);
    EXPECT_NEAR(dots[0]->shape()->fill.color.alphaF(), 1.0, 0.01) << "read moves";
    EXPECT_NEAR(dots[1]->shape()->fill.color.alphaF(), 0.4, 0.01) << "write is still";
    EXPECT_EQ(dots[0]->frame.size(), QSizeF(4.5, 4.5));

    const RenderNode* readText = host.tree().findText("10 MB/s");
    const RenderNode* writeText = host.tree().findText("0 MB/s");
    ASSERT_NE(readText, nullptr);
    ASSERT_NE(writeText, nullptr);
    EXPECT_NEAR(readText->frame.right(), 472, 1) << "aligned to the trailing edge";
    // The width limit leaves out a capsule that spans the full 60 points, so the first match is
    // the partly filled bar.
    const auto bars = host.tree().findAll([](const RenderNode& n) {
        return std::string(n.kind) == "Capsule" && n.shape() && n.shape()->fill.kind != Paint::Kind::none &&
               n.frame.height() == 4 && n.frame.width() < 60;
    });
    ASSERT_FALSE(bars.empty());
    EXPECT_NEAR(bars.front()->frame.width(), 30, 1e-6) << "10 MB/s fills half of the 60-point bar";
}

}  // namespace
}  // namespace velvane::dashboard
