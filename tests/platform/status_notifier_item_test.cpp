/*
 * Runs a status notifier item against a fake watcher on a private D-Bus session bus and checks
 * what a desktop host would find: registration, properties, change signals and presses. The
 * fixture supplies the bus, a host connection and the list of presses, and makeItem() ties an item
 * to them. Calls and signals move only while this thread's event loop turns, so the tests wait
 * with processEventsUntil() for a condition. To show that something does not happen, they let the
 * loop run for a fixed time and then look.
 */
#include "platform/desktop/StatusNotifierItem.h"

#include "support/desktop/FakeStatusNotifierWatcher.h"
#include "support/desktop/PrivateSessionBus.h"
#include "support/ProcessEvents.h"

#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace velvane::platform {
namespace {

using namespace std::chrono_literals;
using test::FakeStatusNotifierWatcher;
using test::processEventsUntil;

// Counts the change signals a host hears from the item.
class SignalCounter : public QObject {
    Q_OBJECT

public:
    // Listens only to the given service, so signals from another item are not counted. The SLOT()
    // strings are looked up through the meta-object, which is why the class needs Q_OBJECT and the
    // moc file included at the end.
    SignalCounter(QDBusConnection bus, const QString& service) {
        const QString path = QStringLiteral("/StatusNotifierItem");
        const QString interface = QStringLiteral("org.kde.StatusNotifierItem");
        bus.connect(service, path, interface, QStringLiteral("NewIcon"), this, SLOT(newIcon()));
        bus.connect(service, path, interface, QStringLiteral("NewToolTip"), this, SLOT(newToolTip()));
        bus.connect(service, path, interface, QStringLiteral("XAyatanaNewLabel"), this,
                    SLOT(newLabel(QString, QString)));
    }
    int icons = 0;
    int toolTips = 0;
    int labels = 0;
    QString lastLabel;

public slots:
    void newIcon() { ++icons; }
    void newToolTip() { ++toolTips; }
    void newLabel(const QString& label, const QString&) {
        ++labels;
        lastLabel = label;
    }
};

// ARGB32 keeps an alpha channel, which the transparent picture in the pixel test depends on.
QImage filled(int size, QColor colour) {
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Builds content whose parts can be changed separately. The colour affects only the two pictures,
// while the label also feeds the tool tip: "52% 1.3G" is split at the space into "CPU 52%" and
// "RAM 1.3G".
StatusNotifierContent figures(const QString& label, QColor colour = Qt::white) {
    return {{filled(22, colour), filled(44, colour)},
            label,
            QStringLiteral("Velvane"),
            QStringLiteral("CPU ") + label.section(u' ', 0, 0) + QStringLiteral("\nRAM ") + label.section(u' ', 1, 1)};
}

class StatusNotifierItemTest : public testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp() keeps the test body from running, so the tests themselves need not
        // check the bus.
        if (!bus.isRunning()) GTEST_SKIP() << "no private D-Bus session bus: " << bus.failure();
    }

    std::unique_ptr<StatusNotifierItem> makeItem() {
        // The callback holds the fixture's this pointer, so an item must not outlive the fixture.
        // The tests keep it in a local variable, which goes first.
        auto item =
            std::make_unique<StatusNotifierItem>(bus.connect(), QStringLiteral("velvane"), QStringLiteral("Velvane"),
                                                 [this](QPoint place) { activations.push_back(place); });
        return item;
    }

    // A call as a host makes it; the item answers from this thread's event loop.
    QDBusMessage call(const StatusNotifierItem& item, const QString& interface, const QString& method,
                      const QVariantList& arguments) {
        QDBusMessage message = QDBusMessage::createMethodCall(item.serviceName(), QStringLiteral("/StatusNotifierItem"),
                                                              interface, method);
        message.setArguments(arguments);
        // The call must not block: the item answers on this same thread, and a blocking wait would
        // stop the loop that has to produce the reply.
        QDBusPendingCall pending = host.asyncCall(message);
        processEventsUntil([&] { return pending.isFinished(); });
        return pending.reply();
    }

