#pragma once

#include <optional>

namespace velvane {

// Verdict of one component, or of the whole system. A larger value is more severe.
enum class ComponentState : int {
    normal = 0,
    critical = 1,
};

inline std::optional<ComponentState> componentStateFromRawValue(int value) {
    switch (value) {
        case 0: return ComponentState::normal;
        case 1: return ComponentState::critical;
        default: return std::nullopt;
    }
}

}  // namespace velvane
