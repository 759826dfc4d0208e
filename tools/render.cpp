// Draws the dashboard of this machine into a PNG, to look at without a tray:
//
//   velvane-render FILE.png [--dark] [--section cpu|memory|storage|battery]
//   velvane-render FILE.png [--dark] --view welcome|settings|info
//
// The second form draws the welcome (in its 340 x 360 popover), the settings form or the
// information panel instead, over in-memory preferences and services.
//
// It samples the machine with the dashboard shown for a few seconds (full ticks), lets the
// appearance and the gauges' sweeps settle, and draws the dashboard at 2x on the background of
// a popover. The preferences are in-memory ones with smart auto-expand off, so the given section
// (default cpu) opens; the user's settings are neither read nor written.

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <string>

#include "dashboard/DashboardEnvironment.h"
#include "info/InfoPopoverView.h"
#include "resources/AssetCatalog.h"
#include "settings/PreferencesView.h"
#include "welcome/WelcomeView.h"
#include "dashboard/MenuRootView.h"
#include "platform/Console.h"
#include "platform/Dispatch.h"
#include "platform/SystemServices.h"
#include "platform/linux/LinuxMachine.h"
#include "platform/UserDefaults.h"
#include "preferences/PreferencesStore.h"
#include "telemetry/PerformanceSampler.h"
#include "ui/HostingView.h"
#include "ui/LivePresenter.h"
#include "ui/Renderer.h"

namespace {

using namespace velvane;

constexpr double sampleSeconds = 4.0;
constexpr double pixelRatio = 2.0;

int usage() {
    platform::consoleLine("usage: velvane-render FILE.png [--dark] [--section cpu|memory|storage|battery | "
                          "--view welcome|settings|info]");
    return 2;
}

void runEventLoopFor(double seconds) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (static_cast<double>(elapsed.elapsed()) < seconds * 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // The dashboard's preferences and notifications stay in memory: drawing it touches nothing of the user's.
    platform::useSystemServices(platform::machineWithServicesInMemory(platform::linuxMachine));

    QString file;
    bool dark = false;
    std::string section = "cpu";
    std::string view = "dashboard";
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--dark") dark = true;
        else if (argument == "--section" && i + 1 < argc) section = argv[++i];
        else if (argument == "--view" && i + 1 < argc) view = argv[++i];
        else if (!argument.empty() && argument[0] != '-' && file.isEmpty()) file = QString::fromLocal8Bit(argv[i]);
        else return usage();
    }
    if (file.isEmpty() || !dashboard::MenuRootView::section(section)) return usage();
    if (view != "dashboard" && view != "welcome" && view != "settings" && view != "info") return usage();

    platform::UserDefaults& defaults = platform::standardUserDefaults();
    PreferencesStore& prefs = PreferencesStore::shared();
    prefs.setIsSmartAutoExpandEnabled(false);
    defaults.setString(dashboard::MenuRootView::lastViewedPodKey, section);
    resources::AssetCatalog images;

    const auto sampler = PerformanceSampler::make();
    ui::View content;
    if (view == "welcome") {
        content = ui::View(WelcomeView{.onContinue = {}, .voltGreen = ui::Color::sRGB(0, 1.0, 0.45)}).frame(340, 360);
    } else if (view == "settings") {
        content = PreferencesView{prefs};
    } else if (view == "info") {
        content = InfoPopoverView{};
    } else {
        sampler->start();
        sampler->isUIVisible.set(true);
        content = dashboard::MenuRootView{.sampler = sampler};
    }
    const ui::View root = content.environment(dashboard::preferencesKey, &prefs)
                              .environment(ui::imageCatalogKey, static_cast<platform::ImageCatalog*>(&images))
                              .colorScheme(dark ? ui::ColorScheme::dark : ui::ColorScheme::light);
    ui::HostingView host(root);
    ui::makeLive(host);
    host.show();
    runEventLoopFor(0.5);
    if (view == "dashboard") {
        // The first showing opens CPU; showing the dashboard again opens the stored section.
        sampler->isUIVisible.set(false);
        runEventLoopFor(0.2);
        sampler->isUIVisible.set(true);
        runEventLoopFor(sampleSeconds);
    } else {
        runEventLoopFor(1.0);
    }

    const ui::RenderTree& tree = host.renderTree();
    QImage image(int(tree.size().width() * pixelRatio), int(tree.size().height() * pixelRatio),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(pixelRatio);
    // The popover's own background, as the dashboard is seen on screen.
    image.fill(dark ? QColor(40, 40, 42) : QColor(236, 236, 236));
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        ui::Renderer().paint(painter, tree);
    }
    sampler->stop();
    platform::MainQueue::shared().close();
    if (!image.save(file)) {
        platform::consoleLine("velvane-render: could not write " + file.toStdString());
        return 1;
    }
    platform::consoleLine(QString::asprintf("%s: %.0f x %.0f points, %d x %d pixels", file.toLocal8Bit().constData(),
                                            tree.size().width(), tree.size().height(), image.width(), image.height())
                              .toStdString());
    return 0;
}
