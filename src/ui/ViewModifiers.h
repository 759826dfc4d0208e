#pragma once

#include <any>
#include <concepts>
#include <functional>
#include <memory>
#include <string>

#include "ui/Animation.h"
#include "ui/Layout.h"
#include "ui/StateStore.h"
#include "ui/Transition.h"

namespace velvane::ui {

// A modifier of the state and animation part of the kit, applied with View::modifier:
//     Capsule().fill(tint).modifier(matchedGeometryEffect("QuilPill", space))
struct ViewModifier {
    std::function<View(const View&)> apply;
    View operator()(const View& view) const { return apply(view); }
};

// Runs `action` each time the view comes on screen: when it enters the tree of a host that is
// shown, and when its host is shown again. It runs after the build, on a later turn.
ViewModifier onAppear(std::function<void()> action);

// Runs `action` with the old and the new value whenever `value` differs from the one the view
// was last built with; never for the value it is first built with.
template <std::equality_comparable T>
ViewModifier onChange(T value, std::function<void(const T& oldValue, const T& newValue)> action);

// Moves every change inside the view under `animation` whenever `value` differs from the one it
// was last built with (unless the change disables animations).
template <std::equality_comparable T>
ViewModifier animation(const Animation& animation, T value);

// How the view comes in and goes out when it is inserted or removed under an animation.
ViewModifier transition(const Transition& transition);

// Ties the view to the others with the same identifier in the namespace: one that arrives as
// another leaves starts at the frame of the one that left.
ViewModifier matchedGeometryEffect(std::string id, GeometryNamespace space);

namespace detail {

// A modifier that keeps a value from one build to the next: `make` builds the content, given the
// previous value when it differs from this build's (null when equal or on the first build).
using MakeWatched = std::function<std::unique_ptr<LayoutNode>(BuildContext&, StateStore&, const View& content,
                                                              const std::any* changedFrom)>;
ViewModifier watchValue(const char* kind, std::any value, std::function<bool(const std::any& previous)> equalsPrevious,
                        MakeWatched make);
// Builds `content` with its changes under `animation` when `changed`.
std::unique_ptr<LayoutNode> buildAnimated(BuildContext& context, const View& content, const Animation& animation,
                                          bool changed);

template <class T>
std::function<bool(const std::any&)> equalsValue(std::shared_ptr<const T> value) {
    return [value](const std::any& previous) {
        const auto* p = std::any_cast<std::shared_ptr<const T>>(&previous);
        return p && **p == *value;
    };
}

}  // namespace detail

template <std::equality_comparable T>
ViewModifier onChange(T value, std::function<void(const T&, const T&)> action) {
    auto shared = std::make_shared<const T>(std::move(value));
    return detail::watchValue(
        "onChange", std::any(shared), detail::equalsValue(shared),
        [shared, action = std::move(action)](BuildContext& context, StateStore& store, const View& content,
                                             const std::any* changedFrom) {
            if (changedFrom) {
                auto old = std::any_cast<std::shared_ptr<const T>>(*changedFrom);
                store.addChangeHandler([action, old, shared] { action(*old, *shared); });
            }
            return buildLayout(content, context);
        });
}

template <std::equality_comparable T>
ViewModifier animation(const Animation& animation, T value) {
    auto shared = std::make_shared<const T>(std::move(value));
    return detail::watchValue("animation", std::any(shared), detail::equalsValue(shared),
                              [animation](BuildContext& context, StateStore&, const View& content, const std::any* changedFrom) {
                                  return detail::buildAnimated(context, content, animation, changedFrom != nullptr);
                              });
}

}  // namespace velvane::ui
