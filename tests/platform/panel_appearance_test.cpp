#include "platform/desktop/PanelAppearance.h"

#include <gtest/gtest.h>

#include <vector>

namespace velvane::platform {
namespace {

const char* nameOf(Appearance appearance) { return appearance == Appearance::dark ? "dark" : "light"; }

TEST(PanelAppearanceTest, TheTraysForegroundThenTheDesktopThenThePaletteDecide) {
    const QColor white(255, 255, 255);
    const QColor paleGrey(0xDD, 0xDD, 0xDD);
    const QColor black(0, 0, 0);
    const QColor darkGrey(0x33, 0x33, 0x33);
    struct Case {
        const char* what;
        std::optional<QColor> foreground;
        const char* currentDesktop;
        Appearance application;
        Appearance expected;
    };
    const Case cases[] = {
        {"white text on the panel", white, "XFCE", Appearance::light, Appearance::dark},
        {"pale text on the panel", paleGrey, "MATE", Appearance::light, Appearance::dark},
        {"black text on the panel", black, "XFCE", Appearance::dark, Appearance::light},
        {"dark grey text on the panel", darkGrey, "MATE", Appearance::dark, Appearance::light},
        {"the tray's colours win over GNOME", black, "GNOME", Appearance::dark, Appearance::light},
        {"GNOME Shell's top bar", std::nullopt, "GNOME", Appearance::light, Appearance::dark},
        {"GNOME Shell under a distribution's name", std::nullopt, "ubuntu:GNOME", Appearance::light,
         Appearance::dark},
        {"GNOME Flashback's panel follows the theme", std::nullopt, "GNOME-Flashback:GNOME", Appearance::light,
         Appearance::light},
        {"another desktop with a light palette", std::nullopt, "XFCE", Appearance::light, Appearance::light},
        {"another desktop with a dark palette", std::nullopt, "KDE", Appearance::dark, Appearance::dark},
        {"no desktop named, light palette", std::nullopt, "", Appearance::light, Appearance::light},
        {"a name that only contains GNOME", std::nullopt, "NOTGNOME", Appearance::light, Appearance::light},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nameOf(panelAppearance(c.foreground, c.currentDesktop, c.application)), nameOf(c.expected))
            << c.what;
    }
}

TEST(PanelAppearanceTest, TheForegroundIsTheFirstOfTheTwelveCardinals) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> cardinals;
        std::optional<QColor> expected;
    };
    const std::vector<std::uint32_t> rest(9, 0x8000);
    auto withForeground = [&](std::uint32_t r, std::uint32_t g, std::uint32_t b) {
        std::vector<std::uint32_t> cardinals{r, g, b};
        cardinals.insert(cardinals.end(), rest.begin(), rest.end());
        return cardinals;
    };
    std::vector<std::uint32_t> longer = withForeground(0xFFFF, 0, 0);
    longer.push_back(0xDEADBEEF);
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
             cardinals[11] = 0xFFFFFFFF;
             return cardinals;
         }(),
         std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<QColor> foreground = trayForegroundColor(c.cardinals);
        ASSERT_EQ(foreground.has_value(), c.expected.has_value()) << c.what;
        if (foreground) {
            EXPECT_EQ(foreground->rgba64(), c.expected->rgba64()) << c.what;
        }
    }
}

}  // namespace
}  // namespace velvane::platform
