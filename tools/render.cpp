// Draws the dashboard of this machine into a PNG, to look at without a tray:
//
//   velvane-render FILE.png [--dark] [--section cpu|memory|storage|battery]
//                  [--machine hybrid|plain|many|FIXTURE] [--seconds N]
//
// It samples the machine with the dashboard shown for a few seconds (full ticks; 4 unless
// told), lets the appearance and the gauges' sweeps settle, and draws the dashboard at 2x on
// the background of a popover. With --machine it draws an in-memory machine instead of this
// one, to look at layouts this machine does not have: a hybrid processor (4 efficiency and
// 6 performance cores), a plain one (8 cores of one kind) or one with 64 logical CPUs, each
// core busy with a load of its own that drifts slowly; or a machine read from a fixture tree,
// named as under tests/fixtures (laptop has a battery) or given as a folder laid out as / is.
// The preferences are in-memory ones with smart auto-expand off, so the given section (default
// cpu) opens; the user's settings are neither read nor written.

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>

#include "dashboard/DashboardEnvironment.h"
#include "dashboard/MenuRootView.h"
#include "platform/Console.h"
#include "platform/Dispatch.h"
#include "platform/Machine.h"
#include "platform/Vocabulary.h"
#include "platform/SystemServices.h"
#include "platform/desktop/PowerProfiles.h"
#include "platform/linux/LinuxMachine.h"
#include "platform/UserDefaults.h"
#include "preferences/PreferencesStore.h"
#include "telemetry/PerformanceSampler.h"
#include "ui/HostingView.h"
#include "ui/LivePresenter.h"
#include "ui/Renderer.h"

namespace {

using namespace velvane;

constexpr double pixelRatio = 2.0;

int usage() {
    platform::consoleLine(
        "usage: velvane-render FILE.png [--dark] [--section cpu|memory|storage|battery] [--machine hybrid|plain|many|FIXTURE] "
        "[--seconds N]");
    return 2;
}

// Processor counters that follow the clock: CPU i is busy at a rate of its own that swings
// slowly around it, so the counters only ever grow and every sample sees the same loads.
class DriftingHostStatistics final : public platform::HostStatistics {
public:
    explicit DriftingHostStatistics(int cpuCount) : cpuCount_(cpuCount), start_(platform::systemClock().absoluteTime()) {}

    std::optional<platform::CPULoadInfo> cpuLoadInfo() const override {
        platform::CPULoadInfo total;
        const auto perCPU = ticks();
        for (std::size_t i = 0; i < perCPU.size(); i += 4) {
            total.user += perCPU[i];
            total.idle += perCPU[i + 2];
        }
        return total;
    }
    std::optional<platform::ProcessorLoadInfo> processorLoadInfo() const override {
        return platform::ProcessorLoadInfo{static_cast<std::uint32_t>(cpuCount_), ticks()};
    }
    std::optional<platform::VMStatistics> vmStatistics() const override {
        return platform::VMStatistics{.freeCount = 200000, .activeCount = 300000, .inactiveCount = 150000,
                                      .wireCount = 120000, .compressorPageCount = 40000, .purgeableCount = 5000,
                                      .externalPageCount = 90000, .internalPageCount = 300000};
    }
    std::uint64_t kernelPageSize() const override { return 16384; }
    std::optional<std::uint64_t> hostPageSize() const override { return 16384; }

private:
    // Per CPU: user, system, idle, nice, at 100 ticks a second.
    std::vector<std::uint64_t> ticks() const {
        const double t = platform::systemClock().absoluteTime() - start_ + 1000;
        std::vector<std::uint64_t> out;
        for (int cpu = 0; cpu < cpuCount_; ++cpu) {
            const double base = 25 + (cpu * 37) % 60;   // percent
            const double swing = 20, period = 3;        // percent, seconds per radian
            const double busy = base * t + swing * period * (1 - std::cos(t / period + cpu));
            out.push_back(static_cast<std::uint64_t>(busy));
            out.push_back(0);
            out.push_back(static_cast<std::uint64_t>(100 * t - busy));
            out.push_back(0);
        }
        return out;
    }
    int cpuCount_;
    double start_;
};

// An in-memory machine with `efficiency` efficiency and `performance` performance cores.
struct DrawnMachine {
    DriftingHostStatistics hostStatistics;
    platform::InMemorySysctl sysctl;
    platform::InMemoryProcessInfo processInfo;
    platform::InMemoryRegistry registry;
    platform::InMemoryMountedVolumes mountedVolumes;
    platform::Machine machine;

