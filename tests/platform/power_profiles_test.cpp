/*
 * Runs the reader of the active power profile against a fake daemon on a private bus, once for
 * each name the service is known by. The daemon answers property reads and announces changes,
 * while its name can leave the bus and come back. The reader picks all this up through the event
 * loop, so a test changes the daemon, turns the loop until the reader agrees, and then checks. The
 * process info built on top takes the profile while there is one and falls back to the machine's
 * own setting otherwise.
 */
#include "platform/desktop/PowerProfiles.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QObject>

#include "support/ProcessEvents.h"
#include "support/desktop/PrivateSessionBus.h"

namespace velvane::platform {
namespace {

using Service = PowerProfiles::Service;

// The power profiles daemon on the test's bus under one of its names, with an active profile
// the test switches as the user would in the desktop's power menu.
class FakeProfilesDaemon final : public QDBusVirtualObject {
public:
    FakeProfilesDaemon(QDBusConnection bus, const Service& service, QString profile)
        : bus_(bus), service_(service), profile_(std::move(profile)) {
        // The object is registered before the name is taken, so whoever sees the name appear can
        // read the profile at once.
        bus_.registerVirtualObject(QString::fromLatin1(service.path), this);
        join();
    }

    // The properties interface: Get of the active profile under the service's own interface.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QVariantList args = message.arguments();
        // Interface and property must both match, so a reader that asks under the wrong one of the
        // two service names gets an error and no profile.
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties") &&
            message.member() == QLatin1String("Get") && args.size() == 2 &&
            args[0].toString() == QLatin1String(service_.interface) &&
            args[1].toString() == QLatin1String(PowerProfiles::activeProfileProperty)) {
            // Get returns a variant by its D-Bus signature, hence the QDBusVariant around the
            // string.
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(profile_))));
        } else {
            // Other calls get an error reply, because true is returned for them as well and Qt
            // then sends no answer of its own; the caller would wait until its timeout.
            connection.send(message.createErrorReply(QDBusError::UnknownProperty, QStringLiteral("no such property")));
        }
        return true;
    }
    QString introspect(const QString&) const override { return {}; }


    // Joining and leaving move the name alone. The object and the connection stay, so the daemon
    // can return with its state kept.
    void join() { bus_.registerService(QString::fromLatin1(service_.name)); }
    void leave() { bus_.unregisterService(QString::fromLatin1(service_.name)); }

    // Switches the profile and announces it, the value itself in the signal or only its name.
    void publish(const QString& profile, bool valueInSignal = true, const char* interface = nullptr) {
        // Set before the signal goes out, because a reader told only the property's name comes
        // back with Get and must find the new value.
        profile_ = profile;
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(service_.path),
                                                         QStringLiteral("org.freedesktop.DBus.Properties"),
                                                         QStringLiteral("PropertiesChanged"));
        const QString property = QString::fromLatin1(PowerProfiles::activeProfileProperty);
        // The arguments are the interface, the changed values and the names of invalidated
        // properties. With the value in the signal, "balanced" travels in the map and the list is
        // empty; without it the map is empty and the list holds the property's name. A given
        // interface replaces the one in the signal only.
        signal << QString::fromLatin1(interface ? interface : service_.interface)
               << (valueInSignal ? QVariantMap{{property, profile}} : QVariantMap{})
               << (valueInSignal ? QStringList{} : QStringList{property});
        bus_.send(signal);
    }

private:
    QDBusConnection bus_;
    Service service_;
    QString profile_;
};

bool waitFor(const std::function<bool()>& done) { return test::processEventsUntil(done); }

// Turns the event loop for a while, for what must not happen.
void turnFor(int milliseconds) { test::processEventsUntil([] { return false; }, std::chrono::milliseconds(milliseconds)); }

class PowerProfilesTest : public testing::TestWithParam<Service> {
protected:
    void SetUp() override {
        if (!bus.isRunning()) GTEST_SKIP() << bus.failure();
    }
    test::PrivateSessionBus bus;
};

