// Measuring texts with the fonts that draw them.
#include "support/ViewLayoutSupport.h"

#include <QFontMetricsF>

using namespace velvane::ui;
using namespace velvane::ui::test;

namespace {

// The defaults ask for the ideal size: no limit on the width, and a `maxLines` of 0 for as many
// lines as the text needs.
TextMeasurement measure(const QString& text, double width = infinity, int maxLines = 0, Font font = Font::system(13)) {
    return QtTextMeasurer::shared().measure(TextRequest{text, font, width, maxLines, 0});
}

TEST(QtTextMeasurer, TheIdealSizeIsOneLineAsWideAsTheText) {
    const QString text = "System is operating optimally";
    const TextMeasurement m = measure(text);
    // Stops the test unless there is one line, as the comparison with a single-line advance below
    // supposes.
    ASSERT_EQ(m.lines.size(), 1u);
    EXPECT_NEAR(m.size.width(), QFontMetricsF(Font::system(13).toQFont()).horizontalAdvance(text), 0.5);
    EXPECT_DOUBLE_EQ(m.size.height(), m.lineHeight);
    EXPECT_GT(m.lineHeight, 13);
}

TEST(QtTextMeasurer, WrapsAtWordsWithinTheWidth) {
    const QString text = "System is operating optimally within comfortable parameters.";
    // Widths are taken as shares of the measured ideal, not as fixed numbers, so the text has to
    // wrap whatever font is installed.
    const double ideal = measure(text).size.width();
    for (double fraction : {0.8, 0.5, 0.3}) {
        SCOPED_TRACE(fraction);
        const double width = ideal * fraction;
        const TextMeasurement m = measure(text, width);
        EXPECT_GE(m.lines.size(), 2u);
        // The 0.01 allows for rounding in the sums of glyph advances.
        EXPECT_LE(m.size.width(), width + 0.01);
        QStringList words;
        for (const TextLine& line : m.lines) {
            EXPECT_LE(line.width, width + 0.01);
            // Empty parts are skipped because a wrapped line may keep the space it broke at. A
            // word split across two lines would become two entries and spoil the comparison below.
            words += line.text.split(' ', Qt::SkipEmptyParts);
        }
        EXPECT_EQ(words.join(' '), text) << "every word is kept, none is cut";
        EXPECT_DOUBLE_EQ(m.size.height(), double(m.lines.size()) * m.lineHeight);
    }
}

TEST(QtTextMeasurer, LineBreaksAndLineLimits) {
    const TextMeasurement broken = measure("Thermal limit reached.\nInternal temperatures are high.");
    ASSERT_EQ(broken.lines.size(), 2u);
    EXPECT_EQ(broken.lines[0].text, "Thermal limit reached.");

    const QString text = "Background work runs on the efficiency cores, which keeps the machine cool and quiet.";
    const TextMeasurement one = measure(text, 150, 1);
    ASSERT_EQ(one.lines.size(), 1u);
    EXPECT_TRUE(one.truncated);
    EXPECT_TRUE(one.lines[0].text.endsWith(QChar(0x2026)));
    // The ellipsis (U+2026) counts towards the width, so the text must be cut early enough to
    // leave room for it.
    EXPECT_LE(one.lines[0].width, 150.01);

    // The width is unlimited here, so it is the line limit alone that cuts. The first line fits
    // whole and still gets an ellipsis, as a sign that a second one was dropped.
    const TextMeasurement cutAtBreak = measure("Fully charged.\nOn power.", infinity, 1);
    ASSERT_EQ(cutAtBreak.lines.size(), 1u);
    EXPECT_EQ(cutAtBreak.lines[0].text, QString("Fully charged.") + QChar(0x2026));
}

TEST(QtTextMeasurer, WeightAndDesignReachTheFont) {
    const QString text = "Velvane 1234";
    EXPECT_GT(measure(text, infinity, 0, Font::system(13, Weight::bold)).size.width(), measure(text).size.width());
    const QFontMetricsF mono(Font::system(12, Weight::regular, FontDesign::monospaced).toQFont());
    // `i` and `W` are about the narrowest and widest letters, so equal advances show a fixed
    // pitch.
    EXPECT_DOUBLE_EQ(mono.horizontalAdvance(QLatin1Char('i')), mono.horizontalAdvance(QLatin1Char('W')));
    const QFontMetricsF standard(Font::system(12).toQFont());
    // The counterpart: the standard design must be proportional, or the equality above would not
    // show that the design had any effect.
    EXPECT_LT(standard.horizontalAdvance(QLatin1Char('i')), standard.horizontalAdvance(QLatin1Char('W')));
    EXPECT_GT(measure(text, infinity, 0, Font::system(20)).lineHeight, measure(text).lineHeight);
}

TEST(QtTextMeasurer, OfferedItsOwnWidthATextStaysOnOneLine) {
    for (const char* text : {"Disk", "Impact", "Battery Temperature", "RAM", "WWW", "fff"}) {
        for (const Font& font : {Font::system(9, Weight::bold), Font::system(13), Font::system(11, Weight::medium, FontDesign::monospaced)}) {
            SCOPED_TRACE(text);
            const double ideal = measure(text, infinity, 0, font).size.width();
            // Layout may offer a text the very width it asked for. If that width were rounded down
            // even slightly, "Battery Temperature" would break at its space into two lines.
            const TextMeasurement again = measure(text, ideal, 0, font);
            EXPECT_EQ(again.lines.size(), 1u);
            // Exact equality, so that measuring again and again does not let the size drift.
            EXPECT_DOUBLE_EQ(again.size.width(), ideal);
        }
    }
}

TEST(QtTextMeasurer, DigitsTakeEqualAdvancesWhereTheyAreAskedToBeMonospaced) {
    const Font figures = Font::system(13, Weight::medium, FontDesign::monospaced).monospacedDigit();
    // The strings have the same length and differ only in their digits, so a difference in width
    // could come only from the digit advances.
    EXPECT_DOUBLE_EQ(measure("11.11", infinity, 0, figures).size.width(), measure("88.88", infinity, 0, figures).size.width());
}

} // namespace
