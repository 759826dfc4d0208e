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
        struct EndBuild {
            UpdateRequests& requests;
            ~EndBuild() { requests.endBuild(); }
        } endBuild{requests};
        const View body = body_(component);
        return buildLayout(body, context);
    }

    std::uint64_t identityTag() const override { return BuildContext::tagOf(kind_); }

private:
    const char* kind_;
    std::function<View(ComponentContext&)> body_;
};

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
    if (slots_.observations.count(source)) return;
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
    // The notification comes after the change, on a later turn: both callbacks run then.
    observe(&defaults, [&defaults](std::function<void()> willChange, std::function<void()> didChange) -> std::shared_ptr<void> {
        const QMetaObject::Connection connection = QObject::connect(
            &defaults.notifier(), &platform::UserDefaultsNotifier::didChange, &defaults.notifier(),
            [willChange = std::move(willChange), didChange = std::move(didChange)] {
                willChange();
                didChange();
            },
            Qt::QueuedConnection);
        return std::shared_ptr<void>(nullptr, [connection](void*) { QObject::disconnect(connection); });
    });
}

platform::DispatchQueue& ComponentContext::mainQueue() const {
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
