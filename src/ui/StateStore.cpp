/*
 * Decides when changes of state are drawn and carries view state from one build pass to the next.
 * Entries read or set during a build are stamped with the current pass number. At the end of the
 * pass, entries with an older stamp are dropped, the collected handlers are handed to the caller
 * to run, and the number goes up.
 */
#include "ui/StateStore.h"

#include <algorithm>

namespace velvane::ui {

void UpdateRequests::willChange(const Transaction& transaction) {
    // The building_ test keeps a change made inside a body from starting another update in the
    // middle of that build.
    if (pending_ && !(*pending_ == transaction) && building_ == 0 && updateNow) updateNow();
}

void UpdateRequests::didChange(const Transaction& transaction) {
    // A change made while a body is built joins the changes already pending.
    if (!pending_ || building_ == 0) pending_ = transaction;
    if (requestUpdate) requestUpdate();
}

StateStore::ComponentSlots& StateStore::component(std::uint64_t id) {
    ComponentSlots& c = components_[id];
    c.pass = pass_;
    return c;
}

std::any* StateStore::modifierValue(std::uint64_t id) {
    const auto it = modifierValues_.find(id);
    if (it == modifierValues_.end()) return nullptr;
    it->second.pass = pass_;
    return &it->second.value;
}

void StateStore::setModifierValue(std::uint64_t id, std::any value) {
    modifierValues_[id] = ModifierValue{std::move(value), pass_};
}

void StateStore::addChangeHandler(std::function<void()> handler) {
    handlers_.push_back({std::nullopt, std::move(handler)});
}

void StateStore::addAppearHandler(std::uint64_t id, std::function<void()> handler) {
    builtOnScreen_.insert(id);
    handlers_.push_back({id, std::move(handler)});
}

StateStore::PassHandlers StateStore::endPass(bool onScreen) {
    std::erase_if(components_, [this](const auto& entry) { return entry.second.pass != pass_; });
    std::erase_if(modifierValues_, [this](const auto& entry) { return entry.second.pass != pass_; });
    PassHandlers found;
    for (Handler& h : handlers_) {
        if (!h.appearingId) {
            found.run.push_back(std::move(h.run));
        } else if (onScreen && onScreen_.count(*h.appearingId) == 0) {
            found.run.push_back(std::move(h.run));
            found.appearing = true;
        }
    }
    handlers_.clear();
    onScreen_ = onScreen ? std::move(builtOnScreen_) : std::unordered_set<std::uint64_t>{};
    // A moved-from set has unspecified contents, and a hidden pass does not move it at all, so it
    // is cleared in both cases.
    builtOnScreen_.clear();
    ++pass_;
    return found;
}

}  // namespace velvane::ui
