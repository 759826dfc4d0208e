/*
 * Picks the status line by trying a chain of tests in a fixed order, and delays its adoption with
 * a cancellable task. The two halves meet only in the caller, which passes a changed sentence to
 * the debounce and keeps the handle that links one change to the next.
 */
#include "dashboard/StatusSentence.h"

namespace velvane::dashboard {
namespace {

// The parameters are taken by value because the coroutine is still suspended after its starter
// returns; references could dangle across the sleep.
ui::Task adoptAfterDebounce(QString sentence, std::function<void(const QString&)> adopt) {
    co_await ui::Task::sleep(statusDebounceSeconds);
    // A cancelled wait ends early and changes nothing.
    if (ui::Task::isCancelled()) co_return;
    adopt(sentence);
}

}  // namespace

QString statusSentence(const std::optional<SystemSnapshot>& snapshot, ComponentState systemState,
                       const std::function<bool()>& isLowPowerModeEnabled) {
    using T = StatusSentenceTexts;
    const char* sentence = T::optimal;
    // The missing snapshot must be ruled out first, since the rows below dereference it. Order
    // also settles ties: serious heat with the battery at 10 percent gives the thermal sentence.
    if (!snapshot) sentence = T::initializing;
    else if (snapshot->thermalLevel == ThermalLevel::critical) sentence = T::thermalCritical;
    else if (snapshot->thermalLevel == ThermalLevel::serious) sentence = T::thermalSerious;
    else if (snapshot->isOnBattery && snapshot->batteryPercentage <= 15) sentence = T::batteryLow;
    else if (snapshot->memoryPressure >= 4) sentence = T::memoryCritical;
    else if (systemState == ComponentState::critical && snapshot->isGPUSaturated) sentence = T::resourceSaturation;
    else if (systemState == ComponentState::critical) sentence = T::processorCritical;
    else if (isLowPowerModeEnabled()) sentence = T::lowPowerMode;
    return QString::fromUtf8(sentence);
}

void scheduleStatusDebounce(ui::TaskHandle& debounceTask, const QString& sentence,
                            std::function<void(const QString&)> adopt, platform::DispatchQueue& queue) {
    // Cancelled before the handle is overwritten, because afterwards nothing here could reach the
    // old wait and stop it from adopting its older sentence.
    debounceTask.cancel();
    debounceTask = ui::startTask(adoptAfterDebounce(sentence, std::move(adopt)), queue);
}

}  // namespace velvane::dashboard
