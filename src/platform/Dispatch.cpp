#include "platform/Dispatch.h"

#include "platform/Console.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace velvane::platform {
namespace {

DispatchTime::duration toDuration(double seconds) {
    return std::chrono::duration_cast<DispatchTime::duration>(std::chrono::duration<double>(seconds));
}

// Blocks waiting on a queue: those ready to run in arrival order, and those waiting for a
// deadline, earliest first (equal deadlines in the order they were given). Not locked itself.
class BlockSchedule {
public:
    void add(DispatchBlock block) { ready_.push_back(std::move(block)); }

    void addAt(DispatchTime deadline, DispatchBlock block) {
        timed_.emplace(std::pair(deadline, nextSequence_++), std::move(block));
    }

    // Moves every block whose deadline has come behind the ready ones.
    void promoteDue(DispatchTime now) {
        while (!timed_.empty() && timed_.begin()->first.first <= now) {
            ready_.push_back(std::move(timed_.begin()->second));
            timed_.erase(timed_.begin());
        }
    }

    std::optional<DispatchBlock> popReady() {
        if (ready_.empty()) return std::nullopt;
        DispatchBlock block = std::move(ready_.front());
        ready_.pop_front();
        return block;
    }

    bool hasReady() const { return !ready_.empty(); }

    std::optional<DispatchTime> nextDeadline() const {
        if (timed_.empty()) return std::nullopt;
        return timed_.begin()->first.first;
    }

    std::size_t size() const { return ready_.size() + timed_.size(); }

    // Hands every block over, so that the caller can destroy them outside its lock.
    std::vector<DispatchBlock> takeAll() {
        std::vector<DispatchBlock> all(std::make_move_iterator(ready_.begin()),
                                       std::make_move_iterator(ready_.end()));
        for (auto& entry : timed_) all.push_back(std::move(entry.second));
        ready_.clear();
        timed_.clear();
        return all;
    }

private:
    std::deque<DispatchBlock> ready_;
    std::map<std::pair<DispatchTime, std::uint64_t>, DispatchBlock> timed_;
    std::uint64_t nextSequence_ = 0;
};

const std::thread::id processMainThread = std::this_thread::get_id();

// The queue whose block runs on this thread: a thread queue's core for its workers, a manual
// queue's state while it drains.
thread_local const void* currentQueue = nullptr;

// Marks the calling thread as running blocks of one queue while it lives; queues drained inside
// a block of another nest.
class RunningOn {
public:
    explicit RunningOn(const void* queue) : outer_(std::exchange(currentQueue, queue)) {}
    ~RunningOn() { currentQueue = outer_; }
    RunningOn(const RunningOn&) = delete;
    RunningOn& operator=(const RunningOn&) = delete;

private:
    const void* outer_;
};

std::mutex violationMutex;
MainThreadViolationHandler violationHandler = [](const char* what) {
#ifndef NDEBUG
    consoleLine(std::string("Velvane: ") + what + " ran off its thread");
    std::abort();
#else
    (void)what;
#endif
};

void reportViolation(const char* what) {
    MainThreadViolationHandler handler;
    {
        std::lock_guard lock(violationMutex);
        handler = violationHandler;
    }
    if (handler) handler(what);
}

}  // namespace

void DispatchQueue::asyncAfter(double seconds, DispatchBlock block) {
    asyncAt(now() + toDuration(seconds), std::move(block));
}

int niceValue(QualityOfService qos) {
    switch (qos) {
        case QualityOfService::userInitiated: return 0;
        case QualityOfService::utility: return 10;
    }
    return 0;
}

// ---- ThreadQueue ----

struct ThreadQueue::Core {
    std::string label;
    std::mutex mutex;
    std::condition_variable wake;
    BlockSchedule schedule;
    bool stopping = false;
    std::vector<std::thread> threads;

    // A block that throws is reported in one line and the queue goes on with the next one: an
    // exception leaving the thread would end the process.
    void runReportingFailure(const DispatchBlock& block) const {
        try {
            block();
        } catch (const std::exception& error) {
            consoleLine("Velvane: a block on " + label + " failed: " + error.what());
        } catch (...) {
            consoleLine("Velvane: a block on " + label + " failed: unknown error");
        }
    }

    void work(int nice) {
        // The kernel allows 15 characters for a thread name.
        pthread_setname_np(pthread_self(), label.substr(0, 15).c_str());
        setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), nice);
        const RunningOn running(this);

        std::unique_lock lock(mutex);
        while (!stopping) {
            schedule.promoteDue(std::chrono::steady_clock::now());
            if (auto block = schedule.popReady()) {
                lock.unlock();
                runReportingFailure(*block);
                block.reset();  // whatever the block held is released outside the lock
                lock.lock();
                continue;
            }
            if (auto deadline = schedule.nextDeadline()) {
                wake.wait_until(lock, *deadline);
            } else {
                wake.wait(lock);
            }
        }
    }
};

