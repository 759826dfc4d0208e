/*
 * Sorts the CPUs found under a given root into efficiency and performance ones, and counts
 * physical cores. CPUTopology::read tries the Intel lists, then the ARM capacities, and takes the
 * first source that yields both kinds; failing both, it lists the present CPUs as performance
 * CPUs. Nothing is cached, so each call reads the files again.
 */
#include "platform/linux/CPUTopology.h"

#include <algorithm>
#include <set>
#include <utility>

namespace velvane::platform {

using namespace system_files;

namespace {

std::string cpuPath(int cpu, std::string_view file) {
    return "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/" + std::string(file);
}

std::optional<std::vector<int>> readCPUList(const Root& root, std::string_view path) {
    auto text = readFile(root(path), 64 * 1024);
    if (!text) return std::nullopt;
    return parseCPUList(*text);
}

std::optional<CPUTopology> intelHybrid(const Root& root) {
    auto efficiency = readCPUList(root, "/sys/devices/cpu_atom/cpus");
    auto performance = readCPUList(root, "/sys/devices/cpu_core/cpus");
    if (!efficiency || !performance || efficiency->empty() || performance->empty()) return std::nullopt;
    return CPUTopology{true, std::move(*efficiency), std::move(*performance)};
}

std::optional<CPUTopology> armCapacities(const Root& root) {
    const auto cpus = presentCPUs(root);
    if (!cpus || cpus->empty()) return std::nullopt;
    std::vector<std::pair<int, std::int64_t>> capacities;
    for (int cpu : *cpus) {
        const auto capacity = readInteger(root(cpuPath(cpu, "cpu_capacity")));
        // One CPU without a positive capacity discards the whole reading, as the lowest value
        // could not be trusted.
        if (!capacity || *capacity <= 0) return std::nullopt;
        capacities.emplace_back(cpu, *capacity);
    }
    const auto lowest = std::min_element(capacities.begin(), capacities.end(),
                                         [](auto& a, auto& b) { return a.second < b.second; })->second;
    CPUTopology topology{true, {}, {}};
    // Capacities 446, 446, 1024, 1024 make CPUs 0 and 1 efficiency, 2 and 3 performance.
    for (auto [cpu, capacity] : capacities) {
        (capacity == lowest ? topology.efficiencyCPUs : topology.performanceCPUs).push_back(cpu);
    }
    // Equal capacities all match the lowest, which leaves this list empty: not hybrid.
    if (topology.performanceCPUs.empty()) return std::nullopt;
    return topology;
}

}  // namespace

std::optional<std::vector<int>> presentCPUs(const Root& root) {
    return readCPUList(root, "/sys/devices/system/cpu/present");
}

CPUTopology CPUTopology::read(const Root& root) {
    if (auto topology = intelHybrid(root)) return *topology;
    if (auto topology = armCapacities(root)) return *topology;
    // An unreadable present list ends as two empty lists, not as an error.
    return CPUTopology{false, {}, presentCPUs(root).value_or(std::vector<int>{})};
}

std::optional<int> physicalCoreCount(const Root& root, const std::vector<int>& cpus) {
    // The hardware threads of one core share one sibling list; each distinct list is one core.
    std::set<std::vector<int>> cores;
    // Lists {0,2}, {1,3}, {0,2}, {1,3} for CPUs 0 to 3 give 2 cores; no CPUs give 0.
    for (int cpu : cpus) {
        auto siblings = readCPUList(root, cpuPath(cpu, "topology/core_cpus_list"));
        if (!siblings) siblings = readCPUList(root, cpuPath(cpu, "topology/thread_siblings_list"));
        if (!siblings || siblings->empty()) return std::nullopt;
        cores.insert(std::move(*siblings));
    }
    return static_cast<int>(cores.size());
}

}  // namespace velvane::platform
