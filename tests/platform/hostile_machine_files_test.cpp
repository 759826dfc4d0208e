// Machine trees as a broken or hostile system can present them: FIFOs and directories where a
// file belongs, attributes of megabytes, binary strings, block devices that are their own slaves.
// The readers must neither wait, nor walk for ever, nor report what they did not read.

#include <gtest/gtest.h>

#include <sys/stat.h>


#include "platform/linux/LinuxMountedVolumes.h"
#include "platform/linux/LinuxRegistry.h"
#include "platform/linux/LinuxSysctl.h"
#include "platform/linux/SystemFiles.h"
#include "support/FifoWatchdog.h"
#include "support/FixtureTree.h"

namespace velvane::platform {
namespace {

using namespace system_files;

void makeFifo(const test::FixtureTree& tree, const std::string& absolute) {
    tree.remove(absolute);
    ASSERT_EQ(::mkfifo(tree.path(absolute).c_str(), 0600), 0) << absolute;
}

TEST(HostileFiles, OnlyRegularFilesAreReadAndNoneWaitsForAWriter) {
    test::FixtureTree tree;
    makeFifo(tree, "/fifo");
    tree.write("/folder/file", "1\n");
    const std::string fifo = tree.path("/fifo");
    {
        const test::FifoWatchdog watchdog(fifo);
        EXPECT_EQ(readFile(fifo), std::nullopt);
        EXPECT_EQ(readText(fifo), std::nullopt);
        EXPECT_EQ(readInteger(fifo), std::nullopt);
        EXPECT_FALSE(watchdog.hadToLetGo()) << "a read waited for a writer";
    }
    EXPECT_EQ(readFile(tree.path("/folder")), std::nullopt) << "a directory";
    EXPECT_EQ(readFile("/dev/zero", 4096), std::nullopt) << "a device that never ends";
}

TEST(HostileFiles, AFifoAtABatteryAttributeReadsAsAMissingAttribute) {
    test::FixtureTree tree("laptop");
    const std::string battery = "/sys/class/power_supply/BAT0/";
    const std::string attribute = battery + "status";
    makeFifo(tree, attribute);
    const LinuxRegistry registry(tree.root());
    std::optional<std::vector<RegistryDictionary>> withFifo;
    {
        const test::FifoWatchdog watchdog(tree.path(attribute));
        withFifo = registry.matchingServices("AppleSmartBattery");
        EXPECT_FALSE(watchdog.hadToLetGo()) << "a read waited for a writer";
    }
    tree.remove(attribute);
    EXPECT_EQ(withFifo, registry.matchingServices("AppleSmartBattery"));
}

// An attribute of more than a page of text is no kernel attribute: reading its head would give a
// figure the kernel never reported. It reads as if it were not there.
TEST(HostileFiles, AnOversizedAttributeReadsAsAMissingOne) {
    const std::string battery = "/sys/class/power_supply/BAT0/";
    for (const char* attribute : {"capacity", "energy_now", "energy_full", "cycle_count", "status", "temp"}) {
        SCOPED_TRACE(attribute);
        test::FixtureTree tree("laptop");
        const std::string path = battery + attribute;
        const auto original = readFile(tree.path(path)).value_or("");
        // The attribute's own text first, so that a reader of the head would find it whole.
        tree.write(path, original + std::string(8 << 20, ' '));
        const LinuxRegistry registry(tree.root());
        const auto oversized = registry.matchingServices("AppleSmartBattery");
        const auto oversizedDescriptions = registry.powerSourceDescriptions();
        tree.remove(path);
        EXPECT_EQ(oversized, registry.matchingServices("AppleSmartBattery"));
        EXPECT_EQ(oversizedDescriptions, registry.powerSourceDescriptions());
    }
}

TEST(HostileFiles, ACellThatCountsPastFullReadsAsFull) {
    test::FixtureTree tree("laptop");
    const std::string battery = "/sys/class/power_supply/BAT0/";
    tree.remove(battery + "capacity");
    tree.write(battery + "energy_full", "46000000\n");
    tree.write(battery + "energy_now", "47840000\n");  // 104 % of full
    const auto batteries = LinuxRegistry(tree.root()).matchingServices("AppleSmartBattery");
    ASSERT_TRUE(batteries && batteries->size() == 1);
    const auto& properties = batteries->front();
    const auto integerAt = [&](std::string_view key) {
        const auto* value = lookup(properties, key);
        return value && value->get<std::int64_t>() ? std::optional(*value->get<std::int64_t>()) : std::nullopt;
    };
    ASSERT_TRUE(integerAt("MaxCapacity"));
    EXPECT_EQ(integerAt("CurrentCapacity"), integerAt("MaxCapacity"));
    EXPECT_GT(integerAt("AppleRawCurrentCapacity"), integerAt("AppleRawMaxCapacity"))
        << "the raw charge stays as the gauge counts it";
}

TEST(HostileFiles, ABinaryDeviceTreeModelShowsOnlyItsPrintableText) {
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<std::string> model;
    };
    const Case cases[] = {
        {"a plain model", std::string("Radxa ROCK 5B\0", 14), "Radxa ROCK 5B"},
        {"a list of strings", std::string("Pine64 PinePhone\0pine64,pinephone\0", 34), "Pine64 PinePhone"},
        {"controls and stray bytes", "Board\x01\x1b[31m\xff\xfe X\x7f\xc2\x85", "Board[31m X"},
        {"well-formed UTF-8 kept", "Carte m\xc3\xa8re \xe2\x80\x94 r\xc3\xa9v 2", "Carte m\xc3\xa8re \xe2\x80\x94 r\xc3\xa9v 2"},
        {"overlong and surrogate forms", "A\xc0\xaf" "B\xed\xa0\x80" "C\xf4\x90\x80\x80", "ABC"},
        {"a cut sequence at the end", "Model \xe2\x80", "Model"},
        {"nothing printable", std::string("\x01\x02\xff\0", 4), std::nullopt},
    };
    for (const Case& c : cases) {
        test::FixtureTree tree("arm-board");
        tree.write("/proc/device-tree/model", c.bytes);
        EXPECT_EQ(LinuxSysctl(tree.root()).string("hw.model"), c.model) << c.what;
    }
}

// dm-0 over dm-1 ... dm-8, each of which names all the others and dm-0 as its slaves: a walk
// without memory of where it has been branches nine ways at every step.
TEST(HostileFiles, SlavesThatFormACycleEndTheVolumeScan) {
    test::FixtureTree tree("laptop");
    const std::string dm0 = "/sys/devices/virtual/block/dm-0/slaves/";
    for (int i = 1; i <= 8; ++i) {
        const std::string name = "dm-" + std::to_string(i);
        tree.write(dm0 + name, "");
        for (int j = 0; j <= 8; ++j) {
            if (j != i) tree.write("/sys/block/" + name + "/slaves/dm-" + std::to_string(j), "");
        }
        tree.write("/sys/block/" + name + "/slaves/nvme0n1p3", "");
    }
    const LinuxMountedVolumes mounted(tree.root(), [](const std::string&) {
        return std::optional(VolumeCapacity{512'000'000'000, 100'000'000'000});
    });
    const auto volumes = mounted.mountedVolumes();
    ASSERT_TRUE(volumes && !volumes->empty());
    const auto& root = volumes->front();
    EXPECT_EQ(root.path, "/");
    ASSERT_TRUE(root.values);
    EXPECT_EQ(root.values->isInternal, true) << "the disk under the cycle is the NVMe drive";
    EXPECT_EQ(root.values->isEjectable, false);
}

}  // namespace
}  // namespace velvane::platform
