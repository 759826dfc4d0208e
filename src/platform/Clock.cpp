/*
 * Serves both time readings from the operating system through one stateless instance shared by all
 * callers.
 */
#include "platform/Clock.h"

#include <ctime>

namespace velvane::platform {
namespace {

class SystemClock final : public Clock {
public:
    double absoluteTime() const override {
        timespec ts{};
        clock_gettime(CLOCK_MONOTONIC, &ts);
        // Joins both parts into fractional seconds: 5 s and 250000000 ns give 5.25.
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    }
    Date now() const override { return std::chrono::system_clock::now(); }
};

}  // namespace

const Clock& systemClock() {
    static const SystemClock clock;
    return clock;
}

}  // namespace velvane::platform
