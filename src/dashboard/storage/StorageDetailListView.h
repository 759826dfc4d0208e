#pragma once

#include <QString>
#include <QUrl>
#include <QUuid>

#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "platform/MountedVolumes.h"
#include "ui/Color.h"
#include "ui/UI.h"
#include "ui/View.h"

namespace velvane::dashboard {

// One removable volume as one scan saw it; capacities in gigabytes of 10^9 bytes. Each scan
// gives each volume a fresh identifier, so a scan that finds volumes always replaces the rows.
struct ExternalVolume {
    QUuid id = QUuid::createUuid();
    QUrl url;
    QString name;
    double availableGB = 0;
    double totalGB = 0;

    bool operator==(const ExternalVolume&) const = default;
};

// The lower half of the storage section: the mounted external or ejectable volumes with their
// free space, each with an eject button, and "Eject All" from two volumes on. It scans the
// mounted volumes itself on the user-initiated queue when it appears, when a volume is mounted
// and half a second after one is unmounted; ejects run on that queue too. The workspace, the
// mounted volumes and the queues come from the environment. Main thread.
struct StorageDetailListView {
    static constexpr const char* kind = "StorageDetailListView";

    // The volumes listed, and the URLs whose eject is in flight.
    struct ListState {
        std::vector<ExternalVolume> externalVolumes;
        std::set<QUrl> ejectingURLs;
        bool operator==(const ListState&) const = default;
    };

    // One mounted volume as a row, or absent when it is not a removable one.
    static std::optional<ExternalVolume> makeExternalVolume(const platform::MountedVolume& volume,
                                                            const platform::MountedVolumes& volumes, double divisor);
    // Every listed volume, in mount order; none when the system gives no answer.
    static std::vector<ExternalVolume> scanExternalVolumes(const platform::MountedVolumes& volumes);
    // "%.2f GB", or TB divided by 1024 from 1024 GB on.
    static QString formatCapacity(double gigabytes);
    static ui::Color externalUsageColor(const ExternalVolume& volume);

    ui::View body(ui::ComponentContext& context) const;
};

// The texts of the removable-volume list.
struct StorageDetailListTexts {
    static constexpr const char* noVolumes = "No removable volumes";
    static constexpr const char* ejectAll = "Eject All";
    static constexpr const char* ejectSymbol = "eject.fill";
    static constexpr const char* driveSymbol = "externaldrive.fill";
    static constexpr const char* availableOf = " available of ";
};

}  // namespace velvane::dashboard
