#pragma once

#include <chrono>

namespace velvane {

// A point in wall-clock time ("the current date").
using Date = std::chrono::system_clock::time_point;

// Seconds from `from` to `to`, as a double. Exact to the clock's tick when the difference fits
// its counter; dates further apart (the distant past against today) are taken apart in doubles
// instead of letting the counter overflow.
inline double secondsBetween(Date from, Date to) {
    using Rep = Date::rep;
    // Dividing by the ticks per second (rather than multiplying by its inexact inverse) keeps
    // whole seconds whole.
    constexpr double num = static_cast<double>(Date::period::num);
    constexpr double den = static_cast<double>(Date::period::den);
    const Rep a = from.time_since_epoch().count();
    const Rep b = to.time_since_epoch().count();
    Rep ticks = 0;
    if (!__builtin_sub_overflow(b, a, &ticks)) return static_cast<double>(ticks) * num / den;
    return (static_cast<double>(b) - static_cast<double>(a)) * num / den;
}

// The distant past: the earliest date the clock can represent, so every real date lies more than
// any cooldown after it.
inline constexpr Date distantPast() { return Date::min(); }

}  // namespace velvane
