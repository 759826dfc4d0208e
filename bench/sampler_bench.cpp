// The sampler's tick on this Linux machine, against the raw cost of the kernel reads the tick
// needs (each source opened, read and closed once, nothing parsed), and the memory of a long run
// on the in-memory machine.
//
// Tick kinds, each timed on its own (the ticks of other kinds in between run untimed):
// - light: the dashboard is hidden (the every-60th battery tick left out);
// - full: the dashboard is shown, a tick without cadence readings;
// - full + cadence: a third tick (GPU, disk throughput, battery), not a thirtieth;
// - full + volume scan: a forced tick (the dashboard opens), which reads everything.
// Goals: light at most 1.5x its raw cost, full ticks at most 2x.

#include <benchmark/benchmark.h>

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../tests/telemetry/SamplerHarness.h"
#include "platform/Dispatch.h"
#include "platform/Machine.h"
#include "platform/linux/LinuxMachine.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "preferences/PreferencesStore.h"
#include "telemetry/PerformanceSampler.h"

namespace {

using namespace velvane;

// ---- Raw kernel reads ----

// What one kind of tick asks of the kernel, found on this machine by the same rules the Linux
// stand-ins follow.
struct RawSources {
    std::vector<std::string> files;        // opened, read to the end, closed
    std::vector<std::string> directories;  // opened, listed, closed
    std::vector<std::string> existence;    // stat
    std::vector<std::string> links;        // readlink
    std::vector<std::string> fileSystems;  // statvfs

    void add(const RawSources& other) {
        files.insert(files.end(), other.files.begin(), other.files.end());
        directories.insert(directories.end(), other.directories.begin(), other.directories.end());
        existence.insert(existence.end(), other.existence.begin(), other.existence.end());
        links.insert(links.end(), other.links.begin(), other.links.end());
        fileSystems.insert(fileSystems.end(), other.fileSystems.begin(), other.fileSystems.end());
    }
};

std::vector<std::string> entries(const std::string& directory, const std::string& prefix = "") {
    std::vector<std::string> names;
    if (DIR* dir = opendir(directory.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != ".." && name.starts_with(prefix)) names.push_back(name);
        }
        closedir(dir);
    }
    return names;
}

