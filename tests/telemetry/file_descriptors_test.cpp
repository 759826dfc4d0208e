/*
 * Counts the descriptors the process holds before and after 200 rounds of readings and expects the
 * same number, so a single descriptor leaked per round would show as 200 more.
 */
#include <gtest/gtest.h>

#include "platform/linux/LinuxMachine.h"
#include "platform/linux/SystemFiles.h"
#include "support/Fixtures.h"
#include "telemetry/CPUHardwareInfo.h"
#include "telemetry/SamplerReaders.h"

namespace velvane {
namespace {

// The listing may include the descriptor used to read the directory itself; both counts are taken
// the same way, so it cancels out.
std::size_t openDescriptors() { return platform::system_files::listDirectory("/proc/self/fd").size(); }

// The readers live for this call only and are destroyed before the caller counts, while the
// machine lives on between the two counts.
void readRounds(const platform::Machine& machine, int rounds) {
    SamplerReaders readers(machine);
    for (int round = 0; round < rounds; ++round) {
        readers.sampleCPUUsage();
        readers.sampleMemory();
        readers.readMemoryPressure();
        readers.readThermalLevel();
        readers.samplePerCoreUsage();
        readers.sampleCachedFilesAndSwap();
        readers.sampleDiskVelocity();
        readers.sampleGPUUsage();
        readers.scanVolumes();
        readers.readDeviceModel();
        readers.readCoreCounts();
        readers.refreshBattery();
        readers.uptime();
        machine.processInfo.isLowPowerModeEnabled();
        CPUHardwareInfo{machine.sysctl};
    }
}

TEST(FileDescriptors, EveryFileAndDirectoryOpenedIsClosed) {
    platform::ManualClock clock;
    // The last root is the running system, whose files differ from one computer to the next; that
    // is why a count is compared with an earlier count and not with a fixed number.
    for (const auto& root : {test::fixtureRoot("laptop"), test::fixtureRoot("desktop"), std::string("/")}) {
        const platform::LinuxMachine machine(root, clock);
        readRounds(machine.machine(), 1);  // first use: whatever is opened once and kept
        const auto before = openDescriptors();
        readRounds(machine.machine(), 200);
        EXPECT_EQ(openDescriptors(), before) << root;
    }
}

}  // namespace
}  // namespace velvane
