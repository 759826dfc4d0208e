#pragma once

#include <string>

#include "platform/Sysctl.h"
#include "platform/linux/SystemFiles.h"

namespace velvane::platform {

// The machine's architecture as uname reports it ("x86_64", "aarch64").
std::string currentMachineArchitecture();

// System settings of a Linux machine, from /proc and /sys under `root`. Keys:
// - "hw.logicalcpu": online CPUs;
// - "hw.perflevel0.logicalcpu" / "hw.perflevel1.logicalcpu": performance / efficiency CPUs, and
//   "hw.perflevel0.physicalcpu" / "hw.perflevel1.physicalcpu": their physical cores; only on a
//   hybrid processor (see CPUTopology), absent elsewhere;
// - "hw.optional.arm64": 1 on a 64-bit ARM machine, absent elsewhere;
// - "hw.model": the firmware's product name (DMI), else the device tree's model;
// - "machdep.cpu.brand_string": the processor's model name in /proc/cpuinfo, else the device
//   tree's model;
// - "vm.swapusage": SwapTotal and SwapFree of /proc/meminfo;
// - "kern.memorystatus_vm_pressure_level": 1 normal, 2 warning, 4 critical (rule in the .cpp).
class LinuxSysctl final : public Sysctl {
public:
    explicit LinuxSysctl(std::string root = "/",
                         std::string machineArchitecture = currentMachineArchitecture());

    std::optional<std::int64_t> integer(std::string_view name) const override;
    std::optional<std::string> string(std::string_view name) const override;
    std::optional<SwapUsage> swapUsage() const override;

private:
    std::optional<std::int64_t> logicalCPUs() const;
    std::optional<std::int64_t> perfLevelCount(int level, bool physical) const;
    std::optional<std::int64_t> memoryPressureLevel() const;
    std::optional<std::string> deviceTreeModel() const;

    system_files::Root root_;
    std::string machineArchitecture_;
};

}  // namespace velvane::platform
