#pragma once

#include <map>
#include <string>

#include "model/ComponentState.h"
#include "model/Date.h"
#include "model/SystemSnapshot.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"

namespace velvane {

class PreferencesStore;

// When the application posts a local notification: when CPU load or memory pressure has been
// judged critical for three minutes (once per critical spell), when the boot volume's free space
// is at or below the user's threshold, and when the battery charge is at or below the user's
// threshold on battery (each of these two at most once a day while its condition lasts). Nothing
// is posted in the first 30 seconds after the rules were made, and a notification dropped then
// still counts as sent. The switches and thresholds are read from the preferences at each run;
// the state lives in memory only. Used from one thread at a time (the sampler's queue).
class NotificationRules {
public:
    static constexpr double launchGracePeriod = 30;
    static constexpr double sustainedLoadThreshold = 180;
    static constexpr double hardwareNotificationCooldown = 86400;

    // Everything must outlive the rules.
    NotificationRules(const platform::Clock& clock, const PreferencesStore& preferences,
                      platform::NotificationCenter& notificationCenter);

    // Every rule, in order, on a judged snapshot: the sustained-load rule for the CPU and for
    // memory (while switched on), then the low-storage and low-battery rules.
    void apply(const SystemSnapshot& judged);

    // The sustained-load rule for one key ("CPU" or "Memory").
    void checkSustainedLoad(ComponentState judged, const std::string& key, const std::string& body);
    // The low-storage rule, then the low-battery rule.
    void checkHardwareAlerts(const SystemSnapshot& judged);
    // Posts one notification unless the launch grace period holds; a failed delivery is printed.
    void sendNotification(const std::string& title, const std::string& body);

private:
    const platform::Clock& clock_;
    const PreferencesStore& preferences_;
    platform::NotificationCenter& notificationCenter_;

    Date appLaunchTime_;
    // Per key: when the current critical spell was first seen, and whether it was notified.
    std::map<std::string, Date> criticalStartTimes_;
    std::map<std::string, bool> hasNotifiedForSpike_;
    // The distant past means re-armed.
    Date lastStorageNotificationDate_ = distantPast();
    Date lastBatteryNotificationDate_ = distantPast();
};

}  // namespace velvane
