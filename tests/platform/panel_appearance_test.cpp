/*
 * Checks how the panel is judged dark or light from up to four hints. Two of them are prepared by
 * functions tested here on their own: the mean lightness of the panel's pixels and the foreground
 * colour that the tray publishes as a list of numbers. Both come back empty when they can't be
 * had, and panelAppearance() then falls to the next hint, down to the desktop's name and the
 * application's palette. The tables hold one situation per row, and the row's text names it when a
 * check fails.
 */
#include "platform/desktop/PanelAppearance.h"

#include <gtest/gtest.h>

#include <vector>

namespace velvane::platform {
namespace {

// Gives failures a readable word in place of an enum value. EXPECT_EQ compares const char* by
// address, so both sides of a comparison have to come from this function; against a literal, use
// EXPECT_STREQ.
const char* nameOf(Appearance appearance) { return appearance == Appearance::dark ? "dark" : "light"; }

TEST(PanelAppearanceTest, ThePanelsPixelsThenTheTraysForegroundThenTheDesktopThenThePaletteDecide) {
    const QColor white(255, 255, 255);
    const QColor paleGrey(0xDD, 0xDD, 0xDD);
    const QColor black(0, 0, 0);
    const QColor darkGrey(0x33, 0x33, 0x33);
    // An empty optional means that no pixels were read, which differs from 0.0, a black panel.
    const std::optional<double> nothingDrawn;
    const double darkPanel = 0.12;
    const double lightPanel = 0.95;
    // Close to the middle, and so too weak to overrule published colours: with white text the
    // panel counts as dark. Without colours it still decides, and 0.52 falls on the light side
    // even with a dark palette.
    const double midGrey = 0.52;
    struct Case {
        const char* what;
        std::optional<QColor> foreground;
        std::optional<double> drawn;
        const char* currentDesktop;
        Appearance application;
        Appearance expected;
    };
    // Where pixels, colours or GNOME decide, the palette is set to the opposite of the expected
    // result, so a fall through to the palette can't pass unnoticed. A light foreground means a
    // dark panel and the other way round. The desktop is a list split at colons: "ubuntu:GNOME"
    // counts as GNOME Shell, "GNOME-Flashback:GNOME" does not although GNOME is in it, and
    // "NOTGNOME" is no match because whole names are compared.
    const Case cases[] = {
        {"white text on the panel", white, nothingDrawn, "XFCE", Appearance::light, Appearance::dark},
        {"pale text on the panel", paleGrey, nothingDrawn, "MATE", Appearance::light, Appearance::dark},
        {"black text on the panel", black, nothingDrawn, "XFCE", Appearance::dark, Appearance::light},
        {"dark grey text on the panel", darkGrey, nothingDrawn, "MATE", Appearance::dark, Appearance::light},
        {"the tray's colours win over GNOME", black, nothingDrawn, "GNOME", Appearance::dark, Appearance::light},
        {"colours and pixels agree", white, darkPanel, "XFCE", Appearance::light, Appearance::dark},
        {"stale colours: white text published, the panel turned light", white, lightPanel, "XFCE",
         Appearance::dark, Appearance::light},
        {"stale colours: black text published, the panel turned dark", black, darkPanel, "XFCE", Appearance::light,
         Appearance::dark},
        {"a mid grey panel is left to the colours", white, midGrey, "XFCE", Appearance::light, Appearance::dark},
        {"a mid grey panel without colours", std::nullopt, midGrey, "", Appearance::dark, Appearance::light},
        {"a dark panel that publishes nothing", std::nullopt, darkPanel, "", Appearance::light, Appearance::dark},
        {"a light panel that publishes nothing", std::nullopt, lightPanel, "", Appearance::dark, Appearance::light},
        {"pixels win over the GNOME guess", std::nullopt, lightPanel, "GNOME", Appearance::dark, Appearance::light},
        {"GNOME Shell's top bar", std::nullopt, nothingDrawn, "GNOME", Appearance::light, Appearance::dark},
        {"GNOME Shell under a distribution's name", std::nullopt, nothingDrawn, "ubuntu:GNOME", Appearance::light,
         Appearance::dark},
        {"GNOME Flashback's panel follows the theme", std::nullopt, nothingDrawn, "GNOME-Flashback:GNOME",
         Appearance::light, Appearance::light},
        {"another desktop with a light palette", std::nullopt, nothingDrawn, "XFCE", Appearance::light,
         Appearance::light},
        {"another desktop with a dark palette", std::nullopt, nothingDrawn, "KDE", Appearance::dark, Appearance::dark},
        {"no desktop named, light palette", std::nullopt, nothingDrawn, "", Appearance::light, Appearance::light},
        {"a name that only contains GNOME", std::nullopt, nothingDrawn, "NOTGNOME", Appearance::light,
         Appearance::light},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nameOf(panelAppearance(c.foreground, c.drawn, c.currentDesktop, c.application)),
                  nameOf(c.expected))
            << c.what;
    }
}

TEST(PanelAppearanceTest, ThePanelsPixelsAreJudgedByTheirMeanLightness) {
    // Makes an image with one column for each colour, three pixels high, so each colour has the
    // same weight in the mean.
    auto filled = [](std::initializer_list<QColor> colours) {
        QImage image(static_cast<int>(colours.size()), 3, QImage::Format_RGB32);
        int x = 0;
        for (const QColor& colour : colours) {
            for (int y = 0; y < image.height(); ++y) image.setPixel(x, y, colour.rgb());
            ++x;
        }
        return image;
    };
    struct Case {
        const char* what;
        QImage pixels;
        std::optional<Appearance> expected;
    };
    // The mean has to hold against a few odd pixels. Three columns of 0x22 (34) and a white one
    // average (3 * 34 + 255) / 4, about 89 of 255, still dark; three of 0xee (238) and a black one
    // give about 179, still light. An empty image must give no value, as 0 would pass for a black
    // panel.
    const Case cases[] = {
        {"tint2's default dark grey", filled({QColor(0x1a, 0x1a, 0x1a)}), Appearance::dark},
        {"Adwaita's light panel", filled({QColor(0xf6, 0xf5, 0xf4)}), Appearance::light},
        {"a dark panel with a bright separator", filled({QColor(0x22, 0x22, 0x22), QColor(0x22, 0x22, 0x22),
                                                         QColor(0x22, 0x22, 0x22), Qt::white}),
         Appearance::dark},
        {"a light panel with a dark border", filled({QColor(0xee, 0xee, 0xee), QColor(0xee, 0xee, 0xee),
                                                     QColor(0xee, 0xee, 0xee), Qt::black}),
         Appearance::light},
        {"a saturated blue panel", filled({QColor(0x10, 0x30, 0x90)}), Appearance::dark},
        {"nothing read", QImage(), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto lightness = panelPixelsLightness(c.pixels);
        // Stops the test before *c.expected is read in a row that expects nothing.
        ASSERT_EQ(lightness.has_value(), c.expected.has_value()) << c.what;
        if (lightness) {
            // Colours and desktop are left out and the palette is light, so a dark result can come
            // from the pixels alone.
            EXPECT_EQ(nameOf(panelAppearance(std::nullopt, lightness, "", Appearance::light)), nameOf(*c.expected))
                << c.what;
        }
    }
}

TEST(PanelAppearanceTest, TheForegroundIsTheFirstOfTheTwelveCardinals) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> cardinals;
        std::optional<QColor> expected;
    };
    // Nine values for the other colours, which with the three channels of the foreground make the
    // twelve that are required.
    const std::vector<std::uint32_t> rest(9, 0x8000);
    auto withForeground = [&](std::uint32_t r, std::uint32_t g, std::uint32_t b) {
        std::vector<std::uint32_t> cardinals{r, g, b};
        cardinals.insert(cardinals.end(), rest.begin(), rest.end());
        return cardinals;
    };
    std::vector<std::uint32_t> longer = withForeground(0xFFFF, 0, 0);
    // Too large for a channel, so the list would be refused if this thirteenth value were looked
    // at.
    longer.push_back(0xDEADBEEF);
    // Fewer than twelve values give no colour, even when the foreground's three are there. Each of
    // the twelve must fit in 16 bits: 0xFFFF is the largest allowed, 0x10000 the first refused.
    // The row with 0x1000, 0x8000 and 0xF000 uses three different channels so that swapped ones
    // show.
    const Case cases[] = {
        {"white", withForeground(0xFFFF, 0xFFFF, 0xFFFF), QColor::fromRgba64(0xFFFF, 0xFFFF, 0xFFFF)},
        {"channels in order", withForeground(0x1000, 0x8000, 0xF000), QColor::fromRgba64(0x1000, 0x8000, 0xF000)},
        {"values past the twelfth are not read", longer, QColor::fromRgba64(0xFFFF, 0, 0)},
        {"none", {}, std::nullopt},
        {"eleven", std::vector<std::uint32_t>(11, 0xFFFF), std::nullopt},
        {"the foreground alone", {0xFFFF, 0xFFFF, 0xFFFF}, std::nullopt},
        {"a foreground channel past 16 bits", withForeground(0x10000, 0, 0), std::nullopt},
        {"another colour's channel past 16 bits",
         [&] {
             auto cardinals = withForeground(0, 0, 0);
             // Index 11 is the last of the twelve. The foreground itself is a valid black here,
             // yet one bad value elsewhere makes the whole list unusable.
             cardinals[11] = 0xFFFFFFFF;
             return cardinals;
         }(),
         std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<QColor> foreground = trayForegroundColor(c.cardinals);
        ASSERT_EQ(foreground.has_value(), c.expected.has_value()) << c.what;
        if (foreground) {
            // Compared with 16 bits per channel, since 8-bit values would hide a loss of the lower
            // half.
            EXPECT_EQ(foreground->rgba64(), c.expected->rgba64()) << c.what;
        }
    }
}

}  // namespace
}  // namespace velvane::platform
