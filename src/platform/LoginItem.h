#pragma once

#include <stdexcept>
#include <string>

namespace velvane::platform {

// Whether the application starts when the user logs in.
enum class LoginItemStatus { notRegistered, enabled, requiresApproval, notFound };

// Why a registration could not be changed; what() is the description shown to the user.
class LoginItemError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The application's login item: its status, and registering or unregistering it. Both changes
// throw LoginItemError when they fail. Called on the main thread.
class LoginItemService {
public:
    virtual ~LoginItemService() = default;

    virtual LoginItemStatus status() const = 0;
    virtual void registerItem() = 0;
    virtual void unregisterItem() = 0;
};

// A login item held in memory, for tests: it records the calls and fails them when told.
class InMemoryLoginItemService final : public LoginItemService {
public:
    LoginItemStatus status() const override { return status_; }
    void registerItem() override;
    void unregisterItem() override;

    void setStatus(LoginItemStatus status) { status_ = status; }
    // The next calls throw this description (empty: they succeed).
    void failWith(std::string description) { failure_ = std::move(description); }
    int registerCalls() const { return registerCalls_; }
    int unregisterCalls() const { return unregisterCalls_; }

private:
    LoginItemStatus status_ = LoginItemStatus::notRegistered;
    std::string failure_;
    int registerCalls_ = 0;
    int unregisterCalls_ = 0;
};

}  // namespace velvane::platform
