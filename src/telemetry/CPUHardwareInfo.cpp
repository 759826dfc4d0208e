#include "telemetry/CPUHardwareInfo.h"

#include <algorithm>
#include <limits>

#include "platform/SystemServices.h"

namespace velvane {

namespace {

int coreCount(const platform::Sysctl& sysctl, std::string_view name) {
    const auto value = sysctl.integer(name).value_or(0);
    return static_cast<int>(std::clamp<std::int64_t>(value, 0, std::numeric_limits<int>::max()));
}

std::string brandString(const platform::Sysctl& sysctl) {
    const auto brand = sysctl.string("machdep.cpu.brand_string").value_or("");
    return brand.substr(0, brand.find('\0'));
}

}  // namespace

CPUHardwareInfo::CPUHardwareInfo(const platform::Sysctl& sysctl)
    : performanceCores(coreCount(sysctl, "hw.perflevel0.physicalcpu")),
      efficiencyCores(coreCount(sysctl, "hw.perflevel1.physicalcpu")),
      chipName(brandString(sysctl)) {}

const CPUHardwareInfo& CPUHardwareInfo::shared() {
    static const CPUHardwareInfo info(platform::thisMachine().sysctl);
    return info;
}

}  // namespace velvane
