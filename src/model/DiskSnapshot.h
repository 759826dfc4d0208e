#pragma once

#include <QUuid>
#include <string>

namespace velvane {

// One mounted volume as one scan saw it; sizes in gigabytes of 10^9 bytes. Every record gets a
// fresh identifier, so two scans of the same volume never compare equal.
struct DiskSnapshot {
    QUuid id = QUuid::createUuid();
    std::string name;
    double usedGB = 0;
    double totalGB = 0;
    bool isExternal = false;
    bool isBootVolume = false;
    double availableForImportantUsage = 0;

    bool operator==(const DiskSnapshot&) const = default;
};

}  // namespace velvane
