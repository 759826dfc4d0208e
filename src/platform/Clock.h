#pragma once

#include <chrono>

namespace velvane::platform {

// The two clocks the telemetry reads: a monotonic absolute time in seconds (for rate windows)
// and the current wall-clock date (for debouncers, cooldowns and timestamps).
class Clock {
public:
    using Date = std::chrono::system_clock::time_point;

    virtual ~Clock() = default;
    virtual double absoluteTime() const = 0;
    virtual Date now() const = 0;
};

// The machine's clocks: CLOCK_MONOTONIC and the system clock.
const Clock& systemClock();

// A clock that moves only when told to, for tests. Both readings advance together.
class ManualClock final : public Clock {
public:
    explicit ManualClock(Date start = Date{} + std::chrono::hours(24 * 365 * 56),
                         double absoluteStart = 1000.0)
        : date_(start), absolute_(absoluteStart) {}

    double absoluteTime() const override { return absolute_; }
    Date now() const override { return date_; }

    void advance(double seconds) {
        absolute_ += seconds;
        date_ += std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(seconds));
    }

private:
    Date date_;
    double absolute_;
};

}  // namespace velvane::platform
