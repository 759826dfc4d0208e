/*
 * Turns changes of the kernel's mount table into mount and unmount posts by comparing two sets of
 * mount points. The constructor reads the first set and starts the notifier; each activation reads
 * the table again through the same descriptor and posts the differences. Ejects bypass all this
 * and go straight to eject_.
 */
#include "platform/desktop/DesktopWorkspace.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace velvane::platform {

std::set<std::string> mountPointsOf(std::string_view mountInfo) {
    std::set<std::string> points;
    while (!mountInfo.empty()) {
        const auto end = mountInfo.find('\n');
        std::string_view line = mountInfo.substr(0, end);
        mountInfo = end == std::string_view::npos ? std::string_view() : mountInfo.substr(end + 1);
        // "36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw"
        for (int field = 0; field < 4 && !line.empty(); ++field) {
            const auto blank = line.find(' ');
            line = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
        }
        // With four fields cut off, the line starts at the fifth, "/mnt/parent" in the example. A
        // line that is too short is empty here and is skipped.
        const std::string_view point = line.substr(0, line.find(' '));
        // Several mounts on one point make a single entry, so a second mount over the first is not
        // seen as a change.
        if (!point.empty() && point.front() == '/') points.insert(unescapeMountInfoPath(point));
    }
    return points;
}

DesktopWorkspace& DesktopWorkspace::shared() {
    static DesktopWorkspace* workspace = new DesktopWorkspace(QDBusConnection::systemBus());
    return *workspace;
}

DesktopWorkspace::DesktopWorkspace(QDBusConnection bus, std::string mountInfoPath) : eject_(std::move(bus)) {
    descriptor_ = ::open(mountInfoPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (descriptor_ < 0) return;
    // Read before watching, so that volumes mounted already are not posted as new.
    mountPoints_ = readMountPoints();
    notifier_ = std::make_unique<QSocketNotifier>(descriptor_, QSocketNotifier::Exception);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { mountTableChanged(); });
}

DesktopWorkspace::~DesktopWorkspace() {
    // The notifier must stop watching the descriptor before it is closed.
    notifier_.reset();
    if (descriptor_ >= 0) ::close(descriptor_);
}

bool DesktopWorkspace::unmountAndEjectDevice(const std::string& path) { return eject_.ejectVolumeAt(path); }

std::set<std::string> DesktopWorkspace::readMountPoints() const {
    // Reading the table from its start also tells the kernel this change has been seen.
    std::string text;
    // A failed read gives back the known set: an empty or partial one would post unmounts that
    // never happened.
    if (::lseek(descriptor_, 0, SEEK_SET) < 0) return mountPoints_;
    char buffer[16384];
    for (;;) {
        const ssize_t count = ::read(descriptor_, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return mountPoints_;
        if (count == 0) break;
        text.append(buffer, static_cast<std::size_t>(count));
    }
    return mountPointsOf(text);
}

void DesktopWorkspace::mountTableChanged() {
    const std::set<std::string> now = readMountPoints();
    const std::set<std::string> before = std::exchange(mountPoints_, now);
    // Unmounts are posted before mounts: going from {/, /a} to {/, /b} posts the unmount of /a,
    // then the mount of /b.
    for (const std::string& point : before) {
        if (!now.contains(point)) postDidUnmount(point);
    }
    for (const std::string& point : now) {
        if (!before.contains(point)) postDidMount(point);
    }
}

}  // namespace velvane::platform
