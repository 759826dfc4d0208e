#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace velvane::platform {

using DispatchBlock = std::function<void()>;
using DispatchTime = std::chrono::steady_clock::time_point;

// A place where blocks run: the sampler's serial queue, the main queue, the global queue or a
// test's manual queue. Time is the queue's own steady clock, so a test queue can step it.
class DispatchQueue {
public:
    virtual ~DispatchQueue() = default;

    // Runs the block later, never inside this call.
    virtual void async(DispatchBlock block) = 0;
    // Runs the block once the queue's clock has reached the deadline.
    virtual void asyncAt(DispatchTime deadline, DispatchBlock block) = 0;
    virtual DispatchTime now() const = 0;
    // Whether the caller runs in a block of this queue.
    virtual bool isCurrent() const = 0;

    void asyncAfter(double seconds, DispatchBlock block);
};

// How urgent a queue's threads are. Linux has no quality-of-service classes, so the threads stay
// in the normal time-sharing class (SCHED_OTHER) and differ by nice value: utility work yields to
// everything the user is doing (nice 10), user-initiated work runs at the normal nice 0.
enum class QualityOfService { userInitiated, utility };

// The nice value a queue's threads get for a quality of service.
int niceValue(QualityOfService qos);

// Blocks run on threads of their own. With one thread (a serial queue) they run one at a time in
// arrival order; blocks given a deadline join that order when their deadline comes, earliest
// first. Destroying the queue drops the blocks that have not started and waits for running ones.
class ThreadQueue : public DispatchQueue {
public:
    ThreadQueue(std::string label, int threadCount, QualityOfService qos);
    ~ThreadQueue() override;
    ThreadQueue(const ThreadQueue&) = delete;
    ThreadQueue& operator=(const ThreadQueue&) = delete;

    void async(DispatchBlock block) override;
    void asyncAt(DispatchTime deadline, DispatchBlock block) override;
    DispatchTime now() const override;
    // True on the queue's own threads.
    bool isCurrent() const override;
    const std::string& label() const;

private:
    struct Core;
    std::shared_ptr<Core> core_;
};

// One worker thread named by its label (the sampler's is "Velvane.sampler").
class SerialQueue final : public ThreadQueue {
public:
    explicit SerialQueue(std::string label, QualityOfService qos = QualityOfService::utility)
        : ThreadQueue(std::move(label), 1, qos) {}
};

// The shared pool for user-initiated background work (volume scans and ejects): blocks may run
// side by side.
class GlobalQueue final : public ThreadQueue {
public:
    static GlobalQueue& userInitiated();

private:
    GlobalQueue();
};

// The Qt event loop of the main thread. Blocks run on a later turn of the loop, in the order they
// were sent; delayed ones on a precise single-shot timer. Needs a QCoreApplication.
//
// Once the application has closed, the queue takes no more blocks: a block sent then is dropped
// at once, and one still waiting never runs, so nothing runs on what the program has destroyed
// and no thread posts to an application that is going away.
class MainQueue final : public DispatchQueue {
public:
    static MainQueue& shared();

    void async(DispatchBlock block) override;
    void asyncAt(DispatchTime deadline, DispatchBlock block) override;
    DispatchTime now() const override;
    // True on the main thread.
    bool isCurrent() const override;

    // Called by the application as its run loop ends. When it returns, no thread is posting.
    void close();
    bool isClosed() const;

private:
    MainQueue() = default;
    // Runs `block` unless the queue has closed meanwhile.
    static DispatchBlock unlessClosed(DispatchBlock block);
};

// A queue for tests: nothing runs until the test drains it, and its clock moves only when the
// test advances it. Blocks may be sent from any thread; they run on the thread that drains.
class ManualQueue final : public DispatchQueue {
public:
    ManualQueue();
    ~ManualQueue() override;

    void async(DispatchBlock block) override;
    void asyncAt(DispatchTime deadline, DispatchBlock block) override;
    DispatchTime now() const override;
    // True while one of its blocks runs on the calling thread.
    bool isCurrent() const override;

    // Runs every block that is due now, including those the blocks themselves send, in order.
    // Returns how many ran.
    std::size_t drain();
    // Moves the clock forward, stopping at each deadline on the way to run what is due then.
    void advance(double seconds);
    // Blocks waiting to run, due or not.
    std::size_t pendingCount() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// A repeating timer source on a queue: the handler runs on the queue at the first deadline and
// then every interval after it. Deadlines are fixed steps from the first one, so the timer does
// not drift; a deadline missed because the queue was busy is skipped, not made up in a burst.
// It fires with no leeway. Cancelling (or destroying the timer) stops every later run; a handler
// already running finishes.
class DispatchTimer {
public:
    DispatchTimer(DispatchQueue& queue, DispatchBlock handler);
    ~DispatchTimer();
    DispatchTimer(const DispatchTimer&) = delete;
    DispatchTimer& operator=(const DispatchTimer&) = delete;

    void schedule(DispatchTime firstDeadline, double intervalSeconds);
    // Starts the schedule; a timer fires only after it has been scheduled and resumed.
    void resume();
    void cancel();
    bool isCancelled() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// Whether the caller runs on the main thread (the thread of the Qt application, else the thread
// that started the process).
bool isMainThread();

// Checks that work bound to the main thread, or to a queue, runs there. A violation goes to the
// handler: by default a fatal error in debug builds and nothing in release builds; tests install
// their own.
using MainThreadViolationHandler = std::function<void(const char* what)>;
void assertMainThread(const char* what);
void assertOnQueue(const DispatchQueue& queue, const char* what);
MainThreadViolationHandler setMainThreadViolationHandler(MainThreadViolationHandler handler);

}  // namespace velvane::platform
