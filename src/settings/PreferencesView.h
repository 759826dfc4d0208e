#pragma once

#include <QString>

#include "platform/Dispatch.h"
#include "platform/LoginItem.h"
#include "platform/NotificationCenter.h"
#include "preferences/PreferencesStore.h"
#include "ui/UI.h"

namespace velvane {

// The services the settings form talks to, set in the environment by whoever hosts the form.
inline const ui::Key<platform::LoginItemService*> loginItemServiceKey{nullptr, "loginItemService"};
inline const ui::Key<platform::NotificationCenter*> notificationCenterKey{nullptr, "notificationCenter"};

// The settings form: eight rows over the shared preferences, 360 points wide and as tall as its
// content. Switches ask for notification permission as they are turned on and turn themselves off
// again when it is refused; the first row registers the application to start at login.
struct PreferencesView {
    static constexpr const char* kind = "PreferencesView";
    static constexpr ui::Color voltGreen = ui::Color::sRGB(0, 0.85, 0.45);

    PreferencesStore& prefs;

    ui::View body(ui::ComponentContext& context) const;

    std::vector<ui::View> settingsSectionRows(ui::ComponentContext& context) const;
    ui::View lowStorageRow() const;
    ui::View lowBatteryRow() const;

    // Registers or unregisters the login item; a failure writes one console line and no more.
    static void setLaunchAtLogin(platform::LoginItemService* service, bool enabled);
    // Asks for permission when a notification switch turns on; `revert` runs on `mainQueue` when
    // it is refused.
    static void requestNotificationPermissionIfNeeded(platform::NotificationCenter* center,
                                                      platform::DispatchQueue& mainQueue, bool oldValue,
                                                      bool newValue, std::function<void()> revert);

    // A stepper's figure: the value truncated to a whole number, 0 when it is not finite or too big.
    static QString wholeNumberText(double value);
};

}  // namespace velvane