    // Get returns its value wrapped in a QDBusVariant, which is removed here. Structured values
    // such as IconPixmap and ToolTip are still a QDBusArgument afterwards, and the caller unpacks
    // them with >>. An error or an empty reply gives an invalid QVariant, which reads as an empty
    // string or false.
    QVariant property(const StatusNotifierItem& item, const char* name) {
        const QDBusMessage reply = call(item, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                        {QStringLiteral("org.kde.StatusNotifierItem"), QString::fromLatin1(name)});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
        return qvariant_cast<QDBusVariant>(reply.arguments().first()).variant();
    }

    test::PrivateSessionBus bus;
    // Members are initialised before SetUp() can skip, so this line must itself allow for a bus
    // that is not running. bus has to stay declared above host because it is used here.
    QDBusConnection host = bus.isRunning() ? bus.connect() : QDBusConnection(QString());
    std::vector<QPoint> activations;
};

TEST_F(StatusNotifierItemTest, RegistersWithTheWatcherThatRunsOrComesLaterOrRestarts) {
    struct Case {
        const char* what;
        bool watcherFirst;
    };
    for (const Case c : {Case{"a watcher running before the item", true}, Case{"a watcher that starts later", false}}) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<FakeStatusNotifierWatcher> watcher;
        if (c.watcherFirst) watcher = std::make_unique<FakeStatusNotifierWatcher>(bus.connect());
        auto item = makeItem();
        if (!c.watcherFirst) {
            // The condition is never true, so the loop runs for the full 200 ms and gives the item
            // time to show itself wrongly.
            processEventsUntil([] { return false; }, 200ms);
            EXPECT_FALSE(item->isShown());
            watcher = std::make_unique<FakeStatusNotifierWatcher>(bus.connect());
        }
        ASSERT_TRUE(watcher->isRegistered());
        ASSERT_TRUE(processEventsUntil([&] { return item->isShown(); }));
        // Comparing the whole list also catches an item that registers twice.
        EXPECT_EQ(watcher->registeredItems(), QStringList{item->serviceName()});

        // The panel restarts: its watcher goes, and a new one takes the item again.
        watcher.reset();
        // The loss has to be noticed before the new watcher starts. Otherwise isShown() could
        // still be true from the first registration and the next wait would pass at once.
        ASSERT_TRUE(processEventsUntil([&] { return !item->isShown(); }));
        watcher = std::make_unique<FakeStatusNotifierWatcher>(bus.connect());
        ASSERT_TRUE(processEventsUntil([&] { return item->isShown(); }));
        EXPECT_EQ(watcher->registeredItems(), QStringList{item->serviceName()});
    }
}

TEST_F(StatusNotifierItemTest, NotShownWhereNoHostShowsItemsUntilOneComes) {
    FakeStatusNotifierWatcher watcher(bus.connect(), false);
    auto item = makeItem();
    // Waiting for the registration first makes the check below mean something: the item is known
    // to the watcher and remains unshown for want of a host alone.
    ASSERT_TRUE(processEventsUntil([&] { return watcher.registeredItems().size() == 1; }));
    processEventsUntil([] { return false; }, 200ms);
    EXPECT_FALSE(item->isShown());
    watcher.registerHost();
    EXPECT_TRUE(processEventsUntil([&] { return item->isShown(); }));
}

TEST_F(StatusNotifierItemTest, AWatcherThatRefusesLeavesTheItemUnshownAndSaysSo) {
    FakeStatusNotifierWatcher watcher(bus.connect());
    watcher.refuseRegistrations();
    auto item = makeItem();
    bool answered = false;
    // isShown() is false from the start, so waiting on it would prove nothing. The answered signal
    // marks the moment when the watcher's refusal has come back.
    QObject::connect(item.get(), &StatusNotifierItem::answered, [&] { answered = true; });
    ASSERT_TRUE(processEventsUntil([&] { return answered; }));
    EXPECT_FALSE(item->isShown());
}

