#pragma once

#include <QString>

#include <optional>
#include <vector>

#include "model/DiskSnapshot.h"
#include "model/SystemSnapshot.h"
#include "preferences/PreferencesStore.h"
#include "ui/Color.h"
#include "ui/UI.h"
#include "ui/View.h"

namespace velvane::dashboard {

// The capacity row of one volume: its name and used/total figures, a bar and a legend. Drawn
// again only when one of its four fields changes.
struct StorageVolumeRow {
    static constexpr const char* kind = "StorageVolumeRow";

    QString name;
    double used = 0;
    double total = 0;
    ui::Color color;

    // "%.2f / %.2f GB", or TB divided by 1000 once the total is 1000 GB or more.
    QString usageText() const;

    bool operator==(const StorageVolumeRow&) const = default;
    ui::View body() const;
};

// The upper half of the storage section: the boot volume's capacity (else every volume, else a
// row from the snapshot's boot figures), the disk read and write rates, and an insight text that
// changes only once three snapshots in a row have produced the new one. Built afresh with the
// latest snapshot; the verbosity comes from the preferences in the environment. Main thread.
struct StorageExpandedView {
    static constexpr const char* kind = "StorageExpandedView";

    std::optional<SystemSnapshot> snapshot;
    std::vector<DiskSnapshot> volumes;
    double snapshotUsed = 0;
    double snapshotTotal = 0;
    double readMBps = 0;
    double writeMBps = 0;

    // The boot volume alone when there is one, else every volume in scan order.
    std::vector<DiskSnapshot> displayVolumes() const;
    // The capacity rows, each with the identity it is shown under (name and occurrence).
    struct IdentifiedRow {
        std::string id;
        StorageVolumeRow row;
    };
    std::vector<IdentifiedRow> volumeRows() const;
    StorageVolumeRow makeVolumeRow(const DiskSnapshot& volume) const;
    // The boot volume's free space first (red below 10 GB, orange below 30 GB), then the fill
    // bands; a negative fill is red here.
    static ui::Color volumeColor(const DiskSnapshot& volume);
    QString currentVerbalText(InsightVerbosity verbosity) const;

    // A rate row's dot: full when the rate is above zero, faint otherwise.
    static double rateDotOpacity(double rate);
    // The whole number of MB/s, truncated ("12 MB/s"); 0 for what is not finite or does not fit.
    static QString rateText(double rate);

    ui::View body(ui::ComponentContext& context) const;
};

// The texts of the storage panel. Insights are a headline, a line break and a detail.
struct StorageExpandedTexts {
    static constexpr const char* fallbackVolumeName = "Macintosh HD";
    static constexpr const char* usedSpace = "Used Space";
    static constexpr const char* freeSpace = "Free Space";
    static constexpr const char* diskRead = "Disk Read";
    static constexpr const char* diskWrite = "Disk Write";
    static constexpr const char* diskReadBarId = "DiskRead_VelocityBar";
    static constexpr const char* diskWriteBarId = "DiskWrite_VelocityBar";
    static constexpr const char* rateUnit = " MB/s";
    static constexpr const char* unavailable = "Internal storage information is unavailable.";
    static constexpr const char* critical =
        "Critical storage limit.\nVery little free space remains on the boot drive. macOS cannot operate normally, and "
        "system crashes may occur. Free up space immediately.";
    static constexpr const char* low =
        "Low storage capacity.\nWith limited free space remaining, macOS is actively purging local caches and optimizing "
        "iCloud storage. Performance may degrade during large file transfers.";
    static constexpr const char* heavyWrite =
        "Heavy write activity.\nThe drive is sustaining heavy write loads. This is typical of large file transfers, media "
        "exports, or extreme memory swapping.";
    static constexpr const char* heavyRead =
        "Heavy read activity.\nThe drive is sustaining heavy read loads. This is typical of loading large applications, "
        "media caching, or system scans.";
    static constexpr const char* filling =
        "Storage is filling up.\nStorage capacity is well utilized. System operations are normal, but consider archiving "
        "large files soon to maintain optimal headroom.";
    static constexpr const char* healthy =
        "Storage is healthy.\nCapacity is comfortable, and current drive I/O operations are resting within efficient, "
        "low-impact ranges.";
};

}  // namespace velvane::dashboard
