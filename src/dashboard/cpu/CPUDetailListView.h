#pragma once

#include <memory>
#include <vector>

#include "model/SystemSnapshot.h"
#include "telemetry/CPUHardwareInfo.h"
#include "telemetry/PerformanceSampler.h"
#include "ui/Color.h"
#include "ui/UI.h"
#include "ui/View.h"

namespace velvane::dashboard {

// The lower half of the CPU section: the chip's name, the mean load of each cluster and one
// ring per core in a grid of eight columns, efficiency cores first. It reads the sampler's
// latest snapshot itself and draws nothing before the first one. Main thread.
struct CPUDetailListView {
    static constexpr const char* kind = "CPUDetailListView";

    std::shared_ptr<PerformanceSampler> sampler;
    // Absent: the description in the environment, else the shared one.
    const CPUHardwareInfo* hw = nullptr;

    // One core on its way from the snapshot to its ring.
    struct CoreItem {
        int id = 0;         // position in the whole list, efficiency cores first
        double usage = 0;
        ui::Color color;
        int index = 0;      // the number in the label: id + 1

        bool operator==(const CoreItem&) const = default;
    };

    // The cores of one snapshot, in grid order.
    static std::vector<CoreItem> coreItems(const SystemSnapshot& snapshot);

    static constexpr int gridColumns = 8;

    ui::View body(ui::ComponentContext& context) const;

private:
    static std::vector<ui::View> listContent(const SystemSnapshot& snapshot, const CPUHardwareInfo& hw);
    static ui::View chipNameHeader(const CPUHardwareInfo& hw);
    static ui::View clusterRows(const SystemSnapshot& snapshot);
    static ui::View coreGrid(const SystemSnapshot& snapshot);
};

// The texts of the CPU detail list.
struct CPUDetailListTexts {
    static constexpr const char* efficiencyCluster = "Efficiency Cluster";
    static constexpr const char* performanceCluster = "Performance Cluster";
};

}  // namespace velvane::dashboard
