#include "platform/desktop/DesktopSession.h"

#include "platform/desktop/QtStatusBar.h"

#include <QEventLoop>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>

namespace velvane::platform {

std::optional<std::string> desktopUnavailableReason() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform && std::string_view(platform).substr(0, 3) != "xcb") return std::nullopt;
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) {
        return std::string("no X display to show the tray icon on (DISPLAY is not set); start Velvane "
                           "from a desktop session");
    }
    xcb_connection_t* connection = xcb_connect(display, nullptr);
    const bool reachable = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (!reachable) return "cannot open the X display \"" + std::string(display) + "\"";
    return std::nullopt;
}

bool waitForStatusBar(std::chrono::milliseconds timeout) {
    if (QtStatusBar::isAvailable()) return true;
    // A tray announces itself by taking an X selection, which Qt notices only when asked.
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop] {
        if (QtStatusBar::isAvailable()) loop.quit();
    });
    poll.start(std::chrono::milliseconds(250));
    QTimer::singleShot(timeout, &loop, &QEventLoop::quit);
    loop.exec();
    return QtStatusBar::isAvailable();
}

}  // namespace velvane::platform
