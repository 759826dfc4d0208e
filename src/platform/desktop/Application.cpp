/*
 * Tracks whether the application is active and passes launch, activation and termination on to an
 * optional delegate. Both implementations record the new state first and then hand the previous
 * one to becomeActive, which tells the delegate only on a change from inactive to active.
 */
#include "platform/desktop/Application.h"

#include <QApplication>

#include "platform/Dispatch.h"

namespace velvane::platform {

void Application::becomeActive(bool wasActive) {
    if (!wasActive && delegate_) delegate_->applicationDidBecomeActive();
}

void InMemoryApplication::activateIgnoringOtherApps(bool ignoringOtherApps) {
    (void)ignoringOtherApps;
    ++activations_;
    const bool wasActive = active_;
    active_ = true;
    becomeActive(wasActive);
}

void InMemoryApplication::finishLaunching() {
    if (delegate()) delegate()->applicationDidFinishLaunching();
}

QtApplication::QtApplication() {
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        const bool wasActive = active_;
        active_ = state == Qt::ApplicationActive;
        if (active_) becomeActive(wasActive);
    });
}

void QtApplication::setActivationPolicy(ActivationPolicy policy) {
    policy_ = policy;
    // An application that lives in the status bar keeps running with no window open.
    QApplication::setQuitOnLastWindowClosed(policy == ActivationPolicy::regular);
}

void QtApplication::activateIgnoringOtherApps(bool ignoringOtherApps) {
    // The window shown next takes the focus from whichever application has it (made key).
    (void)ignoringOtherApps;
    const bool wasActive = active_;
    // Set without waiting for Qt, so when Qt then reports the active state, the delegate is not
    // told a second time.
    active_ = true;
    becomeActive(wasActive);
}

void QtApplication::terminate() { QCoreApplication::quit(); }

int QtApplication::run() {
    // Queued so that the delegate launches inside the event loop, where a call to terminate takes
    // effect; quitting before exec would do nothing.
    QMetaObject::invokeMethod(
        this, [this] { if (delegate()) delegate()->applicationDidFinishLaunching(); }, Qt::QueuedConnection);
    const int code = QCoreApplication::exec();
    // The delegate hears of the end before the main queue is closed.
    if (delegate()) delegate()->applicationWillTerminate();
    MainQueue::shared().close();
    return code;
}

}  // namespace velvane::platform
