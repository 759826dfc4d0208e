#pragma once

#include <optional>
#include <string>

#include "model/SystemSnapshot.h"

namespace velvane {

// Names the dashboard section that most needs the user's attention for a snapshot: "cpu",
// "memory", "storage" or "battery" (which also stands for heat), or none when all is calm. The
// dashboard creates one and keeps it; the rule itself needs no instance and keeps no state.
class SmartPodManager {
public:
    static std::optional<std::string> suggestedPod(const SystemSnapshot& snapshot);
};

}  // namespace velvane
