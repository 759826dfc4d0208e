#pragma once

#include <string>

#include "platform/Sysctl.h"

namespace velvane {

// The processor as it is for the life of the process: physical performance and efficiency
// cores and the chip's name, read once.
class CPUHardwareInfo {
public:
    // The one instance, read on first use from the machine the program chose
    // (platform/SystemServices.h).
    static const CPUHardwareInfo& shared();

    explicit CPUHardwareInfo(const platform::Sysctl& sysctl);

    const int performanceCores;
    const int efficiencyCores;
    const std::string chipName;
};

}  // namespace velvane
