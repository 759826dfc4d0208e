#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/Registry.h"
#include "platform/Sysctl.h"
#include "platform/UserDefaults.h"
#include "platform/linux/LinuxMachine.h"
#include "platform/linux/LinuxSysctl.h"
#include "preferences/PreferencesStore.h"
#include "support/FixtureTree.h"
#include "telemetry/CPUHardwareInfo.h"
#include "telemetry/PerformanceSampler.h"

// The readers and the Linux stand-ins must speak one vocabulary: a setting name, service class
// or property key that the readers ask for and the stand-ins never answer falls silently to the
// reader's fallback. A full tick runs on a fixture machine behind stand-ins that note every name
// asked for; every one must be answered, except those the machine has no answer for.

namespace velvane {
namespace {

using Asked = std::map<std::string, bool, std::less<>>;

void note(Asked& asked, std::string_view name, bool answered) {
    auto [entry, added] = asked.try_emplace(std::string(name), answered);
    if (!added) entry->second = entry->second || answered;
}

class RecordingSysctl final : public platform::Sysctl {
public:
    explicit RecordingSysctl(const platform::Sysctl& inner) : inner_(inner) {}

    std::optional<std::int64_t> integer(std::string_view name) const override {
        auto value = inner_.integer(name);
        note(asked, name, value.has_value());
        return value;
    }
    std::optional<std::string> string(std::string_view name) const override {
        auto value = inner_.string(name);
        note(asked, name, value.has_value());
        return value;
    }
    std::optional<platform::SwapUsage> swapUsage() const override { return inner_.swapUsage(); }

    mutable Asked asked;

private:
    const platform::Sysctl& inner_;
};

class RecordingRegistry final : public platform::Registry {
public:
    explicit RecordingRegistry(const platform::Registry& inner) : inner_(inner) {}

    std::optional<std::vector<platform::RegistryDictionary>> matchingServices(
        std::string_view className) const override {
        auto services = inner_.matchingServices(className);
        note(asked, className, services.has_value());
        return services;
    }
    std::optional<std::vector<std::optional<platform::RegistryDictionary>>> powerSourceDescriptions()
        const override {
        return inner_.powerSourceDescriptions();
    }

    mutable Asked asked;

private:
    const platform::Registry& inner_;
};

// The names asked for and never answered during a forced full tick of the sampler (which runs
// every reader) and the reading of the CPU description, on the Linux machine of `root`.
std::set<std::string> unansweredNames(const std::string& root, const std::string& architecture) {
    platform::ManualClock clock;
    const platform::LinuxMachine linux(root, clock);
    const platform::LinuxSysctl linuxSysctl(root, architecture);
    RecordingSysctl sysctl(linuxSysctl);
    RecordingRegistry registry(linux.machine().registry);
    const platform::Machine machine{linux.machine().hostStatistics, sysctl,
                                    linux.machine().processInfo,    registry,
                                    linux.machine().mountedVolumes, clock};
    platform::ManualQueue queue, mainQueue;
    platform::InMemoryUserDefaults defaults;
    PreferencesStore preferences(defaults);
    platform::InMemoryNotificationCenter notifications;

    platform::RegistryLookupRecorder properties;
    {
        auto sampler = PerformanceSampler::make(
            {machine, clock, queue, mainQueue, preferences, notifications});
        sampler->isUIVisible.set(true);
        queue.drain();
        mainQueue.drain();
        EXPECT_TRUE(sampler->snapshot.value().has_value()) << "the tick was a full one";
    }
    const CPUHardwareInfo info(sysctl);

    std::set<std::string> unanswered;
    const Asked* const recordings[] = {&sysctl.asked, &registry.asked, &properties.keys()};
    for (const Asked* asked : recordings) {
        for (const auto& [name, answered] : *asked) {
            if (!answered) unanswered.insert(name);
        }
    }
    EXPECT_TRUE(registry.asked.contains("AppleSmartBattery")) << "the recording saw the tick";
    return unanswered;
}

TEST(ReaderVocabulary, OnTheDesktopOnlyTheHybridAndArmSettingsGoUnanswered) {
    // A processor of one kind of core, on an x86 machine; every registry key is answered.
    const std::set<std::string> expected = {
        "hw.optional.arm64",         "hw.perflevel0.logicalcpu", "hw.perflevel0.physicalcpu",
        "hw.perflevel1.logicalcpu", "hw.perflevel1.physicalcpu",
    };
    EXPECT_EQ(unansweredNames(test::fixtureRoot("desktop"), "x86_64"), expected);
}

TEST(ReaderVocabulary, OnALaptopWithAWornWarmBatteryEveryBatteryKeyIsAnswered) {
    // The fixture's battery reports no temperature and a good health; this one is warm and
    // needs service, so that the keys the kernel leaves out for a healthy battery are asked too.
    // Its graphics driver reports no utilisation.
    test::FixtureTree tree("laptop");
    tree.write("/sys/class/power_supply/BAT0/temp", "312\n");
    tree.write("/sys/class/power_supply/BAT0/health", "Calibration required\n");
    const std::set<std::string> expected = {"PerformanceStatistics", "hw.optional.arm64"};
    EXPECT_EQ(unansweredNames(tree.root(), "x86_64"), expected);
}

TEST(ReaderVocabulary, OnAnArmBoardTheArmSettingIsAnswered) {
    const auto unanswered = unansweredNames(test::fixtureRoot("arm-board"), "aarch64");
    EXPECT_FALSE(unanswered.contains("hw.optional.arm64"));
    EXPECT_FALSE(unanswered.contains("hw.model")) << "the device tree names the board";
}

}  // namespace
}  // namespace velvane
