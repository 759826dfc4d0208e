#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>

class QSocketNotifier;

namespace velvane::platform {

// The one Velvane of a desktop session: a lock on a file in the user's runtime folder
// ($XDG_RUNTIME_DIR, private to the user and emptied at logout), one file per X display.
class SessionLock {
public:
    // Takes the lock for the session of `display`; `isHeldElsewhere()` tells whether another
    // Velvane holds it. The lock lasts as long as this object.
    explicit SessionLock(const std::string& display);
    ~SessionLock();
    SessionLock(const SessionLock&) = delete;
    SessionLock& operator=(const SessionLock&) = delete;

    bool isHeldElsewhere() const { return heldElsewhere_; }

private:
    int fd_ = -1;
    bool heldElsewhere_ = false;
};

// Ends the program as Quit does when it receives SIGTERM, SIGINT or SIGHUP: the signal handler
// only writes to a pipe, and `end` runs on the main thread's event loop when the pipe is read.
// Create one, after the QApplication, for the life of the program.
class TerminationSignals final : public QObject {
    Q_OBJECT

public:
    explicit TerminationSignals(std::function<void()> end);
    ~TerminationSignals() override;

    // Whether a termination signal has been handled.
    bool received() const { return received_; }

private:
    std::function<void()> end_;
    std::unique_ptr<QSocketNotifier> notifier_;
    bool received_ = false;
};

}  // namespace velvane::platform
