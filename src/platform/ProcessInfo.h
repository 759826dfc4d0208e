#pragma once

#include <cstdint>

namespace velvane::platform {

// What the system tells a process about the machine it runs on.
class ProcessInfo {
public:
    virtual ~ProcessInfo() = default;
    // Installed memory in bytes; 0 when it cannot be read.
    virtual std::uint64_t physicalMemory() const = 0;
    // 0 nominal, 1 fair, 2 serious, 3 critical.
    virtual std::uint64_t thermalState() const = 0;
    // Seconds since boot; 0 when it cannot be read.
    virtual double systemUptime() const = 0;
    // The user chose to save power over performance.
    virtual bool isLowPowerModeEnabled() const = 0;
};

class InMemoryProcessInfo final : public ProcessInfo {
public:
    std::uint64_t memory = 16ull << 30;
    std::uint64_t thermal = 0;
    double uptime = 0;
    bool lowPowerMode = false;

    std::uint64_t physicalMemory() const override { return memory; }
    std::uint64_t thermalState() const override { return thermal; }
    double systemUptime() const override { return uptime; }
    bool isLowPowerModeEnabled() const override { return lowPowerMode; }
};

}  // namespace velvane::platform
