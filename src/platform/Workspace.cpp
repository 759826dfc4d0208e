/*
 * Keeps separate observer lists for mounts and unmounts and calls them synchronously on the
 * posting thread. Registering returns a handle whose release removes the observer, and the lists
 * take no lock, so both belong on the main thread. The in-memory workspace guards its eject rule
 * and request log with a mutex of its own.
 */
#include "platform/Workspace.h"

namespace velvane::platform {

std::shared_ptr<void> Workspace::observeDidMount(VolumeObserver observer) {
    return observe(mountObservers_, std::move(observer));
}

std::shared_ptr<void> Workspace::observeDidUnmount(VolumeObserver observer) {
    return observe(unmountObservers_, std::move(observer));
}

void Workspace::postDidMount(const std::string& path) { post(mountObservers_, path); }

void Workspace::postDidUnmount(const std::string& path) { post(unmountObservers_, path); }

std::shared_ptr<void> Workspace::observe(const std::shared_ptr<Observers>& observers, VolumeObserver observer) {
    const int token = observers->next++;
    observers->byToken.emplace(token, std::move(observer));
    // The token may outlive the workspace: it then removes nothing.
    const std::weak_ptr<Observers> weak = observers;
    // A shared_ptr holding null still runs its deleter when the last copy goes, which is what
    // unregisters the observer.
    return std::shared_ptr<void>(nullptr, [weak, token](void*) {
        if (const auto alive = weak.lock()) alive->byToken.erase(token);
    });
}

void Workspace::post(const std::shared_ptr<Observers>& observers, const std::string& path) {
    // An observer may drop its own token, or another's, while it is told.
    const auto snapshot = observers->byToken;
    for (const auto& [token, observer] : snapshot) {
        // Checking the live map skips an observer removed earlier in this round; one added
        // meanwhile waits for the next post.
        if (observers->byToken.contains(token)) observer(path);
    }
}

void InMemoryWorkspace::setEjectRule(EjectRule rule) {
    std::lock_guard lock(mutex_);
    rule_ = std::move(rule);
}

std::vector<std::string> InMemoryWorkspace::ejectRequests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

bool InMemoryWorkspace::unmountAndEjectDevice(const std::string& path) {
    EjectRule rule;
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(path);
        rule = rule_;
    }
    // Called on a copy outside the lock, so the rule may itself use this workspace.
    return rule ? rule(path) : true;
}

}  // namespace velvane::platform
