/*
 * Checks the dispatch queues and the timer built on them. Tests of real threads meet the queue
 * through promises and futures, which also order the access to plain variables shared with the
 * blocks. Most timer tests use a ManualQueue, whose clock moves when the test advances it, so they
 * compare exact times without sleeping. Two small queues defined here show where the timer puts
 * its next deadline and whether it touches a queue after its end.
 */
#include "platform/Dispatch.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

namespace velvane::platform {
namespace {

using namespace std::chrono_literals;

// Waits until everything sent to the queue before this call has run.
void waitFor(DispatchQueue& queue) {
    // Works by order of arrival: on a serial queue this block runs after those sent before it.
    // Blocks whose deadline is still ahead are not waited for. Calling it from a block of the same
    // serial queue would hang, as the promise could not be kept.
    std::promise<void> done;
    queue.async([&] { done.set_value(); });
    done.get_future().wait();
}

TEST(SerialQueue, RunsBlocksOneAtATimeInArrivalOrderOnItsOwnThread) {
    SerialQueue queue("Velvane.sampler");
    std::vector<int> order;
    std::atomic<int> running{0};
    std::atomic<int> mostAtOnce{0};
    std::thread::id worker;
    for (int i = 0; i < 500; ++i) {
        queue.async([&, i] {
            // If two blocks overlapped, the second would count 2 here and mostAtOnce would keep
            // it.
            int now = ++running;
            mostAtOnce = std::max(mostAtOnce.load(), now);
            // A plain vector is enough: the blocks run one after another, and waitFor orders their
            // writes before the reads below.
            order.push_back(i);
            worker = std::this_thread::get_id();
            --running;
        });
    }
    waitFor(queue);
    ASSERT_EQ(order.size(), 500u);
    for (int i = 0; i < 500; ++i) ASSERT_EQ(order[i], i);
    EXPECT_EQ(mostAtOnce.load(), 1);
    EXPECT_NE(worker, std::this_thread::get_id());
    EXPECT_EQ(queue.label(), "Velvane.sampler");
}

TEST(SerialQueue, ThreadCarriesTheLabelAndTheQualityOfService) {
    struct Case {
        QualityOfService qos;
        int nice;
    };
    for (Case c : {Case{QualityOfService::utility, 10}, Case{QualityOfService::userInitiated, 0}}) {
        SerialQueue queue("Velvane.sampler", c.qos);
        // The label has 15 characters, the longest thread name Linux holds besides its closing
        // NUL.
        char name[32] = {};
        // Lies outside the nice range of -20 to 19, so a block that did not run cannot pass the
        // check.
        int nice = -100;
        queue.async([&] {
            pthread_getname_np(pthread_self(), name, sizeof name);
            errno = 0;
            // Linux keeps the nice value per thread, so the thread's own id is passed to read the
            // worker's value and not that of the main thread.
            nice = getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
        });
        waitFor(queue);
        EXPECT_STREQ(name, "Velvane.sampler");
        EXPECT_EQ(nice, c.nice);
        EXPECT_EQ(niceValue(c.qos), c.nice);
    }
}

TEST(SerialQueue, DeadlinesJoinTheOrderEarliestFirst) {
    SerialQueue queue("Velvane.test");
    std::vector<std::string> order;
    std::promise<void> done;
    const auto start = queue.now();
    // Sent first but due last, so running in order of arrival would put it ahead of "early". It
    // also ends the wait, because the other two are due before it.
    queue.asyncAt(start + 40ms, [&] {
        order.push_back("late");
        done.set_value();
    });
    queue.asyncAt(start + 10ms, [&] { order.push_back("early"); });
    queue.async([&] { order.push_back("now"); });
    done.get_future().wait();
    EXPECT_EQ(order, (std::vector<std::string>{"now", "early", "late"}));
    // A lower bound alone: a loaded machine may run the block later, but not before its deadline.
    EXPECT_GE(queue.now() - start, 40ms);
}

TEST(SerialQueue, DestroyingTheQueueDropsBlocksThatHaveNotStarted) {
    auto held = std::make_shared<int>(0);
    bool ran = false;
    {
        SerialQueue queue("Velvane.test");
        // Due in an hour, so it is still pending when the queue goes away.
        queue.asyncAfter(3600, [held, &ran] { ran = true; });
        waitFor(queue);
        // One reference is held here and one by the pending block. Falling back to 1 below shows
        // that the block was destroyed along with the queue, not merely left unrun.
        EXPECT_EQ(held.use_count(), 2);
    }
    EXPECT_FALSE(ran);
    EXPECT_EQ(held.use_count(), 1);
}

TEST(SerialQueue, MayBeReleasedByOneOfItsOwnBlocks) {
    auto queue = std::make_shared<SerialQueue>("Velvane.test");
    std::promise<void> released;
    // keep holds a second reference, so resetting the outer pointer does not yet destroy the
    // queue. The lambda is mutable because it resets its own capture.
    queue->async([&, keep = queue]() mutable {
        queue.reset();
        keep.reset();  // the last reference goes on the queue's own thread
        // Set after both resets, so the test's thread reads queue once the worker has finished
        // with it. A destructor that waited for its own thread would not get this far.
        released.set_value();
    });
    released.get_future().wait();
    EXPECT_EQ(queue, nullptr);
}

// A block that throws is a fault of that block alone: the queue reports it in one line and runs
// the blocks after it, instead of taking the whole process down.
TEST(SerialQueue, BlockThatThrowsIsReportedAndTheQueueRunsOn) {
    struct Case {
        std::string name;
        std::function<void()> fail;
        std::string line;
    };
    const std::vector<Case> cases{
        {"standard exception", [] { throw std::runtime_error("disk vanished"); },
         "Velvane: a block on Velvane.test failed: disk vanished\n"},
        {"anything else", [] { throw 42; }, "Velvane: a block on Velvane.test failed: unknown error\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SerialQueue queue("Velvane.test");
        bool ranAfter = false;
        // Capture starts before the failing block is sent, so its report cannot slip out earlier.
        testing::internal::CaptureStderr();
        queue.async(c.fail);
        queue.async([&] { ranAfter = true; });
        // The report is written before the later blocks run, so it is complete when the captured
        // text is read.
        waitFor(queue);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        EXPECT_TRUE(ranAfter);
    }
}

TEST(GlobalQueue, RunsBlocksSideBySide) {
    std::promise<void> firstStarted;
    std::promise<void> secondRan;
    auto secondDone = secondRan.get_future();
    std::promise<bool> firstSawSecond;
    GlobalQueue::userInitiated().async([&] {
        firstStarted.set_value();
        // A serial queue would never run the second block while this one waits.
        firstSawSecond.set_value(secondDone.wait_for(30s) == std::future_status::ready);
    });
    // The second block is sent once the first is known to be running; otherwise it could run
    // before the first and prove nothing.
    firstStarted.get_future().wait();
    GlobalQueue::userInitiated().async([&] { secondRan.set_value(); });
    // Waits for the first block's result, which also keeps the promises it refers to alive until
    // it has set it.
    EXPECT_TRUE(firstSawSecond.get_future().get());
}

TEST(ManualQueue, RunsNothingUntilDrainedThenEverythingInOrder) {
    ManualQueue queue;
    std::vector<int> order;
    queue.async([&] {
        order.push_back(1);
        queue.async([&] { order.push_back(3); });  // sent while draining: runs in the same drain
    });
    queue.async([&] { order.push_back(2); });
    // Joining the thread before going on fixes this block's place as the third one sent.
    std::thread([&] { queue.async([&] { order.push_back(4); }); }).join();
    EXPECT_TRUE(order.empty());
    // Three blocks are pending, yet drain reports four, because block 1 sends another while it
    // runs. That one goes behind those already waiting, hence 1, 2, 4, 3.
    EXPECT_EQ(queue.pendingCount(), 3u);
    EXPECT_EQ(queue.drain(), 4u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 4, 3}));
    EXPECT_EQ(queue.pendingCount(), 0u);
}

TEST(ManualQueue, AdvanceStopsAtEachDeadlineOnTheWay) {
    ManualQueue queue;
    const auto start = queue.now();
    std::vector<std::pair<std::string, DispatchTime::duration>> ran;
    auto record = [&](std::string name) {
        // Records the queue's clock at the moment the block runs, which shows whether advance
        // stopped at the deadline or jumped to the end. The name is copied because the parameter
        // is gone by then.
        return [&, name] { ran.emplace_back(name, queue.now() - start); };
    };
    queue.asyncAfter(2.0, record("two"));
    queue.asyncAfter(0.5, record("half"));
    queue.asyncAfter(2.0, record("two again"));
    queue.asyncAfter(5.0, record("five"));
    queue.advance(0.4);
    EXPECT_TRUE(ran.empty());
    // 0.4 + 1.6 brings the clock to 2.0, exactly the deadline of two blocks, so a deadline that
    // has just been reached counts as due. "half" must still see 0.5, and equal deadlines keep the
    // order in which they were sent.
    queue.advance(1.6);
    ASSERT_EQ(ran.size(), 3u);
    EXPECT_EQ(ran[0], std::pair(std::string("half"), DispatchTime::duration(500ms)));
    EXPECT_EQ(ran[1], std::pair(std::string("two"), DispatchTime::duration(2s)));
    EXPECT_EQ(ran[2], std::pair(std::string("two again"), DispatchTime::duration(2s)));
    EXPECT_EQ(queue.now() - start, 2s);
    EXPECT_EQ(queue.pendingCount(), 1u);
}

TEST(DispatchTimer, FiresAtOnceThenEveryIntervalUntilCancelled) {
    ManualQueue queue;
    std::vector<DispatchTime::duration> fired;
    const auto start = queue.now();
    DispatchTimer timer(queue, [&] { fired.push_back(queue.now() - start); });
    // Scheduling alone sends no tick; resume() below starts the timer.
    timer.schedule(queue.now(), 1.0);
    queue.drain();
    EXPECT_TRUE(fired.empty()) << "a timer that was not resumed must not fire";
    timer.resume();
    queue.drain();
    ASSERT_EQ(fired.size(), 1u);
    queue.advance(0.999);
    EXPECT_EQ(fired.size(), 1u);
    // Completes the first second exactly. The next call covers three intervals at once and has to
    // produce three separate ticks, at 2, 3 and 4 seconds.
    queue.advance(0.001);
    queue.advance(3.0);
    EXPECT_EQ(fired, (std::vector<DispatchTime::duration>{0s, 1s, 2s, 3s, 4s}));
    timer.cancel();
    EXPECT_TRUE(timer.isCancelled());
    queue.advance(10.0);
    // Still the five ticks from 0 to 4 seconds, although ten more intervals have passed.
    EXPECT_EQ(fired.size(), 5u);
}

TEST(DispatchTimer, DestroyingTheTimerStopsIt) {
    ManualQueue queue;
    int fired = 0;
    {
        DispatchTimer timer(queue, [&] { ++fired; });
        timer.schedule(queue.now(), 1.0);
        timer.resume();
        queue.drain();
    }
    // The tick for 1 second came due after the timer was destroyed; anything still queued for it
    // must not reach the handler.
    queue.advance(5.0);
    EXPECT_EQ(fired, 1);
}

TEST(DispatchTimer, NewScheduleReplacesTheOldOne) {
    ManualQueue queue;
    std::vector<DispatchTime::duration> fired;
    const auto start = queue.now();
    DispatchTimer timer(queue, [&] { fired.push_back(queue.now() - start); });
    timer.schedule(queue.now(), 1.0);
    timer.resume();
    queue.advance(1.5);
    // The clock stands at 1.5 s after ticks at 0 and 1. The new schedule starts at 1.75 and
    // repeats every 2 seconds, giving 3.75; the next, 5.75, lies past the end at 5.5. The old
    // schedule's tick at 2 must not appear.
    timer.schedule(queue.now() + 250ms, 2.0);
    queue.advance(4.0);
    EXPECT_EQ(fired, (std::vector<DispatchTime::duration>{0s, 1s, 1750ms, 3750ms}));
}

// A queue whose clock the test sets by hand and whose blocks it runs one by one, to see where a
// timer puts its next deadline after a slow handler.
class SteppedQueue final : public DispatchQueue {
public:
    DispatchTime clock{};
    // Kept in the order of sending, not sorted by deadline; a block sent without a deadline is
    // stamped with the current clock.
    std::vector<std::pair<DispatchTime, DispatchBlock>> blocks;

