#pragma once

#include <optional>

namespace velvane {

// Energy-impact verdict. A larger value is more severe.
enum class ImpactState : int {
    low = 0,
    moderate = 1,
    high = 2,
};

inline std::optional<ImpactState> impactStateFromRawValue(int value) {
    switch (value) {
        case 0: return ImpactState::low;
        case 1: return ImpactState::moderate;
        case 2: return ImpactState::high;
        default: return std::nullopt;
    }
}

}  // namespace velvane
