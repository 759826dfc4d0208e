#pragma once

#include <QDBusConnection>
#include <QObject>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/NotificationCenter.h"

namespace velvane::platform {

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

// The program's notification centre: the desktop service on the D-Bus session bus, created on
// first use.
NotificationCenter& sessionBusNotificationCenter();

}  // namespace velvane::platform
