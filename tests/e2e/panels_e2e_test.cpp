// The tray item in the panels people use: Xfce's panel (its StatusNotifierItem host and its
// XEmbed tray) and tint2 (XEmbed, square slots), dark and light, also across a panel restart.
#include "TrayTestSupport.h"
#include "VirtualDesktop.h"

#include "platform/desktop/StatusNotifierItem.h"

#include "support/desktop/PrivateSessionBus.h"
#include "support/ProcessEvents.h"

#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QRegularExpression>
#include <gtest/gtest.h>

namespace velvane::test {
namespace {

using namespace std::chrono_literals;

const char* nameOf(bool dark) { return dark ? "dark" : "light"; }

// Whether the panel still shows something right of `icon`: the clock, which sits at the panel's
// right end.
bool clockBeside(const VirtualDesktop& desktop, const QRect& icon) {
    const int right = desktop.screenSize().width();
    // QRect's right() is the last column inside the rectangle, so the strip to its right starts
    // one further on. On a 1280 pixel screen, an icon at x 1100 and 54 wide ends at 1153, and the
    // strip is 126 wide from 1154. An icon ending at 1260 or later leaves no room for a clock and
    // fails before anything is grabbed.
    if (icon.right() + 20 >= right) return false;
    const QImage rest = desktop.grab(QRect(icon.right() + 1, icon.top(), right - icon.right() - 1, icon.height()));
    return inkOf(rest) > 30;
}

// Xfce's panel on its own bus; Velvane on that bus (StatusNotifierItem) or on one without a
// watcher (XEmbed).
class XfcePanelTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        // The bus is checked before the panel is made, because the panel is given its address. A
        // skip here also keeps the test body from running, so the bodies can use `desktop` without
        // a null check.
        if (!panelBus.isRunning()) GTEST_SKIP() << "no session bus: " << panelBus.failure();
        desktop = std::make_unique<VirtualDesktop>(
            PanelSetup{.kind = PanelSetup::xfce, .dark = GetParam(), .busAddress = panelBus.address()});
        if (!desktop->isRunning()) GTEST_SKIP() << "Xfce's panel did not start: " << desktop->failure();
    }

    // Members go in reverse order: the program ends first, then the desktop with its panel, and
    // the bus they may both be connected to last. Keep this order when adding members.
    PrivateSessionBus panelBus;
    // Held by pointer because the setup needs the running bus's address and the test parameter,
    // and is made only once the bus is known to run.
    std::unique_ptr<VirtualDesktop> desktop;
    VelvaneProcess velvane;
};

TEST_P(XfcePanelTest, XEmbedTrayShowsTheWideFiguresCentredAndReadableAlsoAfterARestart) {
    const bool dark = GetParam();
    PrivateSessionBus noWatcher;
    ASSERT_TRUE(noWatcher.isRunning()) << noWatcher.failure();
    velvane.start(desktop->display(), noWatcher.address());
    const IconCamera camera(*desktop, velvane);
    FigureReader reader;
    // Builds the condition for one panel style, so the same checks serve before and after the
    // style switch. `darkPanel` is captured by value because it is gone by the time the returned
    // lambda runs; the reader is captured by reference and must outlive it.
    auto wideAndReadable = [&](bool darkPanel) {
        return [&, darkPanel](const Shot& shot) {
            // With a height of 22, a bottom below 29 allows a top from 0 to 7: 7 + 22 - 1 = 28
            // passes, a top of 8 does not. The picture is examined only once the geometry fits.
            return shot.geometry.width() >= 54 && shot.geometry.height() == 22 && shot.geometry.top() >= 0 &&
                   shot.geometry.bottom() < 29 && figuresStandOut(shot.picture, darkPanel) && reader.readable(shot);
        };
    };
    const std::string panel = std::string("xfce-xembed-") + nameOf(dark);
    const auto first = camera.waitFor(panel, wideAndReadable(dark));
    ASSERT_TRUE(first);
    EXPECT_TRUE(clockBeside(*desktop, first->geometry)) << "the clock was pushed off the screen";
    expectFiguresFollowTheLoadAlsoAfterAnExpose(*desktop, camera, wideAndReadable(dark), panel);

    // The restarted panel may place the icon elsewhere, so the clock is looked for beside the
    // newly found geometry, not the first one.
    ASSERT_TRUE(desktop->restartTray()) << desktop->failure();
    const auto again = camera.waitFor(panel + "-after-restart", wideAndReadable(dark));
    ASSERT_TRUE(again);
    EXPECT_TRUE(clockBeside(*desktop, again->geometry));

    // The panel's style changes while the item is docked.
    ASSERT_TRUE(desktop->setDarkPanel(!dark));
    // The condition is now built for the opposite style; the dark case waits here under the name
    // "xfce-xembed-dark-switched-to-light".
    EXPECT_TRUE(camera.waitFor(panel + "-switched-to-" + nameOf(!dark), wideAndReadable(!dark)));
    EXPECT_TRUE(velvane.isRunning());
}

