#pragma once

#include <functional>
#include <string>

#include "platform/MountedVolumes.h"
#include "platform/linux/SystemFiles.h"

namespace velvane::platform {

// Total and available bytes of the file system mounted at a path.
struct VolumeCapacity {
    std::uint64_t total = 0;
    std::uint64_t available = 0;
};

// The file system's capacity at `path` through statvfs; absent when it cannot be asked.
std::optional<VolumeCapacity> statFileSystem(const std::string& path);

// The volumes of /proc/self/mountinfo that a user thinks of as disks (rules in the .cpp), with
// names from /dev/disk/by-label and flags from /sys/block.
class LinuxMountedVolumes final : public MountedVolumes {
public:
    using CapacityReader = std::function<std::optional<VolumeCapacity>(const std::string& path)>;

    // `capacity` is asked with the mount path inside `root`.
    explicit LinuxMountedVolumes(std::string root = "/", CapacityReader capacity = statFileSystem);

    std::optional<std::vector<MountedVolume>> mountedVolumes() const override;
    bool fileExists(std::string_view path) const override;

private:
    system_files::Root root_;
    CapacityReader capacity_;
};

}  // namespace velvane::platform
