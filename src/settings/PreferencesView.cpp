/*
 * Builds the settings form and ties its controls to the shared PreferencesStore. `body` lays out
 * the title and dividers and takes the rows from `settingsSectionRows`, where the controls get
 * bindings that read and write the store directly, so there is no save step. The launch-at-login
 * switch is the exception: its value is view state, filled from the login item service as the row
 * appears. The three notification switches also report their changes to
 * `requestNotificationPermissionIfNeeded`, which may later write false back through the same
 * setter.
 */
#include "settings/PreferencesView.h"

#include <cmath>
#include <limits>
#include <string>

#include "platform/Console.h"
#include "settings/QuilSegmentedPicker.h"
#include "settings/QuilSwitchStyle.h"

namespace velvane {

using namespace ui;

namespace {

// Every text of the form.
struct Texts {
    const char* title = "Settings";
    const char* launchAtLogin = "Launch Velvane at login";
    const char* smartAutoExpand = "Smart Auto-Expand";
    const char* sustainedLoad = "Enable Sustained load Notifications";
    const char* lowStorage = "Notify on Low Storage";
    const char* lowBattery = "Notify on Low Battery";
    const char* temperatureUnit = "Temperature unit";
    const char* menuBarStyle = "Menu Bar Style";
    const char* insightVerbosity = "Insight Verbosity";
    const char* celsius = "°C";
    const char* fahrenheit = "°F";
    const char* dynamic = "Dynamic";
    const char* stats = "Stats";
    const char* concise = "Concise";
    const char* detailed = "Detailed";
    const char* gigabytes = " GB";
    const char* percent = "%";
    const char* loginError = "Launch at login error:";
};
constexpr Texts texts;

// Decodes as UTF-8 because the degree sign is outside ASCII: its two bytes read as Latin-1 would
// show as two characters.
QString text(const char* literal) { return QString::fromUtf8(literal); }

// Takes a whole view as the label, which lets the threshold rows put their stepper inside the
// switch's label. The style then draws the track to the right of it.
View switchRow(const View& label, Binding<bool> isOn) {
    return Toggle(label, std::move(isOn)).toggleStyle(QuilSwitchStyle{PreferencesView::voltGreen});
}

View switchRow(const char* label, Binding<bool> isOn) { return switchRow(Text(text(label)), std::move(isOn)); }

// T is named at the call, since the options arrive as a braced list from which it cannot be
// deduced. `itemWidth` is the width of one segment, not of the picker.
template <class T>
View pickerRow(const char* label, Binding<T> selection, std::vector<std::pair<QString, T>> options, double itemWidth) {
    return HStack({
        Text(text(label)).font(Font::body).foregroundStyle(ShapeStyle::primary),
        Spacer(),
        QuilSegmentedPicker<T>{std::move(selection), std::move(options), PreferencesView::voltGreen, itemWidth},
    });
}

// The row of a notification switch with a threshold: the label, and the stepper while it is on.
View thresholdRow(const char* label, bool isOn, Binding<double> threshold, PreferencesStore::ThresholdRange range,
                  const char* unit) {
    // An EmptyView stands in while the switch is off, so both branches give a View. The figure
    // shown is truncated, but the stepper works on the stored double: a threshold of 12.5 reads
    // "12 GB" and still steps from 12.5.
    const View stepper = isOn ? Stepper(Text(PreferencesView::wholeNumberText(threshold.get()) + text(unit)),
                                        threshold, {range.lowest, range.highest}, range.step)
                                    .font(Font::system(12, Weight::medium, FontDesign::monospaced))
                                    .frame({.width = 110, .alignment = Alignment::trailing})
                              : EmptyView();
    return HStack({Text(text(label)), Spacer(), stepper});
}

}  // namespace

View PreferencesView::body(ComponentContext& context) const {
    // The rows read the store while they are built, and a stepper exists only while its switch is
    // on, so the form has to follow the defaults to stay right after a change made here or
    // elsewhere.
    context.observe(prefs.userDefaults());
    // The padding is applied inside the fixed frame, so the rows get 360 - 2 * 24 = 312 points of
    // width.
    return VStack({.alignment = HorizontalAlignment::leading, .spacing = 8},
                  {
                      Text(text(texts.title)).font(Font::title2.weight(Weight::semibold)).foregroundStyle(ShapeStyle::primary),
                      Divider().opacity(0.3),
                      VStack({.alignment = HorizontalAlignment::leading, .spacing = 8}, settingsSectionRows(context))
                          .padding(Edge::bottom, 6),
                      Divider().opacity(0.3),
                  })
        .padding(24)
        .frame({.width = 360})
        .fixedSize(false, true);
}

// Builds the rows in the order they are shown. The closures made here keep references or pointers
// to the store, the services and the main queue, so all of these must outlive the form and any
// permission request still under way.
std::vector<View> PreferencesView::settingsSectionRows(ComponentContext& context) const {
    PreferencesStore& store = prefs;
    // Both keys default to null, so a host that sets no service still gets a working form: the
    // login switch then registers nothing, and notification switches turn on without asking.
    platform::LoginItemService* loginItem = context.environment().extensions.get(loginItemServiceKey);
    platform::NotificationCenter* center = context.environment().extensions.get(notificationCenterKey);
    platform::DispatchQueue& mainQueue = context.mainQueue();

    // Not kept in the preferences: the system's login item is the record, and this state only
    // mirrors it while the form is shown. It is false until the row appears.
    const State<bool> launchAtLogin = context.state(false);
    // Makes the change handler for one notification switch. `turnOff` is that switch's own store
    // setter, so a refusal reaches the right preference: for the battery row it ends in
    // `setBatteryAlertEnabled(false)`. That write is itself a change, but its new value is false,
    // so the permission function returns at once and no loop starts.
    auto askPermission = [center, &mainQueue](void (PreferencesStore::*turnOff)(bool), PreferencesStore& s) {
        return [center, &mainQueue, turnOff, &s](bool oldValue, bool newValue) {
            requestNotificationPermissionIfNeeded(center, mainQueue, oldValue, newValue, [&s, turnOff] { (s.*turnOff)(false); });
        };
    };

    // The values handed to `onChange` are those read in this build, and a change is seen by
    // comparing them with the next build's. Picker labels need not match the value names: the
    // segment "Dynamic" stores `MenuBarIconMode::on`.
    return {
        switchRow(texts.launchAtLogin, Binding<bool>::of(launchAtLogin))
            .onAppear([launchAtLogin, loginItem] {
                // The null test comes first, so without a service the switch shows off. Any status
                // other than `enabled` shows off as well.
                launchAtLogin.set(loginItem && loginItem->status() == platform::LoginItemStatus::enabled);
            })
            .onChange(launchAtLogin.get(), [loginItem](bool, bool enabled) { setLaunchAtLogin(loginItem, enabled); }),
        switchRow(texts.smartAutoExpand, Binding<bool>::of(store, &PreferencesStore::isSmartAutoExpandEnabled,
                                                           &PreferencesStore::setIsSmartAutoExpandEnabled)),
        switchRow(texts.sustainedLoad,
                  Binding<bool>::of(store, &PreferencesStore::sustainedLoadNotificationsEnabled,
                                    &PreferencesStore::setSustainedLoadNotificationsEnabled))
            .onChange(store.sustainedLoadNotificationsEnabled(),
                      askPermission(&PreferencesStore::setSustainedLoadNotificationsEnabled, store)),
        switchRow(lowStorageRow(), Binding<bool>::of(store, &PreferencesStore::storageAlertEnabled,
                                                     &PreferencesStore::setStorageAlertEnabled))
            .onChange(store.storageAlertEnabled(), askPermission(&PreferencesStore::setStorageAlertEnabled, store)),
        switchRow(lowBatteryRow(), Binding<bool>::of(store, &PreferencesStore::batteryAlertEnabled,
                                                     &PreferencesStore::setBatteryAlertEnabled))
            .onChange(store.batteryAlertEnabled(), askPermission(&PreferencesStore::setBatteryAlertEnabled, store)),
        pickerRow<TemperatureUnit>(texts.temperatureUnit,
                                   Binding<TemperatureUnit>::of(store, &PreferencesStore::temperatureUnit,
                                                                &PreferencesStore::setTemperatureUnit),
                                   {{text(texts.celsius), TemperatureUnit::celsius},
                                    {text(texts.fahrenheit), TemperatureUnit::fahrenheit}},
                                   30),
        pickerRow<MenuBarIconMode>(texts.menuBarStyle,
                                   Binding<MenuBarIconMode>::of(store, &PreferencesStore::menuBarIconMode,
                                                                &PreferencesStore::setMenuBarIconMode),
                                   {{text(texts.dynamic), MenuBarIconMode::on}, {text(texts.stats), MenuBarIconMode::stats}},
                                   60),
        pickerRow<InsightVerbosity>(texts.insightVerbosity,
                                    Binding<InsightVerbosity>::of(store, &PreferencesStore::insightVerbosity,
                                                                  &PreferencesStore::setInsightVerbosity),
                                    {{text(texts.concise), InsightVerbosity::concise},
                                     {text(texts.detailed), InsightVerbosity::detailed}},
                                    60),
    };
}

// The stepper is included by the stored flag, not by the switch's drawing, so a flag set back to
// false after a refusal takes the stepper away too. The threshold itself is left untouched.
View PreferencesView::lowStorageRow() const {
    return thresholdRow(texts.lowStorage, prefs.storageAlertEnabled(),
                        Binding<double>::of(prefs, &PreferencesStore::storageAlertThresholdGB,
                                            &PreferencesStore::setStorageAlertThresholdGB),
                        PreferencesStore::storageAlertThresholdRangeGB, texts.gigabytes);
}

View PreferencesView::lowBatteryRow() const {
    return thresholdRow(texts.lowBattery, prefs.batteryAlertEnabled(),
                        Binding<double>::of(prefs, &PreferencesStore::batteryAlertThresholdPct,
                                            &PreferencesStore::setBatteryAlertThresholdPct),
                        PreferencesStore::batteryAlertThresholdRangePct, texts.percent);
}

// Catches only LoginItemError; another exception type would pass through to the change handler.
// The switch's state is not touched here on either path.
void PreferencesView::setLaunchAtLogin(platform::LoginItemService* service, bool enabled) {
    if (!service) return;
    try {
        if (enabled) {
            service->registerItem();
        } else {
            service->unregisterItem();
        }
    } catch (const platform::LoginItemError& error) {
        platform::consoleLine(std::string(texts.loginError) + ' ' + error.what());
    }
}

// Asks in two steps: first the current status, then, only if the user has never been asked, the
// request itself. `revert` is called for a refusal of that request and in no other case. The old
// value is ignored, as the new one alone decides.
void PreferencesView::requestNotificationPermissionIfNeeded(platform::NotificationCenter* center,
                                                            platform::DispatchQueue& mainQueue, bool,
                                                            bool newValue, std::function<void()> revert) {
    // Turning a switch off needs no permission. This is also where the change caused by `revert`
    // stops.
    if (!newValue || !center) return;
    // The callbacks may run after this function has returned, so they hold a plain pointer to the
    // queue and their own copy of `revert` instead of referring to the parameters.
    platform::DispatchQueue* queue = &mainQueue;
    center->getAuthorizationStatus([center, queue, revert = std::move(revert)](platform::AuthorizationStatus status) {
        // A status that is already decided ends here, with no request and the switch left as it
        // is.
        if (status != platform::AuthorizationStatus::notDetermined) return;
        center->requestAuthorization({.alert = true, .sound = true},
                                     [queue, revert](bool granted, const std::optional<std::string>&) {
                                         // `revert` writes to the store, so it is queued on the
                                         // main queue instead of being run inside the completion,
                                         // whatever thread that arrives on.
                                         if (!granted) queue->async(revert);
                                     });
    });
}

QString PreferencesView::wholeNumberText(double value) {
    // Within this range the truncated value fits a 64-bit integer.
    constexpr double limit = 9.2e18;
    // The range is tested before the cast, because converting a NaN, an infinity or a double too
    // large for the integer is undefined. Truncation goes towards zero: 19.9 gives "19" and -0.5
    // gives "0".
    const long long whole = std::isfinite(value) && std::fabs(value) < limit ? static_cast<long long>(value) : 0;
    return QString::number(whole);
}

}  // namespace velvane