ThreadQueue::ThreadQueue(std::string label, int threadCount, QualityOfService qos)
    : core_(std::make_shared<Core>()) {
    core_->label = std::move(label);
    const int nice = niceValue(qos);
    for (int i = 0; i < std::max(1, threadCount); ++i) {
        // Each thread shares the core, so a queue released from one of its own blocks stays
        // valid until that block returns.
        core_->threads.emplace_back([core = core_, nice] { core->work(nice); });
    }
}

ThreadQueue::~ThreadQueue() {
    std::vector<DispatchBlock> dropped;
    {
        std::lock_guard lock(core_->mutex);
        core_->stopping = true;
        dropped = core_->schedule.takeAll();
    }
    core_->wake.notify_all();
    dropped.clear();
    for (auto& thread : core_->threads) {
        if (thread.get_id() == std::this_thread::get_id()) {
            thread.detach();
        } else {
            thread.join();
        }
    }
}

// Once the lock is released, the block may already run and release the queue: from then on only
// the caller's own share of the core is used, never a member of `this`.
void ThreadQueue::async(DispatchBlock block) {
    const std::shared_ptr<Core> core = core_;
    {
        std::lock_guard lock(core->mutex);
        if (core->stopping) return;
        core->schedule.add(std::move(block));
    }
    core->wake.notify_one();
}

void ThreadQueue::asyncAt(DispatchTime deadline, DispatchBlock block) {
    const std::shared_ptr<Core> core = core_;
    {
        std::lock_guard lock(core->mutex);
        if (core->stopping) return;
        core->schedule.addAt(deadline, std::move(block));
    }
    // Every waiter re-checks its earliest deadline.
    core->wake.notify_all();
}

DispatchTime ThreadQueue::now() const { return std::chrono::steady_clock::now(); }

bool ThreadQueue::isCurrent() const { return currentQueue == core_.get(); }

const std::string& ThreadQueue::label() const { return core_->label; }

GlobalQueue::GlobalQueue() : ThreadQueue("Velvane.global", 4, QualityOfService::userInitiated) {}

GlobalQueue& GlobalQueue::userInitiated() {
    static GlobalQueue queue;
    return queue;
}

// ---- MainQueue ----

MainQueue& MainQueue::shared() {
    static MainQueue queue;
    return queue;
}

namespace {
// Held while a block is posted, so that closing waits for a post in progress.
std::mutex mainQueueMutex;
std::atomic<bool> mainQueueClosed{false};
}  // namespace

// The thread checker cannot see the lock inside Qt's posted-event queue (Qt is not built with
// it), so in such a build each posted block tells it what the queue guarantees: whatever was done
// before the block was posted happens before it runs. Elsewhere the block goes as it is.
#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);

namespace {
// Announces itself at its own address, which a moved block keeps.
struct AnnouncedBlock {
    DispatchBlock block;
    void operator()() {
        __tsan_acquire(this);
        block();
    }
};

DispatchBlock announcedHandOff(DispatchBlock block) {
    DispatchBlock announced = AnnouncedBlock{std::move(block)};
    __tsan_release(announced.target<AnnouncedBlock>());
    return announced;
}
}  // namespace
#else
namespace {
DispatchBlock announcedHandOff(DispatchBlock block) { return block; }
}  // namespace
#endif

DispatchBlock MainQueue::unlessClosed(DispatchBlock block) {
    return [block = std::move(block)] {
        if (!mainQueueClosed.load()) block();
    };
}

void MainQueue::async(DispatchBlock block) {
    {
        std::lock_guard lock(mainQueueMutex);
        if (!mainQueueClosed.load()) {
            QCoreApplication* app = QCoreApplication::instance();
            if (app != nullptr) {
                QMetaObject::invokeMethod(app, announcedHandOff(unlessClosed(std::move(block))), Qt::QueuedConnection);
                return;
            }
            consoleLine("Velvane: no application event loop; a main-queue block was dropped");
        }
    }
    // Dropped: whatever the block holds is released here, outside the lock.
}

void MainQueue::asyncAt(DispatchTime deadline, DispatchBlock block) {
    auto arm = [this, deadline, block = unlessClosed(std::move(block))]() mutable {
        const auto remaining =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - now()).count();
        QTimer::singleShot(static_cast<int>(std::clamp<long long>(remaining, 0, INT32_MAX)),
                           Qt::PreciseTimer, QCoreApplication::instance(), std::move(block));
    };
    if (isMainThread() && QCoreApplication::instance() != nullptr && !isClosed()) {
        arm();
    } else {
        async(std::move(arm));
    }
}

void MainQueue::close() {
    std::lock_guard lock(mainQueueMutex);
    mainQueueClosed.store(true);
}

bool MainQueue::isClosed() const { return mainQueueClosed.load(); }

DispatchTime MainQueue::now() const { return std::chrono::steady_clock::now(); }

bool MainQueue::isCurrent() const { return isMainThread(); }

// ---- ManualQueue ----

struct ManualQueue::State {
    mutable std::mutex mutex;
    DispatchTime now{};
    BlockSchedule schedule;
};

ManualQueue::ManualQueue() : state_(std::make_unique<State>()) {}

ManualQueue::~ManualQueue() {
    std::vector<DispatchBlock> dropped;
    {
        std::lock_guard lock(state_->mutex);
        dropped = state_->schedule.takeAll();
    }
}

