#pragma once
// A sampler over an in-memory machine whose ticks run only when a benchmark drains its queue,
// with preferences and notifications in memory: what the dashboard benchmarks draw from.

#include <memory>

#include "platform/Dispatch.h"
#include "platform/Machine.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "preferences/PreferencesStore.h"
#include "telemetry/PerformanceSampler.h"

namespace velvane::bench {

struct InMemorySampler {
    platform::InMemoryMachine machine;
    platform::ManualQueue samplerQueue;
    platform::InMemoryUserDefaults defaults;
    PreferencesStore prefs{defaults};
    platform::InMemoryNotificationCenter notifications;
    std::shared_ptr<PerformanceSampler> sampler = PerformanceSampler::make(
        {machine.machine(), machine.clock, samplerQueue, platform::MainQueue::shared(), prefs, notifications});
};

}  // namespace velvane::bench
