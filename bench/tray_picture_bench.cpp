// Memory of figures mode over many figure changes, through the tray path as far as it runs
// without a display: the controller's figures written into the model, the status item drawn into
// a picture, the picture given to the tray icon, and the icon painted as the tray's window paints
// it (XEmbed) and taken as a picture (StatusNotifierItem). Figures change at every step, as on a
// busy machine. Resident size and heap in use are printed after a warm-up and at the end.
//
// For comparison the same changes, fewer of them, with a new Qt pixmap icon for each picture
// (what the tray used to be given): that heap grows until Qt's pixmap cache is full.
//
//   build/bench/tray_picture_bench [changes]   (default 100000)
#include "platform/desktop/Desktop.h"
#include "platform/desktop/PictureIcon.h"
#include "shell/PassthroughHostingView.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>

#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

namespace {

using namespace velvane;

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    }
    return -1;
}

long heapInUseKiB() { return static_cast<long>(mallinfo2().uordblks / 1024); }

struct FiguresItem {
    FiguresItem() {
        view = std::make_shared<PassthroughHostingView>(MenuBarStatsView{model});
        view->setFrame(item.button()->bounds());
        item.button()->addSubview(view);
    }
    // Step `n`'s figures: a load and a memory figure that both change at every step.
    void write(long n) {
        model.cpuPercent.set(static_cast<double>(n % 101));
        model.ramUsedGB.set(4 + static_cast<double>(n % 97) * 0.1);
        model.ramTotalGB.set(16);
    }
    MenuBarStatsModel model;
    platform::StatusItem item{54, 22, true};
    std::shared_ptr<PassthroughHostingView> view;
};

// What the tray's window and a StatusNotifierItem host do with the icon after a change.
void useIcon(const QIcon& icon, QImage& window) {
    QPainter painter(&window);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(window.rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    icon.paint(&painter, window.rect());
    painter.end();
    (void)icon.pixmap(QSize(54, 22), 1.0);
}

struct Run {
    long residentAfterWarmUp = 0, heapAfterWarmUp = 0, residentAtEnd = 0, heapAtEnd = 0;
    double microsecondsPerChange = 0;
};

// `change(n)` makes change n; the first `warmUp` changes are not counted.
Run measure(long warmUp, long changes, const std::function<void(long)>& change) {
    Run run;
    for (long n = 0; n < warmUp; ++n) change(n);
    malloc_trim(0);
    run.residentAfterWarmUp = residentKiB();
    run.heapAfterWarmUp = heapInUseKiB();
    const auto start = std::chrono::steady_clock::now();
    for (long n = warmUp; n < warmUp + changes; ++n) change(n);
    const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
    malloc_trim(0);
    run.residentAtEnd = residentKiB();
    run.heapAtEnd = heapInUseKiB();
    run.microsecondsPerChange = spent.count() / static_cast<double>(changes);
    return run;
}

void print(const char* what, long changes, const Run& run) {
    std::printf(
        "%-34s %7ld changes: resident %+6ld KiB (%ld -> %ld), heap in use %+6ld KiB (%ld -> %ld), "
        "%.1f us a change\n",
        what, changes, run.residentAtEnd - run.residentAfterWarmUp, run.residentAfterWarmUp, run.residentAtEnd,
        run.heapAtEnd - run.heapAfterWarmUp, run.heapAfterWarmUp, run.heapAtEnd, run.microsecondsPerChange);
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    const long changes = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 100000;
    constexpr long warmUp = 2000;
    QImage window(54, 22, QImage::Format_ARGB32_Premultiplied);

    FiguresItem figures;
    platform::PictureIcon icon;
    const Run kept = measure(warmUp, changes, [&](long n) {
        figures.write(n);
        if (icon.setPicture(figures.item.render(1))) useIcon(icon.icon(), window);
    });
    print("one icon, its picture changed", changes, kept);

    // Qt's pixmap cache holds at most this much; the old way grows towards it.
    const long pixmapIcons = std::min(changes, 5000L);
    FiguresItem old;
    const Run perPicture = measure(warmUp, pixmapIcons, [&](long n) {
        old.write(n);
        useIcon(QIcon(QPixmap::fromImage(old.item.render(1))), window);
    });
    print("a new pixmap icon for each picture", pixmapIcons, perPicture);
    std::printf("pixmap cache limit %d KiB; heap growth per 1000 changes: one icon %.2f KiB, pixmap icons %.2f KiB\n",
                QPixmapCache::cacheLimit(),
                static_cast<double>(kept.heapAtEnd - kept.heapAfterWarmUp) * 1000.0 / static_cast<double>(changes),
                static_cast<double>(perPicture.heapAtEnd - perPicture.heapAfterWarmUp) * 1000.0 /
                    static_cast<double>(pixmapIcons));
    return 0;
}