TEST_F(StatusNotifierItemTest, AHostReadsThePicturesTheLabelAndTheToolTip) {
    FakeStatusNotifierWatcher watcher(bus.connect());
    auto item = makeItem();
    ASSERT_TRUE(processEventsUntil([&] { return item->isShown(); }));
    StatusNotifierContent content = figures(QStringLiteral("52% 1.3G"));
    QImage picture = filled(22, Qt::transparent);
    // Red, green and blue differ, so swapped channels would show: the pixel must arrive as FF, FF,
    // 80, 01. The neighbouring pixel stays transparent and must arrive as four zero bytes.
    picture.setPixel(0, 0, qRgba(0xFF, 0x80, 0x01, 0xFF));
    content.pictures[0] = picture;
    item->setContent(content);

    StatusNotifierPixmaps pixmaps;
    qvariant_cast<QDBusArgument>(property(*item, "IconPixmap")) >> pixmaps;
    ASSERT_EQ(pixmaps.size(), 2);
    EXPECT_EQ(pixmaps[0].width, 22);
    EXPECT_EQ(pixmaps[0].height, 22);
    EXPECT_EQ(pixmaps[1].width, 44);
    ASSERT_EQ(pixmaps[0].pixels.size(), 22 * 22 * 4);
    // ARGB in network byte order: alpha first.
    EXPECT_EQ(pixmaps[0].pixels.left(4), QByteArray("\xFF\xFF\x80\x01", 4));
    EXPECT_EQ(pixmaps[0].pixels.mid(4, 4), QByteArray(4, '\0'));

    EXPECT_EQ(property(*item, "XAyatanaLabel").toString(), QStringLiteral("52% 1.3G"));
    StatusNotifierToolTip toolTip;
    qvariant_cast<QDBusArgument>(property(*item, "ToolTip")) >> toolTip;
    EXPECT_EQ(toolTip.title, QStringLiteral("Velvane"));
    EXPECT_EQ(toolTip.description, QStringLiteral("CPU 52%\nRAM 1.3G"));
    EXPECT_EQ(property(*item, "Status").toString(), QStringLiteral("Active"));
    EXPECT_EQ(property(*item, "Id").toString(), QStringLiteral("velvane"));
    EXPECT_FALSE(property(*item, "ItemIsMenu").toBool());
}

TEST_F(StatusNotifierItemTest, HostsHearOnlyOfWhatChanged) {
    FakeStatusNotifierWatcher watcher(bus.connect());
    auto item = makeItem();
    ASSERT_TRUE(processEventsUntil([&] { return item->isShown(); }));
    // Connected before the first content is set, so that the first signals are counted; the wait
    // below then fixes the starting totals at one each.
    SignalCounter counter(host, item->serviceName());
    item->setContent(figures(QStringLiteral("52% 1.3G")));
    ASSERT_TRUE(processEventsUntil([&] { return counter.icons == 1 && counter.labels == 1 && counter.toolTips == 1; }));

    // The counts are running totals since the counter was connected, not signals per step. The
    // last step keeps the black pictures, so icons stays at 2 while the new label moves both
    // labels and toolTips to 2.
    struct Step {
        const char* what;
        StatusNotifierContent content;
        int icons;
        int labels;
        int toolTips;
    };
    const Step steps[] = {
        {"the same again", figures(QStringLiteral("52% 1.3G")), 1, 1, 1},
        {"a new picture alone", figures(QStringLiteral("52% 1.3G"), Qt::black), 2, 1, 1},
        {"new figures", figures(QStringLiteral("53% 1.3G"), Qt::black), 2, 2, 2},
    };
    for (const Step& step : steps) {
        item->setContent(step.content);
        // Signals that should not come are given the time to arrive.
        processEventsUntil([&] { return counter.icons > step.icons || counter.labels > step.labels; }, 300ms);
        EXPECT_EQ(counter.icons, step.icons) << step.what;
        EXPECT_EQ(counter.labels, step.labels) << step.what;
        EXPECT_EQ(counter.toolTips, step.toolTips) << step.what;
    }
    EXPECT_EQ(counter.lastLabel, QStringLiteral("53% 1.3G"));
}

TEST_F(StatusNotifierItemTest, APressGivesThePlaceTheHostTells) {
    FakeStatusNotifierWatcher watcher(bus.connect());
    auto item = makeItem();
    ASSERT_TRUE(processEventsUntil([&] { return item->isShown(); }));
    const QDBusMessage reply =
        call(*item, QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"), {1200, 14});
    ASSERT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    // The reply and the callback are awaited separately, so the test does not depend on which of
    // them comes first.
    ASSERT_TRUE(processEventsUntil([&] { return !activations.empty(); }));
    EXPECT_EQ(activations, std::vector<QPoint>{QPoint(1200, 14)});
}

}  // namespace
}  // namespace velvane::platform

#include "status_notifier_item_test.moc"
