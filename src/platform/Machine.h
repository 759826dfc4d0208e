#pragma once

#include "platform/Clock.h"
#include "platform/HostStatistics.h"
#include "platform/MountedVolumes.h"
#include "platform/ProcessInfo.h"
#include "platform/Registry.h"
#include "platform/Sysctl.h"

namespace velvane::platform {

// Every system service the telemetry reads, together. The services are owned elsewhere and must
// outlive every copy of this bundle.
struct Machine {
    const HostStatistics& hostStatistics;
    const Sysctl& sysctl;
    const ProcessInfo& processInfo;
    const Registry& registry;
    const MountedVolumes& mountedVolumes;
    const Clock& clock;
};

// A machine made of in-memory stand-ins that a test sets up field by field.
class InMemoryMachine {
public:
    InMemoryHostStatistics hostStatistics;
    InMemorySysctl sysctl;
    InMemoryProcessInfo processInfo;
    InMemoryRegistry registry;
    InMemoryMountedVolumes mountedVolumes;
    ManualClock clock;

    InMemoryMachine() = default;
    InMemoryMachine(const InMemoryMachine&) = delete;
    InMemoryMachine& operator=(const InMemoryMachine&) = delete;

    Machine machine() const {
        return {hostStatistics, sysctl, processInfo, registry, mountedVolumes, clock};
    }
};

}  // namespace velvane::platform
