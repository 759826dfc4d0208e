#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <chrono>
#include <optional>
#include <vector>

namespace velvane::test {

// One Notify call as the service received it.
struct ReceivedNotification {
    QString appName;
    uint replacesId = 0;
    QString appIcon;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
    int expireTimeout = 0;
};

// A desktop notification service (org.freedesktop.Notifications) that records what it receives,
// served from the calling thread's event loop on the given bus connection.
class RecordingNotificationServer : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    explicit RecordingNotificationServer(QDBusConnection bus);
    ~RecordingNotificationServer() override;

    // Whether the service name and object were taken on the bus.
    bool isRegistered() const { return registered_; }
    const std::vector<ReceivedNotification>& received() const { return received_; }
    // Runs events until `count` notifications have arrived; returns whether they did.
    bool waitForNotifications(std::size_t count,
                              std::chrono::milliseconds limit = std::chrono::seconds(20));
    // Makes every later Notify call fail with this D-Bus error.
    void refuseWith(const QString& errorName, const QString& message);

public slots:
    QStringList GetCapabilities();
    uint Notify(const QString& app_name, uint replaces_id, const QString& app_icon,
                const QString& summary, const QString& body, const QStringList& actions,
                const QVariantMap& hints, int expire_timeout);

private:
    QDBusConnection bus_;
    bool registered_ = false;
    std::vector<ReceivedNotification> received_;
    std::optional<std::pair<QString, QString>> refusal_;
};

}  // namespace velvane::test
