/*
 * Runs ColorSchemePortal against a fake settings portal on a private session bus, so the user's
 * own desktop is not asked. Both ends live on the test's thread: calls, replies and signals move
 * while waitFor turns the event loop. The portal first reads the published scheme, then follows
 * SettingChanged signals, and the fake counts the reads to show that the signals cause no further
 * ones.
 */
#include "platform/desktop/ColorSchemePortal.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QObject>

#include "support/desktop/PrivateSessionBus.h"

namespace velvane::platform {
namespace {

// The settings portal of a desktop, on the test's bus, publishing one colour scheme.
class FakeSettingsPortal final : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")

public:
    // Registers the object before the service name, so a client that sees the name can already
    // reach the object. ExportAllSlots is what makes Read callable over the bus, under the
    // interface named in Q_CLASSINFO.
    explicit FakeSettingsPortal(QDBusConnection bus, uint scheme) : bus_(bus), scheme_(scheme) {
        bus_.registerObject(ColorSchemePortal::path, this, QDBusConnection::ExportAllSlots);
        bus_.registerService(ColorSchemePortal::service);
    }

    // Changes the scheme and tells the bus, as the desktop does when the user switches.
    void publish(const QString& settingsNamespace, const QString& key, uint scheme) {
        // The new value travels in the signal alone; Read goes on answering with the constructor's
        // scheme. A portal that follows the change must therefore have taken it from the signal.
        QDBusMessage signal = QDBusMessage::createSignal(ColorSchemePortal::path, ColorSchemePortal::interface,
                                                         QStringLiteral("SettingChanged"));
        // Here the value is wrapped in one variant, while Read answers with two, so the portal has
        // to unwrap both forms.
        signal << settingsNamespace << key << QVariant::fromValue(QDBusVariant(scheme));
        bus_.send(signal);
    }

    // Counts each Read, including those for other settings.
    int reads = 0;

public slots:
    // Older portals answer Read with the value wrapped twice.
    QDBusVariant Read(const QString& settingsNamespace, const QString& key) {
        ++reads;
        // A request for another setting gets an empty variant instead of the scheme.
        if (settingsNamespace != ColorSchemePortal::settingsNamespace || key != ColorSchemePortal::key) return {};
        return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme_)));
    }

private:
    QDBusConnection bus_;
    uint scheme_;
};

// Turns the event loop until `done` holds or two seconds have passed.
template <class Done>
bool waitFor(Done done) {
    const QDeadlineTimer deadline(2000);
    while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asks once more after the loop, so a condition met during the last turn before the deadline
    // still counts.
    return done();
}

class ColorSchemePortalTest : public testing::Test {
protected:
    void SetUp() override {
        // Where the private bus could not be started, the tests are skipped with its reason
        // instead of failing.
        if (!bus.isRunning()) GTEST_SKIP() << bus.failure();
    }
    test::PrivateSessionBus bus;
};

TEST_F(ColorSchemePortalTest, ReadsThePublishedSchemeOnceAndFollowsItsChanges) {
    FakeSettingsPortal desktop(bus.connect(), 1);
    // Kept in a variable because the test later makes a blocking call on the portal's own
    // connection.
    QDBusConnection listener = bus.connect();
    ColorSchemePortal portal(listener);
    int changes = 0;
    QObject::connect(&portal, &ColorSchemePortal::changed, [&] { ++changes; });
    // No event has been processed yet, so the reply to the read cannot have been delivered.
    EXPECT_EQ(portal.appearance(), std::nullopt) << "nothing is waited for: the palette decides until the answer";

    ASSERT_TRUE(waitFor([&] { return portal.appearance().has_value(); }));
    EXPECT_EQ(portal.appearance(), Appearance::dark);
    EXPECT_EQ(changes, 1);
    // A call on the same connection returns after the bus has taken the signal subscription.
    ASSERT_TRUE(listener.interface()->isServiceRegistered(ColorSchemePortal::service));

    desktop.publish(ColorSchemePortal::settingsNamespace, ColorSchemePortal::key, 2);
    ASSERT_TRUE(waitFor([&] { return portal.appearance() == Appearance::light; }));
    // Neither of these two signals may count: one has a foreign namespace, the other a foreign
    // key, and both carry 1, which would turn the scheme dark again. The third signal acts as a
    // fence: messages from one sender arrive in order, so once 0 has taken effect the two before
    // it have been handled.
    desktop.publish(QStringLiteral("org.gnome.desktop.interface"), ColorSchemePortal::key, 1);
    desktop.publish(ColorSchemePortal::settingsNamespace, QStringLiteral("accent-color"), 1);
    desktop.publish(ColorSchemePortal::settingsNamespace, ColorSchemePortal::key, 0);
    ASSERT_TRUE(waitFor([&] { return !portal.appearance().has_value(); })) << "no preference: the palette decides";
    // The three changes are dark from the first read, then light, then no preference.
    EXPECT_EQ(changes, 3) << "other settings change nothing";
    EXPECT_EQ(desktop.reads, 1);
}

TEST_F(ColorSchemePortalTest, WithoutAPortalThereIsNoSchemeAndNothingWaits) {
    ColorSchemePortal portal(bus.connect());
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_EQ(portal.appearance(), std::nullopt);
    // A connection name that was not registered gives a disconnected QDBusConnection, so this
    // covers a desktop without a session bus.
    ColorSchemePortal disconnected(QDBusConnection(QStringLiteral("no such connection")));
    EXPECT_EQ(disconnected.appearance(), std::nullopt);
}

}  // namespace
}  // namespace velvane::platform

#include "color_scheme_portal_test.moc"
