/*
 * Checks ejecting through UDisks2 and the watching of mounts. The eject tests put a fake UDisks2
 * on a private bus and compare the ordered list of method calls it recorded. Since the eject
 * blocks while it waits for replies, it runs on a second thread while the test's thread serves the
 * fake. The mount tests parse a fixed table, then make a real mount inside a private namespace and
 * wait for the events.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QDeadlineTimer>
#include <QTemporaryDir>

#include <sched.h>
#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/desktop/DesktopWorkspace.h"
#include "platform/desktop/UDisks.h"
#include "support/desktop/PrivateSessionBus.h"

namespace velvane::platform {
namespace {

using udisks::InterfaceProperties;
using udisks::ManagedObjects;

// Parent path of the fake's objects; handleMessage strips it again to keep the recorded calls
// short.
const QString root = QStringLiteral("/org/freedesktop/UDisks2");
QDBusObjectPath object(const char* relative) { return QDBusObjectPath(root + "/" + QString::fromLatin1(relative)); }
// A D-Bus object path cannot be empty, so "/" is the value for "no such object".
const QDBusObjectPath none(QStringLiteral("/"));

// The default backing marks a block device that is not the unlocked side of an encrypted one.
QVariantMap block(const QDBusObjectPath& drive, const QDBusObjectPath& backing = none) {
    return {{"Drive", QVariant::fromValue(drive)}, {"CryptoBackingDevice", QVariant::fromValue(backing)}};
}
// UDisks2 sends mount points as byte arrays ending in NUL, so the terminator is added here and the
// code under test has to strip it.
QVariantMap filesystem(std::vector<QByteArray> points) {
    QList<QByteArray> terminated;
    for (QByteArray& point : points) terminated.append(point + QByteArray(1, '\0'));
    return {{"MountPoints", QVariant::fromValue(terminated)}};
}
QVariantMap drive(bool ejectable, bool canPowerOff) { return {{"Ejectable", ejectable}, {"CanPowerOff", canPowerOff}}; }

// UDisks2 as far as ejecting goes: the object manager's answer, and the methods it is asked to
// run, recorded with whether they forbade interactive authorisation. Methods named in `refused`
// answer with the error a busy device gives.
class FakeUDisks final : public QDBusVirtualObject {
public:
    ManagedObjects objects;
    // Each entry has the form "block_devices/sdb1 Filesystem.Unmount", with " (may prompt)" added
    // when the call left room for an authorisation dialog. The answer to GetManagedObjects is not
    // recorded.
    std::vector<std::string> calls;
    // Entries have the same form as in calls, but without the prompt suffix.
    std::set<std::string> refused;

    // Builds three drives. Stick can eject and holds a whole-disk device without a file system,
    // two mounted partitions and an unmounted one. Disk can power off but not eject. Fixed can do
    // neither and holds an encrypted partition, whose unlocked device is dm_2d0.
    FakeUDisks() {
        // The D-Bus types have to be registered before the object map can be marshalled into a
        // reply.
        udisks::registerTypes();
        const char* block = udisks::blockInterface;
        const char* fs = udisks::filesystemInterface;
        objects[object("drives/Stick")] = {{udisks::driveInterface, drive(true, true)}};
        // Qualified because the local variable block hides the function of that name.
        objects[object("block_devices/sdb")] = {{block, ::velvane::platform::block(object("drives/Stick"))}};
        objects[object("block_devices/sdb1")] = {{block, ::velvane::platform::block(object("drives/Stick"))},
                                                 {fs, filesystem({"/media/u/A"})}};
        // Two mount points on one file system: either must find the device, and one Unmount call
        // is expected for it.
        objects[object("block_devices/sdb2")] = {{block, ::velvane::platform::block(object("drives/Stick"))},
                                                 {fs, filesystem({"/media/u/B", "/media/u/B-again"})}};
        // Has a file system but no mount point, so no Unmount is expected for it.
        objects[object("block_devices/sdb3")] = {{block, ::velvane::platform::block(object("drives/Stick"))},
                                                 {fs, filesystem({})}};
        objects[object("drives/Disk")] = {{udisks::driveInterface, drive(false, true)}};
        objects[object("block_devices/sdc1")] = {{block, ::velvane::platform::block(object("drives/Disk"))},
                                                 {fs, filesystem({"/media/u/C"})}};
        objects[object("drives/Fixed")] = {{udisks::driveInterface, drive(false, false)}};
        objects[object("block_devices/sdd1")] = {{block, ::velvane::platform::block(object("drives/Fixed"))},
                                                 {udisks::encryptedInterface, {}}};
        // The unlocked device names no drive; the way back to the hardware is its backing device,
        // sdd1.
        objects[object("block_devices/dm_2d0")] = {{block, ::velvane::platform::block(none, object("block_devices/sdd1"))},
                                                   {fs, filesystem({"/media/u/Secret"})}};
    }

    QString introspect(const QString&) const override { return {}; }
    // Runs on the thread that turns the event loop of the serving connection. Returning true tells
    // Qt that the message has been answered.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (message.member() == QLatin1String("GetManagedObjects")) {
            connection.send(message.createReply(QVariant::fromValue(objects)));
            return true;
        }
        // Skips the root and the slash after it, so "/org/freedesktop/UDisks2/block_devices/sdb1"
        // becomes "block_devices/sdb1". The next line keeps the last part of the interface name,
        // such as "Filesystem".
        const QString relative = message.path().mid(root.size() + 1);
        const QString interface = message.interface().section(u'.', -1);
        const std::string call = (relative + " " + interface + "." + message.member()).toStdString();
        bool forbidsPrompt = false;
        // A sole argument is read as the options map; with any other argument count the call is
        // recorded as one that may prompt.
        if (message.arguments().size() == 1) {
            const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().front());
            forbidsPrompt = options.value(QString::fromLatin1(udisks::noUserInteraction)).toBool();
        }
        // Two things must both hold for a call to count as prompt-free: the option in the map is
        // true, and the message itself does not allow interactive authorisation.
        calls.push_back(call + (forbidsPrompt && !message.isInteractiveAuthorizationAllowed() ? "" : " (may prompt)"));
        // Looks up the bare call, without the suffix, so a refusal applies whether or not the call
        // may prompt.
        connection.send(refused.contains(call) ? message.createErrorReply(QStringLiteral("org.freedesktop.UDisks2.Error.DeviceBusy"),
                                                                          QStringLiteral("Target is busy"))
                                               : message.createReply());
        return true;
    }
};

class UDisksEjectTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!bus.isRunning()) GTEST_SKIP() << bus.failure();
    }
    // Kept apart from SetUp so that a test can first try an eject with no service on the bus. A
    // failed assertion here returns from serve alone, not from the test that called it.
    void serve() {
        server = bus.connect();
        ASSERT_TRUE(server.registerService(QString::fromLatin1(udisks::service)));
        // SubPath sends calls for the root and for every path below it to the one fake.
        ASSERT_TRUE(server.registerVirtualObject(root, &fake, QDBusConnection::SubPath));
    }
    // The eject runs on a thread of its own, as on the background queue, while this thread serves.
    bool eject(const std::string& path, QDBusConnection client) {
        // The connection and the path are copied into the thread's function. If this thread
        // blocked here instead of serving, the eject would get no replies.
        auto done = std::async(std::launch::async, [client, path] { return UDisksEject(client, 10000).ejectVolumeAt(path); });
        const QDeadlineTimer deadline(20000);
        // The wait of one millisecond is also the pause between turns of the loop. After 20
        // seconds serving stops, but get() still waits for the eject to return.
        while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready && !deadline.hasExpired())
            QCoreApplication::processEvents();
        return done.get();
    }
    bool eject(const std::string& path) { return eject(path, bus.connect()); }

    test::PrivateSessionBus bus;
    QDBusConnection server{QString()};
    FakeUDisks fake;
};

TEST_F(UDisksEjectTest, EveryFileSystemOfTheDriveIsUnmountedThenTheDriveEjectedWithoutPrompts) {
    serve();
    EXPECT_TRUE(eject("/media/u/B-again"));
    // sdb2 is unmounted once despite its two mount points, and sdb and sdb3 get no call. The
    // missing suffixes show that none of the three calls may prompt.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"block_devices/sdb1 Filesystem.Unmount", "block_devices/sdb2 Filesystem.Unmount",
                                                    "drives/Stick Drive.Eject"}))
        << "found by its second mount point; the other drives are left alone";
}

TEST_F(UDisksEjectTest, ADriveThatCannotEjectIsPoweredOffAndAnEncryptedOneLockedAgain) {
    serve();
    EXPECT_TRUE(eject("/media/u/C"));
    EXPECT_TRUE(eject("/media/u/Secret"));
    // Both ejects add to the same list. Disk is not ejectable but can power off, so it gets
    // PowerOff. Secret leads from dm_2d0 to sdd1, which is locked; its drive can neither eject nor
    // power off and gets no call.
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"block_devices/sdc1 Filesystem.Unmount", "drives/Disk Drive.PowerOff",
                                                    "block_devices/dm_2d0 Filesystem.Unmount", "block_devices/sdd1 Encrypted.Lock"}));
}

TEST_F(UDisksEjectTest, ARefusedStepFailsTheEjectAndStopsThere) {
    serve();
    // The refusal hits the second unmount, so sdb1 has already been unmounted by then. No Eject
    // may follow while sdb2 is still in use.
    fake.refused = {"block_devices/sdb2 Filesystem.Unmount"};
    EXPECT_FALSE(eject("/media/u/A"));
    EXPECT_EQ(fake.calls, (std::vector<std::string>{"block_devices/sdb1 Filesystem.Unmount", "block_devices/sdb2 Filesystem.Unmount"}));
}

TEST_F(UDisksEjectTest, AnUnknownPathOrNoServiceFailsWithoutAnyCall) {
    EXPECT_FALSE(eject("/media/u/A")) << "no UDisks2 on the bus";
    EXPECT_FALSE(eject("/media/u/A", QDBusConnection(QStringLiteral("velvane-never-connected")))) << "no bus at all";
    serve();
    EXPECT_FALSE(eject("/media/u/Nope"));
    EXPECT_FALSE(eject("/media/u")) << "a path above a mount point is not it";
    // The last two ejects did reach the fake, but its object listing is not recorded, so an empty
    // list means no device was touched.
    EXPECT_TRUE(fake.calls.empty());
}

TEST(MountPoints, AreTheFifthFieldsWithTheirEscapesUndone) {
    // The doubled backslash puts \040 into the table, the octal escape for a space (4 * 8 = 32);
    // \134 is 64 + 24 + 4 = 92, a backslash. The last line has too few fields and has to be
    // dropped without losing the others.
    const std::string table =
        "22 1 8:2 / / rw,relatime shared:1 - ext4 /dev/sda2 rw\n"
        "40 22 8:17 / /media/u/My\\040Stick rw - vfat /dev/sdb1 rw\n"
        "41 22 8:18 / /media/u/back\\134slash rw - vfat /dev/sdb2 rw\n"
        "broken line\n";
    EXPECT_EQ(mountPointsOf(table), (std::set<std::string>{"/", "/media/u/My Stick", "/media/u/back\\slash"}));
}

// A mount and an unmount made by the test in a mount namespace of its own, so nothing outside
// the test process sees them.
TEST(MountTableWatch, TellsAMountAndAnUnmountAsTheyHappen) {
    if (::unshare(CLONE_NEWNS) != 0) GTEST_SKIP() << "no private mount namespace: " << std::strerror(errno);
    // A new namespace copies the old mounts along with their propagation, and shared ones would
    // pass the test's mount back out. This has to come before the first mount.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "mounts cannot be made private: " << std::strerror(errno);
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string point = folder.path().toStdString();

    // Built after the namespace change and before the mount, so that it watches the private table
    // and the tmpfs counts as a change to it. The connection is not a real one, which leaves the
    // workspace without UDisks2.
    DesktopWorkspace workspace(QDBusConnection(QStringLiteral("velvane-never-connected")));
    ASSERT_TRUE(workspace.isWatching());
    std::vector<std::string> events;
    const auto mounted = workspace.observeDidMount([&](const std::string& path) { events.push_back("mount " + path); });
    const auto unmounted = workspace.observeDidUnmount([&](const std::string& path) { events.push_back("unmount " + path); });
    // Returns quietly when time runs out; the comparison after each call reports what is missing.
    const auto waitFor = [&](std::size_t count) {
        const QDeadlineTimer deadline(5000);
        while (events.size() < count && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };

    if (::mount("velvane-test", point.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "a tmpfs cannot be mounted here: " << std::strerror(errno);
    // The mount has to be seen before the unmount is made: if both fell between two reads of the
    // table, the table would look unchanged and neither would be reported.
    waitFor(1);
    ASSERT_EQ(events, (std::vector<std::string>{"mount " + point}));
    ASSERT_EQ(::umount(point.c_str()), 0) << std::strerror(errno);
    waitFor(2);
    EXPECT_EQ(events, (std::vector<std::string>{"mount " + point, "unmount " + point}));

    // An eject without UDisks2 fails cleanly.
    EXPECT_FALSE(workspace.unmountAndEjectDevice(point));
}

}  // namespace
}  // namespace velvane::platform
