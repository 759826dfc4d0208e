#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/HostStatistics.h"
#include "platform/linux/SystemFiles.h"

namespace velvane::platform {

// Host statistics from /proc/stat, /proc/meminfo, /proc/vmstat and the zram devices.
class LinuxHostStatistics final : public HostStatistics {
public:
    explicit LinuxHostStatistics(std::string root = "/");

    std::optional<CPULoadInfo> cpuLoadInfo() const override;
    std::optional<ProcessorLoadInfo> processorLoadInfo() const override;
    std::optional<VMStatistics> vmStatistics() const override;
    std::uint64_t kernelPageSize() const override;
    std::optional<std::uint64_t> hostPageSize() const override;

private:
    system_files::Root root_;

    // The CPUs in the order the per-CPU array presents them, fixed on the first reading, and
    // each CPU's last counters, repeated while it is offline so that it shows no load.
    mutable std::mutex layoutMutex_;
    mutable std::vector<int> cpuOrder_;
    mutable std::map<int, std::array<std::uint64_t, 4>> lastCounters_;
};

}  // namespace velvane::platform
