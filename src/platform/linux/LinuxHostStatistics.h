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
    // `makeUpLifetime`: how long the list of zram devices is kept.
    explicit LinuxHostStatistics(std::string root = "/",
                                 std::chrono::steady_clock::duration makeUpLifetime = system_files::makeUpLifetime);

    std::optional<CPULoadInfo> cpuLoadInfo() const override;
    std::optional<ProcessorLoadInfo> processorLoadInfo() const override;
    std::optional<VMStatistics> vmStatistics() const override;
    // Without /proc/vmstat, which only the swap traffic needs.
    std::optional<VMStatistics> vmStatisticsWithoutSwapTraffic() const override;
    std::uint64_t kernelPageSize() const override;
    std::optional<std::uint64_t> hostPageSize() const override;

private:
    std::optional<VMStatistics> readVMStatistics(bool withSwapTraffic) const;
    std::uint64_t zramMemoryUsed() const;

    system_files::Root root_;
    system_files::KeptReading<std::vector<std::string>> zramDevices_;

    // The CPUs in the order the per-CPU array presents them, fixed on the first reading, and
    // each CPU's last counters, repeated while it is offline so that it shows no load.
    mutable std::mutex layoutMutex_;
    mutable std::vector<int> cpuOrder_;
    mutable std::map<int, std::array<std::uint64_t, 4>> lastCounters_;
};

}  // namespace velvane::platform
