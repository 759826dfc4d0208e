#pragma once

#include <memory>
#include <string>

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

// The stand-ins of a Linux machine whose file system starts at `root` ("/" for this machine,
// a fixture tree in tests), owned together.
class LinuxMachine {
public:
    explicit LinuxMachine(const std::string& root = "/", const Clock& clock = systemClock());
    ~LinuxMachine();
    LinuxMachine(const LinuxMachine&) = delete;
    LinuxMachine& operator=(const LinuxMachine&) = delete;

    const Machine& machine() const { return *machine_; }

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
    std::unique_ptr<Machine> machine_;
};

// The machine this process runs on, created on first use (thread-safe) and kept for the life of
// the process.
const Machine& linuxMachine();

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
