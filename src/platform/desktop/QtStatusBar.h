#pragma once

#include "platform/desktop/StatusItem.h"

namespace velvane::platform {

// The desktop's tray as the system status bar: each status item is a tray icon
// (QSystemTrayIcon), which speaks StatusNotifierItem over D-Bus where a watcher runs and the
// XEmbed system-tray protocol otherwise. The icon's picture is the item's button as drawn.
//
// Length: on an XEmbed tray the icon's window asks for the item's length and the bar's height, so
// a tray that honours the request (trayer, stalonetray, most panels) shows a wide item at its full
// length; one that forces square slots gets the picture scaled down to fit. StatusNotifierItem
// hosts draw the picture at a size of their choosing, scaled to their icon height.
//
// Appearance: the item is drawn in the panel's appearance, read when the item is made and at each
// docking into a tray.
class QtStatusBar final : public StatusBar {
public:
    std::shared_ptr<StatusItem> statusItemWithLength(double length) override;
    // Until a tray tells its size: the common icon height of desktop panels.
    double thickness() const override { return 22; }

    // Whether a tray runs now that can show status items.
    static bool isAvailable();
};

}  // namespace velvane::platform
