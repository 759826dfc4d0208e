#pragma once

namespace velvane {

// One point of the CPU history: cluster means and total load of one full tick, in percent.
struct CPUHistoryPoint {
    double performance = 0;
    double efficiency = 0;
    double total = 0;

    bool operator==(const CPUHistoryPoint&) const = default;
};

}  // namespace velvane
