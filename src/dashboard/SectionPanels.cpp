#include "dashboard/SectionPanels.h"

#include "dashboard/battery/BatteryDetailListView.h"
#include "dashboard/battery/BatteryExpandedView.h"
#include "dashboard/memory/MemoryDetailListView.h"
#include "dashboard/memory/MemoryExpandedView.h"

namespace velvane::dashboard {

// The section panels have not been written yet: each slot shows nothing, so the root's panel
// container shows empty with its padding and background.

ui::View cpuExpandedPanel(const std::optional<SystemSnapshot>&, const std::vector<CPUHistoryPoint>&) {
    return ui::EmptyView();
}
ui::View cpuDetailListPanel(const std::shared_ptr<PerformanceSampler>&) { return ui::EmptyView(); }

ui::View memoryExpandedPanel(const std::optional<SystemSnapshot>& snapshot) { return MemoryExpandedView{.snapshot = snapshot}; }
ui::View memoryDetailListPanel(double cachedFilesGB, double swapReadMBps, double swapWriteMBps) {
    return MemoryDetailListView{.cachedFilesGB = cachedFilesGB, .swapReadMBps = swapReadMBps, .swapWriteMBps = swapWriteMBps};
}

ui::View storageExpandedPanel(const SystemSnapshot&) { return ui::EmptyView(); }
ui::View storageDetailListPanel() { return ui::EmptyView(); }

ui::View batteryExpandedPanel(const SystemSnapshot& snapshot) { return BatteryExpandedView{.snapshot = snapshot}; }
ui::View batteryDetailListPanel(const SystemSnapshot& snapshot) { return BatteryDetailListView{.snapshot = snapshot}; }

}  // namespace velvane::dashboard
