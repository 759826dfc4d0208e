#pragma once

#include <string>

#include "platform/ProcessInfo.h"
#include "platform/linux/SystemFiles.h"

namespace velvane::platform {

// Process information from /proc/meminfo, /proc/uptime, the thermal zones and the platform
// power profile.
class LinuxProcessInfo final : public ProcessInfo {
public:
    explicit LinuxProcessInfo(std::string root = "/");

    std::uint64_t physicalMemory() const override;
    std::uint64_t thermalState() const override;
    double systemUptime() const override;
    bool isLowPowerModeEnabled() const override;

private:
    system_files::Root root_;
};

}  // namespace velvane::platform
