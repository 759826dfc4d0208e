#include "shell/WelcomePopoverController.h"

#include "ui/HostingView.h"
#include "welcome/WelcomeView.h"

namespace velvane {

WelcomePopoverController::WelcomePopoverController(platform::PopoverFactory& popovers, ui::AnyMap services,
                                                   std::function<void()> onContinue, std::function<void()> onDismiss)
    : popover_(popovers.makePopover()), onDismiss_(std::move(onDismiss)) {
    popover_->setBehavior(platform::PopoverBehavior::transient);
    popover_->setDelegate(this);
    // The welcome keeps its own width inside the popover's fixed content size.
    auto host = std::make_unique<ui::HostingView>();
    host->setSizing(ui::HostingView::Sizing::fillWidget);
    host->setEnvironmentExtensions(std::move(services));
    host->setRootView(WelcomeView{.onContinue = std::move(onContinue), .voltGreen = ui::Color::sRGB(0, 1.0, 0.45)});
    host->resize(int(contentWidth), int(contentHeight));
    popover_->setContentView(std::move(host));
}

WelcomePopoverController::~WelcomePopoverController() {
    popover_->performClose();
    // The close is told on a later turn, and the popover may outlive this controller: neither
    // may reach it once it is gone.
    popover_->setDelegate(nullptr);
}

void WelcomePopoverController::popoverDidClose(platform::Popover& popover) {
    (void)popover;
    // The action may release this controller: it runs from a copy, and nothing here is touched
    // after it.
    const std::function<void()> dismiss = onDismiss_;
    if (dismiss) dismiss();
}

}  // namespace velvane
