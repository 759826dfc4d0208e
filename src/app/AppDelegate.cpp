/*
 * Ties the controller's life to the application's callbacks: the end of launching builds it, the
 * first activation asks it for the welcome, and termination stops its sampler.
 */
#include "app/AppDelegate.h"

namespace velvane {

AppDelegate::AppDelegate(platform::Application& application, platform::DispatchQueue& mainQueue,
                         ControllerFactory makeController)
    : application_(application), mainQueue_(mainQueue), makeController_(std::move(makeController)) {}

void AppDelegate::applicationDidFinishLaunching() {
    statusBarController_ = makeController_();
    // After everything the controller's initialisation queued.
    mainQueue_.async([&application = application_] { application.activateIgnoringOtherApps(true); });
}

void AppDelegate::applicationDidBecomeActive() {
    if (didShowWelcome_) return;
    didShowWelcome_ = true;
    if (statusBarController_) statusBarController_->showWelcomeIfNeeded();
}

void AppDelegate::applicationWillTerminate() {
    // Null when the program ends before launching has finished; there is no sampler to stop then.
    if (statusBarController_) statusBarController_->sampler().stop();
}

}  // namespace velvane
