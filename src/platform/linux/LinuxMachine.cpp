/*
 * Builds the Linux sources of system readings over one root path and bundles them with a clock
 * into a Machine. The process-wide instance comes from linuxMachine, which creates it on the first
 * call.
 */
#include "platform/linux/LinuxMachine.h"

#include "platform/linux/LinuxHostStatistics.h"
#include "platform/linux/LinuxMountedVolumes.h"
#include "platform/linux/LinuxProcessInfo.h"
#include "platform/linux/LinuxRegistry.h"
#include "platform/linux/LinuxSysctl.h"

namespace velvane::platform {

struct LinuxMachine::Parts {
    explicit Parts(const std::string& root)
        : hostStatistics(root), sysctl(root), processInfo(root), registry(root), mountedVolumes(root) {}

    LinuxHostStatistics hostStatistics;
    LinuxSysctl sysctl;
    LinuxProcessInfo processInfo;
    LinuxRegistry registry;
    LinuxMountedVolumes mountedVolumes;
};

// The class declares parts_ before machine_, so it is built first; in the reverse order this
// initializer would dereference an unset pointer.
LinuxMachine::LinuxMachine(const std::string& root, const Clock& clock)
    : parts_(std::make_unique<Parts>(root)),
      machine_(std::make_unique<Machine>(Machine{parts_->hostStatistics, parts_->sysctl,
                                                 parts_->processInfo, parts_->registry,
                                                 parts_->mountedVolumes, clock})) {}

// Defaulted here because unique_ptr can delete Parts only where the type is complete.
LinuxMachine::~LinuxMachine() = default;

const Machine& linuxMachine() {
    // Never destroyed: the sampler's worker thread may still be reading while the process exits.
    static const LinuxMachine* const machine = new LinuxMachine();
    return machine->machine();
}

}  // namespace velvane::platform
