/*
 * Pins down the small helpers behind the dashboard's figures and texts: turning doubles into whole
 * numbers and fixed decimals, cutting insight texts, delaying a changed text, and choosing fill
 * colours. The number and colour tests run tables of edge cases, with NaN and infinity among them.
 * The StableVerbalText tests work as sequences instead, since each update depends on the candidate
 * and count left by the one before.
 */
#include <gtest/gtest.h>

#include <QString>

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "dashboard/InsightText.h"
#include "dashboard/NumberFormat.h"
#include "dashboard/gauges/DashboardColors.h"
#include "support/CommaDecimalLocale.h"

namespace velvane::dashboard {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(WholeNumber, TruncatesAndTurnsWhatDoesNotFitIntoZero) {
    struct Case {
        double figure;
        std::int64_t shown;
    };
    // The limits are those of a 64-bit integer: 9.2e18 still fits below about 9.22e18, while
    // 9.3e18 does not and gives 0. The last figure is exactly -2^63, the lowest value that fits,
    // so it must be kept.
    const std::vector<Case> cases = {
        {42.9, 42},  {-42.9, -42}, {-0.0, 0},  {0.99, 0}, {nan, 0}, {inf, 0}, {-inf, 0},
        {9.3e18, 0}, {-9.3e18, 0}, {9.2e18, 9200000000000000000}, {-9223372036854775808.0, INT64_MIN},
    };
    for (const Case& c : cases) EXPECT_EQ(wholeNumber(c.figure), c.shown) << c.figure;
}

TEST(FormatFixed, PrintsAsTheCFormatDoesWithoutAMinusZeroOrNonFiniteText) {
    struct Case {
        double figure;
        int decimals;
        const char* text;
    };
    // The sign goes when the rounded result is zero, not when the figure is small: -0.4 without
    // decimals gives 0, but -0.6 rounds to -1. 0.125 and 2.5 are exact in binary and lie halfway,
    // so they go to the even digit, 0.12 and 2, while 3.5 goes to 4. Non-finite figures print as
    // zero with the requested decimals.
    const std::vector<Case> cases = {
        {12.345678, 2, "12.35"}, {12.3, 1, "12.3"},     {0, 2, "0.00"},      {1536.0 / 1024, 2, "1.50"},
        {1234567.891, 1, "1234567.9"}, {99.999, 2, "100.00"}, {-3.14159, 2, "-3.14"},
        {-0.001, 2, "0.00"},     {-0.0, 1, "0.0"},       {-0.4, 0, "0"},      {-0.6, 0, "-1"},
        {nan, 2, "0.00"},        {inf, 1, "0.0"},        {-inf, 0, "0"},      {0.125, 2, "0.12"},
        {2.5, 0, "2"},           {3.5, 0, "4"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatFixed(c.figure, c.decimals), QString::fromLatin1(c.text)) << c.figure;
}

TEST(FormatFixed, KeepsTheFullStopUnderADecimalCommaLocale) {
    test::CommaDecimalLocale comma;
    if (!comma.active()) GTEST_SKIP() << "localedef could not make a decimal-comma locale";
    char cLibrary[32];
    std::snprintf(cLibrary, sizeof cLibrary, "%.2f", 12.34);
    // Proves that the locale is in force; otherwise the checks below could pass without testing
    // anything.
    ASSERT_STREQ(cLibrary, "12,34") << "the C library now writes a decimal comma";
    EXPECT_EQ(formatFixed(12.34, 2), "12.34");
    EXPECT_EQ(formatFixed(1234567.5, 1), "1234567.5") << "no grouping";
    // Under this locale the C format gives -0,0, so dropping the minus must not depend on finding
    // a full stop.
    EXPECT_EQ(formatFixed(-0.01, 1), "0.0");
}

TEST(InsightText, PiecesDropEmptyLinesAndTheConciseCutKeepsTheHeadline) {
    EXPECT_EQ(insightPieces("Memory is healthy.\nApps have room."),
              (QStringList{"Memory is healthy.", "Apps have room."}));
    // Newlines at the start, in a row or at the end would each leave an empty piece if the split
    // were kept as it is.
    EXPECT_EQ(insightPieces("\n\nHeadline.\n\n\nDetail.\n"), (QStringList{"Headline.", "Detail."}));
    EXPECT_TRUE(insightPieces("").isEmpty());
    EXPECT_EQ(conciseCut("Critical CPU load.\nEvery core is busy."), "Critical CPU load.");
    // The cut takes the first line that has text, not whatever stands before the first newline,
    // which would be empty here.
    EXPECT_EQ(conciseCut("\nHeadline after a blank line.\nDetail."), "Headline after a blank line.");
    EXPECT_EQ(conciseCut("One line only."), "One line only.");
    EXPECT_EQ(conciseCut("\n\n"), "");
    EXPECT_EQ(conciseCut(""), "");
}

// Feeds texts one snapshot at a time and records what is on screen after each.
std::vector<QString> shownAfterEach(StableVerbalText& text, const std::vector<QString>& computed) {
    std::vector<QString> shown;
    for (const QString& t : computed) {
        // The update comes before the reading, so a text that reaches its third snapshot is
        // recorded as shown on that same one.
        text.update(t);
        shown.push_back(text.shown(t));
    }
    return shown;
}

TEST(StableVerbalText, ANewTextShowsOnTheThirdSnapshotInARow) {
    StableVerbalText text;
    text.adopt("A");
    // B counts 1 and 2 while A stays, becomes the shown text on the third, and the fourth merely
    // repeats it. The candidate is then cleared, as the next two checks show.
    EXPECT_EQ(shownAfterEach(text, {"B", "B", "B", "B"}), (std::vector<QString>{"A", "A", "B", "B"}));
    EXPECT_EQ(text.candidateVerbalText, "");
    EXPECT_EQ(text.candidateTicks, 0);
}

TEST(StableVerbalText, AReturnToTheShownTextOrAnotherTextStartsTheCountAgain) {
    StableVerbalText text;
    text.adopt("A");
    EXPECT_EQ(shownAfterEach(text, {"B", "B", "A", "B", "B"}), (std::vector<QString>(5, "A")));
    EXPECT_EQ(text.candidateVerbalText, "B");
    EXPECT_EQ(text.candidateTicks, 2);
    // Continues with B at 2 from the run above. C takes over as candidate with 1, then B starts
    // afresh and ends at 2; had its old count survived, the first B here would have shown.
    EXPECT_EQ(shownAfterEach(text, {"C", "B", "B"}), (std::vector<QString>(3, "A")));
    EXPECT_EQ(text.candidateTicks, 2) << "C broke B's run";
}

TEST(StableVerbalText, BeforeAnythingIsStableTheCurrentTextShowsAndAppearanceKeepsTheCandidate) {
    StableVerbalText text;
    // With nothing adopted or confirmed yet, shown hands back its argument; once a text is stable
    // the argument no longer matters, as the check with C shows.
    EXPECT_EQ(text.shown("now"), "now");
    text.update("B");
    text.update("B");
    // adopt replaces the shown text but leaves B and its count of 2, so a single further B is
    // enough to show it.
    text.adopt("C");
    EXPECT_EQ(text.shown("anything"), "C");
    EXPECT_EQ(text.candidateVerbalText, "B");
    EXPECT_EQ(text.candidateTicks, 2);
    text.update("B");
    EXPECT_EQ(text.shown("B"), "B") << "the count went on across the appearance";
}

TEST(DashboardColors, CapacityBandsAndTheBootVolumeRule) {
    struct Case {
        double fraction;
        ui::Color color;
    };
    // Each band includes its lower limit: 0.7 is already yellow, 0.85 orange and 0.95 red.
    // Fractions below 0 stay green, and NaN and infinity come out red rather than looking like
    // free space.
    const std::vector<Case> cases = {
        {-0.5, ui::Color::green}, {0, ui::Color::green},     {0.6999, ui::Color::green}, {0.7, ui::Color::yellow},
        {0.8499, ui::Color::yellow}, {0.85, ui::Color::orange}, {0.9499, ui::Color::orange}, {0.95, ui::Color::red},
        {1.5, ui::Color::red},    {nan, ui::Color::red},     {inf, ui::Color::red},
    };
    for (const Case& c : cases) EXPECT_EQ(capacityFillColor(c.fraction), c.color) << c.fraction;

    // Exactly 10 already belongs to orange. At 30 the rule gives no colour at all, so the caller
    // has to supply its own.
    EXPECT_EQ(bootVolumeFreeSpaceColor(9.5), ui::Color::red);
    EXPECT_EQ(bootVolumeFreeSpaceColor(10), ui::Color::orange);
    EXPECT_EQ(bootVolumeFreeSpaceColor(25), ui::Color::orange);
    EXPECT_EQ(bootVolumeFreeSpaceColor(30), std::nullopt);
    EXPECT_EQ(neutralDotColor, ui::Color::primary.opacity(0.5));
}

}  // namespace
}  // namespace velvane::dashboard