    void async(DispatchBlock block) override { blocks.emplace_back(clock, std::move(block)); }
    void asyncAt(DispatchTime deadline, DispatchBlock block) override {
        blocks.emplace_back(deadline, std::move(block));
    }
    DispatchTime now() const override { return clock; }
    bool isCurrent() const override { return running; }

    // Needs at least one waiting block. It returns the block's deadline but does not move the
    // clock to it, so time passes only where the test or a handler changes clock.
    DispatchTime runNext() {
        auto [deadline, block] = std::move(blocks.front());
        // Removed before it runs, because the block may send another and change the vector.
        blocks.erase(blocks.begin());
        running = true;
        block();
        running = false;
        return deadline;
    }

private:
    bool running = false;
};

TEST(DispatchTimer, KeepsItsGridAndSkipsDeadlinesMissedBySlowHandlers) {
    struct Case {
        DispatchTime::duration handlerTakes;
        DispatchTime::duration nextDeadline;
    };
    // The grid lies at whole seconds from 0. A handler of 300 ms leaves 1 s as the next deadline.
    // One that ends exactly at 1 s has used that deadline up, so 2 s follows. After 3.5 s the
    // deadlines 1, 2 and 3 are skipped and 4 s is next.
    for (Case c : {Case{300ms, 1s}, Case{1s, 2s}, Case{3500ms, 4s}}) {
        SteppedQueue queue;
        DispatchTimer timer(queue, [&] { queue.clock += c.handlerTakes; });
        timer.schedule(queue.now(), 1.0);
        timer.resume();
        EXPECT_EQ(queue.runNext(), DispatchTime{});
        // Exactly one tick waits: missed deadlines are not queued up to be made good later.
        ASSERT_EQ(queue.blocks.size(), 1u);
        EXPECT_EQ(queue.blocks[0].first - DispatchTime{}, c.nextDeadline)
            << "handler took " << std::chrono::duration<double>(c.handlerTakes).count() << " s";
    }
}

// A queue that notes each use made of it after its owner has called it gone, so a test can see
// whether a timer still reaches for a queue that a handler has just torn down.
class RetiringQueue final : public DispatchQueue {
public:
    // Public so that the test can advance the clock without its own use being counted.
    ManualQueue inner;
    bool retired = false;
    // Mutable because now() is const and has to be counted too; isCurrent() is not counted.
    mutable int usesAfterRetirement = 0;

