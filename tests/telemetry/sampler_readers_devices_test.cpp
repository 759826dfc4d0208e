/*
 * Checks the disk, GPU, volume and device-model readers against an in-memory machine. The disk
 * reader carries state, since each rate is the change in summed byte counters since the last
 * successful reading divided by the time between them, so those tests set counters, move the clock
 * and sample in that order. GPU load and volumes are worked out afresh on each call, while the
 * device model is cached after its first read.
 */
#include <gtest/gtest.h>

#include "telemetry/SamplerReaders.h"

namespace velvane {

// Lets gtest print readable rates when a comparison fails. It stands outside the unnamed namespace
// because gtest finds it by argument-dependent lookup in the namespace of SamplerReaders.
void PrintTo(const SamplerReaders::DiskVelocity& velocity, std::ostream* out) {
    *out << "{read " << velocity.readMBps << " MB/s, write " << velocity.writeMBps << " MB/s}";
}

namespace {

using platform::MountedVolume;
using platform::RegistryDictionary;
using platform::VolumeResourceValues;

// Disk rates use this binary unit of 1048576 bytes, while the volume sizes further down are in
// decimal units of 10^9 bytes.
constexpr std::int64_t MB = 1 << 20;

// An empty optional leaves the key out, which differs from a counter that is present and zero.
RegistryDictionary diskDriver(std::optional<std::int64_t> read, std::optional<std::int64_t> written) {
    RegistryDictionary statistics;
    if (read) statistics.emplace("Bytes (Read)", *read);
    if (written) statistics.emplace("Bytes (Write)", *written);
    return {{"Statistics", statistics}};
}

class DeviceReaders : public testing::Test {
protected:
    platform::InMemoryMachine machine;
    SamplerReaders readers{machine.machine()};

