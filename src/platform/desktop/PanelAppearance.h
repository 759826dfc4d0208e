#pragma once

#include "platform/desktop/Appearance.h"

#include <QColor>
#include <QImage>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace velvane::platform {

// The appearance of the panel the tray sits in, which the figures drawn in the tray follow.

// The foreground colour out of a tray's `_NET_SYSTEM_TRAY_COLORS` property: twelve cardinals,
// the foreground, error, warning and success colours as 16-bit red, green and blue. None when the
// property is short or holds a value that is no 16-bit channel.
std::optional<QColor> trayForegroundColor(std::span<const std::uint32_t> cardinals);

// The appearance of a panel from pixels it draws: dark when they are dark on the whole (their
// mean lightness under a half). None for an empty picture.
std::optional<Appearance> appearanceOfPanelPixels(const QImage& pixels);

// The panel's appearance from what the session tells of it. A tray's foreground colour is the
// colour of text on the panel, so a light one means a dark panel. Without one, what the panel
// draws around the item (`drawn`, judged from its pixels) decides. Without either, GNOME Shell's
// top bar is dark in both of its styles; elsewhere the panel is taken to follow the application's
// palette. `currentDesktop` is XDG_CURRENT_DESKTOP, a colon-separated list of names.
Appearance panelAppearance(std::optional<QColor> trayForeground, std::optional<Appearance> drawn,
                           std::string_view currentDesktop, Appearance application);

// The panel's appearance now: the colours published by the X11 tray manager of the default
// screen, what the panel draws around `dockedIcon` (the item's X window in an XEmbed tray, where
// there is one), the session's desktop and the application palette.
Appearance currentPanelAppearance(std::optional<std::uint32_t> dockedIcon = std::nullopt);

}  // namespace velvane::platform
