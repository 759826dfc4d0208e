#include "platform/desktop/PanelAppearance.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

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
        if (name == "GNOME") gnome = true;
        currentDesktop = colon == std::string_view::npos ? std::string_view() : currentDesktop.substr(colon + 1);
    }
    return gnome;
}

xcb_atom_t internAtom(xcb_connection_t* connection, std::string_view name) {
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.data());
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> reply(
        xcb_intern_atom_reply(connection, cookie, nullptr), &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The foreground published by the tray manager of the default screen, on Qt's own X connection;
// none off X11, without a tray manager or without the property.
std::optional<QColor> publishedTrayForeground() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection()) return std::nullopt;
    xcb_connection_t* connection = x11->connection();
    char* host = nullptr;
    int display = 0;
    int screen = 0;
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0) screen = 0;
    std::free(host);

    const xcb_atom_t selection = internAtom(connection, "_NET_SYSTEM_TRAY_S" + std::to_string(screen));
    const xcb_atom_t colors = internAtom(connection, "_NET_SYSTEM_TRAY_COLORS");
    if (selection == XCB_ATOM_NONE || colors == XCB_ATOM_NONE) return std::nullopt;
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr),
        &std::free);
    if (!owner || owner->owner == XCB_WINDOW_NONE) return std::nullopt;
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> property(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, owner->owner, colors, XCB_ATOM_CARDINAL, 0,
                                                trayColorsLength),
                               nullptr),
        &std::free);
    if (!property || property->format != 32) return std::nullopt;
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(property.get()));
    const auto count = static_cast<std::size_t>(xcb_get_property_value_length(property.get())) / 4;
    return trayForegroundColor(std::span(values, count));
}

}  // namespace

std::optional<QColor> trayForegroundColor(std::span<const std::uint32_t> cardinals) {
    if (cardinals.size() < trayColorsLength) return std::nullopt;
    for (std::uint32_t value : cardinals.first(trayColorsLength)) {
        if (value > channelMax) return std::nullopt;
    }
    return QColor::fromRgba64(static_cast<quint16>(cardinals[0]), static_cast<quint16>(cardinals[1]),
                              static_cast<quint16>(cardinals[2]));
}

Appearance panelAppearance(std::optional<QColor> trayForeground, std::string_view currentDesktop,
                           Appearance application) {
    if (trayForeground) return trayForeground->lightnessF() >= 0.5 ? Appearance::dark : Appearance::light;
    if (isGnomeShell(currentDesktop)) return Appearance::dark;
    return application;
}

Appearance currentPanelAppearance() {
    const char* currentDesktop = std::getenv("XDG_CURRENT_DESKTOP");
    return panelAppearance(publishedTrayForeground(), currentDesktop ? currentDesktop : "",
                           applicationAppearance());
}

}  // namespace velvane::platform
