#pragma once

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "ui/Task.h"

namespace velvane::ui {

// A scheduler for tests: blocks run only when the test turns the loop, and time moves only when
// the test moves it.
class ManualTaskScheduler final : public TaskScheduler {
public:
    void post(std::function<void()> block) override;
    std::function<void()> postAfter(double seconds, std::function<void()> block) override;

    double now() const { return now_; }
    // Runs the blocks posted so far and those they post, until none is left.
    void runPending();
    // Moves time on, running pending blocks and every timer that comes due on the way, in order.
    void advance(double seconds);

private:
    double now_ = 0.0;
    std::vector<std::function<void()>> pending_;
    // Timers by due time, then by order of posting; the value is shared with the cancel function.
    std::multimap<std::pair<double, int>, std::shared_ptr<std::function<void()>>> timers_;
    int nextTimer_ = 0;
};

}  // namespace velvane::ui
