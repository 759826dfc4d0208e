#pragma once

#include <QObject>

namespace velvane::platform {

// What the application tells its delegate, on the main thread.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;
    // The run loop has started: the first thing that runs in it.
    virtual void applicationDidFinishLaunching() {}
    // The application has become the active one (each time it does).
    virtual void applicationDidBecomeActive() {}
    // The run loop has ended and the application is about to end: the last chance to stop work
    // on other threads. No main-queue block runs after it.
    virtual void applicationWillTerminate() {}
};

// How the application appears on the desktop.
enum class ActivationPolicy {
    regular = 0,     // a taskbar entry and windows of its own
    accessory = 1,   // no taskbar entry and no main window; lives in the status bar
    prohibited = 2,  // no user interface at all
};

// The application object: its delegate, its activation policy, its activation and its end.
class Application {
public:
    virtual ~Application() = default;

    void setDelegate(ApplicationDelegate* delegate) { delegate_ = delegate; }
    ApplicationDelegate* delegate() const { return delegate_; }

    virtual void setActivationPolicy(ActivationPolicy policy) = 0;
    virtual ActivationPolicy activationPolicy() const = 0;

    // Makes the application the active one; with `ignoringOtherApps`, even while another
    // application is in front.
    virtual void activateIgnoringOtherApps(bool ignoringOtherApps) = 0;
    virtual bool isActive() const = 0;

    // Ends the run loop; the process then leaves its entry point.
    virtual void terminate() = 0;

protected:
    // Tells the delegate of a change to active; nothing when the application was active already.
    void becomeActive(bool wasActive);

private:
    ApplicationDelegate* delegate_ = nullptr;
};

// An application in memory, for tests: records the policy, the activations and the end.
class InMemoryApplication final : public Application {
public:
    void setActivationPolicy(ActivationPolicy policy) override { policy_ = policy; }
    ActivationPolicy activationPolicy() const override { return policy_; }
    void activateIgnoringOtherApps(bool ignoringOtherApps) override;
    bool isActive() const override { return active_; }
    void terminate() override { terminated_ = true; }

    // Calls the delegate as the run loop's start does.
    void finishLaunching();
    // Another application comes to the front.
    void resignActive() { active_ = false; }

    int activationCount() const { return activations_; }
    bool isTerminated() const { return terminated_; }

private:
    ActivationPolicy policy_ = ActivationPolicy::regular;
    bool active_ = false;
    int activations_ = 0;
    bool terminated_ = false;
};

// The Qt application of this process. On this desktop an application without a window on screen
// cannot hold the keyboard focus, so an activation marks it active and the window it shows next
// takes the focus; it turns inactive when one of its windows loses the focus to another one.
class QtApplication final : public QObject, public Application {
    Q_OBJECT

public:
    QtApplication();

    void setActivationPolicy(ActivationPolicy policy) override;
    ActivationPolicy activationPolicy() const override { return policy_; }
    void activateIgnoringOtherApps(bool ignoringOtherApps) override;
    bool isActive() const override { return active_; }
    void terminate() override;

    // Queues the delegate's launch call for the first turn of the run loop, then runs the loop
    // until terminate(), tells the delegate the application will end and closes the main queue;
    // returns the process's exit code.
    int run();

private:
    ActivationPolicy policy_ = ActivationPolicy::regular;
    bool active_ = false;
};

}  // namespace velvane::platform
