#include "dashboard/SectionPanels.h"

#include "dashboard/cpu/CPUDetailListView.h"
#include "dashboard/cpu/CPUExpandedView.h"

namespace velvane::dashboard {

// A section whose panels are not written yet shows nothing in its slot, so the root's panel
// container shows empty with its padding and background.

ui::View cpuExpandedPanel(const std::optional<SystemSnapshot>& snapshot, const std::vector<CPUHistoryPoint>& history) {
    return CPUExpandedView{.snapshot = snapshot, .history = history};
}
ui::View cpuDetailListPanel(const std::shared_ptr<PerformanceSampler>& sampler) {
    return CPUDetailListView{.sampler = sampler};
}

ui::View memoryExpandedPanel(const std::optional<SystemSnapshot>&) { return ui::EmptyView(); }
ui::View memoryDetailListPanel(double, double, double) { return ui::EmptyView(); }

ui::View storageExpandedPanel(const SystemSnapshot&) { return ui::EmptyView(); }
ui::View storageDetailListPanel() { return ui::EmptyView(); }

ui::View batteryExpandedPanel(const SystemSnapshot&) { return ui::EmptyView(); }
ui::View batteryDetailListPanel(const SystemSnapshot&) { return ui::EmptyView(); }

}  // namespace velvane::dashboard
