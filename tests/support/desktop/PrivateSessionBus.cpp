/*
 * Starts a dbus-daemon on a configuration written to a temporary folder and takes the address it
 * prints as the sign that the bus is up. Each failed step of the constructor stores a reason and
 * returns with the address still empty, which is what isRunning() tests. Connections handed out
 * are remembered by name so that the destructor can drop them before it stops the daemon.
 */
#include "support/desktop/PrivateSessionBus.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QUuid>

namespace velvane::test {
namespace {

// A session bus that lets everyone talk and own names, and starts no service on demand.
QByteArray busConfiguration(const QString& socketPath) {
    // No service directory is listed, so the daemon has nothing to activate.
    return QByteArrayLiteral(
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:path=") +
           socketPath.toUtf8() +
           QByteArrayLiteral(
               "</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n");
}

// Applies to each wait separately: starting and printing the address can take 10 s each, so the
// constructor may block for about 20 s.
constexpr int startLimitMs = 10000;

}  // namespace

PrivateSessionBus::PrivateSessionBus() {
    if (!folder_.isValid()) {
        failure_ = "no temporary folder for the bus: " + folder_.errorString().toStdString();
        return;
    }
    const QString configPath = folder_.filePath(QStringLiteral("bus.conf"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly) ||
        config.write(busConfiguration(folder_.filePath(QStringLiteral("bus")))) < 0) {
        failure_ = "cannot write the bus configuration " + configPath.toStdString();
        return;
    }
    // Closing flushes the buffered text to disk before the daemon reads it.
    config.close();

    // Without --nofork a daemon could detach, and terminate() would no longer reach it through
    // this QProcess.
    daemon_.start(QStringLiteral("dbus-daemon"),
                  {QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"),
                   QStringLiteral("--print-address")});
    if (!daemon_.waitForStarted(startLimitMs)) {
        failure_ = "dbus-daemon could not be started: " + daemon_.errorString().toStdString();
        return;
    }
    const QDeadlineTimer deadline(startLimitMs);
    // Output may arrive in pieces, so the loop waits for a whole line; a daemon that exits early
    // ends it without using up the limit.
    while (!daemon_.canReadLine() && daemon_.state() == QProcess::Running &&
           !deadline.hasExpired()) {
        daemon_.waitForReadyRead(static_cast<int>(deadline.remainingTime()));
    }
    const QString line = QString::fromUtf8(daemon_.readLine()).trimmed();
    if (line.isEmpty()) {
        // Its complaints (such as an fd limit it may not raise) stay quiet unless it fails.
        failure_ = "dbus-daemon printed no address: " +
                   QString::fromUtf8(daemon_.readAllStandardError()).trimmed().toStdString();
        return;
    }
    address_ = line;
}

PrivateSessionBus::~PrivateSessionBus() {
    for (const QString& name : connectionNames_) QDBusConnection::disconnectFromBus(name);
    // Also covers a constructor that returned before starting the daemon.
    if (daemon_.state() == QProcess::NotRunning) return;
    daemon_.terminate();
    if (!daemon_.waitForFinished(startLimitMs)) {
        daemon_.kill();
        daemon_.waitForFinished(startLimitMs);
    }
}

QDBusConnection PrivateSessionBus::connect() {
    // Qt returns the existing connection when a name is reused, so a fresh UUID gives each caller
    // a separate client.
    const QString name = QStringLiteral("velvane-test-") + QUuid::createUuid().toString(QUuid::Id128);
    connectionNames_.append(name);
    return QDBusConnection::connectToBus(address_, name);
}

}  // namespace velvane::test
