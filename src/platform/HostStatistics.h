#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace velvane::platform {

// Processor ticks of the whole machine since boot, in the kernel's clock ticks. The counters are
// as wide as the kernel's, so that they never wrap: a counter that goes backwards is one that was
// reset, and its callers count no change for it.
struct CPULoadInfo {
    std::uint64_t user = 0;
    std::uint64_t system = 0;
    std::uint64_t idle = 0;
    std::uint64_t nice = 0;

    bool operator==(const CPULoadInfo&) const = default;
};

// Ticks of every CPU: four counters per CPU (user, system, idle, nice), as wide as the kernel's, the
// efficiency CPUs first, then the performance CPUs, in an order that stays the same for the life
// of the process.
struct ProcessorLoadInfo {
    std::uint32_t cpuCount = 0;
    std::vector<std::uint64_t> ticks;
};

// Virtual-memory figures in pages (of `kernelPageSize()` bytes), and the swap traffic in pages
// since boot.
struct VMStatistics {
    std::uint64_t freeCount = 0;
    std::uint64_t activeCount = 0;
    std::uint64_t inactiveCount = 0;
    std::uint64_t wireCount = 0;
    std::uint64_t compressorPageCount = 0;
    std::uint64_t purgeableCount = 0;
    std::uint64_t externalPageCount = 0;
    std::uint64_t internalPageCount = 0;
    std::uint64_t swapins = 0;
    std::uint64_t swapouts = 0;

    bool operator==(const VMStatistics&) const = default;
};

// The host's processor and memory statistics. An absent answer is a failed call.
class HostStatistics {
public:
    virtual ~HostStatistics() = default;
    virtual std::optional<CPULoadInfo> cpuLoadInfo() const = 0;
    virtual std::optional<ProcessorLoadInfo> processorLoadInfo() const = 0;
    virtual std::optional<VMStatistics> vmStatistics() const = 0;
    // The same figures for a reader that needs no swap traffic (swapins and swapouts may read 0),
    // which some systems count in a source of its own.
    virtual std::optional<VMStatistics> vmStatisticsWithoutSwapTraffic() const { return vmStatistics(); }
    // The page size the memory figures count in.
    virtual std::uint64_t kernelPageSize() const = 0;
    // The host's page size; absent when it cannot be asked.
    virtual std::optional<std::uint64_t> hostPageSize() const = 0;
};

// Statistics set by a test; every answer is the field of the same name.
class InMemoryHostStatistics final : public HostStatistics {
public:
    std::optional<CPULoadInfo> cpuLoad;
    std::optional<ProcessorLoadInfo> processorLoad;
    std::optional<VMStatistics> vm;
    std::uint64_t kernelPage = 16384;
    std::optional<std::uint64_t> hostPage = 16384;

    std::optional<CPULoadInfo> cpuLoadInfo() const override { return cpuLoad; }
    std::optional<ProcessorLoadInfo> processorLoadInfo() const override { return processorLoad; }
    std::optional<VMStatistics> vmStatistics() const override { return vm; }
    std::uint64_t kernelPageSize() const override { return kernelPage; }
    std::optional<std::uint64_t> hostPageSize() const override { return hostPage; }
};

}  // namespace velvane::platform
