#include "dashboard/DashboardEnvironment.h"

#include <QCoreApplication>

#include "platform/SystemServices.h"

namespace velvane::dashboard {

PreferencesStore& preferencesIn(const ui::Environment& environment) {
    PreferencesStore* given = environment.extensions.get(preferencesKey);
    return given ? *given : PreferencesStore::shared();
}

std::function<bool()> lowPowerModeIn(const ui::Environment& environment) {
    if (const auto& given = environment.extensions.get(lowPowerModeKey)) return given;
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

}  // namespace velvane::dashboard
