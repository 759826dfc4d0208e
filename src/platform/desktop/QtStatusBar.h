#pragma once

#include "platform/desktop/StatusItem.h"

namespace velvane::platform {

// The desktop's tray as the system status bar. Each status item is a StatusNotifierItem of our
// own on the session bus while a watcher takes it and tells of a host, else Qt's tray icon
// (QSystemTrayIcon) in an XEmbed system tray; it moves between the two as hosts come and go. The
// picture is the item's button as drawn.
//
// Length: on an XEmbed tray the icon's window asks for the item's length at the tray's height, so
// a tray that honours the request (trayer, Xfce's panel) shows the wide item; a tray that keeps
// its slots square (tint2) gets the item drawn for the square. StatusNotifierItem hosts get the
// square picture at two sizes, and the button's title as a label for hosts that show one.
//
// Appearance: the item is drawn in the panel's appearance: the colours the tray publishes, else
// what the panel draws around the icon, followed as they change, also across a tray's restart.
class QtStatusBar final : public StatusBar {
public:
    std::shared_ptr<StatusItem> statusItemWithLength(double length) override;
    // Until a tray tells its size: the common icon height of desktop panels.
    double thickness() const override { return 22; }

    // Whether a tray runs now that can show status items.
    static bool isAvailable();
};

}  // namespace velvane::platform
