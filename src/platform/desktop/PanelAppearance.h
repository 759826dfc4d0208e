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

// The mean lightness, 0 to 1, of pixels a panel draws. None for an empty picture.
std::optional<double> panelPixelsLightness(const QImage& pixels);

// The panel's appearance from what the session tells of it. What the panel draws around the item
// (`drawnLightness`, of its pixels) is what the figures must stand out from, so it decides when it
// is clearly light or dark: trays do not always publish their colours again when the panel's
// style changes. Else a tray's foreground colour decides: it is the colour of text on the panel,
// so a light one means a dark panel. Without either, GNOME Shell's top bar is dark in both of its
// styles; elsewhere the panel is taken to follow the application's palette. `currentDesktop` is
// XDG_CURRENT_DESKTOP, a colon-separated list of names.
Appearance panelAppearance(std::optional<QColor> trayForeground, std::optional<double> drawnLightness,
                           std::string_view currentDesktop, Appearance application);

// The panel's appearance now: the colours published by the X11 tray manager of the default
// screen, what the panel draws around `dockedIcon` (the item's X window in an XEmbed tray, where
// there is one), the session's desktop and the application palette.
Appearance currentPanelAppearance(std::optional<std::uint32_t> dockedIcon = std::nullopt);

}  // namespace velvane::platform