    // Replaces the complete driver list, so a drive that is not passed again has gone away.
    void setDisks(std::vector<RegistryDictionary> drivers) {
        machine.registry.services["IOBlockStorageDriver"] = std::move(drivers);
    }
};

TEST_F(DeviceReaders, DiskRatesOverAWindowShorterThanFiveSeconds) {
    setDisks({diskDriver(100 * MB, 50 * MB)});
    EXPECT_EQ(readers.sampleDiskVelocity(), (SamplerReaders::DiskVelocity{0, 0})) << "first reading";

    struct Step {
        double seconds;
        std::int64_t read, written;
        SamplerReaders::DiskVelocity velocity;
    };
    // The first step reads 30 MB in 3 s, which is 10 MB/s. A window of exactly 5 s already counts
    // as stale and gives zero, but its counters become the baseline: the next step measures 220 -
    // 200 = 20 MB over 2 s. When the read sum shrinks, read gives 0 while write still reports its
    // own 10.
    const std::vector<Step> steps = {
        {3.0, 130 * MB, 50 * MB, {10, 0}},
        {1.0, 130 * MB, 56 * MB, {0, 6}},
        {5.0, 200 * MB, 80 * MB, {0, 0}},   // stale window, new baseline
        {2.0, 220 * MB, 80 * MB, {10, 0}},
        {1.0, 20 * MB, 90 * MB, {0, 10}},   // a drive went away: its sum shrank
    };
    for (const auto& step : steps) {
        machine.clock.advance(step.seconds);
        setDisks({diskDriver(step.read, step.written)});
        EXPECT_EQ(readers.sampleDiskVelocity(), step.velocity) << "after " << step.seconds << " s";
    }
}

// Each counter is summed independently, so a driver lacking one still adds the other: read is 3 +
// 1, write is 2 + 1. Statistics that are no table, negative counters and real numbers add nothing.
TEST_F(DeviceReaders, DiskSumsOverDriversAndTheirPresentCounters) {
    setDisks({diskDriver(0, 0), diskDriver(0, 0)});
    readers.sampleDiskVelocity();
    machine.clock.advance(1);
    setDisks({diskDriver(3 * MB, std::nullopt), diskDriver(std::nullopt, 2 * MB), diskDriver(1 * MB, 1 * MB),
              {{"Statistics", RegistryDictionary{}}}, {{"Statistics", "not a table"}}, {},
              {{"Statistics", RegistryDictionary{{"Bytes (Read)", -5 * MB}, {"Bytes (Write)", 1.5}}}}});
    EXPECT_EQ(readers.sampleDiskVelocity(), (SamplerReaders::DiskVelocity{4, 3}));
}

// The reading after the failure spans both seconds: 20 MB over 2 s gives 10. Had the failed call
// moved the stored time, the result would be 20.
TEST_F(DeviceReaders, AFailedDiskMatchKeepsTheBaselineAndItsTime) {
    setDisks({diskDriver(10 * MB, 0)});
    readers.sampleDiskVelocity();
    machine.registry.failingClasses.insert("IOBlockStorageDriver");
    machine.clock.advance(1);
    EXPECT_EQ(readers.sampleDiskVelocity(), (SamplerReaders::DiskVelocity{0, 0}));
    machine.registry.failingClasses.clear();
    machine.clock.advance(1);
    setDisks({diskDriver(30 * MB, 0)});
    EXPECT_EQ(readers.sampleDiskVelocity(), (SamplerReaders::DiskVelocity{10, 0}));
}

// The mean divides by the accelerators that gave a usable figure, so 40 beside two unusable
// entries stays 40. When both figures exist the device one is taken, and a real number such as
// 55.0 is not accepted.
TEST_F(DeviceReaders, GPUUtilisationIsTheMeanOfTheAcceleratorsWithStatistics) {
    struct Case {
        const char* name;
        std::vector<RegistryDictionary> accelerators;
        double usage;
    };
    const RegistryDictionary device40{{"PerformanceStatistics", RegistryDictionary{{"Device Utilization %", 40}}}};
    const RegistryDictionary activity20{{"PerformanceStatistics", RegistryDictionary{{"GPU Activity(%)", 20}}}};
    const RegistryDictionary both{{"PerformanceStatistics",
                                   RegistryDictionary{{"Device Utilization %", 90}, {"GPU Activity(%)", 10}}}};
    const RegistryDictionary realNumber{{"PerformanceStatistics", RegistryDictionary{{"Device Utilization %", 55.0}}}};
    const RegistryDictionary notATable{{"PerformanceStatistics", 12}};
    const std::vector<Case> cases = {
        {"one of each kind", {device40, activity20}, 30},
        {"device figure first", {both}, 90},
        {"none with statistics", {{}, notATable, realNumber}, 0},
        {"no accelerators", {}, 0},
        {"uncounted ones do not dilute", {device40, {}, notATable}, 40},
    };
    for (const auto& c : cases) {
        machine.registry.services["IOAccelerator"] = c.accelerators;
        EXPECT_DOUBLE_EQ(readers.sampleGPUUsage(), c.usage) << c.name;
    }
    // The accelerators of the last case are still registered, so the zero comes from the failed
    // match and not from an empty list.
    machine.registry.failingClasses.insert("IOAccelerator");
    EXPECT_EQ(readers.sampleGPUUsage(), 0);
}

// Used space is total minus available, 494 - 123 = 371, and stops at zero when a volume claims
// more available than total. A missing available figure counts as zero, which makes the 8 GB card
// entirely used. Missing flags read as false, so a volume is external when its internal flag is
// present and false.
TEST_F(DeviceReaders, VolumesBecomeSnapshotsInScanOrder) {
    VolumeResourceValues boot;
    boot.name = "Macintosh HD";
    boot.totalCapacity = 494'000'000'000;
    boot.availableCapacity = 123'000'000'000;
    boot.isInternal = true;
    boot.isRootFileSystem = true;
    VolumeResourceValues overfull;  // reports more available than total
    overfull.totalCapacity = 500'000'000'000;
    overfull.availableCapacity = 600'000'000'000;
    overfull.isInternal = false;
    VolumeResourceValues silent;    // no flags, no available capacity, no name
    silent.totalCapacity = 8'000'000'000;
    VolumeResourceValues noTotal;
    noTotal.name = "Nothing";
    // Five volumes go in and three come out: one without values and one without a total capacity
    // are dropped, and the rest keep their order.
    machine.mountedVolumes.volumes = std::vector<MountedVolume>{
        {"/", boot}, {"/media/Backup/", overfull}, {"/mnt/card", silent},
        {"/mnt/unreadable", std::nullopt}, {"/mnt/no-total", noTotal}};

    const auto first = readers.scanVolumes();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].name, "Macintosh HD");
    EXPECT_DOUBLE_EQ(first[0].totalGB, 494);
    EXPECT_DOUBLE_EQ(first[0].usedGB, 371);
    EXPECT_DOUBLE_EQ(first[0].availableForImportantUsage, 123);
    EXPECT_FALSE(first[0].isExternal);
    EXPECT_TRUE(first[0].isBootVolume);
    EXPECT_EQ(first[1].name, "Backup");
    EXPECT_EQ(first[1].usedGB, 0);
    EXPECT_TRUE(first[1].isExternal);
    EXPECT_FALSE(first[1].isBootVolume);
    EXPECT_EQ(first[2].name, "card");
    EXPECT_EQ(first[2].availableForImportantUsage, 0);
    EXPECT_DOUBLE_EQ(first[2].usedGB, 8);
    EXPECT_FALSE(first[2].isExternal) << "no internal flag: not external";
    EXPECT_FALSE(first[2].isBootVolume) << "no root flag: not the boot volume";

