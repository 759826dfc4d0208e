#include "ui/ViewModifiers.h"

#include "ui/RenderAnimator.h"

namespace velvane::ui {
namespace {

ViewModifier modifierBuilding(WrapBuilder build) {
    return {[build = std::move(build)](const View& content) { return wrap(content, build); }};
}

}  // namespace

ViewModifier detail::watchValue(const char* kind, std::any value,
                                std::function<bool(const std::any&)> equalsPrevious, MakeWatched make) {
    return modifierBuilding([kind, value = std::move(value), equalsPrevious = std::move(equalsPrevious),
                             make = std::move(make)](BuildContext& context, const View& content) {
        StateStore& store = context.session->extension<StateStore>();
        const std::uint64_t id = context.modifierId(BuildContext::tagOf(kind)).value;
        std::any* kept = store.modifierValue(id);
        const std::any previous = kept ? *kept : std::any();
        const bool changed = kept && !equalsPrevious(previous);
        store.setModifierValue(id, value);
        return make(context, store, content, changed ? &previous : nullptr);
    });
}

std::unique_ptr<LayoutNode> detail::buildAnimated(BuildContext& context, const View& content,
                                                  const Animation& animation, bool changed) {
    // The group is there at every build, so the tree keeps its shape whether the value changed.
    const std::optional<Transaction> transaction =
        changed ? std::optional<Transaction>(Transaction::animated(animation)) : std::nullopt;
    return buildLayout(content.decorated("animation", [transaction](RenderNode& node) {
        if (transaction) node.attachments.set(transactionAttachment, transaction);
    }), context);
}

ViewModifier onAppear(std::function<void()> action) {
    return modifierBuilding([action = std::move(action)](BuildContext& context, const View& content) {
        StateStore& store = context.session->extension<StateStore>();
        store.addAppearHandler(context.modifierId(BuildContext::tagOf("onAppear")).value, action);
        return buildLayout(content, context);
    });
}

ViewModifier transition(const Transition& transition) {
    return {[transition](const View& content) {
        return content.attach(transitionAttachment, std::optional<Transition>(transition));
    }};
}

ViewModifier matchedGeometryEffect(std::string id, GeometryNamespace space) {
    return {[key = MatchedGeometry{std::move(id), space}](const View& content) {
        return content.attach(matchedGeometryAttachment, std::optional<MatchedGeometry>(key));
    }};
}

}  // namespace velvane::ui
