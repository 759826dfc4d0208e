/*
 * Connects each section's panel functions to the concrete views behind them: a call fills that
 * view's fields and returns it as a ui::View, so callers need none of the section headers. No
 * state is kept here and no data is checked. An absent snapshot goes straight on to the CPU and
 * memory views, while the battery functions take a plain reference, so their caller must have
 * unwrapped the optional first.
 */
#include "dashboard/SectionPanels.h"

#include "dashboard/battery/BatteryDetailListView.h"
#include "dashboard/battery/BatteryExpandedView.h"
#include "dashboard/cpu/CPUDetailListView.h"
#include "dashboard/cpu/CPUExpandedView.h"
#include "dashboard/memory/MemoryDetailListView.h"
#include "dashboard/memory/MemoryExpandedView.h"

namespace velvane::dashboard {

// A section whose panels are not written yet shows nothing in its slot, so the root's panel
// container shows empty with its padding and background.

ui::View cpuExpandedPanel(const std::optional<SystemSnapshot>& snapshot, const std::vector<CPUHistoryPoint>& history) {
    return CPUExpandedView{.snapshot = snapshot, .history = history};
}
// This list is handed the sampler itself, whereas the other panels with data receive values that
// were already read.
ui::View cpuDetailListPanel(const std::shared_ptr<PerformanceSampler>& sampler) {
    return CPUDetailListView{.sampler = sampler};
}

ui::View memoryExpandedPanel(const std::optional<SystemSnapshot>& snapshot) { return MemoryExpandedView{.snapshot = snapshot}; }
ui::View memoryDetailListPanel(double cachedFilesGB, double swapReadMBps, double swapWriteMBps) {
    return MemoryDetailListView{.cachedFilesGB = cachedFilesGB, .swapReadMBps = swapReadMBps, .swapWriteMBps = swapWriteMBps};
}

ui::View storageExpandedPanel(const SystemSnapshot&) { return ui::EmptyView(); }
ui::View storageDetailListPanel() { return ui::EmptyView(); }

ui::View batteryExpandedPanel(const SystemSnapshot& snapshot) { return BatteryExpandedView{.snapshot = snapshot}; }
ui::View batteryDetailListPanel(const SystemSnapshot& snapshot) { return BatteryDetailListView{.snapshot = snapshot}; }

}  // namespace velvane::dashboard
