/*
 * Builds the views whose content comes from a function run at build time, and links observed
 * sources to update requests. One kind of node runs its function at every build with a context
 * tied to slots kept in the StateStore; the other reuses the view it kept while its value compares
 * equal. Both find their state by the node id, so it carries over only while that id stays the
 * same. Sources observed during a body report later changes to the store's UpdateRequests.
 */
#include "ui/ViewState.h"

namespace velvane::ui {
namespace {

class ComponentNode final : public ViewNode {
public:
    ComponentNode(const char* kind, std::function<View(ComponentContext&)> body) : kind_(kind), body_(std::move(body)) {}

    std::unique_ptr<LayoutNode> build(BuildContext& context) const override {
        StateStore& store = context.session->extension<StateStore>();
        const NodeId id = context.contentId(identityTag());
        ComponentContext component(store.component(id.value), store.requests(), context);
        UpdateRequests& requests = *store.requests();
        requests.beginBuild();
        // The destructor runs after the return expression is evaluated, so the bracket covers the
        // layout of the body as well as the body itself, and closes if either throws. Components
        // inside the body open and close their own brackets within this one.
        struct EndBuild {
            UpdateRequests& requests;
            ~EndBuild() { requests.endBuild(); }
        } endBuild{requests};
        const View body = body_(component);
        BuildContext bodyContext = context.bodyContext(identityTag());
        return buildLayout(body, bodyContext);
    }

    std::uint64_t identityTag() const override { return BuildContext::tagOf(kind_); }

private:
    // Only the pointer is kept, so the string must outlive the node, as a literal does.
    const char* kind_;
    std::function<View(ComponentContext&)> body_;
};

// Equality saves the call to the body, not the layout, which is built each time. With values 3, 3,
// 4 over three builds, the body runs for the first and third.
class EquatableNode final : public ViewNode {
public:
    EquatableNode(detail::WatchedValue value, std::function<View(const detail::WatchedValue&)> body)
        : value_(std::move(value)), body_(std::move(body)) {}

    std::unique_ptr<LayoutNode> build(BuildContext& context) const override {
        StateStore& store = context.session->extension<StateStore>();
        const NodeId id = context.contentId(identityTag());
        if (std::any* kept = store.modifierValue(id.value)) {
            auto& [previous, view] = *std::any_cast<Kept>(kept);
            if (value_ == previous) return buildLayout(view, context);
        }
        const View view = body_(value_);
        store.setModifierValue(id.value, Kept{value_, view});
        return buildLayout(view, context);
    }

    std::uint64_t identityTag() const override { return BuildContext::tagOf("EquatableView"); }

private:
    using Kept = std::pair<detail::WatchedValue, View>;
    detail::WatchedValue value_;
    std::function<View(const detail::WatchedValue&)> body_;
};

}  // namespace

void ComponentContext::observe(const void* source, const Subscribe& subscribe) {
    // A body observes again at every build; the source's address is the key, so only the first
    // call subscribes.
    if (slots_.observations.count(source)) return;
    // Held weakly, so a subscription that outlasts the requests does nothing when it fires.
    std::weak_ptr<UpdateRequests> requests = requests_;
    slots_.observations[source] = subscribe(
        [requests] {
            if (auto r = requests.lock()) r->willChange(Transaction::current());
        },
        [requests] {
            if (auto r = requests.lock()) r->didChange(Transaction::current());
        });
}

void ComponentContext::observe(platform::ObservableObject& object) {
    observe(&object, [&object](std::function<void()> willChange, std::function<void()> didChange) -> std::shared_ptr<void> {
        struct Subscriptions {
            platform::AnyCancellable before, after;
        };
        return std::make_shared<Subscriptions>(
            Subscriptions{object.onObjectWillChange(std::move(willChange)), object.onObjectDidChange(std::move(didChange))});
    });
}

void ComponentContext::observe(platform::UserDefaults& defaults) {
    // Connected directly, so that a write on the main thread (a control of the view setting a
    // preference under an animation) is drawn under the writer's transaction; a write on another
    // thread arrives on a later turn of the main run loop.
    observe(&defaults, [&defaults](std::function<void()> willChange, std::function<void()> didChange) -> std::shared_ptr<void> {
        platform::UserDefaultsNotifier* notifier = &defaults.notifier();
        const QMetaObject::Connection before =
            QObject::connect(notifier, &platform::UserDefaultsNotifier::willChange, notifier, std::move(willChange));
        const QMetaObject::Connection after =
            QObject::connect(notifier, &platform::UserDefaultsNotifier::didChange, notifier, std::move(didChange));
        // The pointer is null but still owns the deleter, which disconnects both when the last
        // copy goes. Testing it for null says nothing about the subscription.
        return std::shared_ptr<void>(nullptr, [before, after](void*) {
            QObject::disconnect(before);
            QObject::disconnect(after);
        });
    });
}

platform::DispatchQueue& ComponentContext::mainQueue() const {
    // A queue set in the environment takes precedence over the shared main queue.
    platform::DispatchQueue* queue = build_.environment.extensions.get(mainQueueKey);
    return queue ? *queue : platform::MainQueue::shared();
}

View Component(const char* kind, std::function<View(ComponentContext&)> body) {
    return View(std::make_shared<ComponentNode>(kind, std::move(body)));
}

View detail::equatableView(WatchedValue value, std::function<View(const WatchedValue&)> body) {
    return View(std::make_shared<EquatableNode>(std::move(value), std::move(body)));
}

}  // namespace velvane::ui
