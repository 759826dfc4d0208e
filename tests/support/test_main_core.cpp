#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Tests run with a core application so that Qt's event loop, timers and settings work.
int main(int argc, char** argv) {
    // No test may touch the user's real settings: the standard user defaults of a test process
    // live in a folder of its own that goes away with it.
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
