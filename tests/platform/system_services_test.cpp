/*
 * Checks that the system service accessors hand back the very objects chosen through
 * useSystemServices, and that asking for a service left out of that call ends the process with a
 * message naming it. The helpers keep their objects in function-local statics, so repeated calls
 * return one address that the tests can compare.
 */
#include <gtest/gtest.h>

#include "platform/SystemServices.h"

namespace velvane::platform {
namespace {

InMemoryMachine& testMachine() {
    static InMemoryMachine machine;
    return machine;
}
const Machine& testMachineServices() {
    // Static because the accessor returns a reference, which a local Machine would leave dangling.
    static const Machine machine = testMachine().machine();
    return machine;
}
UserDefaults& testDefaults() {
    static InMemoryUserDefaults defaults;
    return defaults;
}
NotificationCenter& testCenter() {
    static InMemoryNotificationCenter center;
    return center;
}

TEST(SystemServices, EachServiceIsTheOneTheProgramChose) {
    useSystemServices({.machine = testMachineServices,
                       .standardUserDefaults = testDefaults,
                       .notificationCenter = testCenter});
    EXPECT_EQ(&thisMachine().sysctl, &testMachine().sysctl);
    EXPECT_EQ(&standardUserDefaults(), &testDefaults());
    EXPECT_EQ(&currentNotificationCenter(), &testCenter());
}

TEST(SystemServicesDeathTest, AskingForAServiceNotChosenEndsTheProcessSayingWhich) {
    // The threadsafe style runs the test binary again for the child process, so the statement does
    // not depend on a plain fork of a process that may have other threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            useSystemServices({.machine = testMachineServices});
            standardUserDefaults();
        },
        "Velvane: asked for the standard user defaults before the program chose its system services");
    EXPECT_DEATH(
        {
            useSystemServices({});
            thisMachine();
        },
        "Velvane: asked for the machine before the program chose its system services");
}

}  // namespace
}  // namespace velvane::platform
