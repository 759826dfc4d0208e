/*
 * Runs blocks on the thread of the Qt application object, which must exist first: plain posts as
 * queued calls, delayed ones as single-shot timers that delete themselves after firing or being
 * cancelled.
 */
#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include "ui/Task.h"

namespace velvane::ui {
namespace {

// Later turns of the Qt event loop of the main thread; delays on Qt's monotonic timers.
class QtTaskScheduler final : public TaskScheduler {
public:
    void post(std::function<void()> block) override {
        QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(block), Qt::QueuedConnection);
    }
    std::function<void()> postAfter(double seconds, std::function<void()> block) override {
        auto* timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, block = std::move(block)] {
            timer->deleteLater();
            block();
        });
        // Rounds to the nearest millisecond: 0.0126 s becomes 13.1, which the cast cuts to 13.
        timer->start(static_cast<int>(seconds * 1000.0 + 0.5));
        // The timer may have fired and gone before the caller cancels; the guard is null then and
        // cancelling does nothing.
        QPointer<QTimer> guard(timer);
        return [guard] {
            if (guard) guard->deleteLater(), guard->stop();
        };
    }
};

}  // namespace

TaskScheduler& mainTaskScheduler() {
    static QtTaskScheduler scheduler;
    return scheduler;
}

}  // namespace velvane::ui
