/*
 * Puts a machine tree through the sampler's readers and returns the figures that make no sense as
 * text, so each caller decides how to report them; an empty list means that every check passed.
 * One set of readers serves both rounds, because rates need the previous reading, and a manual
 * clock supplies the second between them without waiting.
 */
#pragma once

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/linux/LinuxMachine.h"
#include "telemetry/SamplerReaders.h"

namespace velvane::test {

// Reads every figure the sampler takes from the machine tree under `root`, twice with a second
// between (so that the delta readers compute), and describes in one line each figure that falls
// outside its range. Shared by the mangled-file tests and the fuzzer, which read hostile trees.
inline std::vector<std::string> readingsOutOfRange(const std::string& root) {
    std::vector<std::string> faults;
    auto check = [&faults](bool sane, const char* what, double figure) {
        if (sane) return;
        std::ostringstream line;
        line << what << " = " << figure;
        faults.push_back(line.str());
    };
    // NaN fails both comparisons, so it is reported too.
    auto isPercent = [](double figure) { return figure >= 0 && figure <= 100; };
    // The bound alone would let infinity through, hence isfinite.
    auto isAmount = [](double figure) { return std::isfinite(figure) && figure >= 0; };

    platform::ManualClock clock;
    const platform::LinuxMachine machine(root, clock);
    SamplerReaders readers(machine.machine());
    for (int round = 0; round < 2; ++round) {
        const double cpu = readers.sampleCPUUsage();
        check(isPercent(cpu), "cpu", cpu);
        const auto memory = readers.sampleMemory();
        for (double figure : {memory.total, memory.used, memory.wired, memory.compressed, memory.app, memory.swapUsed}) {
            check(isAmount(figure), "memory", figure);
        }
        // The results of this call and the next are dropped: they are made so that a crash or an
        // exception on a bad tree shows up.
        readers.readMemoryPressure();
        readers.readThermalLevel();
        const auto perCore = readers.samplePerCoreUsage();
        for (const auto* loads : {&perCore.performance, &perCore.efficiency}) {
            for (double load : *loads) check(isPercent(load), "core load", load);
        }
        check(isPercent(perCore.idlePercent), "idle", perCore.idlePercent);
        const auto files = readers.sampleCachedFilesAndSwap();
        // Only has to be finite; a negative figure is accepted here.
        check(std::isfinite(files.cachedFilesGB), "cached files", files.cachedFilesGB);
        // Rejects negative rates and NaN but, unlike isAmount, accepts infinity.
        check(files.swapInMBps >= 0, "swap in", files.swapInMBps);
        check(files.swapOutMBps >= 0, "swap out", files.swapOutMBps);
        const auto disk = readers.sampleDiskVelocity();
        check(disk.readMBps >= 0, "disk read", disk.readMBps);
        check(disk.writeMBps >= 0, "disk write", disk.writeMBps);
        const double gpu = readers.sampleGPUUsage();
        check(isPercent(gpu), "gpu", gpu);
        for (const auto& volume : readers.scanVolumes()) check(volume.usedGB >= 0, "volume used", volume.usedGB);
        readers.cachedDeviceModel();
        readers.cachedIsAppleSilicon();
        readers.uptime();
        readers.refreshBattery();
        if (readers.cachedBattery().timeRemaining.empty()) faults.emplace_back("battery time remaining is empty");
        machine.machine().processInfo.isLowPowerModeEnabled();
        machine.machine().sysctl.integer("hw.perflevel0.physicalcpu");
        machine.machine().sysctl.string("machdep.cpu.brand_string");
        // Makes the elapsed time in round two 1 second instead of 0.
        clock.advance(1);
    }
    return faults;
}

}  // namespace velvane::test
