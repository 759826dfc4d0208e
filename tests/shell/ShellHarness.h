#pragma once

#include "platform/Machine.h"
#include "platform/SystemServices.h"
#include "platform/UserDefaults.h"
#include "shell/StatusBarController.h"

#include <QCoreApplication>

namespace velvane::test {

// The shell over in-memory stand-ins. Nothing runs on its own: the test turns the main run loop,
// and the sampler's queue is never run, so every figure and verdict the controller sees is one
// the test publishes.
struct ShellHarness {
    // What the dashboard reads without being given it (the processor's description): a machine
    // in memory, with the user's defaults and notifications in memory too.
    static const platform::Machine& sharedMachine() {
        static const platform::InMemoryMachine machine;
        static const platform::Machine shared = machine.machine();
        return shared;
    }

    ShellHarness() {
        platform::useSystemServices(platform::machineWithServicesInMemory(sharedMachine));
        // A user the welcome has greeted already; the welcome's own tests clear the flag.
        defaults.setBool(StatusBarController::hasSeenWelcomeKey, true);
        desktop.images.add(StatusBarController::normalIconName, Qt::green);
        desktop.images.add(StatusBarController::criticalIconName, Qt::red);
        sampler = PerformanceSampler::make({machine.machine(), machine.clock, samplerQueue, mainQueue, prefs,
                                            notifications});
    }

    StatusBarController::Environment controllerEnvironment(platform::Desktop over) {
        return {over,      prefs, notifications, loginItem, mainQueue, [this] { return sampler; }, &measurer,
                [this] { return machine.processInfo.lowPowerMode; }};
    }
    std::shared_ptr<StatusBarController> makeController() {
        return StatusBarController::make(controllerEnvironment(desktop.desktop()));
    }

    // One turn of the main run loop: queued blocks, posted events, displays.
    void turn() {
        for (int i = 0; i < 3; ++i) {
            mainQueue.drain();
            QCoreApplication::sendPostedEvents();
        }
    }

    // Publishes as the sampler does at the end of a tick.
    void publish(ComponentState state, PerformanceSampler::MenuBarStats stats) {
        sampler->systemState.set(state);
        sampler->menuBarStats.set(stats);
    }

    platform::ManualQueue mainQueue;
    platform::InMemoryDesktop desktop{mainQueue};
    platform::InMemoryUserDefaults defaults;
    PreferencesStore prefs{defaults};
    platform::InMemoryNotificationCenter notifications;
    platform::InMemoryLoginItemService loginItem;
    platform::ManualQueue samplerQueue;
    platform::InMemoryMachine machine;
    ui::FixedAdvanceTextMeasurer measurer{5, 12};
    std::shared_ptr<PerformanceSampler> sampler;
};

}  // namespace velvane::test
