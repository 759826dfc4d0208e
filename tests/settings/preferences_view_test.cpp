#include <gtest/gtest.h>

#include <QCoreApplication>

#include <memory>
#include <string>

#include "support/LiveHost.h"
#include "platform/Dispatch.h"
#include "platform/LoginItem.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "preferences/PreferencesStore.h"
#include "settings/PreferencesView.h"

namespace velvane {
namespace {

using namespace ui;
using test::LiveHost;
using test::click;

// Clicks the middle of the first node found for the text. The fatal assertion returns from this
// helper alone, so after a missing text the calling test still runs on.
void click(LiveHost& live, const QString& text) {
    const RenderNode* node = live.tree().findText(text);
    ASSERT_NE(node, nullptr) << text.toStdString();
    click(live, node->frame.center());
}

// The form over a fresh defaults domain, with its services in memory and its deferred blocks on a
// queue the test drains.
struct Form {
    // Declared first because prefs is built over it, and members are constructed in the order they
    // are declared.
    platform::InMemoryUserDefaults defaults;
    PreferencesStore prefs{defaults};
    platform::InMemoryLoginItemService loginItem;
    platform::InMemoryNotificationCenter notifications;
    platform::ManualQueue mainQueue;
    // Declared last, so it is destroyed first: the view inside holds plain pointers to the
    // services and the queue above.
    std::unique_ptr<LiveHost> live;

    // Builds a new host, so state held by the view starts afresh while the store and the services
    // keep theirs. Stored values and service states that the form reads as it appears must be set
    // before this call.
    void show() {
        live = std::make_unique<LiveHost>(View(PreferencesView{prefs})
                                              .environment(loginItemServiceKey, static_cast<platform::LoginItemService*>(&loginItem))
                                              .environment(notificationCenterKey, static_cast<platform::NotificationCenter*>(&notifications))
                                              .environment(mainQueueKey, static_cast<platform::DispatchQueue*>(&mainQueue)));
        settle();
    }
    // A drained block can change what the view shows, and updating the view can queue another
    // block, so the two steps alternate. Three rounds let such a chain through and still end if
    // blocks keep coming. Needs a host, so show() comes first.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            mainQueue.drain();
            live->settle();
        }
    }
    QRectF frame() const { return live->tree().root().frame; }
    bool shows(const char* text) const { return live->shows(QString::fromUtf8(text)); }
};

// The text must be in the tree, since the node is used without a check.
double lineHeightOf(const Form& form, const char* text) {
    return form.live->tree().findText(QString::fromUtf8(text))->text()->lineHeight;
}

TEST(PreferencesView, Is360PointsWideAndTheThresholdStepperJoinsItsOwnRow) {
    Form form;
    form.show();
    EXPECT_DOUBLE_EQ(form.frame().width(), 360);
    // Taken while the stepper is hidden, as the base for the growth check after the switch goes
    // on.
    const double height = form.frame().height();
    EXPECT_FALSE(form.shows("20 GB"));

    click(*form.live, QStringLiteral("Notify on Low Storage"));
    form.settle();
    EXPECT_TRUE(form.prefs.storageAlertEnabled());
    ASSERT_TRUE(form.shows("20 GB"));
    EXPECT_DOUBLE_EQ(form.frame().width(), 360);
    // Same row: the stepper's figure sits on the line of its label.
    const QRectF label = form.live->tree().findText(QStringLiteral("Notify on Low Storage"))->frame;
    const QRectF figure = form.live->tree().findText(QStringLiteral("20 GB"))->frame;
    // Centres less than one line height apart mean one row; a stepper on a line of its own would
    // sit at least a line lower.
    EXPECT_LT(std::abs(label.center().y() - figure.center().y()), lineHeightOf(form, "Notify on Low Storage"));
    EXPECT_LT(form.frame().height() - height, 2 * lineHeightOf(form, "Notify on Low Storage")) << "no row is added";

    // Off again: the stepper goes, the threshold stays stored and comes back with the switch.
    form.prefs.setStorageAlertThresholdGB(35);
    // This click turns the alert off with 35 already stored, so hiding the stepper must not reset
    // the figure.
    click(*form.live, QStringLiteral("Notify on Low Storage"));
    form.settle();
    EXPECT_FALSE(form.shows("35 GB"));
    // Written straight to the store, not by a click, so the form has to follow the store as well
    // as its own switch.
    form.prefs.setStorageAlertEnabled(true);
    form.settle();
    EXPECT_TRUE(form.shows("35 GB"));
}

