/*
 * Queues blocks and timers and runs them inside the caller's own calls to runPending and advance.
 */
#include "ui/ManualTaskScheduler.h"

namespace velvane::ui {

void ManualTaskScheduler::post(std::function<void()> block) { pending_.push_back(std::move(block)); }

std::function<void()> ManualTaskScheduler::postAfter(double seconds, std::function<void()> block) {
    auto shared = std::make_shared<std::function<void()>>(std::move(block));
    timers_.emplace(std::pair{now_ + seconds, nextTimer_++}, shared);
    return [shared] { *shared = nullptr; };
}

void ManualTaskScheduler::runPending() {
    while (!pending_.empty()) {
        // Empties the queue first, as a block may post more while this loop runs; those form the
        // next turn.
        std::vector<std::function<void()>> turn = std::exchange(pending_, {});
        for (auto& block : turn) block();
    }
}

void ManualTaskScheduler::advance(double seconds) {
    const double end = now_ + seconds;
    runPending();
    while (!timers_.empty() && timers_.begin()->first.first <= end) {
        auto due = timers_.begin();
        now_ = due->first.first;
        const std::shared_ptr<std::function<void()>> block = due->second;
        // Erased before the block runs, since it may add timers; they count from the due time,
        // already in now_.
        timers_.erase(due);
        if (*block) (*block)();
        runPending();
    }
    now_ = end;
}

}  // namespace velvane::ui
