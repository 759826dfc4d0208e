#pragma once

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ui/Transaction.h"

namespace velvane::ui {

// Where a change of state asks for the views to be drawn again. Changes made in one transaction
// are drawn together; a change in another transaction first draws those still pending, so each
// change moves under the animation it was made in.
class UpdateRequests {
public:
    // Set by the host's presenter: ask for an update on a later turn; update now.
    std::function<void()> requestUpdate;
    std::function<void()> updateNow;

    // Around each change of what the views show: before it, changes pending under another
    // transaction are drawn; after it, an update is asked for.
    void willChange(const Transaction& transaction);
    void didChange(const Transaction& transaction);
    // The transaction of the changes the update about to be drawn carries, if any.
    std::optional<Transaction> takePending() { return std::exchange(pending_, std::nullopt); }
    // An update about to be drawn carries `transaction` unless changes are pending already: a
    // change made before it is drawn under another transaction then draws it first.
    void holdPending(const Transaction& transaction) {
        if (!pending_) pending_ = transaction;
    }

    // While a body is being built, changes wait for the next update.
    void beginBuild() { ++building_; }
    void endBuild() { --building_; }

private:
    std::optional<Transaction> pending_;
    int building_ = 0;
};

// What a host keeps between builds for the views' state: view-local state by component identity,
// the values modifiers compare across builds, and the handlers a build gives rise to. Kept in the
// host's build session; everything belonging to a view that leaves the tree is forgotten.
class StateStore {
public:
    StateStore() : requests_(std::make_shared<UpdateRequests>()) {}

    const std::shared_ptr<UpdateRequests>& requests() const { return requests_; }

    // The state cells of the component with identity `id`, kept while it is built in every pass.
    struct ComponentSlots {
        std::vector<std::shared_ptr<void>> cells;
        std::unordered_map<const void*, std::shared_ptr<void>> observations;
        std::uint64_t pass = 0;
    };
    ComponentSlots& component(std::uint64_t id);

    // A value a modifier keeps from one build to the next (the value it watches).
    std::any* modifierValue(std::uint64_t id);
    void setModifierValue(std::uint64_t id, std::any value);

    // Handlers found while building, run after the build in the order found: a change handler
    // always, an appearance handler when its view was not on screen in the previous pass.
    void addChangeHandler(std::function<void()> handler);
    void addAppearHandler(std::uint64_t id, std::function<void()> handler);

    // The handlers a pass gave rise to, in the order found, and whether an appearance handler is
    // among them.
    struct PassHandlers {
        std::vector<std::function<void()>> run;
        bool appearing = false;
    };
    // Ends a pass: forgets what was not built in it and hands back the handlers to run. While the
    // host is hidden nothing is on screen, so every view appears again when it is shown.
    PassHandlers endPass(bool onScreen);
    // The host went off screen: its views appear again in the first pass after it is shown.
    void leaveScreen() { onScreen_.clear(); }

private:
    struct ModifierValue {
        std::any value;
        std::uint64_t pass = 0;
    };
    struct Handler {
        std::optional<std::uint64_t> appearingId;
        std::function<void()> run;
    };

    std::shared_ptr<UpdateRequests> requests_;
    std::uint64_t pass_ = 1;
    std::unordered_map<std::uint64_t, ComponentSlots> components_;
    std::unordered_map<std::uint64_t, ModifierValue> modifierValues_;
    std::vector<Handler> handlers_;
    std::unordered_set<std::uint64_t> onScreen_;
    std::unordered_set<std::uint64_t> builtOnScreen_;
};

}  // namespace velvane::ui
