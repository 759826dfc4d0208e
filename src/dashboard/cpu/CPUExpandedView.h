#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "model/CPUHistoryPoint.h"
#include "model/SystemSnapshot.h"
#include "preferences/PreferencesStore.h"
#include "ui/UI.h"
#include "ui/View.h"

namespace velvane::dashboard {

// The upper half of the CPU section: the CPU's status word and the GPU, uptime and idle
// figures, the history graph, and an insight text that changes only once three snapshots in a
// row have produced the new one. Built afresh with the latest snapshot (absent before the first)
// and the CPU history; the verbosity comes from the preferences in the environment. Main thread.
struct CPUExpandedView {
    static constexpr const char* kind = "CPUExpandedView";

    std::optional<SystemSnapshot> snapshot;
    std::vector<CPUHistoryPoint> history;

    // Whole hours and minutes below a day ("1h 2m"), whole days and hours from a day on
    // ("2d 7h"); an uptime that is not finite, negative or past a 64-bit count of seconds is 0.
    static QString uptimeString(double seconds);
    // The insight for a snapshot: the first row whose condition holds, cut to its headline for
    // the concise verbosity; without a snapshot the one-line "unavailable" text.
    static QString currentVerbalText(const std::optional<SystemSnapshot>& snapshot, InsightVerbosity verbosity);

    ui::View body(ui::ComponentContext& context) const;
};

// The texts of the CPU panel. Insights are a headline, a line break and a detail.
struct CPUExpandedTexts {
    static constexpr const char* cpuUsage = "CPU Usage";
    static constexpr const char* gpuImpact = "GPU Impact";
    static constexpr const char* systemUptime = "System Uptime";
    static constexpr const char* idleCapacity = "Idle Capacity";
    static constexpr const char* normal = "Normal";
    static constexpr const char* critical = "Critical";
    static constexpr const char* hoursAndMinutes = "%1h %2m";
    static constexpr const char* daysAndHours = "%1d %2h";

    static constexpr const char* unavailable = "CPU status unavailable.";
    static constexpr const char* criticalSystemLoad =
        "Critical system load.\nBoth CPU and GPU are nearly saturated. The system is handling extremely heavy "
        "rendering, compute, or graphics tasks.";
    static constexpr const char* criticalPCores =
        "Critical CPU load.\nPerformance cores are pinned near maximum capacity. Expect reduced system "
        "responsiveness until tasks complete.";
    static constexpr const char* criticalCPU =
        "Critical CPU load.\nThe processor is fully saturated with demanding background or foreground tasks.";
    static constexpr const char* resting =
        "System is resting.\nThe processor has vast idle capacity and is highly responsive to new tasks.";
    static constexpr const char* moderateLoad =
        "CPU is under moderate load.\nSustained usage indicates active workloads are running. The system remains "
        "responsive but has reduced headroom for additional tasks.";
    static constexpr const char* gpuActive =
        "Normal CPU activity.\nHowever, noticeable graphics processing is actively occurring.";
    static constexpr const char* efficient =
        "CPU is operating efficiently.\nCompute demand is low and the system is maintaining optimal performance.";
};

}  // namespace velvane::dashboard
