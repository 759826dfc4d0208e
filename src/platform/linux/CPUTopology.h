#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/linux/SystemFiles.h"

namespace velvane::platform {

// Which CPUs are efficiency CPUs and which are performance CPUs.
//
// A hybrid Intel processor lists its two core types under /sys/devices/cpu_atom/cpus
// (efficiency) and /sys/devices/cpu_core/cpus (performance). An ARM system with cores of
// different sizes reports each CPU's relative capacity in cpuN/cpu_capacity: the CPUs of the
// lowest capacity are the efficiency CPUs, all others the performance CPUs. Any other machine is
// not hybrid: all its CPUs are of one kind and it has no efficiency CPUs.
struct CPUTopology {
    bool isHybrid = false;
    std::vector<int> efficiencyCPUs;
    std::vector<int> performanceCPUs;

    static CPUTopology read(const system_files::Root& root);
};

// The present CPUs (/sys/devices/system/cpu/present); absent when that cannot be read.
std::optional<std::vector<int>> presentCPUs(const system_files::Root& root);

// Distinct physical cores among `cpus` (each CPU's list of hardware threads sharing its core);
// absent when a CPU's topology cannot be read.
std::optional<int> physicalCoreCount(const system_files::Root& root, const std::vector<int>& cpus);

}  // namespace velvane::platform