// The item as the watcher and a host see it on the bus.
struct PublishedItem {
    QString service;
    platform::StatusNotifierPixmaps pixmaps;
    QString label;
    platform::StatusNotifierToolTip toolTip;
};

// One property read with a plain Properties.Get call: no introspection of the remote object.
QVariant propertyOf(const QDBusConnection& bus, const QString& service, const QString& path, const QString& interface,
                    const QString& name) {
    QDBusMessage get = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    // Properties.Get takes the interface first, then the property's name; swapped, the call would
    // fail.
    get << interface << name;
    const QDBusReply<QDBusVariant> reply = bus.call(get);
    // An error reply becomes an invalid QVariant, which callers can test for or convert to an
    // empty value. On success the D-Bus variant wrapper is taken off, leaving the value itself.
    return reply.isValid() ? reply.value().variant() : QVariant();
}

// Takes the first matching entry in the watcher's list that answers for both its picture and its
// tooltip. With no watcher on the bus, the list converts from an invalid value to an empty one and
// the result is nullopt, so this can be polled while a panel starts or restarts.
std::optional<PublishedItem> publishedItem(QDBusConnection bus) {
    const QStringList items = propertyOf(bus, QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
                                         QStringLiteral("org.kde.StatusNotifierWatcher"),
                                         QStringLiteral("RegisteredStatusNotifierItems"))
                                  .toStringList();
    for (const QString& entry : items) {
        if (!entry.contains(QLatin1String("org.kde.StatusNotifierItem-"))) continue;
        PublishedItem item;
        // Keeps what stands before the first slash:
        // "org.kde.StatusNotifierItem-12-1/StatusNotifierItem" gives
        // "org.kde.StatusNotifierItem-12-1". An entry without a slash is kept whole.
        item.service = entry.section(u'/', 0, 0);
        auto get = [&](const char* name) {
            return propertyOf(bus, item.service, QStringLiteral("/StatusNotifierItem"), QStringLiteral("org.kde.StatusNotifierItem"),
                              QString::fromLatin1(name));
        };
        const QVariant pixmaps = get("IconPixmap");
        const QVariant toolTip = get("ToolTip");
        if (!pixmaps.isValid() || !toolTip.isValid()) continue;
        // QtDBus hands over structured values as a QDBusArgument still to be unpacked; the stream
        // operators for the platform types do that.
        qvariant_cast<QDBusArgument>(pixmaps) >> item.pixmaps;
        qvariant_cast<QDBusArgument>(toolTip) >> item.toolTip;
        // The label is not required here: if it cannot be read it is left empty, and the caller
        // decides whether to wait for it.
        item.label = get("XAyatanaLabel").toString();
        return item;
    }
    return std::nullopt;
}

