// Draws the dashboard of this machine into a PNG, to look at without a tray:
//
//   velvane-render FILE.png [--dark] [--section cpu|memory|storage|battery] [--removable-volumes]
//
// It samples the machine with the dashboard shown for a few seconds (full ticks), lets the
// appearance and the gauges' sweeps settle, and draws the dashboard at 2x on the background of
// a popover. The preferences are in-memory ones with smart auto-expand off, so the given section
// (default cpu) opens; the user's settings are neither read nor written. With --removable-volumes
// the storage list shows two removable volumes of its own in place of this machine's.

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <cstdlib>
#include <string>

#include "dashboard/DashboardEnvironment.h"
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
    platform::consoleLine("usage: velvane-render FILE.png [--dark] [--section cpu|memory|storage|battery] [--removable-volumes]");
    return 2;
}

// Two removable volumes to draw the list with: a nearly full disk and a card with no label.
const platform::InMemoryMountedVolumes& sampleRemovableVolumes() {
    static const platform::InMemoryMountedVolumes volumes = [] {
        platform::InMemoryMountedVolumes sample;
        sample.volumes = std::vector<platform::MountedVolume>{
            {"/media/user/BACKUP",
             platform::VolumeResourceValues{.name = "BACKUP", .isInternal = false, .isEjectable = true,
                                            .totalCapacity = 2'000'000'000'000, .availableCapacity = 150'000'000'000,
                                            .isRootFileSystem = false}},
            {"/media/user/3A1F-09C2",
             platform::VolumeResourceValues{.isInternal = true, .isEjectable = true, .totalCapacity = 63'864'000'000,
                                            .availableCapacity = 41'200'000'000, .isRootFileSystem = false}},
        };
        sample.existingPaths = {"/media/user/BACKUP", "/media/user/3A1F-09C2"};
        return sample;
    }();
    return volumes;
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
    bool removableVolumes = false;
    std::string section = "cpu";
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--dark") dark = true;
        else if (argument == "--removable-volumes") removableVolumes = true;
        else if (argument == "--section" && i + 1 < argc) section = argv[++i];
        else if (!argument.empty() && argument[0] != '-' && file.isEmpty()) file = QString::fromLocal8Bit(argv[i]);
        else return usage();
    }
    if (file.isEmpty() || !dashboard::MenuRootView::section(section)) return usage();

    platform::UserDefaults& defaults = platform::standardUserDefaults();
    PreferencesStore& prefs = PreferencesStore::shared();
    prefs.setIsSmartAutoExpandEnabled(false);
    defaults.setString(dashboard::MenuRootView::lastViewedPodKey, section);

    const auto sampler = PerformanceSampler::make();
    sampler->start();
    sampler->isUIVisible.set(true);

    ui::View root = ui::View(dashboard::MenuRootView{.sampler = sampler});
    if (removableVolumes) {
        root = root.environment(dashboard::mountedVolumesKey,
                                static_cast<const platform::MountedVolumes*>(&sampleRemovableVolumes()));
    }
    root = root.environment(dashboard::preferencesKey, &prefs)
                              .colorScheme(dark ? ui::ColorScheme::dark : ui::ColorScheme::light);
    ui::HostingView host(root);
    ui::makeLive(host);
    host.show();
    runEventLoopFor(0.5);
    // The first showing opens CPU; showing the dashboard again opens the stored section.
    sampler->isUIVisible.set(false);
    runEventLoopFor(0.2);
    sampler->isUIVisible.set(true);
    runEventLoopFor(sampleSeconds);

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
