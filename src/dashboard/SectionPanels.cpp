#include "dashboard/SectionPanels.h"

#include "dashboard/storage/StorageDetailListView.h"
#include "dashboard/storage/StorageExpandedView.h"

namespace velvane::dashboard {

// The section panels have not been written yet: each slot shows nothing, so the root's panel
// container shows empty with its padding and background.

ui::View cpuExpandedPanel(const std::optional<SystemSnapshot>&, const std::vector<CPUHistoryPoint>&) {
    return ui::EmptyView();
}
ui::View cpuDetailListPanel(const std::shared_ptr<PerformanceSampler>&) { return ui::EmptyView(); }

ui::View memoryExpandedPanel(const std::optional<SystemSnapshot>&) { return ui::EmptyView(); }
ui::View memoryDetailListPanel(double, double, double) { return ui::EmptyView(); }

ui::View storageExpandedPanel(const SystemSnapshot& snapshot) {
    return StorageExpandedView{.snapshot = snapshot,
                               .volumes = snapshot.volumes,
                               .snapshotUsed = snapshot.usedDiskGB,
                               .snapshotTotal = snapshot.totalDiskGB,
                               .readMBps = snapshot.diskReadMBps,
                               .writeMBps = snapshot.diskWriteMBps};
}
ui::View storageDetailListPanel() { return StorageDetailListView{}; }

ui::View batteryExpandedPanel(const SystemSnapshot&) { return ui::EmptyView(); }
ui::View batteryDetailListPanel(const SystemSnapshot&) { return ui::EmptyView(); }

}  // namespace velvane::dashboard
