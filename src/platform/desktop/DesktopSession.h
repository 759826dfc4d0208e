#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace velvane::platform {

// Why this process cannot show a user interface, or nothing when it can: Qt's X11 platform needs
// a display it can reach. A platform chosen through QT_QPA_PLATFORM other than X11 is trusted.
// Call before creating the QApplication, which would otherwise end the process.
std::optional<std::string> desktopUnavailableReason();

// Waits, running the event loop, until a tray that can show status items runs or `timeout` has
// passed; returns whether one runs. Returns at once when one runs already.
bool waitForStatusBar(std::chrono::milliseconds timeout);

}  // namespace velvane::platform
