#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/NotificationCenter.h"
#include "platform/SystemServices.h"
#include "platform/desktop/SettingsUserDefaults.h"
#include "platform/linux/LinuxMachine.h"

namespace {

// A test process posts no notification to the desktop: its centre answers in memory.
velvane::platform::NotificationCenter& testNotificationCenter() {
    static velvane::platform::InMemoryNotificationCenter center;
    return center;
}

}  // namespace

// View and shell tests need fonts, painting and widgets; they run on the offscreen platform.
int main(int argc, char** argv) {
    // No test may touch the user's real settings: the standard user defaults of a test process
    // live in a folder of its own that goes away with it.
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Views and the shell reach the services the program picks at its start (the CPU description
    // of the dashboard, the shared preferences): this machine, the settings file in that folder.
    velvane::platform::useSystemServices({.machine = velvane::platform::linuxMachine,
                                          .standardUserDefaults = velvane::platform::standardSettingsUserDefaults,
                                          .notificationCenter = testNotificationCenter});
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
