#include "platform/linux/LinuxHostStatistics.h"

#include <unistd.h>

#include <algorithm>
#include <array>

#include "platform/linux/CPUTopology.h"
#include "platform/linux/MemInfo.h"

namespace velvane::platform {

using namespace system_files;

namespace {

// One "cpu" line of /proc/stat in the four counters the callers count: system time includes
// interrupts and time stolen by the hypervisor (the CPU was not free for us), idle time includes
// waiting for I/O (the CPU could have run something). The guest columns are already part of the
// user and nice columns.
struct StatLine {
    std::uint64_t user = 0, system = 0, idle = 0, nice = 0;
};

std::optional<StatLine> parseStatCounters(const std::vector<std::string_view>& fields) {
    // cpu user nice system idle [iowait irq softirq steal guest guest_nice]
    if (fields.size() < 5) return std::nullopt;
    std::array<std::uint64_t, 8> columns{};
    for (std::size_t i = 0; i < columns.size() && i + 1 < fields.size(); ++i) {
        const auto value = parseUnsigned(fields[i + 1]);
        if (!value) return std::nullopt;
        columns[i] = *value;
    }
    const auto [user, nice, system, idle, iowait, irq, softirq, steal] = columns;
    return StatLine{user, system + irq + softirq + steal, idle + iowait, nice};
}

// The machine's line ("cpu  ..."), which the kernel writes first.
std::optional<StatLine> totalStatLine(std::string_view text) {
    std::optional<StatLine> total;
    forEachLine(text, [&](std::string_view line) {
        if (line.starts_with("cpu ")) total = parseStatCounters(splitFields(line));
        return !total;
    });
    return total;
}

// Each CPU's line ("cpu3 ..."), by CPU number. The kernel writes the "cpu" lines first: the
// rest (among it the long interrupt counts) is not looked at.
std::map<int, StatLine> perCPUStatLines(std::string_view text) {
    std::map<int, StatLine> cpus;
    forEachLine(text, [&](std::string_view line) {
        if (!line.starts_with("cpu")) return false;
        if (line.starts_with("cpu ")) return true;
        const auto fields = splitFields(line);
        const auto counters = parseStatCounters(fields);
        const auto cpu = parseUnsigned(fields[0].substr(3));
        if (counters && cpu && *cpu < 65536) cpus.emplace(static_cast<int>(*cpu), *counters);
        return true;
    });
    return cpus;
}

std::optional<std::pair<std::uint64_t, std::uint64_t>> readSwapTraffic(const Root& root) {
    auto text = readFile(root("/proc/vmstat"));
    if (!text) return std::nullopt;
    std::optional<std::uint64_t> swapins, swapouts;
    forEachLine(*text, [&](std::string_view line) {
        // Some two hundred counters, of which two are wanted: the others are not taken apart.
        if (!line.starts_with("pswp")) return true;
        const auto fields = splitFields(line);
        if (fields.size() != 2) return true;
        if (fields[0] == "pswpin") swapins = parseUnsigned(fields[1]);
        if (fields[0] == "pswpout") swapouts = parseUnsigned(fields[1]);
        return true;
    });
    if (!swapins || !swapouts) return std::nullopt;
    return std::pair(*swapins, *swapouts);
}

}  // namespace

LinuxHostStatistics::LinuxHostStatistics(std::string root, std::chrono::steady_clock::duration makeUpLifetime)
    : root_(std::move(root)), zramDevices_(makeUpLifetime) {}

std::uint64_t LinuxHostStatistics::zramMemoryUsed() const {
    const auto devices = zramDevices_.get([this] { return numberedEntries(root_("/sys/block"), "zram"); });
    std::uint64_t used = 0;
    for (const auto& device : devices) {
        // orig_data_size compr_data_size mem_used_total ...
        auto text = readFile(root_("/sys/block/" + device + "/mm_stat"), 4096);
        if (!text) continue;
        const auto fields = splitFields(trim(*text));
        if (fields.size() < 3) continue;
        used += parseUnsigned(fields[2]).value_or(0);
    }
    return used;
}

std::optional<CPULoadInfo> LinuxHostStatistics::cpuLoadInfo() const {
    auto text = readFile(root_("/proc/stat"));
    if (!text) return std::nullopt;
    const auto total = totalStatLine(*text);
    if (!total) return std::nullopt;
    return CPULoadInfo{total->user, total->system, total->idle, total->nice};
}

std::optional<ProcessorLoadInfo> LinuxHostStatistics::processorLoadInfo() const {
    auto text = readFile(root_("/proc/stat"));
    if (!text) return std::nullopt;
    const auto cpuLines = perCPUStatLines(*text);
    if (cpuLines.empty()) return std::nullopt;

    std::lock_guard lock(layoutMutex_);
    if (cpuOrder_.empty()) {
        // Efficiency CPUs first, then the others, each kind in CPU number order.
        std::vector<int> cpus = presentCPUs(root_).value_or(std::vector<int>{});
        if (cpus.empty()) {
            for (const auto& [cpu, counters] : cpuLines) cpus.push_back(cpu);
        }
        const auto topology = CPUTopology::read(root_);
        const auto isEfficiency = [&](int cpu) {
            return std::binary_search(topology.efficiencyCPUs.begin(), topology.efficiencyCPUs.end(), cpu);
        };
        std::stable_partition(cpus.begin(), cpus.end(), isEfficiency);
        cpuOrder_ = std::move(cpus);
    }

    ProcessorLoadInfo info;
    info.cpuCount = static_cast<std::uint32_t>(cpuOrder_.size());
    info.ticks.reserve(cpuOrder_.size() * 4);
    for (int cpu : cpuOrder_) {
        auto& last = lastCounters_[cpu];
        if (auto found = cpuLines.find(cpu); found != cpuLines.end()) {
            const auto& counters = found->second;
            last = {counters.user, counters.system, counters.idle, counters.nice};
        }
        info.ticks.insert(info.ticks.end(), last.begin(), last.end());
    }
    return info;
}

// The memory figures in the callers' terms, from /proc/meminfo:
// - active (app memory) and internal: anonymous memory of processes plus shared memory
//   (AnonPages + Shmem), which only swap could take away;
// - compressor: memory holding compressed pages (Zswap + every zram device's mem_used_total);
// - wire: the rest of what is in use (MemTotal - MemAvailable, as `free` counts "used") that is
//   neither of the two: kernel allocations, page tables and unreclaimable caches, which cannot
//   be paged out; so wire + active + compressor is `free`'s used figure;
// - external: file-backed page cache (Buffers + Cached - Shmem); purgeable: kernel caches the
//   kernel drops on demand (KReclaimable, else SReclaimable); together what can be reclaimed;
// - free: MemFree; inactive: Inactive;
// - swapins, swapouts: pswpin, pswpout of /proc/vmstat.
std::optional<VMStatistics> LinuxHostStatistics::vmStatistics() const { return readVMStatistics(true); }

std::optional<VMStatistics> LinuxHostStatistics::vmStatisticsWithoutSwapTraffic() const {
    return readVMStatistics(false);
}

std::optional<VMStatistics> LinuxHostStatistics::readVMStatistics(bool withSwapTraffic) const {
    const auto memInfo = MemInfo::read(root_);
    const auto swapTraffic = withSwapTraffic ? readSwapTraffic(root_) : std::pair<std::uint64_t, std::uint64_t>{};
    if (!memInfo || !swapTraffic) return std::nullopt;
    const auto total = memInfo->bytes("MemTotal");
    const auto available = memInfo->bytes("MemAvailable");
    const auto free = memInfo->bytes("MemFree");
    if (!total || !available || !free) return std::nullopt;

    const auto page = kernelPageSize();
    const auto pages = [page](std::uint64_t bytes) { return bytes / page; };
    const auto saturatingMinus = [](std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; };

    const std::uint64_t shmem = memInfo->bytesOrZero("Shmem");
    const std::uint64_t app = memInfo->bytesOrZero("AnonPages") + shmem;
    const std::uint64_t compressed = memInfo->bytesOrZero("Zswap") + zramMemoryUsed();
    const std::uint64_t used = saturatingMinus(*total, *available);
    const std::uint64_t wired = saturatingMinus(saturatingMinus(used, app), compressed);
    const std::uint64_t fileCache =
        saturatingMinus(memInfo->bytesOrZero("Buffers") + memInfo->bytesOrZero("Cached"), shmem);
    const std::uint64_t reclaimable =
        memInfo->bytes("KReclaimable").value_or(memInfo->bytesOrZero("SReclaimable"));

    VMStatistics statistics;
    statistics.freeCount = pages(*free);
    statistics.activeCount = pages(app);
    statistics.inactiveCount = pages(memInfo->bytesOrZero("Inactive"));
    statistics.wireCount = pages(wired);
    statistics.compressorPageCount = pages(compressed);
    statistics.purgeableCount = pages(reclaimable);
    statistics.externalPageCount = pages(fileCache);
    statistics.internalPageCount = pages(app);
    statistics.swapins = swapTraffic->first;
    statistics.swapouts = swapTraffic->second;
    return statistics;
}

std::uint64_t LinuxHostStatistics::kernelPageSize() const {
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::uint64_t>(size) : 4096;
}

std::optional<std::uint64_t> LinuxHostStatistics::hostPageSize() const {
    const long size = ::sysconf(_SC_PAGESIZE);
    if (size <= 0) return std::nullopt;
    return static_cast<std::uint64_t>(size);
}

}  // namespace velvane::platform