// The two arrows of the stepper in the row whose figure reads `figure`: up above its centre line.
QPointF arrowOf(const Form& form, const QString& figure, bool up) {
    const RenderNode* text = form.live->tree().findText(figure);
    // A function that returns a value cannot use the fatal assertion, so it records the failure
    // and gives back the origin.
    EXPECT_NE(text, nullptr) << figure.toStdString();
    if (!text) return {};
    // The arrows follow the figure, 15 points wide, each half 11 points high, centred on its line.
    const QRectF f = text->frame;
    // Eight points of gap, then half of the 15 point width. With a figure ending at x 300 and
    // centred on y 100, up is (315.5, 94.5) and down is (315.5, 105.5), since y grows downwards.
    return {f.right() + 8 + 7.5, f.center().y() + (up ? -5.5 : 5.5)};
}

TEST(PreferencesView, StepperArrowsMoveTheThresholdInStepsInsideItsRangeAndNeverTheSwitch) {
    struct Case {
        const char* name;
        bool storage;
        double stored;
        bool up;
        double expected;
    };
    // The step is 5, added to the value as it stands: 22 goes to 27, not to 25. A stored value
    // outside the range counts as the nearest end before the step, so 1000 becomes 200 and then
    // 195, and -3 becomes 5 and then 10.
    const Case cases[] = {
        {"storage up", true, 20, true, 25},
        {"storage down", true, 20, false, 15},
        {"storage at its top", true, 200, true, 200},
        {"storage at its bottom", true, 10, false, 10},
        {"storage off the step", true, 22, true, 27},
        {"storage stored above its range", true, 1000, false, 195},
        {"battery stored below its range", false, -3, true, 10},
        {"battery up", false, 15, true, 20},
        {"battery at its top", false, 50, true, 50},
        {"battery at its bottom", false, 5, false, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Form form;
        if (c.storage) {
            form.prefs.setStorageAlertEnabled(true);
            form.prefs.setStorageAlertThresholdGB(c.stored);
        } else {
            form.prefs.setBatteryAlertEnabled(true);
            form.prefs.setBatteryAlertThresholdPct(c.stored);
        }
        // With permission granted, the alert that is on stays on; a refusal would turn it off and
        // spoil the switch check below.
        form.notifications.setAuthorizationStatus(platform::AuthorizationStatus::authorized);
        form.show();
        // Read back through the store instead of taken from the case, because for 1000 or -3 the
        // row shows the value brought into range, and the arrows are found by that text.
        const double shown = c.storage ? form.prefs.storageAlertThresholdGB() : form.prefs.batteryAlertThresholdPct();
        const QString figure = PreferencesView::wholeNumberText(shown) + (c.storage ? " GB" : "%");
        click(*form.live, arrowOf(form, figure, c.up));
        form.settle();
        EXPECT_DOUBLE_EQ(c.storage ? form.prefs.storageAlertThresholdGB() : form.prefs.batteryAlertThresholdPct(),
                         c.expected);
        // A tap on the row's label flips the switch, so a click that missed the arrow's own area
        // could show up here.
        EXPECT_TRUE(c.storage ? form.prefs.storageAlertEnabled() : form.prefs.batteryAlertEnabled())
            << "a click on an arrow leaves the row's switch alone";
    }
}

TEST(PreferencesView, AThresholdThatIsNoWholeNumberShowsAsZero) {
    // The fraction is cut off, not rounded: 19.99 gives 19, and -0.5 gives 0 without a sign. NaN,
    // infinity and 1e300 fit no integer type, and converting them would be undefined in C++, so
    // they must be caught beforehand and shown as 0.
    EXPECT_EQ(PreferencesView::wholeNumberText(20), "20");
    EXPECT_EQ(PreferencesView::wholeNumberText(19.99), "19");
    EXPECT_EQ(PreferencesView::wholeNumberText(-0.5), "0");
    EXPECT_EQ(PreferencesView::wholeNumberText(std::nan("")), "0");
    EXPECT_EQ(PreferencesView::wholeNumberText(HUGE_VAL), "0");
    EXPECT_EQ(PreferencesView::wholeNumberText(1e300), "0");
}

TEST(PreferencesView, ATapOnASwitchsLabelTogglesItsPreference) {
    Form form;
    form.show();
    // Fatal, because the two checks below read the wrong way round unless a fresh domain starts
    // with this preference on.
    ASSERT_TRUE(form.prefs.isSmartAutoExpandEnabled());
    click(*form.live, QStringLiteral("Smart Auto-Expand"));
    EXPECT_FALSE(form.prefs.isSmartAutoExpandEnabled());
    click(*form.live, QStringLiteral("Smart Auto-Expand"));
    EXPECT_TRUE(form.prefs.isSmartAutoExpandEnabled());
}

// The knob of the switch in the row of `label`: the circle on the label's line.
const RenderNode* knobOf(const Form& form, const char* label) {
    // The label must be in the tree. A circle within 4 points of its centre line counts as the
    // knob, which keeps out the knobs of neighbouring rows.
    const double line = form.live->tree().findText(QString::fromUtf8(label))->frame.center().y();
    for (const RenderNode* circle : form.live->tree().findAll("Circle"))
        if (std::abs(circle->frame.center().y() - line) < 4) return circle;
    return nullptr;
}

// Gives how far the knob is drawn from the middle of its track: 7 when on, -7 when off.
double knobShift(const Form& form, const char* label) {
    const RenderNode* knob = knobOf(form, label);
    EXPECT_NE(knob, nullptr);
    if (!knob) return 0;
    // The track is the capsule on the same line; the knob's drawn centre against the track's.
    for (const RenderNode* track : form.live->tree().findAll("Capsule"))
        if (track->frame.width() == 34) {
            // The frame is mapped through the tree's transform, so an offset applied while drawing
            // counts too. A track centred at x 300 with its knob drawn at 307 gives 7.
            if (std::abs(track->frame.center().y() - knob->frame.center().y()) < 4)
                return form.live->tree().transformTo(*knob).map(knob->frame.center()).x() - track->frame.center().x();
        }
    // Zero is a position the knob passes on its way, so the recorded failure is what tells a
    // missing track from a real reading.
    ADD_FAILURE() << "no track";
    return 0;
}

TEST(PreferencesView, ASwitchSlidesItsKnobUnderTheSpringWhenItsPreferenceChanges) {
    Form form;
    form.show();
    EXPECT_NEAR(knobShift(form, "Smart Auto-Expand"), 7, 1e-6);
    click(*form.live, QStringLiteral("Smart Auto-Expand"));
    EXPECT_FALSE(form.prefs.isSmartAutoExpandEnabled());
    // Early in the slide the knob must be between -6.5 and 6.5, clear of both ends. By 2.0 it must
    // rest at -7, with a wider tolerance than at the start because a spring nears its end
    // gradually.
    form.live->at(0.05);
    const double midway = knobShift(form, "Smart Auto-Expand");
    EXPECT_LT(midway, 7 - 0.5);
    EXPECT_GT(midway, -7 + 0.5) << "the knob is on its way, not there at once";
    form.live->at(2.0);
    EXPECT_NEAR(knobShift(form, "Smart Auto-Expand"), -7, 1e-3);
}

TEST(PreferencesView, PickersWriteTheirPreference) {
    Form form;
    form.show();
    click(*form.live, QStringLiteral("°F"));
    EXPECT_EQ(form.prefs.temperatureUnit(), TemperatureUnit::fahrenheit);
    // The segment's text and the stored value differ here: "Dynamic" stands for the mode named on.
    click(*form.live, QStringLiteral("Dynamic"));
    EXPECT_EQ(form.prefs.menuBarIconMode(), MenuBarIconMode::on);
    click(*form.live, QStringLiteral("Concise"));
    EXPECT_EQ(form.prefs.insightVerbosity(), InsightVerbosity::concise);
}

TEST(PreferencesView, NotificationSwitchesAskForPermissionOnceAndTurnOffWhenRefused) {
    struct Case {
        const char* name;
        platform::AuthorizationStatus status;
        bool grants;
        std::size_t expectedRequests;
        bool staysOn;
    };
    // The answer matters only where a request is made. An earlier denial leads to no request, so
    // no refusal comes back and the preference stays on; a refusal given now turns it off.
    const Case cases[] = {
        {"never asked, granted", platform::AuthorizationStatus::notDetermined, true, 1, true},
        {"never asked, refused", platform::AuthorizationStatus::notDetermined, false, 1, false},
        {"already granted", platform::AuthorizationStatus::authorized, true, 0, true},
        {"already denied", platform::AuthorizationStatus::denied, false, 0, true},
    };
    const struct {
        const char* label;
        // A pointer to the getter lets one loop check three different preferences.
        bool (PreferencesStore::*read)() const;
    } rows[] = {
        {"Enable Sustained load Notifications", &PreferencesStore::sustainedLoadNotificationsEnabled},
        {"Notify on Low Storage", &PreferencesStore::storageAlertEnabled},
        {"Notify on Low Battery", &PreferencesStore::batteryAlertEnabled},
    };
    for (const auto& row : rows) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(row.label) + ", " + c.name);
            // Built anew for each pair of row and case, so requests from one run are not counted
            // in the next.
            Form form;
            form.notifications.setAuthorizationStatus(c.status);
            form.notifications.setAuthorizationAnswer(c.grants);
            form.show();
            click(*form.live, QString::fromUtf8(row.label));
            form.settle();
            EXPECT_EQ((form.prefs.*row.read)(), c.staysOn);
            // The revert is a change too: it must not ask a second time.
            EXPECT_EQ(form.notifications.authorizationRequests().size(), c.expectedRequests);
            if (c.expectedRequests) {
                EXPECT_TRUE(form.notifications.authorizationRequests().front().alert);
                EXPECT_TRUE(form.notifications.authorizationRequests().front().sound);
            }
        }
    }
}

