#pragma once

#include <coroutine>
#include <functional>
#include <memory>
#include <utility>

#include "platform/Dispatch.h"

namespace velvane::ui {

class Task;
class TaskHandle;
TaskHandle startTask(Task task, platform::DispatchQueue& queue);

// An asynchronous task on the main thread: a coroutine that can sleep and can be cancelled.
// It runs on a dispatch queue (the main queue, or a test's manual queue whose clock the test
// moves). Cancellation is cooperative: a sleeping task wakes at once, and the task asks whether
// it has been cancelled and ends by itself.
//
//     handle = startTask([](std::string text, State<std::string> shown) -> Task {
//         co_await Task::sleep(3.0);
//         if (Task::isCancelled()) co_return;
//         shown.set(text);
//     }(text, shown));
//
// A coroutine's arguments are copied into it; a lambda used this way must capture nothing.
class Task {
public:
    struct State;
    struct promise_type;
    using Handle = std::coroutine_handle<promise_type>;

    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&&) = delete;
    ~Task();

    struct SleepAwaiter {
        double seconds;
        bool await_ready() const { return false; }
        void await_suspend(Handle handle) const;
        void await_resume() const {}
    };
    // Sleeps for `seconds` of the queue's clock, or until the task is cancelled.
    static SleepAwaiter sleep(double seconds) { return {seconds}; }
    // Whether the task that is running has been cancelled. (A plain call rather than an awaited
    // one: this compiler mishandles an awaited value in the condition of an if.)
    static bool isCancelled();

private:
    friend TaskHandle startTask(Task task, platform::DispatchQueue& queue);
    explicit Task(Handle handle) : handle_(handle) {}
    Handle handle_;
};

struct Task::State {
    platform::DispatchQueue* queue = nullptr;
    bool cancelled = false;
    bool finished = false;
    std::coroutine_handle<> sleeping;
    std::uint64_t sleepNumber = 0;  // a wake-up for an earlier sleep is ignored
    int pendingWakes = 0;           // wake-ups of the current sleep still waiting on the queue
};

struct Task::promise_type {
    std::shared_ptr<State> state = std::make_shared<State>();
    Task get_return_object() { return Task(Handle::from_promise(*this)); }
    // A task starts on a later turn, never inside the code that starts it.
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_never final_suspend() noexcept {
        state->finished = true;
        return {};
    }
    void return_void() {}
    void unhandled_exception() { std::terminate(); }
};

// What the starter keeps of a task: enough to cancel it and see whether it ended.
class TaskHandle {
public:
    TaskHandle() = default;
    void cancel();
    bool isCancelled() const { return state_ && state_->cancelled; }
    bool isFinished() const { return state_ && state_->finished; }

private:
    friend TaskHandle startTask(Task task, platform::DispatchQueue& queue);
    explicit TaskHandle(std::shared_ptr<Task::State> state) : state_(std::move(state)) {}
    std::shared_ptr<Task::State> state_;
};

// Starts `task` on a later turn of `queue`.
TaskHandle startTask(Task task, platform::DispatchQueue& queue = platform::MainQueue::shared());

}  // namespace velvane::ui
