/*
 * Exercises observable properties: an assignment sends the value to subscribers through a delivery
 * queue and calls the owner's change hooks on the spot. The tests build a Gauge, whose two
 * properties report to it as their owner. Where a ManualQueue is passed to sink(), nothing arrives
 * until drain() runs the waiting blocks, so a test decides when delivery happens and can change or
 * destroy things in between. The didSet callback and the object hooks need no queue and have run
 * by the time set() returns.
 */
#include "platform/Published.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace velvane::platform {
namespace {

struct Gauge final : ObservableObject {
    std::vector<std::string> events;
    // The callback gets the old value as its argument and reads the new one back through value(),
    // so set() must store before it calls: going from 0 to 2 logs "didSet 0->2". events is
    // declared ahead of level because the callback writes to it.
    Published<int> level{*this, 0, [this](const int& old) {
                             events.push_back("didSet " + std::to_string(old) + "->" +
                                              std::to_string(level.value()));
                         }};
    Published<std::string> label{*this, "idle"};
};

TEST(Published, SubscriptionGetsCurrentValueOnALaterTurnThenEveryAssignment) {
    ManualQueue delivery;
    Gauge gauge;
    gauge.level.set(5);
    std::vector<int> received;
    auto subscription = gauge.level.sink([&](const int& v) { received.push_back(v); }, delivery);

    EXPECT_TRUE(received.empty()) << "the current value must not arrive inside sink()";
    gauge.level.set(7);
    gauge.level.set(7);  // equal values are delivered too
    gauge.level.set(3);
    EXPECT_TRUE(received.empty());
    // One block for the value current at sink(), the 5, and one for each of the three assignments.
    EXPECT_EQ(delivery.drain(), 4u);
    EXPECT_EQ(received, (std::vector<int>{5, 7, 7, 3}));
}

TEST(Published, CancelledSubscriptionGetsNothingMoreEvenWhatWasAlreadySent) {
    ManualQueue delivery;
    Gauge gauge;
    std::vector<int> received;
    auto subscription = gauge.level.sink([&](const int& v) { received.push_back(v); }, delivery);
    delivery.drain();
    gauge.level.set(1);
    // The 1 is still queued here and the 2 is assigned afterwards. Neither may arrive, so only the
    // 0 from the first drain remains.
    subscription.cancel();
    gauge.level.set(2);
    delivery.drain();
    EXPECT_EQ(received, (std::vector<int>{0}));
    EXPECT_EQ(gauge.level.subscriberCount(), 0u);
}

TEST(Published, CancellableSetCancelsItsSubscriptionsWhenDestroyed) {
    ManualQueue delivery;
    Gauge gauge;
    int calls = 0;
    {
        CancellableSet set;
        set.insert(gauge.level.sink([&](const int&) { ++calls; }, delivery));
        set.insert(gauge.label.sink([&](const std::string&) { ++calls; }, delivery));
        EXPECT_EQ(set.size(), 2u);
        delivery.drain();
        EXPECT_EQ(calls, 2);
        gauge.level.set(4);  // on its way when the set goes
    }
    gauge.level.set(5);
    delivery.drain();
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(gauge.level.subscriberCount(), 0u);
}

TEST(Published, SubscriptionMayOutliveTheProperty) {
    ManualQueue delivery;
    // Declared outside the block so that it is still held when the gauge is destroyed; cancel()
    // then has to cope with a property that no longer exists.
    AnyCancellable subscription;
    int calls = 0;
    {
        Gauge gauge;
        subscription = gauge.level.sink([&](const int&) { ++calls; }, delivery);
        delivery.drain();
    }
    subscription.cancel();
    delivery.drain();
    EXPECT_EQ(calls, 1);
}

TEST(Published, WeaklyHeldSubscriberThatIsGoneGetsNothing) {
    struct Listener {
        std::vector<int> seen;
    };
    ManualQueue delivery;
    Gauge gauge;
    auto listener = std::make_shared<Listener>();
    std::weak_ptr<Listener> watch = listener;
    // The listener is passed beside the callback and comes back as a reference, so the lambda
    // captures nothing. Capturing the shared_ptr instead would keep the listener alive and watch
    // would not expire.
    auto subscription = gauge.level.sink<Listener>(
        listener, [](Listener& self, const int& v) { self.seen.push_back(v); }, delivery);
    delivery.drain();
    gauge.level.set(9);
    delivery.drain();
    EXPECT_EQ(listener->seen, (std::vector<int>{0, 9}));

    gauge.level.set(10);
    listener.reset();
    EXPECT_TRUE(watch.expired()) << "the subscription must not keep its subscriber alive";
    // drain() counts blocks run, not callbacks reached.
    EXPECT_EQ(delivery.drain(), 1u);  // the block runs and finds nobody
}

TEST(Published, ObjectChangeHooksSurroundEveryAssignmentOfAnyProperty) {
    Gauge gauge;
    auto willChange = gauge.onObjectWillChange([&] {
        gauge.events.push_back("will " + std::to_string(gauge.level.value()) + " " +
                               gauge.label.value());
    });
    auto didChange = gauge.onObjectDidChange([&] {
        gauge.events.push_back("did " + std::to_string(gauge.level.value()) + " " +
                               gauge.label.value());
    });
    gauge.level.set(2);
    gauge.level.set(2);
    gauge.label.set("busy");
    // A will hook still reads the old value and a did hook the new one, with the property's own
    // didSet between them. label has no didSet callback, so its assignment leaves two entries, not
    // three.
    EXPECT_EQ(gauge.events, (std::vector<std::string>{
                                "will 0 idle", "didSet 0->2", "did 2 idle",
                                "will 2 idle", "didSet 2->2", "did 2 idle",
                                "will 2 idle", "did 2 busy"}));
    willChange.cancel();
    didChange.cancel();
    gauge.events.clear();
    // label is assigned rather than level because level's own didSet would still write to events
    // after both hooks are cancelled.
    gauge.label.set("done");
    EXPECT_TRUE(gauge.events.empty());
}

TEST(Published, ObserversAddedOrCancelledWhileSendingTakeEffectAtOnce) {
    Gauge gauge;
    int lateCalls = 0;
    int cancelledCalls = 0;
    AnyCancellable late;
    AnyCancellable victim;
    auto first = gauge.onObjectDidChange([&] {
        victim.cancel();  // runs before the victim in the same send
        // The check keeps the second assignment from registering another hook. The hook added
        // during the first send is not called in that send, so lateCalls goes from 0 to 1 only
        // with the second.
        if (!late) late = gauge.onObjectDidChange([&] { ++lateCalls; });
    });
    victim = gauge.onObjectDidChange([&] { ++cancelledCalls; });
    gauge.level.set(1);
    EXPECT_EQ(cancelledCalls, 0);
    EXPECT_EQ(lateCalls, 0);
    gauge.level.set(2);
    EXPECT_EQ(lateCalls, 1);
}

TEST(Published, DefaultDeliveryIsTheMainRunLoop) {
    Gauge gauge;
    std::vector<int> received;
    auto subscription = gauge.level.sink([&](const int& v) { received.push_back(v); });
    gauge.level.set(11);
    EXPECT_TRUE(received.empty());
    // No queue was given to sink(), so turning the Qt event loop takes the place of drain().
    QCoreApplication::processEvents();
    EXPECT_EQ(received, (std::vector<int>{0, 11}));
}

TEST(Published, AssignmentOffTheMainThreadIsReported) {
    std::vector<std::string> violations;
    auto previous = setMainThreadViolationHandler(
        [&](const char* what) { violations.emplace_back(what); });
    Gauge gauge;
    gauge.level.set(1);
    EXPECT_TRUE(violations.empty());
    // join() comes before violations is read, so the worker has finished writing to it.
    std::thread([&] { gauge.label.set("from a worker"); }).join();
    // The handler refers to the local violations, so the previous one goes back first; a failing
    // ASSERT below would leave the test without reaching a later restore.
    setMainThreadViolationHandler(previous);
    ASSERT_EQ(violations.size(), 1u);
    EXPECT_NE(violations[0].find("published"), std::string::npos);
}

}  // namespace
}  // namespace velvane::platform
