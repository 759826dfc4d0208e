/*
 * Polls a condition between rounds of Qt event handling, testing it before the deadline so that a
 * success at the last moment still counts.
 */
#include "support/ProcessEvents.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

namespace velvane::test {

bool processEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const QDeadlineTimer deadline(limit);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

}  // namespace velvane::test
