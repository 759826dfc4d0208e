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

}  // namespace

bool Task::isCancelled() { return runningTask && runningTask->cancelled; }

Task::~Task() {
    if (handle_) handle_.destroy();  // never started
}

void Task::SleepAwaiter::await_suspend(Handle handle) const {
    const std::shared_ptr<State> state = handle.promise().state;
    state->sleeping = handle;
    const std::uint64_t sleep = ++state->sleepNumber;
    if (state->cancelled) state->queue->async([state, sleep] { wake(state, sleep); });
    else state->queue->asyncAfter(seconds, [state, sleep] { wake(state, sleep); });
}

void TaskHandle::cancel() {
    if (!state_ || state_->cancelled || state_->finished) return;
    state_->cancelled = true;
    // A sleeper wakes on the next turn instead of at the end of its sleep.
    if (state_->sleeping) state_->queue->async([state = state_, sleep = state_->sleepNumber] { wake(state, sleep); });
}

TaskHandle startTask(Task task, platform::DispatchQueue& queue) {
    const Task::Handle handle = std::exchange(task.handle_, {});
    std::shared_ptr<Task::State> state = handle.promise().state;
    state->queue = &queue;
    queue.async([state, handle] { resume(state, handle); });
    return TaskHandle(std::move(state));
}

}  // namespace velvane::ui
