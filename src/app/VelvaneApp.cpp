/*
 * Brings the process up in a fixed order and then hands control to the main loop. The display and
 * the session lock are checked before Qt's application object exists, the tray after it, and a
 * failed check returns from main at once. What the loop works with are locals of main, so they
 * outlive run() and are destroyed in reverse order of declaration.
 */
#include "app/VelvaneApp.h"

#include "app/AppDelegate.h"
#include "platform/SystemServices.h"
#include "platform/desktop/Desktop.h"
#include "platform/Console.h"
#include "platform/desktop/DesktopSession.h"
#include "platform/desktop/XdgAutostartLoginItem.h"
#include "platform/desktop/SessionLifetime.h"
#include "platform/desktop/FreedesktopNotificationCenter.h"
#include "platform/desktop/PowerProfiles.h"
#include "platform/desktop/SettingsUserDefaults.h"
#include "platform/linux/LinuxMachine.h"
#include "resources/Artwork.h"
#include "resources/AssetCatalog.h"

#include <QApplication>

#include <chrono>
#include <optional>
#include <cstdlib>
#include <string>

namespace velvane {

int VelvaneApp::main(int argc, char** argv) {
    platform::useSystemServices({.machine = platform::withPowerProfiles<platform::linuxMachine>,
                                 .standardUserDefaults = platform::standardSettingsUserDefaults,
                                 .notificationCenter = platform::sessionBusNotificationCenter});
    platform::preferX11Platform();
    if (const auto reason = platform::desktopUnavailableReason()) {
        platform::consoleLine("Velvane: " + *reason);
        return 1;
    }
    const char* display = std::getenv("DISPLAY");
    // Stays in scope until main returns, so a second start finds the lock held for as long as this
    // process runs.
    const platform::SessionLock sessionLock(display ? display : "");
    if (sessionLock.isHeldElsewhere()) {
        platform::consoleLine("Velvane is already running");
        return 0;
    }
    // An optional, so that the guard can end right after the QApplication constructor instead of
    // at the end of main.
    auto platformStart = std::make_optional<platform::PlatformStartGuard>();
    QApplication application(argc, argv);
    platformStart.reset();
    // Set once the application object is there; until then a signal ends the tray wait (quit()
    // acts only inside the main loop, exit() on the wait's loop too).
    platform::Application* running = nullptr;
    // Captures the pointer variable by reference, so assigning it later redirects the handler
    // without installing it again.
    const platform::TerminationSignals terminationSignals([&running] {
        if (running) running->terminate();
        else QCoreApplication::exit(0);
    });
    QApplication::setApplicationName(QStringLiteral("Velvane"));
    // The information panel shows it.
    QApplication::setApplicationVersion(QStringLiteral(VELVANE_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("velvane"));
    QApplication::setWindowIcon(resources::applicationIcon());

    const bool trayRuns = platform::waitForStatusBar(std::chrono::seconds(trayWaitSeconds));
    // Tested before the tray result, because a signal ends the wait too: that is a requested end
    // with code 0, not a missing tray.
    if (terminationSignals.received()) return 0;
    if (!trayRuns) {
        platform::consoleLine("Velvane: no system tray appeared within " + std::to_string(trayWaitSeconds) +
                              " seconds; start a panel with a notification area (system tray), then "
                              "start Velvane again");
        return 1;
    }

    resources::AssetCatalog images;
    platform::QtDesktop desktop(images);
    platform::XdgAutostartLoginItem loginItem(
        platform::XdgAutostartLoginItem::programToStart(QStringLiteral(VELVANE_INSTALLED_PROGRAM)));
    // The factory holds references to the desktop and the login item; both are declared before the
    // delegate and so outlive it.
    AppDelegate delegate(desktop.application, platform::MainQueue::shared(),
                         [&desktop, &loginItem] { return StatusBarController::make(desktop.desktop(), loginItem); });
    desktop.application.setDelegate(&delegate);
    running = &desktop.application;
    return desktop.application.run();
}

}  // namespace velvane
