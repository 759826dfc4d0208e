#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace velvane {

// Thermal level, in the order of the system's thermal states 0 to 3.
enum class ThermalLevel {
    nominal,
    fair,
    serious,
    critical,
};

inline constexpr std::string_view rawValue(ThermalLevel level) {
    switch (level) {
        case ThermalLevel::nominal: return "nominal";
        case ThermalLevel::fair: return "fair";
        case ThermalLevel::serious: return "serious";
        case ThermalLevel::critical: return "critical";
    }
    return "nominal";
}

inline std::optional<ThermalLevel> thermalLevelFromRawValue(std::string_view value) {
    for (auto level : {ThermalLevel::nominal, ThermalLevel::fair, ThermalLevel::serious,
                       ThermalLevel::critical}) {
        if (rawValue(level) == value) return level;
    }
    return std::nullopt;
}

// The system's thermal state 0..3 gives the level at that position; anything else is nominal.
inline constexpr ThermalLevel thermalLevelFromSystemState(std::uint64_t state) {
    return state <= 3 ? static_cast<ThermalLevel>(state) : ThermalLevel::nominal;
}

}  // namespace velvane
