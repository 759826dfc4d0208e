#include "platform/linux/LinuxSysctl.h"

#include <sys/utsname.h>
#include <unistd.h>

#include "platform/linux/CPUTopology.h"
#include "platform/Vocabulary.h"
#include "platform/linux/MemInfo.h"

namespace velvane::platform {

using namespace system_files;

namespace {

// The "some avg10" figure of /proc/pressure/memory: the share of the last ten seconds in which
// at least one task waited for memory, in percent.
std::optional<double> memoryStallPercent(const Root& root) {
    auto text = readFile(root("/proc/pressure/memory"), 4096);
    if (!text) return std::nullopt;
    for (auto line : splitLines(*text)) {
        const auto fields = splitFields(line);
        if (fields.size() < 2 || fields[0] != "some" || !fields[1].starts_with("avg10=")) continue;
        const auto value = parseReal(fields[1].substr(6));
        if (!value || *value < 0 || *value > 100) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

}  // namespace

std::string currentMachineArchitecture() {
    utsname names{};
    if (::uname(&names) != 0) return {};
    return names.machine;
}

LinuxSysctl::LinuxSysctl(std::string root, std::string machineArchitecture)
    : root_(std::move(root)), machineArchitecture_(std::move(machineArchitecture)) {}

std::optional<std::int64_t> LinuxSysctl::integer(std::string_view name) const {
    if (name == sysctl_name::logicalCPUs) return logicalCPUs();
    if (name == sysctl_name::performanceLogicalCPUs) return perfLevelCount(0, false);
    if (name == sysctl_name::efficiencyLogicalCPUs) return perfLevelCount(1, false);
    if (name == sysctl_name::performancePhysicalCPUs) return perfLevelCount(0, true);
    if (name == sysctl_name::efficiencyPhysicalCPUs) return perfLevelCount(1, true);
    if (name == sysctl_name::arm64) {
        if (machineArchitecture_ == "aarch64" || machineArchitecture_ == "arm64") return 1;
        return std::nullopt;
    }
    if (name == sysctl_name::memoryPressureLevel) return memoryPressureLevel();
    return std::nullopt;
}

std::optional<std::string> LinuxSysctl::string(std::string_view name) const {
    if (name == sysctl_name::model) {
        if (auto product = readText(root_("/sys/class/dmi/id/product_name"))) {
            if (auto model = std::string(trim(printableUTF8(*product))); !model.empty()) return model;
        }
        return deviceTreeModel();
    }
    if (name == sysctl_name::cpuBrandString) {
        // Some 1.5 kB a CPU: megabytes on the largest machines.
        if (auto cpuinfo = readFile(root_("/proc/cpuinfo"), 16 << 20)) {
            for (auto line : splitLines(*cpuinfo)) {
                const auto colon = line.find(':');
                if (colon == std::string_view::npos || trim(line.substr(0, colon)) != "model name") continue;
                const auto brand = std::string(trim(printableUTF8(line.substr(colon + 1))));
                if (!brand.empty()) return brand;
            }
        }
        return deviceTreeModel();
    }
    return std::nullopt;
}

std::optional<SwapUsage> LinuxSysctl::swapUsage() const {
    const auto memInfo = MemInfo::read(root_);
    if (!memInfo) return std::nullopt;
    const auto total = memInfo->bytes("SwapTotal");
    const auto free = memInfo->bytes("SwapFree");
    if (!total || !free) return std::nullopt;
    SwapUsage usage;
    usage.total = *total;
    usage.available = std::min(*free, *total);
    usage.used = *total - usage.available;
    const long page = ::sysconf(_SC_PAGESIZE);
    usage.pageSize = page > 0 ? static_cast<std::uint32_t>(page) : 4096;
    return usage;
}

std::optional<std::int64_t> LinuxSysctl::logicalCPUs() const {
    if (auto text = readFile(root_("/sys/devices/system/cpu/online"), 64 * 1024)) {
        if (auto cpus = parseCPUList(*text); cpus && !cpus->empty()) {
            return static_cast<std::int64_t>(cpus->size());
        }
    }
    // Without the online list: the CPUs that /proc/stat has a line for (it lists online ones).
    auto stat = readFile(root_("/proc/stat"));
    if (!stat) return std::nullopt;
    std::int64_t count = 0;
    for (auto line : splitLines(*stat)) {
        if (line.size() > 3 && line.starts_with("cpu") && line[3] >= '0' && line[3] <= '9') ++count;
    }
    if (count == 0) return std::nullopt;
    return count;
}

std::optional<std::int64_t> LinuxSysctl::perfLevelCount(int level, bool physical) const {
    const auto topology = CPUTopology::read(root_);
    if (!topology.isHybrid) return std::nullopt;
    const auto& cpus = level == 0 ? topology.performanceCPUs : topology.efficiencyCPUs;
    if (!physical) return static_cast<std::int64_t>(cpus.size());
    return physicalCoreCount(root_, cpus);
}

// Memory pressure from how long tasks had to wait for memory over the last ten seconds (the
// kernel's pressure stall information) and from how much memory the kernel could still give
// without swapping (MemAvailable):
// - 4 (critical): tasks stalled 40 % of the time or more, or less than 5 % of memory available;
// - 2 (warning): stalled 10 % of the time or more, or less than 15 % available;
// - 1 (normal) otherwise. A kernel without pressure information is judged on MemAvailable alone.
std::optional<std::int64_t> LinuxSysctl::memoryPressureLevel() const {
    const auto memInfo = MemInfo::read(root_);
    if (!memInfo) return std::nullopt;
    const auto total = memInfo->bytes("MemTotal");
    const auto available = memInfo->bytes("MemAvailable");
    if (!total || !available || *total == 0) return std::nullopt;
    const double availableShare = static_cast<double>(*available) / static_cast<double>(*total);
    const double stall = memoryStallPercent(root_).value_or(0);
    if (stall >= 40 || availableShare < 0.05) return 4;
    if (stall >= 10 || availableShare < 0.15) return 2;
    return 1;
}

// The device tree's model is a string of the firmware's, ended by a zero byte; whatever it holds
// beyond that or cannot be shown is no part of the name.
std::optional<std::string> LinuxSysctl::deviceTreeModel() const {
    for (const char* path : {"/proc/device-tree/model", "/sys/firmware/devicetree/base/model"}) {
        const auto contents = readFile(root_(path), 4096);
        if (!contents) continue;
        const auto model = printableUTF8(std::string_view(*contents).substr(0, contents->find('\0')));
        if (const auto text = trim(model); !text.empty()) return std::string(text);
    }
    return std::nullopt;
}

}  // namespace velvane::platform
