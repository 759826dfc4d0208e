#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// View and shell tests need fonts, painting and widgets; they run on the offscreen platform.
int main(int argc, char** argv) {
    // No test may touch the user's real settings: the standard user defaults of a test process
    // live in a folder of its own that goes away with it.
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
