#pragma once

#include <QDBusConnection>
#include <QObject>
#include <chrono>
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

// The desktop notification service (org.freedesktop.Notifications) on a D-Bus bus. The request's
// title is the summary and its body the body, sent as application "Velvane" with the icon and
// desktop entry "velvane"; the default sound is the sound hint "message-new-instant", and a request
// without it carries "suppress-sound". The trigger interval is waited on this object's thread, which
// must run a Qt event loop (the centre moves itself to the application's main thread); the
// completion runs there when the service has answered. Repeating triggers are not supported and
// complete with an error.
//
// Such a desktop asks no permission of its own, so authorisation maps onto reachability: the
// status is `authorized` while the service answers GetCapabilities and `notDetermined` otherwise
// (so a later request tries again and reports why it failed); a request is granted exactly when
// the service answers, whatever the options. `denied` is never reported.
class FreedesktopNotificationCenter final : public QObject, public NotificationCenter {
    Q_OBJECT

public:
    static constexpr const char* applicationName = "Velvane";
    static constexpr const char* desktopEntry = "velvane";
    static constexpr const char* defaultSoundName = "message-new-instant";

    // Runs `deliver` after `delay`, on this object's thread; a QTimer unless tests replace it.
    using Scheduler =
        std::function<void(std::chrono::milliseconds delay, std::function<void()> deliver)>;

    explicit FreedesktopNotificationCenter(QDBusConnection bus, Scheduler scheduler = {});

    void add(NotificationRequest request, AddCompletion completion) override;
    void getAuthorizationStatus(StatusCompletion completion) override;
    void requestAuthorization(AuthorizationOptions options,
                              AuthorizationCompletion completion) override;

private:
    void deliver(const NotificationRequest& request, const AddCompletion& completion);
    // Asks the service for its capabilities; the answer is the error's description, if any.
    void probe(std::function<void(std::optional<std::string> error)> answer);
    void call(const QString& method, const QVariantList& arguments,
              std::function<void(std::optional<std::string> error)> answer);

    QDBusConnection bus_;
    Scheduler scheduler_;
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

// The program's notification centre: the desktop service on the D-Bus session bus.
NotificationCenter& currentNotificationCenter();

}  // namespace velvane::platform
