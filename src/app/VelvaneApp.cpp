#include "app/VelvaneApp.h"

#include "app/AppDelegate.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/DesktopSession.h"
#include "platform/desktop/XdgAutostartLoginItem.h"
#include "resources/Artwork.h"
#include "resources/AssetCatalog.h"

#include <QApplication>

#include <chrono>
#include <cstdio>

namespace velvane {

int VelvaneApp::main(int argc, char** argv) {
    if (const auto reason = platform::desktopUnavailableReason()) {
        std::fprintf(stderr, "Velvane: %s\n", reason->c_str());
        return 1;
    }
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velvane"));
    QApplication::setDesktopFileName(QStringLiteral("velvane"));
    QApplication::setWindowIcon(resources::applicationIcon());

    if (!platform::waitForStatusBar(std::chrono::seconds(trayWaitSeconds))) {
        std::fprintf(stderr,
                     "Velvane: no system tray appeared within %d seconds; start a panel with a "
                     "notification area (system tray), then start Velvane again\n",
                     trayWaitSeconds);
        return 1;
    }

    resources::AssetCatalog images;
    platform::QtDesktop desktop(images);
    platform::XdgAutostartLoginItem loginItem(
        platform::XdgAutostartLoginItem::programToStart(QStringLiteral(VELVANE_INSTALLED_PROGRAM)));
    AppDelegate delegate(desktop.application, platform::MainQueue::shared(),
                         [&desktop, &loginItem] { return StatusBarController::make(desktop.desktop(), loginItem); });
    desktop.application.setDelegate(&delegate);
    return desktop.application.run();
}

}  // namespace velvane
