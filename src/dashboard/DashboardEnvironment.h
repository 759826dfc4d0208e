#pragma once
// What the dashboard's host gives its views through the environment, with the defaults of the
// running program: the shared preferences, the system's Low Power Mode and the application's end.

#include <functional>

#include "platform/Dispatch.h"
#include "platform/MountedVolumes.h"
#include "platform/Workspace.h"
#include "preferences/PreferencesStore.h"
#include "telemetry/CPUHardwareInfo.h"
#include "ui/Environment.h"

namespace velvane::dashboard {

// The preferences the dashboard reads; absent: the shared store.
inline const ui::Key<PreferencesStore*> preferencesKey{nullptr, "preferences"};
// Whether Low Power Mode is on, asked when the status sentence needs it; absent: this machine's.
inline const ui::Key<std::function<bool()>> lowPowerModeKey{{}, "lowPowerMode"};
// Asks the application to end; absent: Qt's application quits its event loop.
inline const ui::Key<std::function<void()>> terminateApplicationKey{{}, "terminateApplication"};
// The processor's description the CPU views show; absent: the shared one of this machine.
inline const ui::Key<const CPUHardwareInfo*> cpuHardwareInfoKey{nullptr, "cpuHardwareInfo"};

// The desktop's workspace: mount and unmount notifications and ejects; absent: one that posts
// nothing and refuses every eject.
inline const ui::Key<platform::Workspace*> workspaceKey{nullptr, "workspace"};
// Where the removable-volume list scans; absent: this machine's mounted volumes.
inline const ui::Key<const platform::MountedVolumes*> mountedVolumesKey{nullptr, "mountedVolumes"};
// Where volume scans and ejects run; absent: the global user-initiated queue.
inline const ui::Key<platform::DispatchQueue*> userInitiatedQueueKey{nullptr, "userInitiatedQueue"};

PreferencesStore& preferencesIn(const ui::Environment& environment);
std::function<bool()> lowPowerModeIn(const ui::Environment& environment);
std::function<void()> terminateApplicationIn(const ui::Environment& environment);
const CPUHardwareInfo& cpuHardwareInfoIn(const ui::Environment& environment);
platform::Workspace& workspaceIn(const ui::Environment& environment);
const platform::MountedVolumes& mountedVolumesIn(const ui::Environment& environment);
platform::DispatchQueue& userInitiatedQueueIn(const ui::Environment& environment);

}  // namespace velvane::dashboard