bool exists(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

void addIfPresent(std::vector<std::string>& files, const std::string& path) {
    if (exists(path)) files.push_back(path);
}

// Total CPU, memory, swap, pressure and heat.
RawSources lightSources() {
    RawSources s;
    s.files = {"/proc/stat", "/proc/meminfo", "/proc/vmstat", "/proc/pressure/memory"};
    s.directories = {"/sys/block", "/sys/class/thermal"};
    for (const auto& zram : entries("/sys/block", "zram")) {
        addIfPresent(s.files, "/sys/block/" + zram + "/mm_stat");
    }
    for (const auto& zone : entries("/sys/class/thermal", "thermal_zone")) {
        const std::string base = "/sys/class/thermal/" + zone + "/";
        addIfPresent(s.files, base + "mode");
        addIfPresent(s.files, base + "temp");
        for (int trip = 0; exists(base + "trip_point_" + std::to_string(trip) + "_type"); ++trip) {
            s.files.push_back(base + "trip_point_" + std::to_string(trip) + "_type");
            addIfPresent(s.files, base + "trip_point_" + std::to_string(trip) + "_temp");
        }
    }
    return s;
}

// What every full tick adds: per-core load and swap come from files already read, the uptime.
RawSources fullSources() {
    RawSources s;
    s.files = {"/proc/uptime"};
    return s;
}

// The third-tick readers: disk counters, GPU load, battery.
RawSources cadenceSources() {
    RawSources s;
    s.files = {"/proc/diskstats"};
    std::ifstream diskstats("/proc/diskstats");
    std::string major, minor, name, rest;
    while (diskstats >> major >> minor >> name && std::getline(diskstats, rest)) {
        s.existence.push_back("/sys/block/" + name + "/device");
    }
    s.directories = {"/sys/class/drm", "/sys/class/power_supply"};
    for (const auto& card : entries("/sys/class/drm", "card")) {
        addIfPresent(s.files, "/sys/class/drm/" + card + "/device/gpu_busy_percent");
    }
    const char* attributes[] = {"type", "scope", "present", "online", "status", "capacity",
                                "charge_full_design", "charge_full", "charge_now", "energy_full_design",
                                "energy_full", "energy_now", "voltage_min_design", "voltage_now",
                                "cycle_count", "temp", "health", "current_now", "power_now",
                                "time_to_empty_now", "time_to_full_now",
                                "charge_control_end_threshold"};
    for (const auto& supply : entries("/sys/class/power_supply")) {
        for (const char* attribute : attributes) {
            addIfPresent(s.files, "/sys/class/power_supply/" + supply + "/" + attribute);
        }
    }
    return s;
}

// The volume scan: the mount table, labels, disks and each shown volume's capacity.
RawSources scanSources() {
    RawSources s;
    s.files = {"/proc/self/mountinfo"};
    s.directories = {"/dev/disk/by-label", "/sys/block"};
    for (const auto& label : entries("/dev/disk/by-label")) s.links.push_back("/dev/disk/by-label/" + label);
    for (const auto& disk : entries("/sys/block")) {
        addIfPresent(s.files, "/sys/block/" + disk + "/removable");
        s.links.push_back("/sys/block/" + disk);
    }
    if (const auto volumes = platform::linuxMachine().mountedVolumes.mountedVolumes()) {
        for (const auto& volume : *volumes) s.fileSystems.push_back(volume.path);
    }
    return s;
}

void readRaw(const RawSources& s) {
    char buffer[16384];
    for (const auto& path : s.files) {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        while (::read(fd, buffer, sizeof buffer) > 0) {
        }
        ::close(fd);
    }
    for (const auto& path : s.directories) {
        if (DIR* dir = opendir(path.c_str())) {
            while (readdir(dir) != nullptr) {
            }
            closedir(dir);
        }
    }
    struct stat status {};
    for (const auto& path : s.existence) benchmark::DoNotOptimize(::stat(path.c_str(), &status));
    for (const auto& path : s.links) {
        benchmark::DoNotOptimize(::readlink(path.c_str(), buffer, sizeof buffer));
    }
    struct statvfs fileSystem {};
    for (const auto& path : s.fileSystems) benchmark::DoNotOptimize(::statvfs(path.c_str(), &fileSystem));
}

enum class Kind { light, full, fullCadence, fullScan };

RawSources sourcesFor(Kind kind) {
    RawSources s = lightSources();
    if (kind == Kind::light) return s;
    s.add(fullSources());
    if (kind == Kind::full) return s;
    s.add(cadenceSources());
    if (kind == Kind::fullCadence) return s;
    s.add(scanSources());
    return s;
}

// ---- Ticks on this machine ----

// A sampler on the real machine whose queues the benchmark runs by hand on its own thread.
struct RealSampler {
    platform::ManualQueue queue;
    platform::ManualQueue mainQueue;
    platform::InMemoryUserDefaults defaults;
    PreferencesStore preferences{defaults};
    platform::InMemoryNotificationCenter notifications;
    std::shared_ptr<PerformanceSampler> sampler = PerformanceSampler::make(
        {platform::linuxMachine(), platform::systemClock(), queue, mainQueue, preferences, notifications});
    std::uint64_t ticks = 0;

    // A tick and the main-queue blocks it sent (the published writes are part of its cost).
    void tick() {
        queue.async([this] { sampler->tick(); });
        queue.drain();
        mainQueue.drain();
        ++ticks;
    }
    void setVisible(bool visible) {
        sampler->isUIVisible.set(visible);
        const std::size_t ran = queue.drain();  // a hand-off of true runs a tick
        if (visible && ran > 0) ++ticks;
        mainQueue.drain();
    }
};

double secondsOf(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each iteration times one tick of the kind and, right after it, the raw reads that kind of
// tick needs, so that both meet the same load on a busy machine. The benchmark's time is the
// tick's; the counters give the raw cost and the ratio.
void BM_Tick(benchmark::State& state, Kind kind) {
    const RawSources sources = sourcesFor(kind);
    RealSampler s;
    s.tick();  // the first tick sets every baseline
    if (kind != Kind::light) s.setVisible(true);
    // Whether the tick numbered n is the kind timed here.
    const auto wanted = [kind](std::uint64_t n) {
        switch (kind) {
            case Kind::light: return n % 60 != 0;
            case Kind::full: return n % 3 != 0 && n % 30 != 0;
            case Kind::fullCadence: return n % 3 == 0 && n % 30 != 0;
            case Kind::fullScan: return true;
        }
        return true;
    };
    double tickSeconds = 0;
    double rawSeconds = 0;
    for (auto _ : state) {
        double seconds = 0;
        if (kind == Kind::fullScan) {
            s.setVisible(false);
            seconds = secondsOf([&] { s.setVisible(true); });
        } else {
            while (!wanted(s.ticks + 1)) s.tick();
            seconds = secondsOf([&] { s.tick(); });
        }
        state.SetIterationTime(seconds);
        tickSeconds += seconds;
        rawSeconds += secondsOf([&] { readRaw(sources); });
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["raw_us"] = rawSeconds / iterations * 1e6;
    state.counters["ratio"] = rawSeconds > 0 ? tickSeconds / rawSeconds : 0;
    state.counters["sources"] = static_cast<double>(
        sources.files.size() + sources.directories.size() + sources.existence.size() +
        sources.links.size() + sources.fileSystems.size());
}

// ---- Reporting ----

// Keeps each tick benchmark's time and counters for the closing table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    struct Result {
        double tickMicroseconds = 0;
        double rawMicroseconds = 0;
        double ratio = 0;
    };
    std::map<std::string, Result> results;

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const auto counter = [&](const char* name) {
                auto found = run.counters.find(name);
                return found == run.counters.end() ? 0.0 : static_cast<double>(found->second);
            };
            results[run.run_name.function_name] = {
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e6,
                counter("raw_us"), counter("ratio")};
        }
        ConsoleReporter::ReportRuns(runs);
    }
};

