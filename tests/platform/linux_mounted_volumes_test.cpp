/*
 * Checks which mounts LinuxMountedVolumes reports as volumes, and with what name, flags and
 * capacity. The mount table comes from /proc/self/mountinfo under a fixture root, while capacities
 * come from a function handed to the constructor, so most tests touch no real file system. The
 * expected lists are compared in order and in full, so a mount that should have been left out
 * fails a test just as a lost one does. The last test asks the running machine through
 * statFileSystem.
 */
#include <gtest/gtest.h>

#include <map>

#include "support/FixtureTree.h"
#include "platform/linux/LinuxMountedVolumes.h"

namespace velvane::platform {
namespace {

// Capacities by mount path, so that the test needs no real file systems; a path without an
// entry cannot be asked.
LinuxMountedVolumes::CapacityReader capacities(std::string root, std::map<std::string, VolumeCapacity> table) {
    // Root and table are moved into the lambda, which therefore owns them and may outlive this
    // call.
    return [root = std::move(root), table = std::move(table)](const std::string& path) -> std::optional<VolumeCapacity> {
        // The reader is asked with the fixture root in front, so that prefix is cut off: with root
        // /t/vm, the path /t/vm/srv becomes /srv. The path has to begin with the root, and substr
        // throws if it is shorter.
        std::string inside = path.substr(root.size());
        // The root volume may be asked for as the bare fixture root, which leaves nothing after
        // the cut.
        if (inside.empty()) inside = "/";
        auto found = table.find(inside);
        return found == table.end() ? std::nullopt : std::optional(found->second);
    };
}

// An empty optional here is an expectation too: the volume must report no name, or no flag, rather
// than a default. The members are filled by position in the tests' braces, so their order matters.
struct Expected {
    std::string path;
    std::optional<std::string> name;
    std::optional<bool> isInternal, isEjectable;
    bool isRoot;
};

void expectVolumes(const std::vector<MountedVolume>& volumes, const std::vector<Expected>& expected) {
    // The sizes are compared first because the loop indexes both lists by the same i. A failed
    // ASSERT leaves this function only, not the test that called it.
    ASSERT_EQ(volumes.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].path);
        EXPECT_EQ(volumes[i].path, expected[i].path);
        // Has to come before the lines below, which read through the optional.
        ASSERT_TRUE(volumes[i].values);
        EXPECT_EQ(volumes[i].values->name, expected[i].name);
        EXPECT_EQ(volumes[i].values->isInternal, expected[i].isInternal);
        EXPECT_EQ(volumes[i].values->isEjectable, expected[i].isEjectable);
        EXPECT_EQ(volumes[i].values->isRootFileSystem, expected[i].isRoot);
    }
}

// Total first, then available; used wherever the test does not look at the figures.
const VolumeCapacity someCapacity{512'000'000'000, 100'000'000'000};

