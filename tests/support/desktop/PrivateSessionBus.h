#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <string>

namespace velvane::test {

// A D-Bus session bus of the test's own: a dbus-daemon listening in a temporary folder, with no
// service activation, stopped when the object goes. Tests skip with `failure()` when it could not
// be started.
class PrivateSessionBus {
public:
    PrivateSessionBus();
    ~PrivateSessionBus();
    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    bool isRunning() const { return !address_.isEmpty(); }
    // Why the bus is not running.
    const std::string& failure() const { return failure_; }
    // The address to give clients, as DBUS_SESSION_BUS_ADDRESS would.
    const QString& address() const { return address_; }

    // A new client connection to the bus under a connection name unique to this process; it is
    // disconnected when the bus stops.
    QDBusConnection connect();

private:
    QTemporaryDir folder_;
    QProcess daemon_;
    QString address_;
    std::string failure_;
    QStringList connectionNames_;
};

}  // namespace velvane::test
