/*
 * Decides whether a panel counts as light or dark. currentPanelAppearance gathers the evidence
 * (the tray's foreground colour, the lightness drawn around a docked icon, the desktop's name) and
 * panelAppearance weighs it in a fixed order. The other functions turn raw cardinals, pixels and
 * the desktop list into that evidence, and an empty optional means that a source has nothing to
 * say.
 */
#include "platform/desktop/PanelAppearance.h"

#include "platform/desktop/X11SystemTray.h"

#include <cmath>
#include <cstdlib>

namespace velvane::platform {
namespace {

constexpr std::size_t trayColorsLength = 12;
constexpr std::uint32_t channelMax = 0xFFFF;

bool isGnomeShell(std::string_view currentDesktop) {
    bool gnome = false;
    while (!currentDesktop.empty()) {
        const std::size_t colon = currentDesktop.find(':');
        const std::string_view name = currentDesktop.substr(0, colon);
        // GNOME Flashback names GNOME too, but its panel is drawn in the application theme.
        if (name == "GNOME-Flashback") return false;
        // The loop can't stop at this match: in "GNOME:GNOME-Flashback" the second name still has
        // to turn the answer to false.
        if (name == "GNOME") gnome = true;
        currentDesktop = colon == std::string_view::npos ? std::string_view() : currentDesktop.substr(colon + 1);
    }
    return gnome;
}

}  // namespace

std::optional<QColor> trayForegroundColor(std::span<const std::uint32_t> cardinals) {
    if (cardinals.size() < trayColorsLength) return std::nullopt;
    // All twelve values are checked although three are used; without the check, the casts below
    // would cut 0x10000 down to 0.
    for (std::uint32_t value : cardinals.first(trayColorsLength)) {
        if (value > channelMax) return std::nullopt;
    }
    return QColor::fromRgba64(static_cast<quint16>(cardinals[0]), static_cast<quint16>(cardinals[1]),
                              static_cast<quint16>(cardinals[2]));
}

std::optional<double> panelPixelsLightness(const QImage& pixels) {
    if (pixels.isNull() || pixels.width() * pixels.height() == 0) return std::nullopt;
    double lightness = 0;
    for (int y = 0; y < pixels.height(); ++y) {
        for (int x = 0; x < pixels.width(); ++x) lightness += QColor(pixels.pixel(x, y)).lightnessF();
    }
    return lightness / (pixels.width() * pixels.height());
}

Appearance panelAppearance(std::optional<QColor> trayForeground, std::optional<double> drawnLightness,
                           std::string_view currentDesktop, Appearance application) {
    // Mid greys are left to the tray's colours, where it publishes them.
    constexpr double clearly = 0.1;
    // A drawn lightness of 0.45 is within 0.1 of the middle, so a tray foreground of lightness 0.9
    // decides and gives dark. Without a tray colour, 0.45 is used after all and gives dark by
    // itself.
    if (drawnLightness && (!trayForeground || std::abs(*drawnLightness - 0.5) >= clearly)) {
        return *drawnLightness < 0.5 ? Appearance::dark : Appearance::light;
    }
    if (trayForeground) return trayForeground->lightnessF() >= 0.5 ? Appearance::dark : Appearance::light;
    if (isGnomeShell(currentDesktop)) return Appearance::dark;
    return application;
}

Appearance currentPanelAppearance(std::optional<std::uint32_t> dockedIcon) {
    const char* currentDesktop = std::getenv("XDG_CURRENT_DESKTOP");
    X11SystemTray* tray = X11SystemTray::instance();
    std::optional<QColor> foreground;
    std::optional<double> drawn;
    if (tray) {
        foreground = tray->foreground();
        if (dockedIcon) drawn = tray->lightnessAround(*dockedIcon);
    }
    // A string_view must not be built from a null pointer, so an unset variable becomes an empty
    // list.
    return panelAppearance(foreground, drawn, currentDesktop ? currentDesktop : "", applicationAppearance());
}

}  // namespace velvane::platform