TEST(LinuxMountedVolumes, LaptopVolumesWithLabelsAndFlags) {
    const auto root = test::fixtureRoot("laptop");
    // The table also answers for mounts that must not appear, such as /boot, /mnt/nas and /tmp, so
    // their absence from the result cannot be put down to a missing capacity.
    const LinuxMountedVolumes mounted(
        root, capacities(root, {{"/", someCapacity}, {"/boot", someCapacity}, {"/boot/efi", someCapacity},
                                {"/run/media/alice/KINGSTON USB", {32'000'000'000, 31'000'000'000}},
                                {"/run/media/alice/CARD", someCapacity}, {"/home/alice/shared", someCapacity},
                                {"/mnt/nas", someCapacity}, {"/tmp", someCapacity}}));
    const auto volumes = mounted.mountedVolumes();
    ASSERT_TRUE(volumes);
    // The encrypted root on the NVMe disk; the USB stick (external, ejectable); the SD card in
    // the built-in reader (internal, ejectable). Not /boot, /boot/efi, the snap, the bind mount
    // of the root file system, tmpfs, the portal, NFS or the container overlay.
    expectVolumes(*volumes, {{"/", "fedora", true, false, true},
                             {"/run/media/alice/KINGSTON USB", "KINGSTON USB", false, true, false},
                             {"/run/media/alice/CARD", std::nullopt, true, true, false}});
    // The stick alone has figures of its own, so these two lines also show that each volume was
    // asked by its own path.
    EXPECT_EQ((*volumes)[1].values->totalCapacity, 32'000'000'000u);
    EXPECT_EQ((*volumes)[1].values->availableCapacity, 31'000'000'000u);
}

TEST(LinuxMountedVolumes, DesktopSubvolumesOfOneFileSystemAreOneVolume) {
    const auto root = test::fixtureRoot("desktop");
    // /home and /efi can be asked for their capacity as well, yet neither is expected: /home
    // belongs to the file system already shown as /.
    const LinuxMountedVolumes mounted(root, capacities(root, {{"/", someCapacity}, {"/home", someCapacity},
                                                              {"/mnt/data", someCapacity}, {"/mnt/games", someCapacity},
                                                              {"/efi", someCapacity}}));
    const auto volumes = mounted.mountedVolumes();
    ASSERT_TRUE(volumes);
    expectVolumes(*volumes, {{"/", std::nullopt, true, false, true},
                             {"/mnt/data", "DATA", true, false, false},
                             {"/mnt/games", "Games", true, false, false}});
}

TEST(LinuxMountedVolumes, RootWinsWhenItsDeviceWasMountedEarlierElsewhere) {
    test::FixtureTree tree("vm");
    // Both lines carry the device 254:1, and /srv comes first. Keeping simply the first mount of a
    // device would report /srv and lose the root volume.
    tree.write("/proc/self/mountinfo",
               "20 1 254:1 /srv /srv rw - ext4 /dev/vda1 rw\n"
               "25 1 254:1 / / rw,relatime shared:1 - ext4 /dev/vda1 rw\n");
    const LinuxMountedVolumes mounted(tree.root(), capacities(tree.root(), {{"/", someCapacity}, {"/srv", someCapacity}}));
    const auto volumes = mounted.mountedVolumes();
    ASSERT_TRUE(volumes);
    expectVolumes(*volumes, {{"/", "cloudimg-rootfs", true, false, true}});
}

TEST(LinuxMountedVolumes, AVolumeWhoseCapacityCannotBeAskedHasNoValues) {
    const auto root = test::fixtureRoot("vm");
    // With an empty table every question about capacity fails. The volume must still be listed,
    // with its path but without values, so that a caller can tell it from one that is not mounted.
    const auto volumes = LinuxMountedVolumes(root, capacities(root, {})).mountedVolumes();
    ASSERT_TRUE(volumes);
    ASSERT_EQ(volumes->size(), 1u);
    EXPECT_EQ(volumes->front().path, "/");
    EXPECT_EQ(volumes->front().values, std::nullopt);
}

TEST(LinuxMountedVolumes, EscapesAndMalformedLines) {
    test::FixtureTree tree("vm");
    // The doubled backslashes put \040 and \134 into the file, the octal forms of a space and a
    // backslash. Of the six lines two survive; the others lack their fields, the lone dash, an
    // absolute mount point, or what follows the dash.
    tree.write("/proc/self/mountinfo",
               "25 1 254:1 / /mnt/my\\040disk\\134x rw - ext4 /dev/vda1 rw\n"
               "garbage line without fields\n"
               "26 1 254:2 / /no-separator rw ext4 /dev/vda2 rw\n"
               "27 1 254:3 / relative rw - ext4 /dev/vda3 rw\n"
               "28 1 254:4 / /cut rw -\n"
               "29 1 0:40 / /pool/data rw - zfs pool/data rw,xattr\n");
    // Answers every path alike, so the result depends on the mount lines alone.
    const LinuxMountedVolumes mounted(tree.root(), [](const std::string&) { return std::optional(VolumeCapacity{10, 5}); });
    const auto volumes = mounted.mountedVolumes();
    ASSERT_TRUE(volumes);
    ASSERT_EQ(volumes->size(), 2u);
    EXPECT_EQ((*volumes)[0].path, "/mnt/my disk\\x");
    EXPECT_EQ((*volumes)[0].values->name, "cloudimg-rootfs");
    EXPECT_EQ((*volumes)[1].path, "/pool/data");
    // Empty rather than false: unknown must stay distinct from external.
    EXPECT_EQ((*volumes)[1].values->isInternal, std::nullopt) << "a dataset has no disk to ask";
}

TEST(LinuxMountedVolumes, NoMountTableNoAnswer) {
    // Without a mount table the answer is an empty optional, not an empty list, which would claim
    // that nothing is mounted.
    EXPECT_EQ(LinuxMountedVolumes("/nonexistent-root").mountedVolumes(), std::nullopt);
}

TEST(LinuxMountedVolumes, FilesExistInsideTheRoot) {
    const LinuxMountedVolumes mounted(test::fixtureRoot("laptop"));
    // Paths are given as the machine would name them and looked up beneath the fixture root, so
    // the result does not depend on the disks of the computer running the test.
    EXPECT_TRUE(mounted.fileExists("/proc/self/mountinfo"));
    EXPECT_TRUE(mounted.fileExists("/sys/block/sda"));
    EXPECT_FALSE(mounted.fileExists("/media/nothing"));
}

TEST(StatFileSystem, ThisMachinesRootHasACapacity) {
    // This reads the real root file system, so only bounds that hold on any machine can be
    // checked, not exact figures.
    const auto capacity = statFileSystem("/");
    ASSERT_TRUE(capacity);
    EXPECT_GT(capacity->total, 0u);
    EXPECT_LE(capacity->available, capacity->total);
    EXPECT_EQ(statFileSystem("/nonexistent-path"), std::nullopt);
}

}  // namespace
}  // namespace velvane::platform
