/*
 * Resolves what the dashboard's views take from their environment: an entry given by the host
 * wins, and without one a default of the running program steps in. Callers therefore always get
 * something usable and need no null check. The references returned stay owned by the host or by
 * the shared object behind them.
 */
#include "dashboard/DashboardEnvironment.h"

#include <QCoreApplication>

#include "platform/SystemServices.h"

namespace velvane::dashboard {

PreferencesStore& preferencesIn(const ui::Environment& environment) {
    PreferencesStore* given = environment.extensions.get(preferencesKey);
    return given ? *given : PreferencesStore::shared();
}

std::function<bool()> lowPowerModeIn(const ui::Environment& environment) {
    // An empty std::function converts to false, so it counts as absent.
    if (const auto& given = environment.extensions.get(lowPowerModeKey)) return given;
    // Asks the machine at each call, so a function kept by a view still follows later changes of
    // the mode.
    return [] { return platform::thisMachine().processInfo.isLowPowerModeEnabled(); };
}

std::function<void()> terminateApplicationIn(const ui::Environment& environment) {
    if (const auto& given = environment.extensions.get(terminateApplicationKey)) return given;
    return [] { QCoreApplication::quit(); };
}

const CPUHardwareInfo& cpuHardwareInfoIn(const ui::Environment& environment) {
    const CPUHardwareInfo* given = environment.extensions.get(cpuHardwareInfoKey);
    return given ? *given : CPUHardwareInfo::shared();
}

platform::Workspace& workspaceIn(const ui::Environment& environment) {
    if (platform::Workspace* given = environment.extensions.get(workspaceKey)) return *given;
    // Built on the first call that needs it and not deleted, so the reference stays valid even
    // while statics are destroyed at exit.
    static platform::InMemoryWorkspace* refusing = [] {
        auto* workspace = new platform::InMemoryWorkspace;
        workspace->setEjectRule([](const std::string&) { return false; });
        return workspace;
    }();
    return *refusing;
}

const platform::MountedVolumes& mountedVolumesIn(const ui::Environment& environment) {
    if (const platform::MountedVolumes* given = environment.extensions.get(mountedVolumesKey)) return *given;
    return platform::thisMachine().mountedVolumes;
}

platform::DispatchQueue& userInitiatedQueueIn(const ui::Environment& environment) {
    if (platform::DispatchQueue* given = environment.extensions.get(userInitiatedQueueKey)) return *given;
    return platform::GlobalQueue::userInitiated();
}

}  // namespace velvane::dashboard
