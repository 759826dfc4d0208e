#pragma once

#include <memory>
#include <string>

#include "platform/Clock.h"
#include "platform/Machine.h"

namespace velvane::platform {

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

}  // namespace velvane::platform