    void async(DispatchBlock block) override {
        note();
        inner.async(std::move(block));
    }
    void asyncAt(DispatchTime deadline, DispatchBlock block) override {
        note();
        inner.asyncAt(deadline, std::move(block));
    }
    DispatchTime now() const override {
        note();
        return inner.now();
    }
    bool isCurrent() const override { return inner.isCurrent(); }

private:
    void note() const {
        if (retired) ++usesAfterRetirement;
    }
};

// The sampler's last owner may let go while a tick runs, and then the handler's return destroys
// the timer and the queue it runs on: from then on the timer must leave the queue alone.
TEST(DispatchTimer, HandlerThatEndsItsTimerAndQueueIsTheTimersLastUseOfTheQueue) {
    struct Case {
        std::string name;
        bool destroyTimer;
    };
    for (const Case& c : {Case{"cancelled", false}, Case{"destroyed", true}}) {
        SCOPED_TRACE(c.name);
        RetiringQueue queue;
        std::unique_ptr<DispatchTimer> timer;
        int fired = 0;
        // The handler refers to the pointer that owns its timer, so it can destroy the timer from
        // inside the timer's own call.
        timer = std::make_unique<DispatchTimer>(queue, [&] {
            ++fired;
            if (c.destroyTimer) {
                timer.reset();
            } else {
                timer->cancel();
            }
            // Set as the handler's last act: cancelling or destroying may still use the queue, but
            // whatever the timer does after the handler returns is counted.
            queue.retired = true;
        });
        timer->schedule(queue.now(), 1.0);
        timer->resume();
        // Three seconds leave room for three more ticks, so a timer that went on would show up in
        // fired as well as in the count of uses.
        queue.inner.advance(3.0);
        EXPECT_EQ(fired, 1);
        EXPECT_EQ(queue.usesAfterRetirement, 0);
    }
}

// One failed run must not end the schedule: the sampler's timer would stop ticking for good.
TEST(DispatchTimer, HandlerThatThrowsKeepsItsSchedule) {
    ManualQueue queue;
    int fired = 0;
    DispatchTimer timer(queue, [&] {
        if (++fired == 1) throw std::runtime_error("first run fails");
    });
    timer.schedule(queue.now(), 1.0);
    timer.resume();
    // A ManualQueue lets the exception out of drain(), unlike a SerialQueue, which reports it and
    // carries on.
    EXPECT_THROW(queue.drain(), std::runtime_error);
    queue.advance(2.0);
    // The failed run at 0 counts as one, followed by the ticks at 1 and 2 seconds.
    EXPECT_EQ(fired, 3);
}

TEST(DispatchTimer, RealTimerFiresAtOnceOnTheQueueThread) {
    SerialQueue queue("Velvane.test");
    std::promise<std::thread::id> firstFire;
    std::atomic<int> fires{0};
    DispatchTimer timer(queue, [&] {
        // A promise can be set once, and a second set_value would throw; the counter covers a
        // further tick that comes before cancel().
        if (fires++ == 0) firstFire.set_value(std::this_thread::get_id());
    });
    timer.schedule(queue.now(), 1.0);
    timer.resume();
    const auto thread = firstFire.get_future().get();
    timer.cancel();
    EXPECT_NE(thread, std::this_thread::get_id());
}

TEST(MainQueue, RunsBlocksOnALaterTurnOfTheMainLoopInOrder) {
    std::vector<std::string> order;
    std::vector<bool> onMain;
    auto note = [&](std::string name) {
        return [&, name] {
            order.push_back(name);
            onMain.push_back(isMainThread());
        };
    };
    MainQueue::shared().async(note("first"));
    // Joined at once, so the worker's block has its place between the two sent from the main
    // thread.
    std::thread([&] { MainQueue::shared().async(note("from a worker")); }).join();
    MainQueue::shared().async(note("last"));
    // Even a block sent from the main thread itself waits for the loop and does not run inside
    // async().
    EXPECT_TRUE(order.empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(order, (std::vector<std::string>{"first", "from a worker", "last"}));
    EXPECT_EQ(onMain, (std::vector<bool>{true, true, true}));
}

TEST(MainQueue, DelayedBlocksRunByDeadline) {
    std::vector<std::string> order;
    QEventLoop loop;
    // The clock starts before the later block is sent: its deadline counts from there, and starting
    // a thread may take longer than the whole margin (it does under a thread checker).
    const auto start = std::chrono::steady_clock::now();
    MainQueue::shared().asyncAfter(0.06, [&] {
        order.push_back("later");
        loop.quit();
    });
    // Sent second and from another thread, yet due 40 ms before the first block, so the deadline
    // and not the order of sending decides.
    std::thread([&] { MainQueue::shared().asyncAfter(0.02, [&] { order.push_back("sooner"); }); })
        .join();
    // Runs until the later block quits it, by which time the sooner one has to have run.
    loop.exec();
    EXPECT_EQ(order, (std::vector<std::string>{"sooner", "later"}));
    // 50 ms instead of 60 allows for a timer that fires slightly early.
    EXPECT_GE(std::chrono::steady_clock::now() - start, 50ms);
}

TEST(DispatchQueue, IsCurrentOnlyInsideItsOwnBlocks) {
    SerialQueue serial("Velvane.sampler");
    SerialQueue other("Velvane.other");
    std::promise<std::pair<bool, bool>> onSerial;
    serial.async([&] { onSerial.set_value({serial.isCurrent(), other.isCurrent()}); });
    EXPECT_EQ(onSerial.get_future().get(), std::pair(true, false));
    // Asked from the test's thread, outside any block of the queue.
    EXPECT_FALSE(serial.isCurrent());

    // A manual queue drained inside a block of another is the current one until it returns.
    ManualQueue outer, inner;
    std::vector<std::pair<bool, bool>> seen;  // outer, inner
    inner.async([&] { seen.emplace_back(outer.isCurrent(), inner.isCurrent()); });
    outer.async([&] {
        seen.emplace_back(outer.isCurrent(), inner.isCurrent());
        // While this runs, the inner queue is the current one and the outer is not; on return the
        // outer has to be current again, which gives the three pairs compared below.
        inner.drain();
        seen.emplace_back(outer.isCurrent(), inner.isCurrent());
    });
    outer.drain();
    EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}, {true, false}}));
    EXPECT_FALSE(outer.isCurrent());

    // For the main queue the thread decides: it is current here although none of its blocks is
    // running.
    EXPECT_TRUE(MainQueue::shared().isCurrent());
    bool mainOnWorker = true;
    std::thread([&] { mainOnWorker = MainQueue::shared().isCurrent(); }).join();
    EXPECT_FALSE(mainOnWorker);
}