TEST_P(PowerProfilesTest, ReadsTheActiveProfileWithoutWaitingAndFollowsItsChanges) {
    FakeProfilesDaemon daemon(bus.connect(), GetParam(), QStringLiteral("power-saver"));
    PowerProfiles profiles(bus.connect());
    int changes = 0;
    // Connected before the event loop first turns, so the change from unknown to the first profile
    // is counted too.
    QObject::connect(&profiles, &PowerProfiles::changed, [&] { ++changes; });
    EXPECT_EQ(profiles.isPowerSaverActive(), std::nullopt) << "the constructor does not wait for the answer";

    ASSERT_TRUE(waitFor([&] { return profiles.isPowerSaverActive().has_value(); }));
    EXPECT_EQ(profiles.isPowerSaverActive(), true);

    daemon.publish(QStringLiteral("balanced"));
    // An empty optional is not equal to false, so this waits for a known profile other than
    // power-saver and not merely for a lost one.
    ASSERT_TRUE(waitFor([&] { return profiles.isPowerSaverActive() == false; }));
    daemon.publish(QStringLiteral("power-saver"), /*valueInSignal=*/false);
    ASSERT_TRUE(waitFor([&] { return profiles.isPowerSaverActive() == true; })) << "an invalidated profile is read again";

    // Another interface's properties on the same object are not the profile.
    daemon.publish(QStringLiteral("performance"), true, "org.freedesktop.UPower.PowerProfiles.Other");
    // That nothing happens can't be waited for, so the loop turns for a fixed time. The daemon
    // already holds "performance" here, so a reader that reacted to the foreign signal would
    // switch whether it took the value or read it again.
    turnFor(200);
    EXPECT_EQ(profiles.isPowerSaverActive(), true);
    daemon.publish(QStringLiteral("performance"));
    ASSERT_TRUE(waitFor([&] { return profiles.isPowerSaverActive() == false; }));
    // Unknown to power-saver, to balanced, back to power-saver and to performance make four; the
    // foreign interface adds none.
    EXPECT_EQ(changes, 4);
}

TEST_P(PowerProfilesTest, AServiceThatLeavesNoLongerCountsAndOneThatComesIsRead) {
    FakeProfilesDaemon daemon(bus.connect(), GetParam(), QStringLiteral("power-saver"));
    PowerProfiles profiles(bus.connect());
    InMemoryProcessInfo machine;
    // Works on the machine and the profiles themselves, as later changes to both show through it,
    // so they are declared first and outlive it.
    const PowerProfilesProcessInfo processInfo(machine, profiles);
    ASSERT_TRUE(waitFor([&] { return profiles.isPowerSaverActive().has_value(); }));
    EXPECT_TRUE(processInfo.isLowPowerModeEnabled()) << "the desktop's profile wins over the machine's";

    daemon.leave();
    ASSERT_TRUE(waitFor([&] { return !profiles.isPowerSaverActive().has_value(); }));
    EXPECT_FALSE(processInfo.isLowPowerModeEnabled()) << "without the service the machine's own setting holds";
    machine.lowPowerMode = true;
    EXPECT_TRUE(processInfo.isLowPowerModeEnabled());

    daemon.publish(QStringLiteral("balanced"));   // not announced while away
    daemon.join();
    ASSERT_TRUE(waitFor([&] { return profiles.isPowerSaverActive().has_value(); }));
    // The machine's low power mode is still on from above, so false can come only from the
    // "balanced" profile read after the return.
    EXPECT_FALSE(processInfo.isLowPowerModeEnabled()) << "the returning service's profile is read";
}

INSTANTIATE_TEST_SUITE_P(BothNames, PowerProfilesTest, testing::ValuesIn(PowerProfiles::services),
                         [](const testing::TestParamInfo<Service>& param) {
                             // Test names may hold only letters, digits and underscores and must
                             // differ, so the dotted service name can't be used as it is.
                             return std::string(param.param.name).find("hadess") != std::string::npos ? "Hadess" : "UPower";
                         });

TEST(PowerProfilesWithoutService, TheMachineDecidesAndNothingWaits) {
    test::PrivateSessionBus bus;
    if (!bus.isRunning()) GTEST_SKIP() << bus.failure();
    PowerProfiles profiles(bus.connect());
    // Gives a late answer or error time to arrive, so the empty result below is more than the
    // state before the first reply.
    turnFor(200);
    EXPECT_EQ(profiles.isPowerSaverActive(), std::nullopt);

    InMemoryProcessInfo machine;
    machine.thermal = 2;
    machine.uptime = 42;
    const PowerProfilesProcessInfo processInfo(machine, profiles);
    // Both settings are tried, since a fixed answer would pass with one of them.
    for (bool lowPower : {false, true}) {
        machine.lowPowerMode = lowPower;
        EXPECT_EQ(processInfo.isLowPowerModeEnabled(), lowPower);
    }
    EXPECT_EQ(processInfo.thermalState(), 2u);
    EXPECT_EQ(processInfo.systemUptime(), 42);

    // A name that was never connected gives a QDBusConnection that is not connected; the reader
    // must accept it and stay without a profile.
    PowerProfiles disconnected(QDBusConnection(QStringLiteral("no such connection")));
    EXPECT_EQ(disconnected.isPowerSaverActive(), std::nullopt);
}

}  // namespace
}  // namespace velvane::platform
