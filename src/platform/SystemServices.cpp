/*
 * Keeps one process-wide table of factory functions and answers each request for a service by
 * calling the matching entry. useSystemServices replaces the table and the accessors read it
 * through pick, with one mutex guarding both sides. The table has to be filled before the first
 * accessor runs, because an empty entry ends the process.
 */
#include "platform/SystemServices.h"

#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/Console.h"

namespace velvane::platform {
namespace {

std::mutex servicesMutex;
SystemServices chosen;

template <class Service>
Service& pick(Service& (*SystemServices::*entry)(), const char* name) {
    Service& (*make)() = nullptr;
    {
        // Only the pointer is read under the lock. The factory runs after its release, so one that
        // asks for another service does not deadlock on this non-recursive mutex.
        std::lock_guard lock(servicesMutex);
        make = chosen.*entry;
    }
    if (make == nullptr) {
        consoleLine(std::string("Velvane: asked for ") + name + " before the program chose its system services");
        std::abort();
    }
    return make();
}

}  // namespace

void useSystemServices(const SystemServices& services) {
    std::lock_guard lock(servicesMutex);
    chosen = services;
}

SystemServices machineWithServicesInMemory(const Machine& (*machine)()) {
    return {.machine = machine,
            .standardUserDefaults = []() -> UserDefaults& {
                static InMemoryUserDefaults defaults;
                return defaults;
            },
            .notificationCenter = []() -> NotificationCenter& {
                static InMemoryNotificationCenter center;
                return center;
            }};
}

const Machine& thisMachine() { return pick(&SystemServices::machine, "the machine"); }

UserDefaults& standardUserDefaults() {
    return pick(&SystemServices::standardUserDefaults, "the standard user defaults");
}

NotificationCenter& currentNotificationCenter() {
    return pick(&SystemServices::notificationCenter, "the notification centre");
}

}  // namespace velvane::platform
