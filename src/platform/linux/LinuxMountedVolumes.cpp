#include "platform/linux/LinuxMountedVolumes.h"

#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>

namespace velvane::platform {

using namespace system_files;

namespace {

// One line of mountinfo: "36 35 98:0 /mnt1 /mnt/parent rw,noatime master:1 - ext3 /dev/root rw".
struct MountEntry {
    std::string device;  // major:minor
    std::string root;
    std::string mountPoint;
    std::string fileSystem;
    std::string source;
};

// udev's names in /dev/disk/by-label escape unsafe bytes as "\x20".
std::string unescapeHex(std::string_view text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.substr(i, 2) == "\\x" && i + 4 <= text.size()) {
            const std::string digits(text.substr(i + 2, 2));
            if (digits.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos) {
                result += static_cast<char>(std::stoi(digits, nullptr, 16));
                i += 3;
                continue;
            }
        }
        result += text[i];
    }
    return result;
}

std::optional<MountEntry> parseMountLine(std::string_view line) {
    const auto fields = splitFields(line);
    const auto separator = std::find(fields.begin(), fields.end(), std::string_view("-"));
    if (fields.size() < 5 || separator == fields.end() || separator - fields.begin() < 6 ||
        fields.end() - separator < 3) {
        return std::nullopt;
    }
    MountEntry entry{std::string(fields[2]), unescapeMountInfoPath(fields[3]), unescapeMountInfoPath(fields[4]),
                     std::string(separator[1]), unescapeMountInfoPath(separator[2])};
    if (entry.mountPoint.empty() || entry.mountPoint.front() != '/') return std::nullopt;
    return entry;
}

// A volume a user thinks of as a disk: a file system on a block device (or a ZFS dataset),
// local, not a read-only system image (squashfs: snaps, live media), and not the firmware's or
// the boot loader's partitions (/boot, /efi and below them), which hold no user data. Virtual
// file systems (proc, sysfs, tmpfs, cgroup, overlay, ...) have no device source and so are not
// volumes; network file systems are left out too, because asking a server that stopped answering
// for its capacity would stall the caller.
bool isUserVolume(const MountEntry& entry) {
    if (!entry.source.starts_with("/dev/") && entry.fileSystem != "zfs") return false;
    if (entry.fileSystem == "squashfs") return false;
    for (std::string_view system : {"/boot", "/efi"}) {
        if (entry.mountPoint == system || entry.mountPoint.starts_with(std::string(system) + "/")) {
            return false;
        }
    }
    return true;
}

std::string lastComponent(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// "/dev/mapper/x" -> "/dev/dm-0": the device a /dev link points at, resolved inside the root
// without following it outside.
std::string resolveDeviceLink(const Root& root, const std::string& device) {
    std::string current = device;
    for (int hop = 0; hop < 8; ++hop) {
        std::error_code error;
        const auto target = std::filesystem::read_symlink(root(current), error);
        if (error) break;
        const auto resolved = target.is_absolute()
                                  ? target
                                  : std::filesystem::path(current).parent_path() / target;
        current = resolved.lexically_normal().string();
    }
    return current;
}

// Labels of file systems by the device they sit on ("/dev/sdb1" -> "BACKUP").
std::map<std::string, std::string> labelsByDevice(const Root& root) {
    std::map<std::string, std::string> labels;
    const std::string directory = "/dev/disk/by-label";
    for (const auto& link : listDirectory(root(directory))) {
        labels.emplace(resolveDeviceLink(root, directory + "/" + link), unescapeHex(link));
    }
    return labels;
}

// Whole disks under a block device: the disk itself, the disk a partition belongs to, or the
// disks under a device-mapper or RAID device (its "slaves"). Each device is walked once: the
// slaves links of a broken or hostile tree can form a cycle, and stacked devices that share
// their slaves would otherwise be walked again for every path that reaches them.
void physicalDisks(const Root& root, const std::string& block, std::set<std::string>& disks,
                   std::set<std::string>& visited) {
    if (block.empty() || !visited.insert(block).second) return;
    if (exists(root("/sys/block/" + block))) {
        const auto slaves = listDirectory(root("/sys/block/" + block + "/slaves"));
        if (slaves.empty()) disks.insert(block);
        for (const auto& slave : slaves) physicalDisks(root, slave, disks, visited);
        return;
    }
    for (const auto& disk : listDirectory(root("/sys/block"))) {
        if (exists(root("/sys/block/" + disk + "/" + block + "/partition"))) {
            physicalDisks(root, disk, disks, visited);
            return;
        }
    }
}

struct DiskFlags {
    bool isInternal = true;
    bool isEjectable = false;
};

// A disk on the USB bus is external; a disk the kernel calls removable, any USB disk and an SD
// card are ejectable.
DiskFlags diskFlags(const Root& root, const std::string& disk) {
    // The device's place in the tree of buses, from the root of the machine's file system on.
    std::error_code error;
    const auto devicePath =
        std::filesystem::canonical(root("/sys/block/" + disk), error).lexically_relative(
            std::filesystem::canonical(root("/"), error));
    const bool onUSB = !error && ("/" + devicePath.string()).find("/usb") != std::string::npos;
    const bool removable = readInteger(root("/sys/block/" + disk + "/removable")) == 1;
    const bool sdCard = readText(root("/sys/block/" + disk + "/device/type")) == "SD";
    return {!onUSB, removable || onUSB || sdCard};
}

}  // namespace

