#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QSocketNotifier>

#include <memory>
#include <set>
#include <string>

#include "platform/MountedVolumes.h"
#include "platform/Workspace.h"
#include "platform/desktop/UDisks.h"

namespace velvane::platform {

// The workspace of this desktop. Mounts and unmounts come from the kernel's mount table: the
// mountinfo file signals an exceptional condition whenever the table changes, and the mount
// points before and after tell what was mounted and what unmounted. That needs no daemon and
// sees every kind of mount. Ejects go to UDisks2 (UDisksEject). Made and watched on the main
// thread; ejects from any thread.
class DesktopWorkspace final : public QObject, public Workspace {
    Q_OBJECT

public:
    // The system bus and this process's mount table, made on first use.
    static DesktopWorkspace& shared();

    explicit DesktopWorkspace(QDBusConnection bus, std::string mountInfoPath = "/proc/self/mountinfo");
    ~DesktopWorkspace() override;

    bool unmountAndEjectDevice(const std::string& path) override;

    // Whether the mount table could be opened and is watched.
    bool isWatching() const { return notifier_ != nullptr; }

private:
    void mountTableChanged();
    std::set<std::string> readMountPoints() const;

    UDisksEject eject_;
    int descriptor_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::set<std::string> mountPoints_;
};

// The mount points of a mountinfo text (the fifth field, with its octal escapes undone).
std::set<std::string> mountPointsOf(std::string_view mountInfo);

}  // namespace velvane::platform
