#pragma once

#include <QString>

#include "ui/UI.h"
#include "ui/View.h"

namespace velvane::dashboard {

// The lower half of the memory section: the memory that holds cached files, and the swap read
// and write rates, each rate with a small throughput bar. Built only with a snapshot. Stateless.
struct MemoryDetailListView {
    static constexpr const char* kind = "MemoryDetailListView";

    double cachedFilesGB = 0;
    double swapReadMBps = 0;
    double swapWriteMBps = 0;

    // "12 MB/s": the rate truncated toward zero; 0 for a rate that is not finite or does not
    // fit a 64-bit whole number.
    static QString rateText(double mbps);
    // A rate's dot is full while something moves, faint otherwise (also for a rate that is not
    // a number).
    static double rateOpacity(double mbps);

    ui::View body() const;
};

// The texts of the memory detail list.
struct MemoryDetailListTexts {
    static constexpr const char* cachedFiles = "Cached Files";
    static constexpr const char* swapRead = "Swap Read";
    static constexpr const char* swapWrite = "Swap Write";
    static constexpr const char* gigabytes = " GB";
    static constexpr const char* rateUnit = " MB/s";
};

}  // namespace velvane::dashboard
