#pragma once

#include <QString>

#include <optional>

#include "model/SystemSnapshot.h"
#include "preferences/PreferencesStore.h"
#include "ui/Color.h"
#include "ui/UI.h"
#include "ui/View.h"

namespace velvane::dashboard {

// The upper half of the memory section: the pressure level with its word, the installed memory,
// the wired, compressed, app and swap figures, a bar of the memory in use in the level's colour,
// and an insight text. It keeps no state: everything, the insight included, follows the latest
// snapshot (absent before the first) at once. The verbosity comes from the preferences in the
// environment. Main thread.
struct MemoryExpandedView {
    static constexpr const char* kind = "MemoryExpandedView";

    std::optional<SystemSnapshot> snapshot;

    // The kernel's level (1 without a snapshot), raised to at least 2 while more than 1 GB of
    // swap is in use or more than 0.4 of the memory is compressed (strictly; a figure that is
    // not a number raises nothing).
    static int effectivePressureLevel(const std::optional<SystemSnapshot>& snapshot);
    // The level's word and colour: 4 critical red, 2 elevated orange, anything else normal green.
    static QString statusWord(int level);
    static ui::Color levelColor(int level);
    // Memory gigabytes as "12.34 GB", in terabytes from 1024 GB on; "0.0 GB" for a figure that
    // is not finite.
    static QString formatGB(double gigabytes);
    // The insight for a snapshot: the first row whose condition holds, cut to its headline for
    // the concise verbosity; without a snapshot the one-line "unavailable" text.
    static QString currentVerbalText(const std::optional<SystemSnapshot>& snapshot, InsightVerbosity verbosity);

    ui::View body(ui::ComponentContext& context) const;
};

// The texts of the memory panel. Insights are a headline, a line break and a detail.
struct MemoryExpandedTexts {
    static constexpr const char* memoryUsage = "Memory Usage";
    static constexpr const char* total = " Total";
    static constexpr const char* wired = "Wired";
    static constexpr const char* compressed = "Compressed";
    static constexpr const char* appMemory = "App Memory";
    static constexpr const char* swap = "Swap";
    static constexpr const char* normal = "Normal";
    static constexpr const char* elevated = "Elevated";
    static constexpr const char* critical = "Critical";
    static constexpr const char* gigabytes = " GB";
    static constexpr const char* terabytes = " TB";
    static constexpr const char* notFinite = "0.0 GB";

    static constexpr const char* unavailable = "Memory status unavailable.";
    static constexpr const char* criticalLoad =
        "Critical memory load.\nThe system is severely bottlenecked, aggressively thrashing the SSD for virtual "
        "memory. System responsiveness is significantly impacted.";
    static constexpr const char* elevatedPressure =
        "Elevated memory pressure.\nPhysical RAM is full. macOS is heavily relying on SSD swap space to keep "
        "background applications running. Consider closing unused apps.";
    static constexpr const char* highlyUtilized =
        "Memory is highly utilized.\nmacOS is actively compressing background data to avoid using the slower SSD "
        "swap. Foreground performance remains stable.";
    static constexpr const char* operatingOptimally =
        "Operating optimally.\nmacOS is efficiently utilizing unused RAM to cache files for instant access. This "
        "space will be immediately freed if applications request it.";
    static constexpr const char* healthy =
        "Memory is healthy.\nApplication demand is comfortably fitting within physical RAM without requiring active "
        "compression or SSD swap.";
};

}  // namespace velvane::dashboard
