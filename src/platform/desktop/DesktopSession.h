#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace velvane::platform {

// Runs Qt on X wherever an X display is there: Wayland lets no program place its own windows,
// and the popovers must sit right under the tray icon, so on a Wayland session Velvane runs
// through XWayland. Sets QT_QPA_PLATFORM to "xcb" for this process when it asks for Wayland, or
// is unset on a Wayland session, and DISPLAY is set. Call before creating the QApplication.
void preferX11Platform();

// Why this process cannot show a user interface, or nothing when it can: Qt's X11 platform needs
// a display it can reach, and Wayland without an X display cannot place the popovers. Another
// platform chosen through QT_QPA_PLATFORM is tried (PlatformStartGuard catches its failure).
// Call before creating the QApplication, which would otherwise end the process.
std::optional<std::string> desktopUnavailableReason();

// Held while the QApplication is created: a platform plugin that cannot load or connect makes
// Qt abort the process (a core dump); under the guard it ends with one console line and status 1
// instead. Qt's messages meanwhile are held back and, once the platform stands, passed on.
class PlatformStartGuard {
public:
    PlatformStartGuard();
    ~PlatformStartGuard();
    PlatformStartGuard(const PlatformStartGuard&) = delete;
    PlatformStartGuard& operator=(const PlatformStartGuard&) = delete;

private:
    struct HeldMessage {
        QtMsgType type;
        QByteArray category;
        QString text;
    };
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text);

    QtMessageHandler previous_;
    static std::vector<HeldMessage> held_;
};

// Waits, running the event loop, until a tray that can show status items runs or `timeout` has
// passed; returns whether one runs. Returns at once when one runs already.
bool waitForStatusBar(std::chrono::milliseconds timeout);

}  // namespace velvane::platform
