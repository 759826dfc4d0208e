#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QObject>
#include <QStringList>

namespace velvane::test {

// A StatusNotifierItem watcher (org.kde.StatusNotifierWatcher) that records the items it is asked
// to take, served from the calling thread's event loop on the given bus connection. It can tell
// of a host or of none, and refuse registrations.
class FakeStatusNotifierWatcher : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ registeredItems)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ isHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    explicit FakeStatusNotifierWatcher(QDBusConnection bus, bool hostRegistered = true);
    ~FakeStatusNotifierWatcher() override;

    bool isRegistered() const { return registered_; }
    QStringList registeredItems() const { return items_; }
    bool isHostRegistered() const { return hostRegistered_; }
    int protocolVersion() const { return 0; }
    // Makes later registrations fail with a D-Bus error.
    void refuseRegistrations() { refusing_ = true; }
    // A host appears: announced with the watcher's signal.
    void registerHost();

public slots:
    void RegisterStatusNotifierItem(const QString& service);
    void RegisterStatusNotifierHost(const QString& service);

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    QDBusConnection bus_;
    bool registered_ = false;
    bool hostRegistered_;
    bool refusing_ = false;
    QStringList items_;
};

}  // namespace velvane::test
