/*
 * Checks when coroutine tasks start, sleep, stop and let go of what they hold. A test hands a task
 * to startTask together with a hand-driven queue, then moves that queue's time itself and looks at
 * the handle and at a vector the task writes to. Nothing in a task runs until its queue does, so
 * the expectations placed before the first advance describe a task that has not begun. The last
 * test gives no queue and turns Qt's event loop instead.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <memory>
#include <string>
#include <vector>

#include "platform/Dispatch.h"
#include "ui/Task.h"

namespace velvane::ui {
namespace {

// The status line's debounce: wait, then show the captured text unless cancelled meanwhile.
Task showAfter(double seconds, std::string text, std::vector<std::string>* shown) {
    // The coroutine outlives the call that made it, so `text` is kept by value in its frame;
    // `shown` is a bare pointer, and its vector must outlive the task.
    co_await Task::sleep(seconds);
    // Cancelling cuts the sleep short but does not end the coroutine; without this check the text
    // would appear at the moment of cancelling.
    if (Task::isCancelled()) co_return;
    shown->push_back(text);
}

TEST(Task, StartsOnALaterTurnAndSleepsOnTheSchedulersClock) {
    platform::ManualQueue queue;
    std::vector<std::string> shown;
    TaskHandle handle = startTask(showAfter(3.0, "A", &shown), queue);
    EXPECT_FALSE(handle.isFinished());
    // 2.75 and 0.25 add up to 3.0 exactly in binary, so the second step lands on the deadline
    // without rounding.
    queue.advance(2.75);
    EXPECT_TRUE(shown.empty());
    queue.advance(0.25);
    EXPECT_EQ(shown, std::vector<std::string>{"A"});
    EXPECT_TRUE(handle.isFinished());
    handle.cancel();  // after the end: nothing happens
    EXPECT_FALSE(handle.isCancelled());
}

TEST(Task, CancelledSleeperWakesAtOnceAndEndsWithoutEffect) {
    platform::ManualQueue queue;
    std::vector<std::string> shown;
    TaskHandle handle = startTask(showAfter(3.0, "B", &shown), queue);
    // Lets the task start and reach its sleep, which sets this case apart from cancelling before
    // the start.
    queue.advance(1.0);
    handle.cancel();
    EXPECT_TRUE(handle.isCancelled());
    EXPECT_FALSE(handle.isFinished()) << "it wakes on a later turn";
    queue.drain();
    EXPECT_TRUE(handle.isFinished());
    // Passes the original deadline of 3.0, in case the abandoned timer still had an effect.
    queue.advance(5.0);
    EXPECT_TRUE(shown.empty());
}

TEST(Task, CancelledBeforeItStartsNeverActs) {
    platform::ManualQueue queue;
    std::vector<std::string> shown;
    TaskHandle handle = startTask(showAfter(3.0, "C", &shown), queue);
    handle.cancel();
    queue.advance(10.0);
    EXPECT_TRUE(handle.isFinished());
    EXPECT_TRUE(shown.empty());
}

TEST(Task, DebounceKeepsOnlyTheLastOfQuickChanges) {
    // A to B and back to A within the wait: B's task is cancelled, A's shows A.
    platform::ManualQueue queue;
    std::vector<std::string> shown;
    TaskHandle pending;
    auto change = [&](const std::string& text) {
        // On the first change `pending` holds no task yet, so cancelling an empty handle must do
        // nothing.
        pending.cancel();
        pending = startTask(showAfter(3.0, text, &shown), queue);
    };
    change("B");
    queue.advance(1.0);
    change("A");
    // The clock is now at 3.5, past B's deadline of 3.0 but short of A's, which is 1.0 + 3.0 =
    // 4.0.
    queue.advance(2.5);
    EXPECT_TRUE(shown.empty());
    queue.advance(0.5);
    EXPECT_EQ(shown, std::vector<std::string>{"A"});
}

// Holds `alive` for as long as the task's frame lives.
Task holdWhileSleeping(std::shared_ptr<int> alive, double seconds) {
    co_await Task::sleep(seconds);
    (void)alive;
}

TEST(Task, ATaskWhoseQueueGoesAwayUnrunReleasesWhatItHolds) {
    const struct {
        const char* name;
        double runFor;   // how long the queue runs before it goes away
        bool cancel;
    } cases[] = {
        {"never started", -1, false},
        {"asleep", 1.0, false},
        {"cancelled while asleep", 1.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto alive = std::make_shared<int>(0);
        // A weak pointer sees whether the object lives without keeping it alive.
        const std::weak_ptr<int> watch = alive;
        {
            platform::ManualQueue queue;
            // Moving `alive` leaves the task as its sole owner. At the closing brace the handle is
            // destroyed first and the queue after it, and by then the frame must be gone.
            TaskHandle handle = startTask(holdWhileSleeping(std::move(alive), 3.0), queue);
            if (c.runFor >= 0) queue.advance(c.runFor);
            if (c.cancel) handle.cancel();
            EXPECT_FALSE(watch.expired()) << "the task still waits";
        }
        EXPECT_TRUE(watch.expired()) << "the task's frame was not released with its queue";
    }
}

TEST(Task, RunsOnTheMainLoopByDefault) {
    std::vector<std::string> shown;
    TaskHandle handle = startTask(showAfter(0.0, "now", &shown));
    EXPECT_TRUE(shown.empty());
    // The bound on turns makes a task that never ends fail below instead of hanging the test.
    for (int turn = 0; turn < 100 && !handle.isFinished(); ++turn)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_EQ(shown, std::vector<std::string>{"now"});
}

}  // namespace
}  // namespace velvane::ui
