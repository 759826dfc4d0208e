#include <QCoreApplication>
#include <gtest/gtest.h>

// Tests run with a core application so that Qt's event loop, timers and settings work.
int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
