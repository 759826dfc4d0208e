#pragma once
// What the view benchmarks share: the process's CPU time, all its threads together.

#include <ctime>

namespace velvane::bench {

inline double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace velvane::bench
