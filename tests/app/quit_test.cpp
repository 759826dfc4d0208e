#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTimer>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

#include "app/AppDelegate.h"
#include "platform/Dispatch.h"
#include "platform/LoginItem.h"
#include "platform/NotificationCenter.h"
#include "platform/SystemServices.h"
#include "platform/UserDefaults.h"
#include "platform/linux/LinuxMachine.h"
#include "platform/desktop/Desktop.h"
#include "preferences/PreferencesStore.h"
#include "shell/StatusBarController.h"

namespace velvane {
namespace {

// Threads of this process named like the sampler's queue.
int samplerThreads() {
    int count = 0;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "Velvane.sampler") ++count;
    }
    return count;
}

// The program's run from launch to Quit, with the real sampler ticking in full on its own thread
// and handing its figures to the main queue, and a worker that keeps sending main-queue blocks
// while the application ends. Returns the exit status the program would end with, after every
// object of the run has been destroyed.
int runUntilQuit() {
    platform::useSystemServices(platform::machineWithServicesInMemory(platform::linuxMachine));
    int status = 0;
    {
        platform::QtApplication application;
        platform::InMemoryStatusBar statusBar;
        platform::InMemoryAnimationContext animations;
        platform::InMemoryImageCatalog images;
        images.add(StatusBarController::normalIconName, Qt::green);
        images.add(StatusBarController::criticalIconName, Qt::red);
        platform::InMemoryUserDefaults defaults;
        PreferencesStore prefs(defaults);
        platform::InMemoryNotificationCenter notifications;
        platform::InMemoryPopoverFactory popovers(platform::MainQueue::shared());
        platform::InMemoryLoginItemService loginItem;
        AppDelegate delegate(application, platform::MainQueue::shared(), [&] {
            return StatusBarController::make({{application, statusBar, animations, images, popovers}, prefs,
                                              notifications, loginItem, platform::MainQueue::shared(),
                                              [] { return PerformanceSampler::make(); }});
        });
        application.setDelegate(&delegate);

        std::atomic<bool> stopWorker{false};
        std::atomic<int> blocksRunAfterTheEnd{0};
        std::atomic<bool> ended{false};
        std::thread worker([&] {
            while (!stopWorker) {
                platform::MainQueue::shared().async([&] {
                    if (ended) ++blocksRunAfterTheEnd;
                });
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });

        QTimer::singleShot(100, [&] { delegate.statusBarController()->sampler().isUIVisible.set(true); });
        QTimer::singleShot(2500, [&] { application.terminate(); });
        const int code = application.run();
        ended = true;
        if (code != 0) status = 10;
        if (samplerThreads() != 0) status = 11;  // the sampler has stopped and its thread is gone
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        if (blocksRunAfterTheEnd != 0) status = 12;  // nothing runs once the application has closed
        stopWorker = true;
        worker.join();
    }
    return status;
}

TEST(QuitDeathTest, TheProgramEndsWithStatusZeroOnceTheSamplerHasStoppedAndTheMainQueueHasClosed) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(runUntilQuit()), testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace velvane
