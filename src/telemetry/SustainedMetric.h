#pragma once

#include <numeric>
#include <vector>

namespace velvane {

// A sliding window of the last `maxSamples` values, oldest first.
template <class T>
struct SustainedMetric {
    std::vector<T> window;
    int maxSamples;

    explicit SustainedMetric(int capacity) : maxSamples(capacity) {}

    // Adds a value at the end; when the window was already full, drops the oldest.
    void append(T value) {
        const bool wasFull = std::ssize(window) >= maxSamples;
        window.push_back(value);
        if (wasFull) window.erase(window.begin());
    }
};

// The window's mean. Its owner reads it right after appending, so the window is never empty then;
// an empty window has no mean and gives NaN.
inline double mean(const SustainedMetric<double>& metric) {
    const double sum = std::accumulate(metric.window.begin(), metric.window.end(), 0.0);
    return sum / static_cast<double>(metric.window.size());
}

}  // namespace velvane