    const auto second = readers.scanVolumes();
    ASSERT_EQ(second.size(), 3u);
    // Each scan gives its snapshots new ids, and the id takes part in equality. Two scans of an
    // unchanged volume therefore compare as different.
    EXPECT_NE(first[0].id, second[0].id);
    EXPECT_NE(first[0], second[0]);
}

// Trailing slashes are removed before the last component is taken, however many there are. The
// root path has no component left and keeps "/" as its name.
TEST_F(DeviceReaders, VolumeNamesFallBackToTheLastPathComponent) {
    struct Case {
        std::string path;
        std::string name;
    };
    for (const auto& [path, name] : {Case{"/", "/"}, Case{"/media/usb", "usb"}, Case{"/media/usb//", "usb"},
                                      Case{"/run/media/alice/My Disk", "My Disk"}}) {
        VolumeResourceValues values;
        // Any total will do, but without one the volume would be dropped and there would be no
        // name to check.
        values.totalCapacity = 1;
        machine.mountedVolumes.volumes = std::vector<MountedVolume>{{path, values}};
        const auto volumes = readers.scanVolumes();
        // Stops the test before the index below could reach into an empty list.
        ASSERT_EQ(volumes.size(), 1u);
        EXPECT_EQ(volumes[0].name, name) << path;
    }
}

// No answer from the system gives the caller an empty list, so it needs no separate failure case.
TEST_F(DeviceReaders, NoVolumeAnswerIsAnEmptyList) {
    machine.mountedVolumes.volumes.reset();
    EXPECT_TRUE(readers.scanVolumes().empty());
}

// The order of matching matters: "MacPro7,1" and "iMac21,1" also contain "Mac", so the specific
// names must be tried before the general MacBook answer. Case counts too, which is why
// "macbookpro" falls through to the default.
TEST_F(DeviceReaders, ModelTable) {
    struct Case {
        std::string identifier, name, icon;
    };
    const std::vector<Case> cases = {
        {"MacBookPro18,3", "MacBook Pro", "laptopcomputer"},
        {"MacBookAir10,1", "MacBook Air", "laptopcomputer"},
        {"MacBook10,1", "MacBook", "laptopcomputer"},
        {"Macmini9,1", "Mac mini", "macmini"},
        {"iMac21,1", "iMac", "desktopcomputer"},
        {"MacPro7,1", "Mac Pro", "macpro.gen3.fill"},
        {"Mac14,7", "MacBook", "laptopcomputer"},
        {"VirtualMac2,1", "MacBook", "laptopcomputer"},
        {"macbookpro", "Mac", "applelogo"},
        {"XPS 13 9320", "Mac", "applelogo"},
        {"", "Mac", "applelogo"},
    };
    for (const auto& [identifier, name, icon] : cases) {
        EXPECT_EQ(SamplerReaders::deviceModelFor(identifier), (SamplerReaders::DeviceModel{name, icon})) << identifier;
    }
}

TEST_F(DeviceReaders, ModelIsReadOnceUpToTheFirstZeroByte) {
    // The explicit length of 17 keeps the zero byte and the text behind it: 10 characters, the
    // zero, then 6. Built from the bare literal, the string would end at the zero byte.
    machine.sysctl.strings["hw.model"] = std::string("Macmini9,1\0MacPro", 17);
    EXPECT_EQ(readers.cachedDeviceModel().name, "Mac mini");
    machine.sysctl.strings["hw.model"] = "MacPro7,1";
    EXPECT_EQ(readers.cachedDeviceModel().name, "Mac mini");
    // The cached answer ignores the changed setting, while readDeviceModel asks again and sees it.
    EXPECT_EQ(readers.readDeviceModel().name, "Mac Pro");

    platform::InMemoryMachine unreadable;
    // The temporary readers live until the end of the full expression, so the comparison can still
    // use their result.
    EXPECT_EQ(SamplerReaders(unreadable.machine()).cachedDeviceModel(), (SamplerReaders::DeviceModel{"Mac", "applelogo"}));
}

}  // namespace
}  // namespace velvane
