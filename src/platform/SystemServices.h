#pragma once

#include "platform/Machine.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

namespace velvane::platform {

// The services of the machine and the desktop this process runs on, for the layers that must
// not link their implementations (the telemetry, the preferences): a program picks them once
// at its start, before anything asks for one, and each is made on first use. Asking for a
// service the program did not pick is a programming error: one console line, then an abort
// (a silent stand-in would lose the user's settings or report another machine).
struct SystemServices {
    const Machine& (*machine)() = nullptr;
    UserDefaults& (*standardUserDefaults)() = nullptr;
    NotificationCenter& (*notificationCenter)() = nullptr;
};

// Safe from any thread; services already made stay what they are.
void useSystemServices(const SystemServices& services);

// The given machine with the standard user defaults and the notification centre in memory, for
// tools, benchmarks and tests that read the real machine but must touch nothing of the user's.
SystemServices machineWithServicesInMemory(const Machine& (*machine)());

// The machine this process runs on.
const Machine& thisMachine();
// The program's one standard user-defaults domain.
UserDefaults& standardUserDefaults();
// The program's notification centre.
NotificationCenter& currentNotificationCenter();

}  // namespace velvane::platform