TEST_P(XfcePanelTest, StatusNotifierHostShowsTheSquareFiguresWithLabelAndToolTipAlsoAfterARestart) {
    const bool dark = GetParam();
    QDBusConnection bus = panelBus.connect();
    velvane.start(desktop->display(), panelBus.address());

    std::optional<PublishedItem> item;
    // Being registered is not enough: the wait goes on until the item has both a label and
    // pictures, since the checks below read them.
    ASSERT_TRUE(processEventsUntil([&] {
        item = publishedItem(bus);
        return item && !item->label.isEmpty() && !item->pixmaps.isEmpty();
    })) << velvane.standardError().toStdString();
    // Accepts "7% 12.3G" and "100% 1T", but not a second decimal as in "7% 12.34G".
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{1,3}% \\d+(\\.\\d)?[GT]$")).match(item->label).hasMatch())
        << item->label.toStdString();
    // An assertion rather than an expectation, because both entries are indexed next.
    ASSERT_EQ(item->pixmaps.size(), 2) << "the square picture at 22 and 44 pixels";
    EXPECT_EQ(item->pixmaps[0].width, 22);
    EXPECT_EQ(item->pixmaps[0].height, 22);
    EXPECT_EQ(item->pixmaps[1].width, 44);
    EXPECT_TRUE(item->toolTip.description.contains(QLatin1String("CPU")) &&
                item->toolTip.description.contains(QLatin1String("RAM")))
        << item->toolTip.description.toStdString();
    EXPECT_FALSE(desktop->findTrayIcon("Velvane")) << "an XEmbed icon beside the StatusNotifierItem";

    // The host draws the picture in the tray plugin's window (the panel's only plugin of its
    // own process, the clock and the spacer are the panel's): figures that stand out from it.
    std::optional<QImage> drawn;
    auto showsFigures = [&](bool darkPanel) {
        // A missing window, or one outside 16 to 60 pixels wide, counts as not shown yet and
        // leaves `drawn` with the last picture taken.
        const auto tray = desktop->findTrayIcon("Wrapper-2.0");
        if (!tray || tray->geometry.width() < 16 || tray->geometry.width() > 60) return false;
        drawn = desktop->grab(tray->geometry);
        return figuresStandOut(*drawn, darkPanel);
    };
    const std::string panel = std::string("xfce-sni-") + nameOf(dark);
    // The result is kept so that the last picture is saved before a failed assertion ends the
    // test.
    const bool shown = processEventsUntil([&] { return showsFigures(dark); });
    if (drawn) saveShot(*drawn, panel.c_str());
    ASSERT_TRUE(shown) << "the host does not show readable figures";

    ASSERT_TRUE(desktop->restartTray()) << desktop->failure();
    // The bus outlives the panel, but the watcher on it goes with the panel, so the item is found
    // again only once it is in the new watcher's list.
    EXPECT_TRUE(processEventsUntil([&] {
        item = publishedItem(bus);
        return item.has_value();
    })) << "not registered again with the restarted panel's watcher";
    EXPECT_TRUE(processEventsUntil([&] { return showsFigures(dark); })) << "not shown again after the panel's restart";
    if (drawn) saveShot(*drawn, (panel + "-after-restart").c_str());

    // The panel restarts in the other style and publishes its new colours: the figures follow.
    ASSERT_TRUE(desktop->setDarkPanel(!dark));
    ASSERT_TRUE(desktop->restartTray()) << desktop->failure();
    const bool followed = processEventsUntil([&] { return showsFigures(!dark); });
    if (drawn) saveShot(*drawn, (panel + "-restarted-" + nameOf(!dark)).c_str());
    EXPECT_TRUE(followed) << "the figures kept the old panel's colours";
    EXPECT_TRUE(velvane.isRunning());
}

// The parameter's name ends each test's name, as in "/dark" and "/light", in place of an index.
INSTANTIATE_TEST_SUITE_P(DarkAndLight, XfcePanelTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& param) { return std::string(nameOf(param.param)); });

class Tint2PanelTest : public testing::TestWithParam<bool> {};

TEST_P(Tint2PanelTest, SquareSlotsShowTheStackedFiguresReadableAlsoAfterARestart) {
    const bool dark = GetParam();
    // This bus is for the program alone: the panel setup below is given no bus address. Being
    // declared first, it is also the last to go, after the program and the desktop.
    PrivateSessionBus bus;
    if (!bus.isRunning()) GTEST_SKIP() << "no session bus: " << bus.failure();
    VirtualDesktop desktop(PanelSetup{.kind = PanelSetup::tint2, .dark = dark});
    if (!desktop.isRunning()) GTEST_SKIP() << "tint2 did not start: " << desktop.failure();
    VelvaneProcess velvane;
    velvane.start(desktop.display(), bus.address());
    const IconCamera camera(desktop, velvane);
    FigureReader reader;
    auto squareAndReadable = [&](const Shot& shot) {
        // The slot must be exactly 22 by 22, where the test on Xfce's XEmbed tray asks for at
        // least 54 in width.
        return shot.geometry.width() == 22 && shot.geometry.height() == 22 && figuresStandOut(shot.picture, dark) &&
               reader.readable(shot);
    };
    const std::string panel = std::string("tint2-") + nameOf(dark);
    const auto first = camera.waitFor(panel, squareAndReadable);
    ASSERT_TRUE(first);
    EXPECT_TRUE(clockBeside(desktop, first->geometry));
    // The figure reader knows the stacked figures on tint2's dark panel at low loads only.
    if (!dark) expectFiguresFollowTheLoadAlsoAfterAnExpose(desktop, camera, squareAndReadable, panel);

    ASSERT_TRUE(desktop.restartTray()) << desktop.failure();
    EXPECT_TRUE(camera.waitFor(panel + "-after-restart", squareAndReadable));
    EXPECT_TRUE(velvane.isRunning());
}

INSTANTIATE_TEST_SUITE_P(DarkAndLight, Tint2PanelTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& param) { return std::string(nameOf(param.param)); });

}  // namespace
}  // namespace velvane::test
