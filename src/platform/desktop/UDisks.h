#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <string>

namespace velvane::platform {

// UDisks2's names and the shape of its object manager's answer (a{oa{sa{sv}}}).
namespace udisks {
inline constexpr const char* service = "org.freedesktop.UDisks2";
inline constexpr const char* managerPath = "/org/freedesktop/UDisks2";
inline constexpr const char* blockInterface = "org.freedesktop.UDisks2.Block";
inline constexpr const char* filesystemInterface = "org.freedesktop.UDisks2.Filesystem";
inline constexpr const char* encryptedInterface = "org.freedesktop.UDisks2.Encrypted";
inline constexpr const char* driveInterface = "org.freedesktop.UDisks2.Drive";
// Asks the service to refuse rather than prompt for a password.
inline constexpr const char* noUserInteraction = "auth.no_user_interaction";

using InterfaceProperties = QMap<QString, QVariantMap>;
using ManagedObjects = QMap<QDBusObjectPath, InterfaceProperties>;

// Makes the types above known to Qt's D-Bus marshalling (also aay, the mount points); safe to
// call more than once and from any thread.
void registerTypes();
}  // namespace udisks

// Unmounts and ejects the drive a mounted volume sits on, through UDisks2 on the given bus
// (the system bus in the program): every mounted file system of the drive is unmounted (inside
// an unlocked encrypted partition too, which is then locked again), then the drive is ejected if
// it is ejectable, else powered off if it can be. Nothing asks the user for a password: a call
// that would need one is refused, and the eject fails. Blocking; safe from any thread.
class UDisksEject {
public:
    explicit UDisksEject(QDBusConnection bus, int callTimeoutMs = defaultCallTimeoutMs);

    // True when the drive is done; false without the service, for a path no file system of
    // UDisks2 is mounted at, and when any step is refused or fails.
    bool ejectVolumeAt(const std::string& path) const;

    // Flushing a slow stick before it is unmounted takes minutes.
    static constexpr int defaultCallTimeoutMs = 5 * 60 * 1000;

private:
    bool call(const QDBusObjectPath& object, const char* interface, const char* method) const;

    QDBusConnection bus_;
    int callTimeoutMs_;
};

}  // namespace velvane::platform
