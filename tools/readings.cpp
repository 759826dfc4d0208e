// Prints what the sampler's readers see on this machine over one interval, to set beside what
// top, vmstat, free and /proc/diskstats say over the same interval.
//
//   velvane-readings [seconds]     (default 2)

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/SystemServices.h"
#include "platform/linux/LinuxMachine.h"
#include "telemetry/CPUHardwareInfo.h"
#include "telemetry/SamplerReaders.h"

int main(int argc, char** argv) {
    using namespace velvane;
    const double seconds = argc > 1 ? std::atof(argv[1]) : 2.0;
    platform::useSystemServices({.machine = platform::linuxMachine});
    SamplerReaders readers(platform::linuxMachine());

    // Baselines of the delta readers.
    readers.sampleCPUUsage();
    // These first results are dropped: a delta reader needs an earlier sample to compare with, and
    // the calls here only provide it.
    readers.samplePerCoreUsage();
    readers.sampleCachedFilesAndSwap();
    readers.sampleDiskVelocity();
    // The span between the two rounds of calls is what the delta readers measure.
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));

    // Keeps the order of the baseline calls, so each reader's interval stays close to the sleep.
    const double cpu = readers.sampleCPUUsage();
    const auto perCore = readers.samplePerCoreUsage();
    const auto files = readers.sampleCachedFilesAndSwap();
    const auto disk = readers.sampleDiskVelocity();
    // Read once, since it was given no baseline before the sleep.
    const auto memory = readers.sampleMemory();
    const auto& counts = readers.coreCounts();
    const auto& info = CPUHardwareInfo::shared();
    // Has to come before cachedBattery(), which hands out what was last stored.
    readers.refreshBattery();
    const auto& battery = readers.cachedBattery();
    const auto& model = readers.cachedDeviceModel();

    std::printf("interval            %.1f s\n", seconds);
    std::printf("cpu total           %.2f %%\n", cpu);
    std::printf("cpu idle            %.2f %%\n", perCore.idlePercent);
    // The logical counts come from the readers and the physical ones from the hardware
    // information, so the two pairs may differ.
    std::printf("cores               %d efficiency, %d performance (logical); %d + %d physical\n",
                counts.efficiency, counts.performance, info.efficiencyCores, info.performanceCores);
    std::printf("performance mean    %.2f %%   efficiency mean %.2f %%\n", perCore.performanceMean,
                perCore.efficiencyMean);
    std::printf("per core            ");
    // Efficiency cores come first, marked E, then performance cores, marked P. A group without
    // cores prints nothing.
    for (double load : perCore.efficiency) std::printf("E%.0f ", load);
    for (double load : perCore.performance) std::printf("P%.0f ", load);
    std::printf("\n");
    // The readings are in units of 2^30 bytes. Multiplying turns 0.5 into 536870912, which can be
    // set beside tools that print bytes.
    const double bytesPerGiB = 1024.0 * 1024.0 * 1024.0;
    std::printf("memory total        %.0f bytes (%.3f GiB)\n", memory.total * bytesPerGiB, memory.total);
    std::printf("memory used         %.0f bytes (%.3f GiB) = wired %.3f + app %.3f + compressed %.3f GiB\n",
                memory.used * bytesPerGiB, memory.used, memory.wired, memory.app, memory.compressed);
    // Scaled by the same factor as the memory figures, so it is comparable with them.
    std::printf("swap used           %.0f bytes\n", memory.swapUsed * bytesPerGiB);
    std::printf("cached files        %.0f bytes (%.3f GiB)\n", files.cachedFilesGB * bytesPerGiB,
                files.cachedFilesGB);
    std::printf("swap in / out       %.3f / %.3f MB/s\n", files.swapInMBps, files.swapOutMBps);
    std::printf("disk read / write   %.3f / %.3f MB/s\n", disk.readMBps, disk.writeMBps);
    std::printf("gpu                 %.1f %%\n", readers.sampleGPUUsage());
    std::printf("memory pressure     %d\n", readers.readMemoryPressure());
    // The std::string provides the terminated text that %s needs, and the temporary lives until
    // printf returns.
    std::printf("thermal level       %s\n", std::string(rawValue(readers.readThermalLevel())).c_str());
    std::printf("uptime              %.2f s\n", readers.uptime());
    std::printf("arm64               %s\n", readers.cachedIsAppleSilicon() ? "yes" : "no");
    std::printf("model               %s (%s)\n", model.name.c_str(), model.icon.c_str());
    std::printf("chip                %s\n", info.chipName.c_str());
    // The line is printed without a battery too; the fields after "none" then show whatever the
    // cached record holds.
    std::printf("battery             %s, %d %%, %s, %s\n", battery.hasBattery ? "present" : "none",
                battery.percentage, battery.isOnBattery ? "on battery" : "on power",
                battery.timeRemaining.c_str());
    for (const auto& volume : readers.scanVolumes()) {
        // Pads names to 12 columns so the figures line up. A longer name is printed in full and
        // pushes them to the right.
        std::printf("volume              %-12s %.2f of %.2f GB used%s%s\n", volume.name.c_str(), volume.usedGB,
                    volume.totalGB, volume.isBootVolume ? ", boot" : "", volume.isExternal ? ", external" : "");
    }
    return 0;
}
