#pragma once

#include <functional>
#include <optional>

#include "ui/Animation.h"

namespace velvane::ui {

// The context of a change: the animation that carries it to the screen, if any. A transaction
// with animations disabled also stops what is already moving, so the change shows at once.
struct Transaction {
    std::optional<Animation> animation;
    bool disablesAnimations = false;

    static Transaction animated(Animation a) { return {a, false}; }
    static Transaction disabled() { return {std::nullopt, true}; }

    // The animation that applies to a change made in this transaction.
    std::optional<Animation> effectiveAnimation() const {
        return disablesAnimations ? std::nullopt : animation;
    }

    friend bool operator==(const Transaction&, const Transaction&) = default;

    // The transaction of the changes being made now on the main thread (plain by default).
    static const Transaction& current();
};

// Runs `changes` with `transaction` as the current one, restoring the previous one afterwards.
void withTransaction(const Transaction& transaction, const std::function<void()>& changes);
// Runs `changes` inside `animation`.
void withAnimation(const Animation& animation, const std::function<void()>& changes);

}  // namespace velvane::ui
