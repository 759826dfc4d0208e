#pragma once
// The panels of each dashboard section, one function per panel: the dashboard root calls them
// for the open section and decides itself when one is left out for want of data. Each section's
// own views plug in here.

#include <optional>
#include <vector>

#include "model/CPUHistoryPoint.h"
#include "model/SystemSnapshot.h"
#include "telemetry/PerformanceSampler.h"
#include "ui/View.h"

namespace velvane::dashboard {

// CPU: the load rings, history graph and insight; then the per-core list.
ui::View cpuExpandedPanel(const std::optional<SystemSnapshot>& snapshot, const std::vector<CPUHistoryPoint>& history);
ui::View cpuDetailListPanel(const std::shared_ptr<PerformanceSampler>& sampler);

// Memory: the pressure bar, breakdown and insight; then the cache and swap figures.
ui::View memoryExpandedPanel(const std::optional<SystemSnapshot>& snapshot);
ui::View memoryDetailListPanel(double cachedFilesGB, double swapReadMBps, double swapWriteMBps);

// Storage: the boot volume, throughput bars and insight; then the removable volumes.
ui::View storageExpandedPanel(const SystemSnapshot& snapshot);
ui::View storageDetailListPanel();

// Battery and heat: the charge and temperature rings and insight; then the battery figures.
ui::View batteryExpandedPanel(const SystemSnapshot& snapshot);
ui::View batteryDetailListPanel(const SystemSnapshot& snapshot);

}  // namespace velvane::dashboard
