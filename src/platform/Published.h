#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "platform/Dispatch.h"

namespace velvane::platform {

// Ends a subscription when cancelled or destroyed. Move-only.
class AnyCancellable {
public:
    AnyCancellable() = default;
    explicit AnyCancellable(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    AnyCancellable(AnyCancellable&& other) noexcept : cancel_(std::exchange(other.cancel_, {})) {}
    AnyCancellable& operator=(AnyCancellable&& other) noexcept {
        if (this != &other) {
            cancel();
            cancel_ = std::exchange(other.cancel_, {});
        }
        return *this;
    }
    AnyCancellable(const AnyCancellable&) = delete;
    AnyCancellable& operator=(const AnyCancellable&) = delete;
    ~AnyCancellable() { cancel(); }

    void cancel() {
        if (auto cancel = std::exchange(cancel_, {})) cancel();
    }

    // Whether this still holds a subscription.
    explicit operator bool() const { return static_cast<bool>(cancel_); }

private:
    std::function<void()> cancel_;
};

// The subscriptions an object keeps for its life; destroying the set cancels them all.
class CancellableSet {
public:
    void insert(AnyCancellable cancellable) { items_.push_back(std::move(cancellable)); }
    void cancelAll() { items_.clear(); }
    std::size_t size() const { return items_.size(); }

private:
    std::vector<AnyCancellable> items_;
};

namespace detail {

// Subscribers of one source. A subscriber cancelled while a value is being sent (by itself or by
// another subscriber) gets nothing more; one added while sending gets the next value. Main thread.
template <class... Values>
class Subscribers {
public:
    using Receive = std::function<void(const Values&...)>;

    AnyCancellable add(Receive receive) {
        auto subscriber = std::make_shared<Subscriber>(Subscriber{std::move(receive), true});
        core_->subscribers.push_back(subscriber);
        return AnyCancellable([weakCore = std::weak_ptr<Core>(core_),
                               weakSubscriber = std::weak_ptr<Subscriber>(subscriber)] {
            auto target = weakSubscriber.lock();
            if (!target) return;
            target->active = false;
            if (auto core = weakCore.lock()) std::erase(core->subscribers, target);
        });
    }

    void send(const Values&... values) const {
        const auto current = core_->subscribers;  // a receiver may change the list
        for (const auto& subscriber : current) {
            if (subscriber->active) subscriber->receive(values...);
        }
    }

    std::size_t count() const { return core_->subscribers.size(); }

private:
    struct Subscriber {
        Receive receive;
        bool active;
    };
    struct Core {
        std::vector<std::shared_ptr<Subscriber>> subscribers;
    };
    // Shared with the cancellables, which may outlive the source.
    std::shared_ptr<Core> core_ = std::make_shared<Core>();
};

}  // namespace detail

// An object whose published properties views and other objects observe. Every assignment of one
// of its properties sends "will change" before the value is stored and "did change" after it, so
// an observer can redraw once per assignment. Main thread.
class ObservableObject {
public:
    ObservableObject() = default;
    ObservableObject(const ObservableObject&) = delete;
    ObservableObject& operator=(const ObservableObject&) = delete;

    AnyCancellable onObjectWillChange(std::function<void()> receive) {
        return willChange_.add(std::move(receive));
    }
    AnyCancellable onObjectDidChange(std::function<void()> receive) {
        return didChange_.add(std::move(receive));
    }

protected:
    ~ObservableObject() = default;

private:
    template <class T>
    friend class Published;

    detail::Subscribers<> willChange_;
    detail::Subscribers<> didChange_;
};

// A published property, written and read on the main thread. Every assignment reaches the
// subscribers, equal values included. A subscription receives the current value first and then
// each assigned value, each delivered as its own block on the delivery queue (the main run loop
// unless told otherwise), so even the first value arrives on a later turn of the loop. A
// cancelled subscription receives nothing more, also none of the values already on their way.
template <class T>
class Published {
public:
    // Runs after each assignment, with the value it replaced; for the owner's own reaction.
    using DidSet = std::function<void(const T& oldValue)>;

    explicit Published(T initial) : value_(std::move(initial)) {}
    Published(ObservableObject& owner, T initial, DidSet didSet = {})
        : owner_(&owner), value_(std::move(initial)), didSet_(std::move(didSet)) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& value() const { return value_; }

    void set(T newValue) {
        assertMainThread("a published property's assignment");
        if (owner_) owner_->willChange_.send();
        T oldValue = std::exchange(value_, std::move(newValue));
        if (didSet_) didSet_(oldValue);
        subscribers_.send(value_);
        if (owner_) owner_->didChange_.send();
    }

    AnyCancellable sink(std::function<void(const T&)> receive,
                        DispatchQueue& delivery = MainQueue::shared()) const {
        auto shared = std::make_shared<Delivery>(Delivery{std::move(receive), true});
        auto post = [weak = std::weak_ptr<Delivery>(shared), &delivery](const T& value) {
            delivery.async([weak, value] {
                if (auto target = weak.lock(); target && target->active) target->receive(value);
            });
        };
        post(value_);
        AnyCancellable subscription = subscribers_.add(post);
        // The delivery target lives as long as the subscription does.
        return AnyCancellable([shared, subscription = std::make_shared<AnyCancellable>(
                                           std::move(subscription))]() mutable {
            shared->active = false;
            subscription->cancel();
        });
    }

    // Like sink, for a subscriber held weakly: once the owner is gone nothing more is delivered.
    template <class Owner>
    AnyCancellable sink(std::weak_ptr<Owner> owner, std::function<void(Owner&, const T&)> receive,
                        DispatchQueue& delivery = MainQueue::shared()) const {
        return sink(
            [owner = std::move(owner), receive = std::move(receive)](const T& value) {
                if (auto strong = owner.lock()) receive(*strong, value);
            },
            delivery);
    }

    std::size_t subscriberCount() const { return subscribers_.count(); }

private:
    struct Delivery {
        std::function<void(const T&)> receive;
        bool active;
    };

    ObservableObject* owner_ = nullptr;
    T value_;
    DidSet didSet_;
    mutable detail::Subscribers<T> subscribers_;
};

}  // namespace velvane::platform
