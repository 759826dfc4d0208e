#include "ui/Task.h"

#include <QTimer>

#include <exception>
#include <utility>

namespace velvane::ui {
namespace {

// The task being resumed, for Task::isCancelled; tasks run on the main thread only.
const Task::State* runningTask = nullptr;

void resume(const std::shared_ptr<Task::State>& state, std::coroutine_handle<> handle) {
    const Task::State* outer = std::exchange(runningTask, state.get());
    handle.resume();
    runningTask = outer;
}

}  // namespace

bool Task::isCancelled() { return runningTask && runningTask->cancelled; }

Task::~Task() {
    if (handle_) handle_.destroy();  // never started
}

void Task::SleepAwaiter::await_suspend(Handle handle) const {
    const std::shared_ptr<State> state = handle.promise().state;
    if (state->cancelled) {
        state->scheduler->post([state, handle] { resume(state, handle); });
        return;
    }
    state->sleeping = handle;
    state->cancelSleep = state->scheduler->postAfter(seconds, [state] {
        const std::coroutine_handle<> sleeper = std::exchange(state->sleeping, {});
        state->cancelSleep = nullptr;
        if (sleeper) resume(state, sleeper);
    });
}

void TaskHandle::cancel() {
    if (!state_ || state_->cancelled || state_->finished) return;
    state_->cancelled = true;
    if (!state_->sleeping) return;
    // Wake the sleeper on a later turn, instead of at the end of its sleep.
    std::exchange(state_->cancelSleep, nullptr)();
    const std::coroutine_handle<> sleeper = std::exchange(state_->sleeping, {});
    state_->scheduler->post([state = state_, sleeper] { resume(state, sleeper); });
}

TaskHandle startTask(Task task, TaskScheduler& scheduler) {
    const Task::Handle handle = std::exchange(task.handle_, {});
    std::shared_ptr<Task::State> state = handle.promise().state;
    state->scheduler = &scheduler;
    scheduler.post([state, handle] { resume(state, handle); });
    return TaskHandle(std::move(state));
}

}  // namespace velvane::ui
