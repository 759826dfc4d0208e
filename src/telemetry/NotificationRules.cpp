/*
 * Turns judged snapshots into local notifications by remembering, between runs, when each
 * condition began or was last announced. A run passes CPU and memory verdicts through one shared
 * spell tracker, then compares boot-volume space and battery charge with the user's thresholds.
 * Each path ends in the same posting step, which may drop the message silently, so callers record
 * it as sent either way. Snapshots must arrive in time order, since elapsed time is measured by
 * the clock at each run.
 */
#include "telemetry/NotificationRules.h"

#include <cmath>
#include <utility>

#include "platform/Console.h"
#include "preferences/PreferencesStore.h"

namespace velvane {
namespace {

// A low-storage warning is re-armed once free space is this far above the threshold.
constexpr double storageRearmMarginGB = 5;

constexpr const char* cpuSustainedLoadBody =
    "The processor has been pinned at maximum capacity for over 3 minutes.";
constexpr const char* memorySustainedLoadBody =
    "Memory pressure has been critically high for over 3 minutes. Consider closing inactive apps.";

// A threshold as the notification texts write it: truncated toward zero, 0 when it is not a
// number or does not fit a 64-bit integer.
std::string integerText(double value) {
    constexpr double limit = 9223372036854775807.0;  // 2^63, the first value that does not fit
    // The upper bound is excluded but -2^63 is allowed, because it fits exactly; this test must
    // precede the cast, which is undefined for values out of range.
    if (!std::isfinite(value) || value >= limit || value < -limit) return "0";
    return std::to_string(static_cast<long long>(value));
}

}  // namespace

NotificationRules::NotificationRules(const platform::Clock& clock,
                                     const PreferencesStore& preferences,
                                     platform::NotificationCenter& notificationCenter)
    : clock_(clock),
      preferences_(preferences),
      notificationCenter_(notificationCenter),
      appLaunchTime_(clock.now()) {}

void NotificationRules::apply(const SystemSnapshot& judged) {
    if (preferences_.sustainedLoadNotificationsEnabled()) {
        checkSustainedLoad(judged.cpuState, "CPU", cpuSustainedLoadBody);
        checkSustainedLoad(judged.memoryState, "Memory", memorySustainedLoadBody);
    }
    checkHardwareAlerts(judged);
}

void NotificationRules::checkSustainedLoad(ComponentState judged, const std::string& key,
                                           const std::string& body) {
    const Date now = clock_.now();
    if (judged == ComponentState::normal) {
        // One normal verdict ends the spell, so the next critical one has to last the full three
        // minutes again.
        criticalStartTimes_.erase(key);
        hasNotifiedForSpike_[key] = false;
        return;
    }
    const auto start = criticalStartTimes_.find(key);
    // The first critical verdict only starts the count; a spell first seen at second 100 is
    // announced by the first run at second 280 or later.
    if (start == criticalStartTimes_.end()) {
        criticalStartTimes_[key] = now;
        hasNotifiedForSpike_[key] = false;
        return;
    }
    if (hasNotifiedForSpike_[key]) return;
    if (secondsBetween(start->second, now) >= sustainedLoadThreshold) {
        sendNotification(key + " Sustained Load", body);
        hasNotifiedForSpike_[key] = true;
    }
}

void NotificationRules::checkHardwareAlerts(const SystemSnapshot& judged) {
    const Date now = clock_.now();

    if (preferences_.storageAlertEnabled()) {
        // Without a boot volume the storage rule is skipped and its last date stays as it was.
        if (const DiskSnapshot* boot = bootVolume(judged.volumes)) {
            const double free = boot->availableForImportantUsage;
            const double threshold = preferences_.storageAlertThresholdGB();
            if (free <= threshold) {
                if (secondsBetween(lastStorageNotificationDate_, now) >=
                    hardwareNotificationCooldown) {
                    sendNotification("Storage Warning", "Your Mac has less than " +
                                                            integerText(threshold) +
                                                            " GB of free space remaining.");
                    lastStorageNotificationDate_ = now;
                }
            } else if (lastStorageNotificationDate_ != distantPast() &&
                       free > threshold + storageRearmMarginGB) {
                // Re-arming needs more than the margin: with a threshold of 20, a warning at 19 GB
                // is not repeated within a day if space rises to 24 and falls back, but rising to
                // 26 clears the date and the next fall warns at once.
                lastStorageNotificationDate_ = distantPast();
            }
        }
    }

    if (preferences_.batteryAlertEnabled()) {
        if (!judged.isOnBattery) {
            lastBatteryNotificationDate_ = distantPast();
            // This return leaves the whole method, so a rule added below the battery block would
            // not run on mains power.
            return;
        }
        const double threshold = preferences_.batteryAlertThresholdPct();
        if (threshold >= static_cast<double>(judged.batteryPercentage) &&
            secondsBetween(lastBatteryNotificationDate_, now) >= hardwareNotificationCooldown) {
            sendNotification("Battery Warning",
                             "Battery has dropped below " + integerText(threshold) + "%.");
            lastBatteryNotificationDate_ = now;
        }
    }
}

void NotificationRules::sendNotification(const std::string& title, const std::string& body) {
    // Exactly 30 seconds after construction is still inside the grace period, as the comparison is
    // strict.
    if (!(secondsBetween(appLaunchTime_, clock_.now()) > launchGracePeriod)) return;
    platform::NotificationRequest request;
    request.identifier = platform::makeNotificationIdentifier();
    request.title = title;
    request.body = body;
    request.defaultSound = true;
    request.triggerInterval = 1.0;
    request.repeats = false;
    // The callback captures nothing from the rules, so it stays valid even if they are gone when
    // delivery is reported.
    notificationCenter_.add(std::move(request), [](std::optional<std::string> error) {
        if (!error) return;
        platform::consoleLine("Velvane: Failed to deliver notification - " + *error);
    });
}

}  // namespace velvane