TEST(DispatchQueue, WorkBoundToAQueueReportsWhereItRanOff) {
    ManualQueue queue;
    std::vector<std::string> violations;
    // The handler is shared by the whole process and this one refers to a local vector, so the
    // previous one has to be put back before the test ends.
    auto previous = setMainThreadViolationHandler([&](const char* w) { violations.emplace_back(w); });
    assertOnQueue(queue, "off the queue");
    // Runs inside the queue's own block, so it must add nothing to the list.
    queue.async([&] { assertOnQueue(queue, "on the queue"); });
    queue.drain();
    setMainThreadViolationHandler(previous);
    EXPECT_EQ(violations, (std::vector<std::string>{"off the queue"}));
}

TEST(MainThread, IsTheApplicationThread) {
    EXPECT_TRUE(isMainThread());
    bool workerIsMain = true;
    std::thread([&] { workerIsMain = isMainThread(); }).join();
    EXPECT_FALSE(workerIsMain);

    std::vector<std::string> violations;
    auto previous = setMainThreadViolationHandler([&](const char* w) { violations.emplace_back(w); });
    assertMainThread("on main");
    // The violation is reported on the worker's thread; joining it first makes the list complete
    // and free to read here.
    std::thread([] { assertMainThread("on a worker"); }).join();
    setMainThreadViolationHandler(previous);
    EXPECT_EQ(violations, (std::vector<std::string>{"on a worker"}));
}

}  // namespace
}  // namespace velvane::platform
