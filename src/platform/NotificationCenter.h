#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace velvane::platform {

// One local notification: its content and a one-shot time-interval trigger.
struct NotificationRequest {
    std::string identifier;
    std::string title;
    std::string body;
    bool defaultSound = false;
    // Seconds from adding the request to showing it.
    double triggerInterval = 0;
    bool repeats = false;
};

// The string form of a fresh random UUID, as request identifiers are written.
std::string makeNotificationIdentifier();

enum class AuthorizationStatus { notDetermined, denied, authorized };

struct AuthorizationOptions {
    bool alert = false;
    bool sound = false;
};

// The user's notification centre. Every call may come from any thread; completions run on a
// thread of the centre's choosing, and an empty completion is allowed.
class NotificationCenter {
public:
    using AddCompletion = std::function<void(std::optional<std::string> error)>;
    using StatusCompletion = std::function<void(AuthorizationStatus status)>;
    using AuthorizationCompletion =
        std::function<void(bool granted, std::optional<std::string> error)>;

    virtual ~NotificationCenter() = default;

    // Schedules the request; the completion receives the error's description when it could not
    // be delivered.
    virtual void add(NotificationRequest request, AddCompletion completion) = 0;
    virtual void getAuthorizationStatus(StatusCompletion completion) = 0;
    virtual void requestAuthorization(AuthorizationOptions options,
                                      AuthorizationCompletion completion) = 0;
};

// A centre that records what it is asked and answers as told, at once on the calling thread.
class InMemoryNotificationCenter final : public NotificationCenter {
public:
    void add(NotificationRequest request, AddCompletion completion) override;
    void getAuthorizationStatus(StatusCompletion completion) override;
    void requestAuthorization(AuthorizationOptions options,
                              AuthorizationCompletion completion) override;

    // Answers of the calls that follow. A granted request makes the status `authorized`, a
    // refused one without an error `denied`.
    void setDeliveryError(std::optional<std::string> error);
    void setAuthorizationStatus(AuthorizationStatus status);
    void setAuthorizationAnswer(bool granted, std::optional<std::string> error = std::nullopt);

    std::vector<NotificationRequest> requests() const;
    std::vector<AuthorizationOptions> authorizationRequests() const;

private:
    mutable std::mutex mutex_;
    std::vector<NotificationRequest> requests_;
    std::vector<AuthorizationOptions> authorizationRequests_;
    std::optional<std::string> deliveryError_;
    AuthorizationStatus status_ = AuthorizationStatus::notDetermined;
    bool grants_ = true;
    std::optional<std::string> authorizationError_;
};

}  // namespace velvane::platform
