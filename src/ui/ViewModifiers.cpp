// The modifiers of the state and animation part of the kit: appearance and change handlers,
// value-bound animations, transitions and matched geometry.
#include "ui/Layout.h"
#include "ui/RenderAnimator.h"
#include "ui/StateStore.h"

namespace velvane::ui {
namespace {

// A modifier that keeps a value from one build to the next: `make` builds the content, given the
// previous value when it differs from this build's (null when equal or on the first build).
using MakeWatched = std::function<std::unique_ptr<LayoutNode>(BuildContext&, StateStore&, const View& content,
                                                              const detail::WatchedValue* changedFrom)>;

View watchValue(const View& content, const char* kind, detail::WatchedValue value, MakeWatched make) {
    return wrap(content, [kind, value = std::move(value), make = std::move(make)](BuildContext& context, const View& inner) {
        StateStore& store = context.session->extension<StateStore>();
        const std::uint64_t id = context.modifierId(BuildContext::tagOf(kind)).value;
        std::any* kept = store.modifierValue(id);
        const std::optional<detail::WatchedValue> previous =
            kept ? std::optional(std::any_cast<detail::WatchedValue>(*kept)) : std::nullopt;
        const bool changed = previous && !(value == *previous);
        store.setModifierValue(id, value);
        return make(context, store, inner, changed ? &*previous : nullptr);
    });
}

}  // namespace

View View::onAppear(std::function<void()> action) const {
    return wrap(*this, [action = std::move(action)](BuildContext& context, const View& content) {
        StateStore& store = context.session->extension<StateStore>();
        store.addAppearHandler(context.modifierId(BuildContext::tagOf("onAppear")).value, action);
        return buildLayout(content, context);
    });
}

View View::watchingChange(detail::WatchedValue value, ChangeAction action) const {
    return watchValue(*this, "onChange", value,
                      [current = value, action = std::move(action)](BuildContext& context, StateStore& store,
                                                                    const View& content, const detail::WatchedValue* changedFrom) {
                          if (changedFrom) {
                              store.addChangeHandler([action, old = *changedFrom, current]() mutable { action(old, current); });
                          }
                          return buildLayout(content, context);
                      });
}

View View::changingUnder(const Transaction& changes, detail::WatchedValue value) const {
    return watchValue(*this, "animation", std::move(value),
                      [changes](BuildContext& context, StateStore&, const View& content, const detail::WatchedValue* changedFrom) {
                          // The group is there at every build, so the tree keeps its shape whether the value changed.
                          const std::optional<Transaction> transaction = changedFrom ? std::optional<Transaction>(changes) : std::nullopt;
                          return buildLayout(content.decorated("animation", [transaction](RenderNode& node) {
                              if (transaction) node.attachments.set(transactionAttachment, transaction);
                          }), context);
                      });
}

View View::transition(const Transition& transition) const {
    return attach(transitionAttachment, std::optional<Transition>(transition));
}

View View::matchedGeometryEffect(std::string id, GeometryNamespace space) const {
    return attach(matchedGeometryAttachment, std::optional<MatchedGeometry>(MatchedGeometry{std::move(id), space}));
}

}  // namespace velvane::ui