TEST(PreferencesView, TurningANotificationSwitchOffAsksNothing) {
    Form form;
    // On before the form appears, so the click is a change to off. The empty list below also shows
    // that opening the form with an alert on asks nothing.
    form.prefs.setBatteryAlertEnabled(true);
    form.show();
    click(*form.live, QStringLiteral("Notify on Low Battery"));
    form.settle();
    EXPECT_FALSE(form.prefs.batteryAlertEnabled());
    EXPECT_TRUE(form.notifications.authorizationRequests().empty());
}

TEST(PreferencesView, TheLoginSwitchShowsTheRealStatusAndWritesTheErrorLineWhenAChangeFails) {
    Form form;
    // Must come before show(), when the form reads the status to set its switch.
    form.loginItem.setStatus(platform::LoginItemStatus::enabled);
    form.show();
    // Shown on: that change, like a user's, registers again.
    EXPECT_EQ(form.loginItem.registerCalls(), 1);

    form.loginItem.failWith("cannot write /x/velvane.desktop: Permission denied");
    // Capture begins after the form is up, so the exact comparison below sees what the failed
    // change wrote and nothing earlier.
    testing::internal::CaptureStderr();
    click(*form.live, QStringLiteral("Launch Velvane at login"));
    form.settle();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Launch at login error: cannot write /x/velvane.desktop: Permission denied\n");
    // One attempt was made and it failed, so the item is still registered.
    EXPECT_EQ(form.loginItem.unregisterCalls(), 1);
    EXPECT_EQ(form.loginItem.status(), platform::LoginItemStatus::enabled);

    // Shown anew, the switch shows what is really registered.
    form.loginItem.failWith("");
    form.loginItem.setStatus(platform::LoginItemStatus::notRegistered);
    // Drops the old form first; show() alone would build the new host while the old one was still
    // alive.
    form.live.reset();
    form.show();
    // Set again after showing, so that the registration checked below can only come from the
    // click. Had the switch come up on, the click would have unregistered instead.
    form.loginItem.setStatus(platform::LoginItemStatus::notRegistered);
    click(*form.live, QStringLiteral("Launch Velvane at login"));
    form.settle();
    EXPECT_EQ(form.loginItem.status(), platform::LoginItemStatus::enabled);
}

}  // namespace
}  // namespace velvane
