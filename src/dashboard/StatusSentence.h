#pragma once
// The dashboard's status line: one plain sentence on how the machine is doing, chosen by the first
// row of a fixed list that holds, and a debounce that lets a new sentence reach the screen only
// after it has held for three seconds, so a verdict that flips back and forth does not flicker.

#include <QString>

#include <functional>
#include <optional>

#include "model/ComponentState.h"
#include "model/SystemSnapshot.h"
#include "platform/Dispatch.h"
#include "ui/Task.h"

namespace velvane::dashboard {

// The sentences, in the order their rows are tried.
struct StatusSentenceTexts {
    static constexpr const char* initializing = "Initializing system telemetry...";
    static constexpr const char* thermalCritical =
        "Thermal limit reached. Performance is being throttled to protect hardware.";
    static constexpr const char* thermalSerious =
        "System temperature is elevated. Performance may be reduced to manage heat.";
    static constexpr const char* batteryLow = "Battery is running low. Connect to power to avoid interruption.";
    static constexpr const char* memoryCritical =
        "Critical memory exhaustion. System responsiveness is severely compromised.";
    static constexpr const char* resourceSaturation =
        "Critical resource saturation. Compute and Graphics are at maximum capacity.";
    static constexpr const char* processorCritical =
        "Critical processor load. Every available cycle is currently utilized.";
    static constexpr const char* lowPowerMode = "Low Power Mode is active. Conserving energy for extended use.";
    static constexpr const char* optimal = "System is operating optimally within comfortable parameters.";
};

// Seconds a new sentence must hold before it is shown.
inline constexpr double statusDebounceSeconds = 3.0;

// The sentence for the latest snapshot (absent before the first full sample), the sampler's
// overall verdict and Low Power Mode, which is asked only when nothing before it applies.
QString statusSentence(const std::optional<SystemSnapshot>& snapshot, ComponentState systemState,
                       const std::function<bool()>& isLowPowerModeEnabled);

// Cancels the wait in `debounceTask`, if any, and starts a new one on `queue` that hands
// `sentence` (the one that changed, captured now) to `adopt` after three seconds unless it is
// cancelled first. The handle stays in `debounceTask` until the next change.
void scheduleStatusDebounce(ui::TaskHandle& debounceTask, const QString& sentence,
                            std::function<void(const QString&)> adopt, platform::DispatchQueue& queue);

}  // namespace velvane::dashboard
