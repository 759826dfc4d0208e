#pragma once

#include "platform/desktop/Popover.h"
#include "ui/Environment.h"

#include <functional>
#include <memory>

namespace velvane {

// Owns the welcome popover, hosts the welcome view in it and is its delegate: `onDismiss` runs
// each time the popover has closed. Releasing the controller closes the popover first; a close
// told after that, or a popover kept alive elsewhere, no longer reaches the controller. Main
// thread only.
class WelcomePopoverController final : public platform::PopoverDelegate {
public:
    static constexpr double contentWidth = 340;
    static constexpr double contentHeight = 360;

    // `services` are what the hosted view finds in its environment (the image catalogue among
    // them); `onContinue` goes to the welcome's button and is not kept here.
    WelcomePopoverController(platform::PopoverFactory& popovers, ui::AnyMap services, std::function<void()> onContinue,
                             std::function<void()> onDismiss);
    ~WelcomePopoverController() override;
    WelcomePopoverController(const WelcomePopoverController&) = delete;
    WelcomePopoverController& operator=(const WelcomePopoverController&) = delete;

    platform::Popover& popover() const { return *popover_; }

    void popoverDidClose(platform::Popover& popover) override;

private:
    std::shared_ptr<platform::Popover> popover_;
    std::function<void()> onDismiss_;
};

}  // namespace velvane
