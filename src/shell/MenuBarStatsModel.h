#pragma once

#include "platform/Published.h"

namespace velvane {

// The two figures the status item shows in figures mode, and the installed memory that decides
// their unit. The status-bar controller writes all three together, CPU first; each write
// publishes, also when the value does not change. Main thread.
class MenuBarStatsModel final : public platform::ObservableObject {
public:
    // Total CPU load of the machine, 0 to 100.
    platform::Published<double> cpuPercent{*this, 0};
    // Memory in use and installed memory, in gigabytes of 2^30 bytes.
    platform::Published<double> ramUsedGB{*this, 0};
    platform::Published<double> ramTotalGB{*this, 1.0};
};

}  // namespace velvane
