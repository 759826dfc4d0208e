/*
 * Caches the desktop's active power profile, one atomic value per service name, so that a query
 * never waits on D-Bus. start() subscribes to each service and then asks for its current value;
 * replies, property signals and services leaving the bus all end in adopt(), which stores the
 * value and announces a difference. Queries only load the atomics, while the D-Bus work runs on
 * the object's own thread.
 */
#include "platform/desktop/PowerProfiles.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QThread>

namespace velvane::platform {
namespace {

constexpr const char* propertiesInterface = "org.freedesktop.DBus.Properties";

QString latin1(const char* text) { return QString::fromLatin1(text); }

}  // namespace

PowerProfiles& PowerProfiles::shared() {
    // Never deleted, so the reference stays valid until the process ends, also for objects
    // destroyed late.
    static PowerProfiles* profiles = new PowerProfiles(QDBusConnection::systemBus());
    return *profiles;
}

PowerProfiles::PowerProfiles(QDBusConnection bus) : bus_(std::move(bus)) {
    for (auto& profile : profiles_) profile = unknown;
    // Without a bus every entry stays unknown, so isPowerSaverActive() keeps returning nullopt.
    if (!bus_.isConnected()) return;
    // Answers and signals arrive on the thread the object lives on: the application's.
    QCoreApplication* application = QCoreApplication::instance();
    if (application && thread() != application->thread()) moveToThread(application->thread());
    // Runs start() at once on the object's own thread, else queues it there, so the watchers it
    // creates as children share their parent's thread.
    QMetaObject::invokeMethod(this, [this] { start(); }, Qt::AutoConnection);
}

std::optional<bool> PowerProfiles::isPowerSaverActive() const {
    // Array order is precedence: {other, powerSaver} gives false, {unknown, powerSaver} gives
    // true.
    for (const auto& profile : profiles_) {
        const int value = profile.load();
        if (value != unknown) return value == powerSaver;
    }
    return std::nullopt;
}

void PowerProfiles::start() {
    for (std::size_t i = 0; i < services.size(); ++i) {
        const Service& service = services[i];
        // Subscribed before the first read, so a change made while the answer is under way is not
        // missed.
        bus_.connect(latin1(service.name), latin1(service.path), latin1(propertiesInterface),
                     QStringLiteral("PropertiesChanged"), this,
                     SLOT(propertiesChanged(QString,QVariantMap,QStringList)));
        auto* watcher = new QDBusServiceWatcher(latin1(service.name), bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, [this, i] { read(i); });
        connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this, i] { adopt(i, unknown); });
        read(i);
    }
}

void PowerProfiles::read(std::size_t index) {
    const Service& service = services[index];
    QDBusMessage get = QDBusMessage::createMethodCall(latin1(service.name), latin1(service.path),
                                                      latin1(propertiesInterface), QStringLiteral("Get"));
    get << latin1(service.interface) << latin1(activeProfileProperty);
    // A machine without the service keeps its own setting; none is started for us.
    get.setAutoStartService(false);
    auto* call = new QDBusPendingCallWatcher(bus_.asyncCall(get), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, [this, index](QDBusPendingCallWatcher* finished) {
        const QDBusPendingReply<QDBusVariant> reply = *finished;
        if (reply.isError()) adopt(index, unknown);
        else adopt(index, reply.value().variant().toString() == latin1(powerSaverProfile) ? powerSaver : other);
        finished->deleteLater();
    });
}

void PowerProfiles::propertiesChanged(const QString& interface, const QVariantMap& changedProperties,
                                      const QStringList& invalidated) {
    for (std::size_t i = 0; i < services.size(); ++i) {
        // Both services' signals arrive in this one slot; the interface name tells which entry
        // they concern.
        if (interface != latin1(services[i].interface)) continue;
        const QString property = latin1(activeProfileProperty);
        // A signal may carry the new value or merely name the property as invalidated, which takes
        // a fresh read.
        if (changedProperties.contains(property))
            adopt(i, changedProperties.value(property).toString() == latin1(powerSaverProfile) ? powerSaver : other);
        else if (invalidated.contains(property))
            read(i);
    }
}

void PowerProfiles::adopt(std::size_t index, Profile profile) {
    // exchange() returns the previous value, so a repeat stays silent: "balanced" to "performance"
    // is other to other.
    if (profiles_[index].exchange(profile) != profile) emit changed();
}

}  // namespace velvane::platform
