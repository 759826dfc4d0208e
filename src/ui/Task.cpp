#include "ui/Task.h"

#include <exception>

namespace velvane::ui {
namespace {

// The task being resumed, for Task::isCancelled; tasks run on the main thread only.
const Task::State* runningTask = nullptr;

void resume(const std::shared_ptr<Task::State>& state, std::coroutine_handle<> handle) {
    const Task::State* outer = std::exchange(runningTask, state.get());
    handle.resume();
    runningTask = outer;
}

// Wakes the task from the sleep numbered `sleep`, unless it has been woken from it already.
void wake(const std::shared_ptr<Task::State>& state, std::uint64_t sleep) {
    if (state->sleepNumber != sleep || !state->sleeping) return;
    resume(state, std::exchange(state->sleeping, {}));
}

// One wake-up of a task, sent to its queue. A queue that goes away with it unrun (a test's queue,
// the main queue as the application closes) can no longer wake the task: the last such wake-up
// of the sleep ends the task where it sleeps, so what it holds is released.
class Wake {
public:
    Wake(std::shared_ptr<Task::State> state, std::uint64_t sleep) : state_(std::move(state)), sleep_(sleep) {
        ++state_->pendingWakes;
    }
    ~Wake() {
        if (state_->sleepNumber != sleep_) return;
        if (--state_->pendingWakes == 0 && !ran_ && state_->sleeping) std::exchange(state_->sleeping, {}).destroy();
    }
    Wake(const Wake&) = delete;
    Wake& operator=(const Wake&) = delete;

    void run() {
        ran_ = true;
        wake(state_, sleep_);
    }

private:
    std::shared_ptr<Task::State> state_;
    std::uint64_t sleep_;
    bool ran_ = false;
};

// The block that delivers a wake-up (blocks are copied, the wake-up is shared).
platform::DispatchBlock wakeBlock(const std::shared_ptr<Task::State>& state, std::uint64_t sleep) {
    return [wake = std::make_shared<Wake>(state, sleep)] { wake->run(); };
}

}  // namespace

bool Task::isCancelled() { return runningTask && runningTask->cancelled; }

Task::~Task() {
    if (handle_) handle_.destroy();  // never started
}

void Task::SleepAwaiter::await_suspend(Handle handle) const {
    const std::shared_ptr<State> state = handle.promise().state;
    state->sleeping = handle;
    const std::uint64_t sleep = ++state->sleepNumber;
    state->pendingWakes = 0;  // those of earlier sleeps no longer count
    if (state->cancelled) state->queue->async(wakeBlock(state, sleep));
    else state->queue->asyncAfter(seconds, wakeBlock(state, sleep));
}

void TaskHandle::cancel() {
    if (!state_ || state_->cancelled || state_->finished) return;
    state_->cancelled = true;
    // A sleeper wakes on the next turn instead of at the end of its sleep.
    if (state_->sleeping) state_->queue->async(wakeBlock(state_, state_->sleepNumber));
}

TaskHandle startTask(Task task, platform::DispatchQueue& queue) {
    const Task::Handle handle = std::exchange(task.handle_, {});
    std::shared_ptr<Task::State> state = handle.promise().state;
    state->queue = &queue;
    // Before its first turn the task sleeps as it does between its steps.
    state->sleeping = handle;
    queue.async(wakeBlock(state, state->sleepNumber));
    return TaskHandle(std::move(state));
}

}  // namespace velvane::ui
