/*
 * Checks how CPUHardwareInfo turns system settings into core counts and a chip name, first from
 * in-memory values, then from recorded machine folders. A counting fake shows that the settings
 * are read during construction alone, and the last test compares the shared instance across
 * threads and with the running machine.
 */
#include <gtest/gtest.h>

#include <thread>

#include "platform/SystemServices.h"
#include "platform/linux/LinuxMachine.h"
#include "platform/linux/LinuxSysctl.h"
#include "support/Fixtures.h"
#include "telemetry/CPUHardwareInfo.h"

namespace velvane {
namespace {

TEST(CPUHardwareInfo, CountsAndNameFromTheSettings) {
    struct Case {
        const char* name;
        std::map<std::string, std::int64_t, std::less<>> integers;
        std::optional<std::string> brand;
        int performance, efficiency;
        std::string chip;
    };
    // Counts are clamped, not truncated: 1 << 40 has only zeros in its low 32 bits, so a plain
    // cast to int would typically give 0 where the largest int is expected. The explicit length 9
    // keeps the zero byte and the text after it in the string; without it the literal would
    // already end at "Chip".
    const std::vector<Case> cases = {
        {"hybrid", {{"hw.perflevel0.physicalcpu", 6}, {"hw.perflevel1.physicalcpu", 4}}, "Apple M2 Pro", 6, 4, "Apple M2 Pro"},
        {"no performance levels", {}, "Intel(R) Core(TM) i9-9880H CPU @ 2.30GHz", 0, 0,
         "Intel(R) Core(TM) i9-9880H CPU @ 2.30GHz"},
        {"negative counts", {{"hw.perflevel0.physicalcpu", -3}, {"hw.perflevel1.physicalcpu", -1}}, std::nullopt, 0, 0, ""},
        {"name up to its zero byte", {}, std::string("Chip\0junk", 9), 0, 0, "Chip"},
        {"count beyond an int", {{"hw.perflevel0.physicalcpu", std::int64_t{1} << 40}}, "x",
         std::numeric_limits<int>::max(), 0, "x"},
    };
    for (const auto& c : cases) {
        platform::InMemorySysctl sysctl;
        sysctl.integers = c.integers;
        // Without a brand the key stays absent, which must give an empty name.
        if (c.brand) sysctl.strings["machdep.cpu.brand_string"] = *c.brand;
        const CPUHardwareInfo info(sysctl);
        EXPECT_EQ(info.performanceCores, c.performance) << c.name;
        EXPECT_EQ(info.efficiencyCores, c.efficiency) << c.name;
        EXPECT_EQ(info.chipName, c.chip) << c.name;
    }
}

TEST(CPUHardwareInfo, FixtureMachines) {
    const CPUHardwareInfo laptop(platform::LinuxSysctl(test::fixtureRoot("laptop")));
    EXPECT_EQ(laptop.performanceCores, 4);
    EXPECT_EQ(laptop.efficiencyCores, 8);
    EXPECT_EQ(laptop.chipName, "12th Gen Intel(R) Core(TM) i7-1260P");

    // The name speaks of 8 cores while both counts are 0: without performance levels the total is
    // not assigned to either kind.
    const CPUHardwareInfo desktop(platform::LinuxSysctl(test::fixtureRoot("desktop")));
    EXPECT_EQ(desktop.performanceCores, 0);
    EXPECT_EQ(desktop.efficiencyCores, 0);
    EXPECT_EQ(desktop.chipName, "AMD Ryzen 7 5800X 8-Core Processor");
}

// Counts how often the settings are asked.
class CountingSysctl final : public platform::Sysctl {
public:
    // Mutable because the overridden readers are const.
    mutable std::atomic<int> reads{0};
    // The same answer for any key, so the two core counts add up to 4.
    std::optional<std::int64_t> integer(std::string_view) const override { ++reads; return 2; }
    std::optional<std::string> string(std::string_view) const override { ++reads; return "chip"; }
    std::optional<platform::SwapUsage> swapUsage() const override { return std::nullopt; }
};

TEST(CPUHardwareInfo, ReadsTheSettingsOnlyWhenConstructed) {
    CountingSysctl sysctl;
    const CPUHardwareInfo info(sysctl);
    // Two core counts and one name make three reads; the repeated check below shows that using the
    // members adds none.
    EXPECT_EQ(sysctl.reads, 3);
    EXPECT_EQ(info.performanceCores + info.efficiencyCores, 4);
    EXPECT_EQ(info.chipName, "chip");
    EXPECT_EQ(sysctl.reads, 3);
}

TEST(CPUHardwareInfo, SharedInstanceIsOneObjectForEveryThread) {
    // Chosen before the threads start, so none of them can ask for the shared instance without a
    // machine set.
    platform::useSystemServices({.machine = platform::linuxMachine});
    std::vector<const CPUHardwareInfo*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        // Each thread writes only its own element of a vector that no longer grows, so no lock is
        // needed; the index is copied because the loop changes it.
        threads.emplace_back([&seen, i] { seen[i] = &CPUHardwareInfo::shared(); });
    }
    for (auto& thread : threads) thread.join();
    for (const auto* info : seen) EXPECT_EQ(info, &CPUHardwareInfo::shared());
    // A machine that reports no brand string must give an empty name, hence the fallback.
    EXPECT_EQ(CPUHardwareInfo::shared().chipName,
              platform::LinuxSysctl().string("machdep.cpu.brand_string").value_or(""));
}

}  // namespace
}  // namespace velvane
