#include "app/VelvaneApp.h"

#include "app/AppDelegate.h"
#include "platform/SystemServices.h"
#include "platform/desktop/Desktop.h"
#include "platform/Console.h"
#include "platform/desktop/DesktopSession.h"
#include "platform/desktop/FreedesktopNotificationCenter.h"
#include "platform/desktop/SettingsUserDefaults.h"
#include "platform/linux/LinuxMachine.h"
#include "resources/Artwork.h"
#include "resources/AssetCatalog.h"

#include <QApplication>

#include <chrono>
#include <string>

namespace velvane {

int VelvaneApp::main(int argc, char** argv) {
    platform::useSystemServices({.machine = platform::linuxMachine,
                                 .standardUserDefaults = platform::standardSettingsUserDefaults,
                                 .notificationCenter = platform::sessionBusNotificationCenter});
    if (const auto reason = platform::desktopUnavailableReason()) {
        platform::consoleLine("Velvane: " + *reason);
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velvane"));
    QApplication::setDesktopFileName(QStringLiteral("velvane"));
    QApplication::setWindowIcon(resources::applicationIcon());

    if (!platform::waitForStatusBar(std::chrono::seconds(trayWaitSeconds))) {
        platform::consoleLine("Velvane: no system tray appeared within " + std::to_string(trayWaitSeconds) +
                              " seconds; start a panel with a notification area (system tray), then "
                              "start Velvane again");
        return 1;
    }

    resources::AssetCatalog images;
    platform::QtDesktop desktop(images);
    AppDelegate delegate(desktop.application, platform::MainQueue::shared(),
                         [&desktop] { return StatusBarController::make(desktop.desktop()); });
    desktop.application.setDelegate(&delegate);
    return desktop.application.run();
}

}  // namespace velvane
