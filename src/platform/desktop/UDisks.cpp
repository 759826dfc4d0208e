/*
 * Ejects the drive behind a mount point with blocking UDisks2 calls. ejectVolumeAt takes one
 * snapshot of the service's objects, finds the volume in it, goes from there to the drive and the
 * drive's other block devices, then unmounts, locks and ejects. The snapshot is not refreshed
 * between steps, so each decision rests on the state at the start. The first step that fails ends
 * the run with false, and what was already unmounted stays unmounted.
 */
#include "platform/desktop/UDisks.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>

#include <mutex>
#include <optional>

namespace velvane::platform {

void udisks::registerTypes() {
    // Threads that arrive during the first registration wait for it, so none goes on to demarshal
    // with types still unknown.
    static std::once_flag once;
    std::call_once(once, [] {
        qDBusRegisterMetaType<QList<QByteArray>>();
        qDBusRegisterMetaType<InterfaceProperties>();
        qDBusRegisterMetaType<ManagedObjects>();
    });
}

namespace {

using namespace udisks;

// UDisks2 writes "/" where a property refers to no object, as a D-Bus path cannot be empty.
const QDBusObjectPath noObject(QStringLiteral("/"));

// Empty when the call fails or the answer has another shape. This call runs under Qt's default
// timeout, not callTimeoutMs_.
std::optional<ManagedObjects> managedObjects(const QDBusConnection& bus) {
    QDBusMessage ask = QDBusMessage::createMethodCall(QString::fromLatin1(service), QString::fromLatin1(managerPath),
                                                      QStringLiteral("org.freedesktop.DBus.ObjectManager"),
                                                      QStringLiteral("GetManagedObjects"));
    const QDBusMessage reply = bus.call(ask);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return std::nullopt;
    const QVariant answer = reply.arguments().front();
    if (answer.metaType() != QMetaType::fromType<QDBusArgument>()) return std::nullopt;
    const QDBusArgument argument = answer.value<QDBusArgument>();
    // Checked before the cast, because qdbus_cast does not report a mismatch.
    if (argument.currentSignature() != QLatin1String("a{oa{sa{sv}}}")) return std::nullopt;
    return qdbus_cast<ManagedObjects>(argument);
}

// A missing interface or property gives an invalid QVariant, which the callers read as no object,
// no mount points or false.
QVariant property(const InterfaceProperties& object, const char* interface, const char* name) {
    return object.value(QString::fromLatin1(interface)).value(QString::fromLatin1(name));
}

QDBusObjectPath objectProperty(const InterfaceProperties& object, const char* interface, const char* name) {
    const QVariant value = property(object, interface, name);
    return value.canConvert<QDBusObjectPath>() ? value.value<QDBusObjectPath>() : noObject;
}

// The file system's mount points, each without the NUL UDisks2 ends it with.
QList<QByteArray> mountPoints(const InterfaceProperties& object) {
    const QVariant value = property(object, filesystemInterface, "MountPoints");
    // A nested array inside a variant arrives still marshalled, as a QDBusArgument; a value
    // already converted is taken as it is.
    QList<QByteArray> points = value.metaType() == QMetaType::fromType<QDBusArgument>()
                                   ? qdbus_cast<QList<QByteArray>>(value.value<QDBusArgument>())
                                   : value.value<QList<QByteArray>>();
    for (QByteArray& point : points) {
        if (point.endsWith('\0')) point.chop(1);
    }
    return points;
}

bool hasInterface(const InterfaceProperties& object, const char* interface) {
    return object.contains(QString::fromLatin1(interface));
}

bool isMounted(const InterfaceProperties& object) {
    return hasInterface(object, filesystemInterface) && !mountPoints(object).isEmpty();
}

}  // namespace

UDisksEject::UDisksEject(QDBusConnection bus, int callTimeoutMs) : bus_(std::move(bus)), callTimeoutMs_(callTimeoutMs) {
    registerTypes();
}

bool UDisksEject::ejectVolumeAt(const std::string& path) const {
    if (!bus_.isConnected()) return false;
    const auto objects = managedObjects(bus_);
    if (!objects) return false;

    const QByteArray wanted = QByteArray::fromStdString(path);
    QDBusObjectPath volume = noObject;
    for (auto object = objects->begin(); object != objects->end(); ++object) {
        // The bytes must match exactly: "/media/stick/" does not find a volume mounted at
        // "/media/stick".
        if (mountPoints(object.value()).contains(wanted)) {
            volume = object.key();
            break;
        }
    }
    if (volume == noObject) return false;

    // An unlocked encrypted partition's file system sits on a cleartext device without a drive;
    // the drive is the encrypted partition's.
    QDBusObjectPath drive = objectProperty(objects->value(volume), blockInterface, "Drive");
    const QDBusObjectPath backing = objectProperty(objects->value(volume), blockInterface, "CryptoBackingDevice");
    if (drive == noObject && backing != noObject) drive = objectProperty(objects->value(backing), blockInterface, "Drive");
    if (drive == noObject || !objects->contains(drive)) return false;

    QList<QDBusObjectPath> driveBlocks;
    for (auto object = objects->begin(); object != objects->end(); ++object) {
        // Collects the drive's own block devices, such as the disk and its partitions. Cleartext
        // devices name no drive, so the next loop finds them through their backing device.
        if (objectProperty(object.value(), blockInterface, "Drive") == drive) driveBlocks.append(object.key());
    }
    // The file systems inside the drive's unlocked partitions first, then those partitions locked.
    for (auto object = objects->begin(); object != objects->end(); ++object) {
        const QDBusObjectPath cleartextOf = objectProperty(object.value(), blockInterface, "CryptoBackingDevice");
        if (cleartextOf == noObject || !driveBlocks.contains(cleartextOf)) continue;
        if (isMounted(object.value()) && !call(object.key(), filesystemInterface, "Unmount")) return false;
        // Locking comes after the unmount, since a cleartext device in use cannot be locked. It
        // happens even when nothing inside was mounted.
        if (hasInterface(objects->value(cleartextOf), encryptedInterface) &&
            !call(cleartextOf, encryptedInterface, "Lock")) {
            return false;
        }
    }
    for (const QDBusObjectPath& block : driveBlocks) {
        if (isMounted(objects->value(block)) && !call(block, filesystemInterface, "Unmount")) return false;
    }

    const InterfaceProperties& driveObject = objects->value(drive);
    // Eject has precedence, and its failure is final: PowerOff is not tried after it.
    if (property(driveObject, driveInterface, "Ejectable").toBool()) return call(drive, driveInterface, "Eject");
    if (property(driveObject, driveInterface, "CanPowerOff").toBool()) return call(drive, driveInterface, "PowerOff");
    // A fixed drive that can do neither: its file systems are unmounted, which is all there is.
    return true;
}

bool UDisksEject::call(const QDBusObjectPath& object, const char* interface, const char* method) const {
    QDBusMessage request = QDBusMessage::createMethodCall(QString::fromLatin1(service), object.path(),
                                                          QString::fromLatin1(interface), QString::fromLatin1(method));
    request << QVariantMap{{QString::fromLatin1(noUserInteraction), true}};
    // Besides the option for UDisks2, the message itself asks for no interactive authorisation.
    request.setInteractiveAuthorizationAllowed(false);
    const QDBusMessage reply = bus_.call(request, QDBus::Block, callTimeoutMs_);
    // A timeout also comes back as an error message, so it gives false like a refusal.
    return reply.type() == QDBusMessage::ReplyMessage;
}

}  // namespace velvane::platform
