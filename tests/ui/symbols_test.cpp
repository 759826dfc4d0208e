// Symbols by name: each name the views use has a glyph of the icon font; unknown names draw nothing.
#include "support/ViewLayoutSupport.h"

#include "ui/Symbols.h"

#include <QFontMetricsF>

using namespace velvane::ui;
using namespace velvane::ui::test;

namespace {

// The test below covers just the names in this list, so a name newly used by a view has to be
// added here to be checked.
const char* const usedNames[] = {
    "cpu", "memorychip", "internaldrive", "bolt.circle", "bolt.circle.fill", "bolt.fill", "leaf.fill", "pin", "pin.fill",
    "gearshape", "info.circle", "eject.fill", "externaldrive.fill", "thermometer.medium", "laptopcomputer",
    "desktopcomputer", "macmini", "macpro.gen3.fill", "applelogo", "eye", "lock.shield",
};

TEST(Symbols, EveryNameTheViewsUseHasAGlyphInTheFont) {
    // Qt substitutes another font for a missing one, so the glyph checks below would mean nothing
    // without this one.
    ASSERT_TRUE(symbolFontAvailable()) << "the icon font package is installed by scripts/install-deps";
    const QFontMetricsF metrics(symbolFont(24));
    for (const char* name : usedNames) {
        SCOPED_TRACE(name);
        const auto glyph = symbolGlyph(name);
        // Stops here on a missing glyph, because the next line dereferences the optional.
        ASSERT_TRUE(glyph.has_value());
        // The UCS-4 query takes a whole code point, including those that do not fit into a single
        // QChar.
        EXPECT_TRUE(metrics.inFontUcs4(glyph->codepoint));
    }
}

TEST(Symbols, StatesOfOneSymbolLookDifferent) {
    const std::pair<const char*, const char*> pairs[] = {
        {"pin", "pin.fill"}, {"bolt.circle", "bolt.circle.fill"}, {"bolt.circle.fill", "bolt.fill"}, {"cpu", "memorychip"},
        {"internaldrive", "externaldrive.fill"}, {"laptopcomputer", "desktopcomputer"}, {"desktopcomputer", "macmini"},
    };
    for (const auto& [a, b] : pairs) {
        SCOPED_TRACE(std::string(a) + " / " + b);
        // Comparing pixels instead of code points also catches two different code points that are
        // drawn alike.
        const QImage imageA = renderToImage(Image::system(a).font(Font::system(20)), 2);
        const QImage imageB = renderToImage(Image::system(b).font(Font::system(20)), 2);
        EXPECT_NE(imageA, imageB);
    }
}

TEST(Symbols, ASymbolTakesASquareForItsFontAndDrawsInTheForeground) {
    const RenderTree tree = lay(Image::system("cpu").font(Font::system(20)).foregroundColor(Color::green));
    EXPECT_EQ(tree.size(), QSizeF(24, 24));
    const QImage image = renderToImage(tree, 2);
    int green = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The limits are loose so that shades near the asked green count, while faint edge
            // pixels do not.
            if (c.alpha() > 200 && c.green() > 150 && c.red() < 120) ++green;
        }
    }
    // A floor that shows the glyph was painted, not a measure of its area.
    EXPECT_GT(green, 50);
}

TEST(Symbols, AnUnknownNameDrawsNothingAndSaysNothing) {
    EXPECT_FALSE(symbolGlyph("no.such.symbol").has_value());
    // Capturing begins before both the layout and the drawing, so a warning from either would be
    // seen.
    testing::internal::CaptureStderr();
    const RenderTree tree = lay(HStack({.spacing = 0}, {Image::system("no.such.symbol").font(Font::system(20)), box("b", 4, 4)}));
    // The frame gives the image an area of its own to inspect, since the symbol takes no space.
    const QImage image = renderToImage(Image::system("no.such.symbol").frame(20, 20), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // With zero spacing, the x of `b` equals the width taken by the symbol before it.
    EXPECT_EQ(frameOf(tree, "b").x(), 0) << "the unknown symbol takes no space";
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) ASSERT_EQ(image.pixelColor(x, y).alpha(), 0);
    }
}

} // namespace
