/*
 * Reads core counts and the chip name through the given sysctl source once, in the constructor,
 * turning a missing value into 0 or an empty name instead of failing.
 */
#include "telemetry/CPUHardwareInfo.h"

#include <algorithm>
#include <limits>

#include "platform/SystemServices.h"
#include "platform/Vocabulary.h"

namespace velvane {

namespace {

namespace sysctl_name = platform::sysctl_name;

int coreCount(const platform::Sysctl& sysctl, std::string_view name) {
    // Clamping before the cast keeps the count within int: -1 becomes 0.
    const auto value = sysctl.integer(name).value_or(0);
    return static_cast<int>(std::clamp<std::int64_t>(value, 0, std::numeric_limits<int>::max()));
}

std::string brandString(const platform::Sysctl& sysctl) {
    const auto brand = sysctl.string(sysctl_name::cpuBrandString).value_or("");
    // Without a NUL, find returns npos and substr keeps the whole string.
    return brand.substr(0, brand.find('\0'));
}

}  // namespace

CPUHardwareInfo::CPUHardwareInfo(const platform::Sysctl& sysctl)
    : performanceCores(coreCount(sysctl, sysctl_name::performancePhysicalCPUs)),
      efficiencyCores(coreCount(sysctl, sysctl_name::efficiencyPhysicalCPUs)),
      chipName(brandString(sysctl)) {}

const CPUHardwareInfo& CPUHardwareInfo::shared() {
    static const CPUHardwareInfo info(platform::thisMachine().sysctl);
    return info;
}

}  // namespace velvane
