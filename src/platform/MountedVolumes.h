#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velvane::platform {

// The resource values of one mounted volume; each is absent when the volume does not report it.
// Capacities are in bytes; the available capacity is what an unprivileged user may still write.
struct VolumeResourceValues {
    std::optional<std::string> name;
    std::optional<bool> isInternal;
    std::optional<bool> isEjectable;
    std::optional<std::uint64_t> totalCapacity;
    std::optional<std::uint64_t> availableCapacity;
    std::optional<bool> isRootFileSystem;

    bool operator==(const VolumeResourceValues&) const = default;
};

// One mounted volume: its mount path and its resource values (absent when they cannot be read).
struct MountedVolume {
    std::string path;
    std::optional<VolumeResourceValues> values;

    bool operator==(const MountedVolume&) const = default;
};

// The mounted volumes the user sees (hidden and system volumes are skipped), and whether a
// file exists at a path.
class MountedVolumes {
public:
    virtual ~MountedVolumes() = default;
    // In mount order; absent when the system gives no answer.
    virtual std::optional<std::vector<MountedVolume>> mountedVolumes() const = 0;
    virtual bool fileExists(std::string_view path) const = 0;
};

// A path as the kernel's mount table (mountinfo) writes it, with blanks, tabs, newlines and
// backslashes escaped as a backslash and three octal digits ("\040"), back as it is.
std::string unescapeMountInfoPath(std::string_view text);

class InMemoryMountedVolumes final : public MountedVolumes {
public:
    std::optional<std::vector<MountedVolume>> volumes = std::vector<MountedVolume>{};
    std::set<std::string, std::less<>> existingPaths;

    std::optional<std::vector<MountedVolume>> mountedVolumes() const override { return volumes; }
    bool fileExists(std::string_view path) const override { return existingPaths.contains(path); }
};

}  // namespace velvane::platform