struct KindRow {
    Kind kind;
    const char* label;
    const char* name;
    double goal;
};

const KindRow kindRows[] = {
    {Kind::light, "light tick", "light", 1.5},
    {Kind::full, "full tick", "full", 2.0},
    {Kind::fullCadence, "full tick + GPU, disk, battery", "full_cadence", 2.0},
    {Kind::fullScan, "full tick + volume scan (forced)", "full_scan", 2.0},
};

void printRatios(const RatioReporter& reporter) {
    std::printf("\n%-34s %12s %12s %8s %6s\n", "sampler tick on this machine", "tick (us)",
                "raw (us)", "ratio", "goal");
    for (const auto& row : kindRows) {
        const auto found = reporter.results.find(std::string("Tick/") + row.name);
        if (found == reporter.results.end()) continue;
        const auto& result = found->second;
        std::printf("%-34s %12.1f %12.1f %7.2fx %5.1fx %s\n", row.label, result.tickMicroseconds,
                    result.rawMicroseconds, result.ratio, row.goal,
                    result.ratio <= row.goal ? "ok" : "MISSED");
    }
}

// ---- Memory over a long run ----

long residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// 100,000 ticks of the in-memory machine, the dashboard opening and closing every 500 ticks,
// with the heap in use and the resident size after a warm-up and at the end.
void reportLongRunMemory() {
    constexpr int warmUp = 1000;
    constexpr int total = 100000;
    test::SamplerHarness h;
    h.cpuPercent = 35;
    h.setGPU(20);
    h.setBattery(70, true);
    h.sampler->start();
    h.settle();
    long residentAfterWarmUp = 0;
    std::size_t heapAfterWarmUp = 0;
    for (int n = 1; n < total; ++n) {
        if (n % 500 == 0) h.setVisible(!h.sampler->isUIVisible.value());
        h.elapse(1.0);
        if (n == warmUp) {
            residentAfterWarmUp = residentKiB();
            heapAfterWarmUp = mallinfo2().uordblks;
        }
    }
    const long residentAtEnd = residentKiB();
    const std::size_t heapAtEnd = mallinfo2().uordblks;
    std::printf("\nin-memory machine, %d ticks (dashboard toggled every 500):\n", total);
    std::printf("  resident   after %d ticks %8ld KiB, at the end %8ld KiB (%+ld KiB)\n", warmUp,
                residentAfterWarmUp, residentAtEnd, residentAtEnd - residentAfterWarmUp);
    std::printf("  heap in use after %d ticks %8zu B,   at the end %8zu B   (%+lld B)\n", warmUp,
                heapAfterWarmUp, heapAtEnd,
                static_cast<long long>(heapAtEnd) - static_cast<long long>(heapAfterWarmUp));
}

}  // namespace

int main(int argc, char** argv) {
    for (const auto& row : kindRows) {
        benchmark::RegisterBenchmark((std::string("Tick/") + row.name).c_str(), BM_Tick, row.kind)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printRatios(reporter);
    reportLongRunMemory();
    benchmark::Shutdown();
    return 0;
}
