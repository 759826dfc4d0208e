#pragma once

#include "platform/Dispatch.h"
#include "platform/desktop/Application.h"
#include "shell/StatusBarController.h"

#include <functional>
#include <memory>

namespace velvane {

// The application's delegate: once launching has finished it creates the one status-bar
// controller, kept for the life of the process, and then activates the application on a later
// turn of the main queue. The first activation of the process asks the controller for the
// welcome. Main thread only.
class AppDelegate final : public platform::ApplicationDelegate {
public:
    using ControllerFactory = std::function<std::shared_ptr<StatusBarController>()>;

    AppDelegate(platform::Application& application, platform::DispatchQueue& mainQueue,
                ControllerFactory makeController);

    void applicationDidFinishLaunching() override;
    void applicationDidBecomeActive() override;
    // Stops the sampler, so no tick runs while the program comes down.
    void applicationWillTerminate() override;

    // Absent until launching has finished.
    const std::shared_ptr<StatusBarController>& statusBarController() const { return statusBarController_; }
    // The welcome has been asked for on an activation of this process.
    bool didShowWelcome() const { return didShowWelcome_; }

private:
    platform::Application& application_;
    platform::DispatchQueue& mainQueue_;
    ControllerFactory makeController_;
    std::shared_ptr<StatusBarController> statusBarController_;
    bool didShowWelcome_ = false;
};

}  // namespace velvane
