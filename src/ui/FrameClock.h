#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>

namespace velvane::ui {

// The beat animations are drawn on. Whoever animates asks for the next frame; at each frame the
// clock calls its listeners with the frame's time and then stops unless one of them asked again,
// so it runs at the display's rate while something moves and sleeps when nothing does.
class FrameClock {
public:
    using Listener = std::function<void(double frameTime)>;

    virtual ~FrameClock() = default;

    // Seconds on a monotonic scale.
    virtual double now() const = 0;
    // Asks for one more frame.
    virtual void requestFrame() = 0;
    virtual bool isRunning() const = 0;

    // Listens until the returned handle is dropped.
    class Subscription;
    [[nodiscard]] std::unique_ptr<Subscription> subscribe(Listener listener);

protected:
    // Calls every listener for a frame at `time`.
    void deliverFrame(double time);

private:
    std::map<int, Listener> listeners_;
    int nextId_ = 0;
};

class FrameClock::Subscription {
public:
    Subscription(FrameClock& clock, int id) : clock_(clock), id_(id) {}
    ~Subscription() { clock_.listeners_.erase(id_); }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

private:
    FrameClock& clock_;
    int id_;
};

// Frames at the primary screen's refresh rate on the main thread's event loop, timed by a
// precise timer while frames are wanted.
class DisplayFrameClock final : public FrameClock {
public:
    DisplayFrameClock();
    double now() const override;
    void requestFrame() override;
    bool isRunning() const override { return timer_.isActive(); }
    double framesPerSecond() const { return framesPerSecond_; }

private:
    void tick();

    QTimer timer_;
    double framesPerSecond_;
    bool wanted_ = false;
};

// The clock every host uses unless given another: one display clock for the process.
FrameClock& displayFrameClock();

// A clock for tests: time moves only when told, and a frame happens only when asked for.
class ManualFrameClock final : public FrameClock {
public:
    explicit ManualFrameClock(double start = 0.0) : time_(start) {}
    double now() const override { return time_; }
    void requestFrame() override { wanted_ = true; }
    bool isRunning() const override { return wanted_; }

    // Moves time on by `seconds` and, if a frame was asked for, runs it at the new time.
    // Returns whether a frame ran.
    bool advance(double seconds);
    // Runs frames every `interval` until `seconds` have passed or the clock stops; returns how
    // many ran.
    int run(double seconds, double interval = 1.0 / 60.0);

private:
    double time_;
    bool wanted_ = false;
};

}  // namespace velvane::ui