    DrawnMachine(int efficiency, int performance, const std::string& chipName)
        : hostStatistics(efficiency + performance),
          machine{hostStatistics, sysctl, processInfo, registry, mountedVolumes, platform::systemClock()} {
        namespace name = platform::sysctl_name;
        sysctl.integers[std::string(name::logicalCPUs)] = efficiency + performance;
        if (efficiency > 0) {
            sysctl.integers[std::string(name::efficiencyLogicalCPUs)] = efficiency;
            sysctl.integers[std::string(name::efficiencyPhysicalCPUs)] = efficiency;
            sysctl.integers[std::string(name::performanceLogicalCPUs)] = performance;
            sysctl.integers[std::string(name::performancePhysicalCPUs)] = performance;
        }
        sysctl.strings[std::string(name::cpuBrandString)] = chipName;
        sysctl.integers[std::string(name::memoryPressureLevel)] = 1;
        processInfo.uptime = 200000;
    }
};

std::unique_ptr<DrawnMachine> drawnMachine;

const platform::Machine& theDrawnMachine() { return drawnMachine->machine; }

// The in-memory machine of that name, or none for an unknown name.
std::unique_ptr<DrawnMachine> makeDrawnMachine(const std::string& name) {
    if (name == "hybrid") return std::make_unique<DrawnMachine>(4, 6, "Hybrid Test Processor");
    if (name == "plain") return std::make_unique<DrawnMachine>(0, 8, "Plain Test Processor");
    if (name == "many") return std::make_unique<DrawnMachine>(0, 64, "Many-Core Test Processor");
    return nullptr;
}

// The machine read from a fixture tree, when one is given.
std::unique_ptr<platform::LinuxMachine> fixtureMachine;

const platform::Machine& theFixtureMachine() { return fixtureMachine->machine(); }

// The folder of a fixture given by its name or its path; empty when there is none.
std::string fixtureRoot(const std::string& given) {
    for (const QString& candidate : {QString::fromLocal8Bit(given.c_str()),
                                     QStringLiteral(VELVANE_FIXTURES_DIR "/") + QString::fromLocal8Bit(given.c_str())})
        if (QFileInfo(candidate + QStringLiteral("/proc")).isDir()) return candidate.toStdString();
    return {};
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

    QString file;
    bool dark = false;
    std::string section = "cpu";
    double sampleSeconds = 4.0;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--dark") dark = true;
        else if (argument == "--section" && i + 1 < argc) section = argv[++i];
        else if (argument == "--machine" && i + 1 < argc) {
            const std::string name = argv[++i];
            drawnMachine = makeDrawnMachine(name);
            if (!drawnMachine) {
                const std::string root = fixtureRoot(name);
                if (root.empty()) return usage();
                fixtureMachine = std::make_unique<platform::LinuxMachine>(root);
            }
        } else if (argument == "--seconds" && i + 1 < argc) {
            sampleSeconds = std::atof(argv[++i]);
            if (!(sampleSeconds > 0 && sampleSeconds <= 120)) return usage();
        } else if (!argument.empty() && argument[0] != '-' && file.isEmpty()) file = QString::fromLocal8Bit(argv[i]);
        else return usage();
    }
    if (file.isEmpty() || !dashboard::MenuRootView::section(section)) return usage();

    // The dashboard's preferences and notifications stay in memory: drawing it touches nothing of the user's.
    platform::useSystemServices(platform::machineWithServicesInMemory(
        drawnMachine     ? theDrawnMachine
        : fixtureMachine ? theFixtureMachine
                         : platform::withPowerProfiles<platform::linuxMachine>));

    platform::UserDefaults& defaults = platform::standardUserDefaults();
    PreferencesStore& prefs = PreferencesStore::shared();
    prefs.setIsSmartAutoExpandEnabled(false);
    defaults.setString(dashboard::MenuRootView::lastViewedPodKey, section);

    const auto sampler = PerformanceSampler::make();
    sampler->start();
    sampler->isUIVisible.set(true);

    const ui::View root = ui::View(dashboard::MenuRootView{.sampler = sampler})
                              .environment(dashboard::preferencesKey, &prefs)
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
