/*
 * Hands frames to listeners, driven by a timer for the display or by explicit calls in tests. Both
 * clocks follow one protocol: requestFrame sets wanted_, a frame clears it, and a listener that
 * needs another frame asks again while it is being called. A subscription refers back to its
 * clock, so the clock must outlive it.
 */
#include "ui/FrameClock.h"

#include <QGuiApplication>
#include <QScreen>

#include <chrono>
#include <cmath>
#include <vector>

namespace velvane::ui {

std::unique_ptr<FrameClock::Subscription> FrameClock::subscribe(Listener listener) {
    const int id = nextId_++;
    listeners_.emplace(id, std::move(listener));
    return std::make_unique<Subscription>(*this, id);
}

void FrameClock::deliverFrame(double time) {
    // A listener may subscribe or unsubscribe others while it runs; call those present now.
    std::vector<int> ids;
    ids.reserve(listeners_.size());
    for (const auto& [id, listener] : listeners_) ids.push_back(id);
    for (int id : ids) {
        // Looked up again because an earlier listener may have dropped this one; ids are not
        // reused, so a newcomer cannot be mistaken for it.
        const auto it = listeners_.find(id);
        if (it != listeners_.end()) it->second(time);
    }
}

namespace {

double primaryScreenRate() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double rate = screen ? screen->refreshRate() : 0.0;
    // No screen or a rate below 1 gives 60, which keeps the interval's divisor well above zero.
    return rate >= 1.0 ? rate : 60.0;
}

}  // namespace

DisplayFrameClock::DisplayFrameClock() : framesPerSecond_(primaryScreenRate()) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(static_cast<int>(std::lround(1000.0 / framesPerSecond_)));
    QObject::connect(&timer_, &QTimer::timeout, [this] { tick(); });
}

double DisplayFrameClock::now() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void DisplayFrameClock::requestFrame() {
    wanted_ = true;
    // A running timer is left alone, since starting it again would put off the pending frame.
    if (!timer_.isActive()) timer_.start();
}

void DisplayFrameClock::tick() {
    // Cleared before delivery: clearing it afterwards would lose the listeners' new requests and
    // stop the timer.
    wanted_ = false;
    deliverFrame(now());
    if (!wanted_) timer_.stop();
}

FrameClock& displayFrameClock() {
    static DisplayFrameClock clock;
    return clock;
}

bool ManualFrameClock::advance(double seconds) {
    time_ += seconds;
    if (!wanted_) return false;
    wanted_ = false;
    deliverFrame(time_);
    return true;
}

int ManualFrameClock::run(double seconds, double interval) {
    int frames = 0;
    const double end = time_ + seconds;
    // The small tolerance absorbs rounding: from 0, run(0.3, 0.1) reaches 0.30000000000000004 on
    // its third frame, which would otherwise be skipped.
    while (wanted_ && time_ + interval <= end + 1e-9) {
        advance(interval);
        ++frames;
    }
    if (time_ < end) time_ = end;
    return frames;
}

}  // namespace velvane::ui
