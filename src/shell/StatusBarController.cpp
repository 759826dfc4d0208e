/*
 * Runs a status item whose look and popovers react to three inputs: sampler readings, stored
 * preferences and presses. make() constructs the controller and then wires these inputs, starting
 * the sampler last. Readings arrive on the main queue and are dropped unless currentMenuBarMode_
 * matches the display they feed; a changed preference goes through handleMenuBarModeChange(),
 * which may close a popover and bring it back. A press leads to the welcome until its flag is
 * stored, afterwards to the dashboard, from which settings and information open. The popovers'
 * delegate calls end a suspended pin and keep the sampler's visibility flag.
 */
#include "shell/StatusBarController.h"

#include "platform/SystemServices.h"
#include "dashboard/DashboardEnvironment.h"
#include "dashboard/MenuRootView.h"
#include "info/InfoPopoverView.h"
#include "settings/PreferencesView.h"
#include "ui/HostingView.h"

#include <QObject>

namespace velvane {

std::shared_ptr<StatusBarController> StatusBarController::make(platform::Desktop desktop,
                                                               platform::LoginItemService& loginItem) {
    // The two trailing fields keep their defaults: no text measurer, and no low-power function, so
    // hostedServices() leaves that key out.
    return make(Environment{desktop, PreferencesStore::shared(), platform::currentNotificationCenter(), loginItem,
                            platform::MainQueue::shared(), [] { return PerformanceSampler::make(); }});
}

std::shared_ptr<StatusBarController> StatusBarController::make(Environment environment) {
    auto controller = std::make_shared<StatusBarController>(ConstructionKey{}, std::move(environment));
    // A separate step because weak_from_this() yields an empty pointer until a shared_ptr owns the
    // object; called from the constructor, the closures made in initialise() would never find
    // their controller.
    controller->initialise();
    return controller;
}

// The other members are initialised from environment_, not from the moved-from parameter, so
// environment_ must stay declared before them in the class.
StatusBarController::StatusBarController(ConstructionKey, Environment environment)
    : environment_(std::move(environment)),
      sampler_(environment_.makeSampler()),
      prefs_(environment_.preferences),
      statusItem_(environment_.desktop.statusBar.statusItemWithLength(platform::StatusItem::squareLength)) {}

void StatusBarController::initialise() {
    const std::weak_ptr<StatusBarController> weakSelf = weak_from_this();

    environment_.desktop.application.setActivationPolicy(platform::ActivationPolicy::accessory);
    configureStatusButton();
    // configureStatusButton() has normally just applied this mode, so an unforced call would
    // return at once. Without a button that method returns early, and this call is the one that
    // records the mode.
    applyMenuBarMode(prefs_.menuBarIconMode(), true);
    statusItem_->setMenu(nullptr);
    // Put off to a later turn, so the welcome is first considered after the rest of the set-up
    // below has run.
    environment_.mainQueue.async([weakSelf] {
        if (auto self = weakSelf.lock()) self->showWelcomeIfNeeded();
    });

    environment_.notificationCenter.requestAuthorization(
        platform::AuthorizationOptions{.alert = true, .sound = true},
        [](bool granted, std::optional<std::string> error) {
            // A refusal or a failure changes nothing: the notifications are simply not shown.
            (void)granted;
            (void)error;
        });

    // The lambda below captures this by reference, which stays valid after initialise() returns:
    // it refers to the queue itself, and the queue must outlive the controller.
    platform::DispatchQueue& mainQueue = environment_.mainQueue;
    cancellables_.insert(sampler_->systemState.sink(
        [weakSelf](const ComponentState& state) {
            if (auto self = weakSelf.lock()) self->updateStatusIcon(state);
        },
        mainQueue));
    cancellables_.insert(sampler_->menuBarStats.sink(
        [weakSelf](const PerformanceSampler::MenuBarStats& stats) {
            if (auto self = weakSelf.lock()) self->updateMenuBarStats(stats);
        },
        mainQueue));
    // The defaults post from whichever thread wrote; the reaction runs on the main run loop.
    const QMetaObject::Connection defaultsChanges = QObject::connect(
        &prefs_.userDefaults().notifier(), &platform::UserDefaultsNotifier::didChange,
        [weakSelf, &mainQueue] {
            // The connection has no context object, so Qt runs the outer lambda in the emitting
            // thread; it does no more than post. The mode is read inside the posted block, so
            // after several quick writes each block sees the value current at its turn, and
            // repeats stop at the equality test in handleMenuBarModeChange().
            mainQueue.async([weakSelf] {
                if (auto self = weakSelf.lock()) self->handleMenuBarModeChange(self->prefs_.menuBarIconMode());
            });
        });
    // A connection to a lambda without a context object lasts as long as its sender. Wrapping the
    // disconnect puts its end in the same set as the sampler subscriptions.
    cancellables_.insert(platform::AnyCancellable([defaultsChanges] { QObject::disconnect(defaultsChanges); }));

    // Started after both subscriptions exist, so the first readings already have their receivers.
    sampler_->start();
}

void StatusBarController::configureStatusButton() {
    platform::StatusBarButton* button = statusItem_->button();
    if (!button) return;
    button->setAlphaValue(1.0);
    // A weak capture, since the controller holds the status item and a strong one here would form
    // a cycle.
    button->setAction([weakSelf = weak_from_this()] {
        if (auto self = weakSelf.lock()) self->statusItemClicked();
    });
    // Unforced, yet it takes effect at start-up, because currentMenuBarMode_ is still empty and an
    // empty optional equals no mode.
    applyMenuBarMode(prefs_.menuBarIconMode(), false);
}

void StatusBarController::applyMenuBarMode(MenuBarIconMode mode, bool force) {
    if (!force && currentMenuBarMode_ == mode) return;
    // Recorded before the button is looked up: updateStatusIcon() and updateMenuBarStats() test
    // this field. Without a button the mode still counts as applied, and a later unforced call
    // with the same mode does nothing.
    currentMenuBarMode_ = mode;
    platform::StatusBarButton* button = statusItem_->button();
    if (!button) return;
    // Taken down for either mode. A forced call in figures mode would otherwise add a second
    // hosting view over the first.
    if (statsHostingView_) {
        statsHostingView_->removeFromSuperview();
        statsHostingView_.reset();
    }

    switch (mode) {
        case MenuBarIconMode::on: {
            // Undoes the length that figures mode set, which may have grown past figuresLength.
            statusItem_->setLength(platform::StatusItem::squareLength);
            button->setImagePosition(platform::StatusBarButton::ImagePosition::imageOnly);
            const char* name = iconName(sampler_->systemState.value());
            auto image = environment_.desktop.images.imageNamed(name);
            lastIconName_ = name;
            fadeStatusIcon(std::move(image));
            break;
        }
        case MenuBarIconMode::stats: {
            button->setImage(nullptr);
            // Entering figures mode is the one place where a widened item returns to 54;
            // widenForFigures() itself only lengthens it.
            statusItem_->setLength(figuresLength);
            button->setImagePosition(platform::StatusBarButton::ImagePosition::imageOnly);
            statsHostingView_ =
                std::make_shared<PassthroughHostingView>(MenuBarStatsView{statsModel_}, environment_.textMeasurer);
            statsHostingView_->setFrame(button->bounds());
            statsHostingView_->setAutoresizingMask(platform::DesktopView::widthSizable |
                                                   platform::DesktopView::heightSizable);
            button->addSubview(statsHostingView_);
            // Takes the sampler's current values at once, because readings delivered during icon
            // mode were dropped by updateMenuBarStats().
            const PerformanceSampler::MenuBarStats& stats = sampler_->menuBarStats.value();
            statsModel_.cpuPercent.set(stats.cpu);
            statsModel_.ramUsedGB.set(stats.ramUsed);
            statsModel_.ramTotalGB.set(stats.ramTotal);
            // Comes after the model is filled, so that the width is measured for these figures and
            // not for the earlier ones.
            widenForFigures();
            break;
        }
    }
}

void StatusBarController::fadeStatusIcon(std::shared_ptr<platform::Image> image) {
    platform::StatusBarButton* fading = statusItem_->button();
    environment_.desktop.animations.runAnimationGroup(
        iconFadeDuration, [fading](platform::AnimationGroup& group) { group.animateAlphaValue(*fading, 0); },
        [weakSelf = weak_from_this(), image = std::move(image)] {
            auto self = weakSelf.lock();
            if (!self) return;
            platform::StatusBarButton* button = self->statusItem_->button();
            // Figures mode applied while the icon faded out shows no icon under the figures.
            if (self->currentMenuBarMode_ == MenuBarIconMode::on) {
                button->setImage(image);
                if (image) image->setTemplate(false);
            }
            // Runs in either mode: the figures' view is a subview of this button, so skipping the
            // fade back in after a switch to figures would leave them on a button at alpha 0.
            self->environment_.desktop.animations.runAnimationGroup(
                iconFadeDuration, [button](platform::AnimationGroup& group) { group.animateAlphaValue(*button, 1.0); },
                {});
        });
}

void StatusBarController::updateStatusIcon(ComponentState state) {
    platform::StatusBarButton* button = statusItem_->button();
    // In figures mode the verdict is ignored; applyMenuBarMode() reads the latest one when the
    // icon returns.
    if (!button || currentMenuBarMode_ != MenuBarIconMode::on) return;
    const char* name = iconName(state);
    // Compares the text of the names, not their addresses. Several verdicts share the normal icon,
    // so a move between two non-critical ones ends here without loading or setting an image.
    if (lastIconName_ == name) return;
    lastIconName_ = name;
    auto image = environment_.desktop.images.imageNamed(name);
    button->setImage(image);
    if (image) image->setTemplate(false);
}

void StatusBarController::updateMenuBarStats(const PerformanceSampler::MenuBarStats& stats) {
    if (currentMenuBarMode_ != MenuBarIconMode::stats) return;
    statsModel_.cpuPercent.set(stats.cpu);
    statsModel_.ramUsedGB.set(stats.ramUsed);
    statsModel_.ramTotalGB.set(stats.ramTotal);
    widenForFigures();
}

void StatusBarController::widenForFigures() {
    // There is no view when the mode was applied without a button.
    if (!statsHostingView_) return;
    const double needed = statsHostingView_->fittingWidth();
    // For example, from a length of 54 a need of 61 sets 61; a later need of 50 leaves it at 61.
    if (needed > statusItem_->length()) statusItem_->setLength(needed);
}

void StatusBarController::handleMenuBarModeChange(MenuBarIconMode mode) {
    // Defaults notifications carry no key here, so this also filters out changes that left the
    // mode as it was.
    if (currentMenuBarMode_ == mode) return;
    // Asking through the accessors builds a popover that does not exist yet; a new one is simply
    // not shown. The information popover is not asked about, so the mode changes under it
    // directly.
    const bool settingsShown = settingsPopover().isShown();
    const bool mainShown = mainPopover().isShown();
    if (!settingsShown && !mainShown) {
        applyMenuBarMode(mode, false);
        return;
    }
    // A pinned dashboard refuses the close and stays; it moves under the new item on the reopen.
    (settingsShown ? settingsPopover() : mainPopover()).performClose();
    applyMenuBarMode(mode, false);
    // Only the flag is carried over. With settings open above a pinned dashboard, settingsShown is
    // true, so settings is the one closed and shown again. It returns after 0.6 seconds and its
    // window is made key 0.12 seconds later.
    environment_.mainQueue.asyncAfter(reopenDelay, [weakSelf = weak_from_this(), settingsShown] {
        if (auto self = weakSelf.lock()) self->reopenPopoverAfterModeChange(settingsShown);
    });
}

void StatusBarController::reopenPopoverAfterModeChange(bool settingsWasClosed) {
    if (!statusItem_->button()) return;
    // An accessor is kept instead of a popover reference, so the delayed block below looks the
    // popover up again through the locked controller.
    const PopoverField field = settingsWasClosed ? &StatusBarController::settingsPopover
                                                 : &StatusBarController::mainPopover;
    platform::Popover& popover = (this->*field)();
    showUnderButton(popover);
    environment_.mainQueue.asyncAfter(reopenKeyDelay, [weakSelf = weak_from_this(), field] {
        if (auto self = weakSelf.lock()) makeKey(((*self).*field)());
    });
    clampPopoverToScreen(popover);
}

void StatusBarController::statusItemClicked() {
    if (!statusItem_->button()) return;
    // A missing flag counts as not seen, so a first run gets the welcome.
    if (!prefs_.userDefaults().boolForKey(hasSeenWelcomeKey).value_or(false)) {
        // A desktop that hands this press on although the welcome shows: the press closes it
        // and the close, told on a later turn, ends it.
        if (welcomeController_ && welcomeController_->popover().isShown()) {
            welcomeController_->popover().performClose();
        } else {
            // The press tells where the item is: no need to wait for the tray.
            showWelcome(0, std::nullopt);
        }
        return;
    }
    platform::Popover& dashboard = mainPopover();
    // A press leaves a pinned dashboard alone. A pinned one that is not on screen goes on and is
    // shown below.
    if (isPinned_ && dashboard.isShown()) return;
    if (!dashboard.isShown()) {
        environment_.desktop.application.activateIgnoringOtherApps(true);
        showUnderButton(dashboard);
        makeKey(dashboard);
        clampOnNextTurn(&StatusBarController::mainPopover);
    } else {
        dashboard.performClose();
    }
}

void StatusBarController::showWelcomeIfNeeded() {
    // A second call during the wait would start another chain of timed looks beside the first.
    if (welcomeWaitsForPlacement_) return;
    // 2.0 / 0.1 gives 20 steps. Adding 0.5 before the cut to int rounds, so a quotient a hair
    // under 20 does not become 19.
    showWelcome(int(welcomePlacementPatience / welcomePlacementStep + 0.5), std::nullopt);
}

void StatusBarController::showWelcome(int stepsLeft, std::optional<platform::StatusItemPlacement> seen) {
    // Also ends a wait that a press has overtaken: the press shows the welcome with 0 steps, and
    // the pending block then finds the controller here and returns.
    if (welcomeController_) return;
    if (prefs_.userDefaults().boolForKey(hasSeenWelcomeKey).value_or(false)) return;
    platform::StatusBarButton* button = statusItem_->button();
    if (!button) return;
    // At launch the tray may not have docked the item yet, and moves it while it makes room: the
    // welcome waits until the item has a place that holds for a step.
    const std::optional<platform::StatusItemPlacement> now = statusItem_->placement();
    // Two looks in a row must agree. The first look sees place P with `seen` empty and waits; if
    // the next, 0.1 seconds later, sees P again, the welcome shows. The extra test of `now`
    // matters because two empty optionals compare equal, which would pass for a settled place. If
    // no place ever holds, `stepsLeft` runs down from 20 to 0 and the welcome shows anyway.
    if (stepsLeft > 0 && !(now && now == seen)) {
        welcomeWaitsForPlacement_ = true;
        environment_.mainQueue.asyncAfter(welcomePlacementStep, [weakSelf = weak_from_this(), stepsLeft, now] {
            auto self = weakSelf.lock();
            if (!self) return;
            // Cleared before the next look, which sets it again if it has to go on waiting.
            self->welcomeWaitsForPlacement_ = false;
            self->showWelcome(stepsLeft - 1, now);
        });
        return;
    }
    const std::weak_ptr<StatusBarController> weakSelf = weak_from_this();
    welcomeController_ = std::make_unique<WelcomePopoverController>(
        environment_.desktop.popovers, hostedServices(),
        [weakSelf, button] {
            if (auto self = weakSelf.lock()) self->handleWelcomeContinue(*button);
        },
        [weakSelf] {
            if (auto self = weakSelf.lock()) self->handleWelcomeDismiss();
        });
    environment_.desktop.application.activateIgnoringOtherApps(true);
    platform::Popover& welcome = welcomeController_->popover();
    showUnderButton(welcome);
    // Inside the screen at once: an item at the screen's edge must not hang the welcome off it.
    clampPopoverToScreen(welcome);
    makeKey(welcome);
    // Hands over the place the welcome was shown at, so a move before the first look is noticed
    // too.
    followItemUnderWelcome(int(welcomePlacementPatience / welcomePlacementStep + 0.5), now);
}

void StatusBarController::followItemUnderWelcome(int stepsLeft, std::optional<platform::StatusItemPlacement> seen) {
    if (stepsLeft <= 0) return;
    environment_.mainQueue.asyncAfter(welcomePlacementStep, [weakSelf = weak_from_this(), stepsLeft, seen] {
        auto self = weakSelf.lock();
        // The chain ends by itself once the welcome has closed or its controller has been
        // released.
        if (!self || !self->welcomeController_ || !self->welcomeController_->popover().isShown()) return;
        const std::optional<platform::StatusItemPlacement> now = self->statusItem_->placement();
        if (now != seen) {
            platform::Popover& welcome = self->welcomeController_->popover();
            self->showUnderButton(welcome);
            self->clampPopoverToScreen(welcome);
        }
        // Passes on the latest place, so each look compares with the one before: a single move
        // shows the welcome again once, not at each remaining step.
        self->followItemUnderWelcome(stepsLeft - 1, now);
    });
}

void StatusBarController::handleWelcomeContinue(platform::StatusBarButton& button) {
    // Stored before anything closes, so a press on the status item from here on leads to the
    // dashboard.
    prefs_.userDefaults().setBool(hasSeenWelcomeKey, true);
    if (welcomeController_) {
        // The close is reported later and may reach handleWelcomeDismiss(); by then
        // welcomeController_ has been moved from and is empty, so the reset there has no effect.
        welcomeController_->popover().performClose();
        // This runs inside the welcome's own button, whose view the controller owns: it is
        // released on a later turn, once the press has been handled.
        environment_.mainQueue.async([ended = std::shared_ptr<WelcomePopoverController>(std::move(welcomeController_))] {});
    }
    // Keeps the controller until the dashboard has opened.
    environment_.mainQueue.asyncAfter(dashboardAfterWelcomeDelay, [self = shared_from_this(), &button] {
        self->openMainPopoverAfterWelcome(button);
    });
}

void StatusBarController::openMainPopoverAfterWelcome(platform::StatusBarButton& button) {
    environment_.desktop.application.activateIgnoringOtherApps(true);
    platform::Popover& dashboard = mainPopover();
    dashboard.setBehavior(platform::PopoverBehavior::transient);
    dashboard.showRelativeTo(button.bounds(), button);
    makeKey(dashboard);
    clampOnNextTurn(&StatusBarController::mainPopover);
}

// Releasing the controller lets showWelcome() pass its first test again: a welcome closed without
// being completed comes back on the next press.
void StatusBarController::handleWelcomeDismiss() { welcomeController_.reset(); }

void StatusBarController::togglePin() {
    isPinned_ = !isPinned_;
    // While pinned, the popover does not close by itself on a press elsewhere;
    // popoverShouldClose() additionally refuses requested closes.
    mainPopover().setBehavior(isPinned_ ? platform::PopoverBehavior::applicationDefined
                                        : platform::PopoverBehavior::transient);
}

void StatusBarController::openSettingsPopover() { openSecondaryPopover(&StatusBarController::settingsPopover); }

void StatusBarController::openInfoPopover() { openSecondaryPopover(&StatusBarController::infoPopover); }

void StatusBarController::openSecondaryPopover(PopoverField field) {
    if (!statusItem_->button()) return;
    platform::Popover& popover = (this->*field)();
    if (!isPinned_) {
        // The dashboard goes first here, because the new popover takes its place under the same
        // button.
        mainPopover().performClose();
        environment_.desktop.application.activateIgnoringOtherApps(true);
        showUnderButton(popover);
        makeKey(popover);
        clampOnNextTurn(field);
        return;
    }
    // Set before the second popover shows, so that from then on popoverShouldClose() lets the
    // pinned dashboard close if asked. popoverDidClose() clears it when settings or information
    // closes.
    isTemporarilySuspendingPin_ = true;
    showUnderButton(popover);
    makeKey(popover);
    clampOnNextTurn(field);
    // From now on its closes end the suspension, also those of later openings while unpinned.
    popover.setDelegate(this);
}

void StatusBarController::popoverWillShow(platform::Popover& popover) {
    if (&popover == &mainPopover()) sampler_->isUIVisible.set(true);
}

bool StatusBarController::popoverShouldClose(platform::Popover& popover) {
    // Pinned alone gives false, pinned with the pin suspended gives true; unpinned, or another
    // popover, falls through to true.
    if (&popover == &mainPopover() && isPinned_) return isTemporarilySuspendingPin_;
    return true;
}

void StatusBarController::popoverDidClose(platform::Popover& popover) {
    if (&popover == &mainPopover()) {
        // The close is told on a later turn: a dashboard shown again since then stays visible
        // to the sampler.
        if (!isPinned_ && !popover.isShown()) sampler_->isUIVisible.set(false);
    } else if (&popover == &settingsPopover() || &popover == &infoPopover()) {
        isTemporarilySuspendingPin_ = false;
        // Forced, so the item's display is rebuilt even when the preferred mode has not changed.
        applyMenuBarMode(prefs_.menuBarIconMode(), true);
    }
}

void StatusBarController::clampPopoverToScreen(platform::Popover& popover) {
    platform::PopoverWindow* window = popover.window();
    if (!window) return;
    const std::optional<QRectF> visible = window->screenVisibleFrame();
    if (!visible) return;
    QRectF frame = window->frame();
    // With a visible right edge of 1920, a frame from 1700 to 2020 is 100 over; it moves left by
    // 108 and ends at 1912, 8 inside. A frame that ends at 1915 is left alone, since the margin
    // applies only once the edge is crossed.
    if (frame.right() > visible->right()) {
        frame.moveLeft(frame.left() - (frame.right() - visible->right() + popoverScreenMargin));
    }
    // Too wide for both margins: the left edge wins.
    if (frame.left() < visible->left()) frame.moveLeft(visible->left() + popoverScreenMargin);
    // Only the horizontal position can have changed; the size and the vertical position are as
    // they were read.
    window->setFrame(frame, true);
}

platform::Popover& StatusBarController::mainPopover() {
    if (!mainPopover_) {
        const std::weak_ptr<StatusBarController> weakSelf = weak_from_this();
        // Turns a member function into a closure for the dashboard. The controller owns the
        // popover that holds these closures, so a strong capture would keep both alive for good.
        auto callback = [weakSelf](void (StatusBarController::*action)()) {
            return [weakSelf, action] {
                if (auto self = weakSelf.lock()) ((*self).*action)();
            };
        };
        mainPopover_ = makePopover(platform::PopoverBehavior::transient,
                                   dashboard::MenuRootView{.sampler = sampler_,
                                                           .smartManager = SmartPodManager(),
                                                           .onTogglePin = callback(&StatusBarController::togglePin),
                                                           .onOpenSettings = callback(&StatusBarController::openSettingsPopover),
                                                           .onOpenInfo = callback(&StatusBarController::openInfoPopover)});
        // The dashboard has its delegate from the start, so even its first showing is reported to
        // popoverWillShow().
        mainPopover_->setDelegate(this);
    }
    return *mainPopover_;
}

platform::Popover& StatusBarController::settingsPopover() {
    if (!settingsPopover_) {
        settingsPopover_ = makePopover(platform::PopoverBehavior::semitransient, PreferencesView{prefs_});
    }
    return *settingsPopover_;
}

platform::Popover& StatusBarController::infoPopover() {
    if (!infoPopover_) {
        infoPopover_ = makePopover(platform::PopoverBehavior::semitransient, InfoPopoverView{});
    }
    return *infoPopover_;
}

std::shared_ptr<platform::Popover> StatusBarController::makePopover(platform::PopoverBehavior behavior,
                                                                    ui::View content) {
    auto popover = environment_.desktop.popovers.makePopover();
    popover->setBehavior(behavior);
    // The services first: the content reads them from its first build on.
    auto host = std::make_unique<ui::HostingView>();
    host->setEnvironmentExtensions(hostedServices());
    host->setRootView(std::move(content));
    // The popover takes over the host, and with it the content.
    popover->setContentView(std::move(host));
    return popover;
}

ui::AnyMap StatusBarController::hostedServices() const {
    ui::AnyMap services;
    // loginItem, notificationCenter and prefs_ are references, so these addresses are those of the
    // services themselves and not of fields in the controller.
    services.set(loginItemServiceKey, &environment_.loginItem);
    services.set(notificationCenterKey, &environment_.notificationCenter);
    services.set(dashboard::preferencesKey, &prefs_);
    services.set(ui::imageCatalogKey, &environment_.desktop.images);
    // Set only when a function was given, so that an empty one never hides the dashboard's own
    // default.
    if (environment_.isLowPowerModeEnabled) services.set(dashboard::lowPowerModeKey, environment_.isLowPowerModeEnabled);
    platform::Application& application = environment_.desktop.application;
    services.set(dashboard::terminateApplicationKey, std::function<void()>([&application] { application.terminate(); }));
    return services;
}

void StatusBarController::showUnderButton(platform::Popover& popover) {
    // The item must have a button: it is used unchecked, and the methods that open a popover test
    // for it first.
    platform::StatusBarButton* button = statusItem_->button();
    popover.showRelativeTo(button->bounds(), *button);
}

void StatusBarController::makeKey(platform::Popover& popover) {
    if (platform::PopoverWindow* window = popover.window()) window->makeKeyWindow();
}

void StatusBarController::clampOnNextTurn(PopoverField field) {
    environment_.mainQueue.async([weakSelf = weak_from_this(), field] {
        // The popover is looked up when the block runs, not when it is queued; if its window is
        // gone by then, the clamp does nothing.
        if (auto self = weakSelf.lock()) self->clampPopoverToScreen(((*self).*field)());
    });
}

const char* StatusBarController::iconName(ComponentState state) {
    // Any verdict other than critical gets the normal icon.
    return state == ComponentState::critical ? criticalIconName : normalIconName;
}

}  // namespace velvane
