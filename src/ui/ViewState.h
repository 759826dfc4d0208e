#pragma once

#include <any>
#include <concepts>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "platform/Dispatch.h"
#include "platform/Published.h"
#include "platform/UserDefaults.h"
#include "ui/Layout.h"
#include "ui/StateStore.h"
#include "ui/Transaction.h"
#include "ui/Transition.h"

namespace velvane::ui {

namespace detail {

template <class T>
struct StateCell {
    T value;
    std::weak_ptr<UpdateRequests> requests;
};

}  // namespace detail

// A piece of view-local state. The handle may be copied into actions and blocks that run later;
// setting it draws the views again, under the transaction the change is made in. A handle that
// outlives its view (a block that runs after the view left) changes nothing on screen.
template <class T>
class State {
public:
    const T& get() const { return cell_->value; }
    const T& operator*() const { return cell_->value; }
    const T* operator->() const { return &cell_->value; }

    // An equal value is no change.
    void set(T value) const {
        if constexpr (std::equality_comparable<T>) {
            if (cell_->value == value) return;
        }
        const auto requests = cell_->requests.lock();
        if (requests) requests->willChange(Transaction::current());
        cell_->value = std::move(value);
        if (requests) requests->didChange(Transaction::current());
    }

private:
    friend class ComponentContext;
    explicit State(std::shared_ptr<detail::StateCell<T>> cell) : cell_(std::move(cell)) {}
    std::shared_ptr<detail::StateCell<T>> cell_;
};

// A two-way connection to a value that lives elsewhere (a state, a preference).
template <class T>
struct Binding {
    std::function<T()> get;
    std::function<void(T)> set;

    static Binding of(const State<T>& state) {
        return {[state] { return state.get(); }, [state](T v) { state.set(std::move(v)); }};
    }

    // The value an object keeps behind a getter and a setter, read and written through them:
    //     Binding<bool>::of(store, &PreferencesStore::isSmartAutoExpandEnabled,
    //                       &PreferencesStore::setIsSmartAutoExpandEnabled)
    // The object must outlive the binding.
    template <class Object, class Getter, class Setter>
        requires std::convertible_to<std::invoke_result_t<Getter&, Object&>, T> && std::invocable<Setter&, Object&, T>
    static Binding of(Object& object, Getter getter, Setter setter) {
        return {[&object, getter] { return T(std::invoke(getter, object)); },
                [&object, setter](T v) { std::invoke(setter, object, std::move(v)); }};
    }
};

// What a component's body is given: its view-local state, in slots kept by the component's
// identity, and the ways to be told of changes elsewhere.
//
// State is claimed in order: the n-th call of state() in a body is the n-th slot, so a body
// claims the same states, in the same order, every time it is built.
class ComponentContext {
public:
    ComponentContext(StateStore::ComponentSlots& storage, std::shared_ptr<UpdateRequests> requests, const BuildContext& build)
        : slots_(storage), requests_(std::move(requests)), build_(build) {}

    template <class T>
    State<T> state(T initial) {
        if (next_ == slots_.cells.size())
            slots_.cells.push_back(std::make_shared<detail::StateCell<T>>(detail::StateCell<T>{std::move(initial), requests_}));
        auto cell = std::static_pointer_cast<detail::StateCell<T>>(slots_.cells[next_++]);
        return State<T>(std::move(cell));
    }

    // A matched-geometry namespace of this component's own.
    GeometryNamespace geometryNamespace() { return state(GeometryNamespace::make()).get(); }

    // Draws the views again whenever `source` reports a change. `subscribe` is called once for
    // the life of the component (keyed by `source`) with the callbacks to report through just
    // before and just after each change, and returns what keeps the subscription alive.
    using Subscribe = std::function<std::shared_ptr<void>(std::function<void()> willChange, std::function<void()> didChange)>;
    void observe(const void* source, const Subscribe& subscribe);
    // Draws the views again at every assignment of one of the object's published properties
    // (equal values included), under the transaction of the assignment.
    void observe(platform::ObservableObject& object);
    // Draws the views again on every change of the user defaults: under the writer's transaction
    // when written on the main thread, on a later turn of the main run loop otherwise.
    void observe(platform::UserDefaults& defaults);

    const Environment& environment() const { return build_.environment; }
    // The queue this view's deferred blocks and tasks run on: the main queue, unless the
    // environment names another (tests give a manual queue).
    platform::DispatchQueue& mainQueue() const;

private:
    StateStore::ComponentSlots& slots_;
    std::shared_ptr<UpdateRequests> requests_;
    const BuildContext& build_;
    std::size_t next_ = 0;
};

// The queue the views' deferred blocks and tasks use, when not the main queue.
inline const Key<platform::DispatchQueue*> mainQueueKey{nullptr, "mainQueue"};

// A view that is built again only when `value` differs from the one it was last built with;
// while they compare equal, the view built before is shown again.
template <std::equality_comparable T, class Body>
    requires std::invocable<Body&, const T&>
View EquatableView(T value, Body body);

namespace detail {
View equatableView(WatchedValue value, std::function<View(const WatchedValue&)> body);
}

template <std::equality_comparable T, class Body>
    requires std::invocable<Body&, const T&>
View EquatableView(T value, Body body) {
    return detail::equatableView(detail::WatchedValue::of(std::move(value)),
                                 [body = std::move(body)](const detail::WatchedValue& watched) mutable -> View {
                                     return body(watched.get<T>());
                                 });
}

}  // namespace velvane::ui
