#pragma once

#include <chrono>

namespace velvane {

// A point in wall-clock time ("the current date").
using Date = std::chrono::system_clock::time_point;

// Seconds from `from` to `to`, as a double.
inline double secondsBetween(Date from, Date to) {
    return std::chrono::duration<double>(to - from).count();
}

// The distant past: a date every real date lies more than any cooldown after.
inline constexpr Date distantPast() { return Date{} - std::chrono::hours(24 * 365 * 2000); }

}  // namespace velvane