void ManualQueue::async(DispatchBlock block) {
    std::lock_guard lock(state_->mutex);
    state_->schedule.add(std::move(block));
}

void ManualQueue::asyncAt(DispatchTime deadline, DispatchBlock block) {
    std::lock_guard lock(state_->mutex);
    state_->schedule.addAt(deadline, std::move(block));
}

DispatchTime ManualQueue::now() const {
    std::lock_guard lock(state_->mutex);
    return state_->now;
}

std::size_t ManualQueue::drain() {
    std::size_t ran = 0;
    while (true) {
        std::optional<DispatchBlock> block;
        {
            std::lock_guard lock(state_->mutex);
            state_->schedule.promoteDue(state_->now);
            block = state_->schedule.popReady();
        }
        if (!block) return ran;
        {
            const RunningOn running(state_.get());
            (*block)();
        }
        ++ran;
    }
}

void ManualQueue::advance(double seconds) {
    const DispatchTime target = now() + toDuration(seconds);
    while (true) {
        drain();
        std::lock_guard lock(state_->mutex);
        auto deadline = state_->schedule.nextDeadline();
        if (!deadline || *deadline > target) {
            state_->now = target;
            break;
        }
        state_->now = std::max(state_->now, *deadline);
    }
    drain();
}

bool ManualQueue::isCurrent() const { return currentQueue == state_.get(); }

std::size_t ManualQueue::pendingCount() const {
    std::lock_guard lock(state_->mutex);
    return state_->schedule.size();
}

// ---- DispatchTimer ----

struct DispatchTimer::State : std::enable_shared_from_this<State> {
    DispatchQueue& queue;
    DispatchBlock handler;
    std::mutex mutex;
    std::optional<DispatchTime> firstDeadline;
    DispatchTime::duration interval{};
    std::uint64_t generation = 0;  // a new schedule makes the blocks of the old one no-ops
    bool resumed = false;
    bool cancelled = false;

    State(DispatchQueue& q, DispatchBlock h) : queue(q), handler(std::move(h)) {}

    void arm(DispatchTime deadline, std::uint64_t forGeneration) {
        queue.asyncAt(deadline, [state = shared_from_this(), deadline, forGeneration] {
            state->fire(deadline, forGeneration);
        });
    }

    void fire(DispatchTime deadline, std::uint64_t forGeneration) {
        DispatchTime::duration step;
        {
            std::lock_guard lock(mutex);
            if (cancelled || forGeneration != generation) return;
            step = interval;
        }
        try {
            handler();
        } catch (...) {
            armNext(deadline, forGeneration, step);  // one failed run does not end the schedule
            throw;
        }
        armNext(deadline, forGeneration, step);
    }

    void armNext(DispatchTime deadline, std::uint64_t forGeneration, DispatchTime::duration step) {
        // A handler may have ended the timer and the queue with it: the queue is touched only
        // once the timer is known to run on.
        std::lock_guard lock(mutex);
        if (cancelled || forGeneration != generation || step.count() <= 0) return;
        DispatchTime next = deadline + step;
        const DispatchTime now = queue.now();
        if (next <= now) next += step * ((now - next) / step + 1);
        arm(next, forGeneration);
    }
};

DispatchTimer::DispatchTimer(DispatchQueue& queue, DispatchBlock handler)
    : state_(std::make_shared<State>(queue, std::move(handler))) {}

DispatchTimer::~DispatchTimer() { cancel(); }

void DispatchTimer::schedule(DispatchTime firstDeadline, double intervalSeconds) {
    std::lock_guard lock(state_->mutex);
    if (state_->cancelled) return;
    state_->firstDeadline = firstDeadline;
    state_->interval = toDuration(intervalSeconds);
    ++state_->generation;
    if (state_->resumed) state_->arm(firstDeadline, state_->generation);
}

void DispatchTimer::resume() {
    std::lock_guard lock(state_->mutex);
    if (state_->cancelled || state_->resumed) return;
    state_->resumed = true;
    if (state_->firstDeadline) state_->arm(*state_->firstDeadline, state_->generation);
}

void DispatchTimer::cancel() {
    std::lock_guard lock(state_->mutex);
    state_->cancelled = true;
}

bool DispatchTimer::isCancelled() const {
    std::lock_guard lock(state_->mutex);
    return state_->cancelled;
}

// ---- main thread ----

bool isMainThread() {
    if (QCoreApplication* app = QCoreApplication::instance()) {
        return QThread::currentThread() == app->thread();
    }
    return std::this_thread::get_id() == processMainThread;
}

void assertMainThread(const char* what) {
    if (!isMainThread()) reportViolation(what);
}

void assertOnQueue(const DispatchQueue& queue, const char* what) {
    if (!queue.isCurrent()) reportViolation(what);
}

MainThreadViolationHandler setMainThreadViolationHandler(MainThreadViolationHandler handler) {
    std::lock_guard lock(violationMutex);
    return std::exchange(violationHandler, std::move(handler));
}

}  // namespace velvane::platform