std::optional<VolumeCapacity> statFileSystem(const std::string& path) {
    struct statvfs status {};
    if (::statvfs(path.c_str(), &status) != 0) return std::nullopt;
    const std::uint64_t fragment = status.f_frsize ? status.f_frsize : status.f_bsize;
    return VolumeCapacity{static_cast<std::uint64_t>(status.f_blocks) * fragment,
                          static_cast<std::uint64_t>(status.f_bavail) * fragment};
}

LinuxMountedVolumes::LinuxMountedVolumes(std::string root, CapacityReader capacity)
    : root_(std::move(root)), capacity_(std::move(capacity)) {}

// Each file system once: a device mounted at several places (bind mounts, subvolumes of one
// file system) is listed at its first mount, or at "/" when it is the root file system.
std::optional<std::vector<MountedVolume>> LinuxMountedVolumes::mountedVolumes() const {
    // A machine with thousands of mounts (containers) has a mountinfo of megabytes.
    auto text = readFile(root_("/proc/self/mountinfo"), 16 << 20);
    if (!text) return std::nullopt;

    std::vector<MountEntry> entries;
    for (auto line : splitLines(*text)) {
        auto entry = parseMountLine(line);
        if (!entry || !isUserVolume(*entry)) continue;
        auto sameDevice = std::find_if(entries.begin(), entries.end(),
                                       [&](const MountEntry& seen) { return seen.device == entry->device; });
        if (sameDevice == entries.end()) entries.push_back(std::move(*entry));
        else if (entry->mountPoint == "/") *sameDevice = std::move(*entry);
    }

    const auto labels = labelsByDevice(root_);
    std::vector<MountedVolume> volumes;
    for (const auto& entry : entries) {
        MountedVolume volume{entry.mountPoint, std::nullopt};
        const auto capacity = capacity_(root_(entry.mountPoint));
        if (capacity) {
            VolumeResourceValues values;
            const auto device = resolveDeviceLink(root_, entry.source);
            if (auto label = labels.find(device); label != labels.end()) values.name = label->second;
            values.totalCapacity = capacity->total;
            values.availableCapacity = capacity->available;
            values.isRootFileSystem = entry.mountPoint == "/";
            std::set<std::string> disks, visited;
            if (device.starts_with("/dev/")) physicalDisks(root_, lastComponent(device), disks, visited);
            if (!disks.empty()) {
                DiskFlags flags{true, true};
                for (const auto& disk : disks) {
                    const auto diskFlag = diskFlags(root_, disk);
                    flags.isInternal = flags.isInternal && diskFlag.isInternal;
                    flags.isEjectable = flags.isEjectable && diskFlag.isEjectable;
                }
                values.isInternal = flags.isInternal;
                values.isEjectable = flags.isEjectable;
            }
            volume.values = std::move(values);
        }
        volumes.push_back(std::move(volume));
    }
    return volumes;
}

bool LinuxMountedVolumes::fileExists(std::string_view path) const {
    return exists(root_(path));
}

}  // namespace velvane::platform
