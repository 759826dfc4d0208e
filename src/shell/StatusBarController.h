#pragma once

#include "model/ComponentState.h"
#include "platform/Dispatch.h"
#include "platform/LoginItem.h"
#include "platform/NotificationCenter.h"
#include "platform/Published.h"
#include "platform/desktop/Desktop.h"
#include "platform/desktop/Popover.h"
#include "preferences/PreferencesStore.h"
#include "shell/MenuBarStatsModel.h"
#include "shell/PassthroughHostingView.h"
#include "shell/WelcomePopoverController.h"
#include "telemetry/PerformanceSampler.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velvane {

// The menu-bar shell's one object: it owns the status item, the sampler and the figures model
// for the life of the process, and shows in the status item either the status icon (mode `on`),
// which follows the sampler's overall verdict, or the live CPU and RAM figures (mode `stats`),
// following the "menuBarIconMode" preference as it changes. It also owns the three popovers that
// hang from the status item (the dashboard, the settings and the information), each built on
// first use, is their delegate, pins the dashboard, and tells the sampler while the dashboard is
// shown. Until the user has pressed "Get Started" once, the status item greets them with the
// welcome popover instead of the dashboard. Main thread only; its closures, deferred blocks and subscriptions hold it weakly and do
// nothing once it is gone.
class StatusBarController final : public std::enable_shared_from_this<StatusBarController>,
                                  public platform::PopoverDelegate {
public:
    static constexpr const char* normalIconName = "MenuIconNormal";
    static constexpr const char* criticalIconName = "MenuIconCritical";
    // Seconds of each half of the icon's fade.
    static constexpr double iconFadeDuration = 0.15;
    // The status item's length in figures mode: two 22-point columns, 4 apart, 3 of padding.
    // Texts wider than their columns make the item longer (see widenForFigures).
    static constexpr double figuresLength = 54;
    // A popover's distance from either side of the screen's visible frame.
    static constexpr double popoverScreenMargin = 8;
    // After a mode change: when the closed popover shows again, and when its window is made key.
    static constexpr double reopenDelay = 0.6;
    static constexpr double reopenKeyDelay = 0.12;
    // The user-defaults key of the flag that the welcome is completed.
    static constexpr const char* hasSeenWelcomeKey = "hasSeenWelcome";
    // After "Get Started": when the dashboard opens.
    static constexpr double dashboardAfterWelcomeDelay = 0.1;
    // How long the welcome waits for the tray to place the item, looking every step until the
    // place holds; a tray that never tells gets the welcome where a popover goes without a place.
    static constexpr double welcomePlacementPatience = 2.0;
    static constexpr double welcomePlacementStep = 0.1;

    // What the controller works with. Everything must outlive the controller.
    struct Environment {
        platform::Desktop desktop;
        PreferencesStore& preferences;
        platform::NotificationCenter& notificationCenter;
        // What the settings form's first switch registers.
        platform::LoginItemService& loginItem;
        // Where the subscriptions deliver: the main run loop.
        platform::DispatchQueue& mainQueue;
        // Makes the one sampler of the process.
        std::function<std::shared_ptr<PerformanceSampler>()> makeSampler;
        // How the figures measure their texts; absent, with the desktop's fonts.
        const ui::TextMeasurer* textMeasurer = nullptr;
        // Whether Low Power Mode is on, for the dashboard; absent, this machine's.
        std::function<bool()> isLowPowerModeEnabled;
    };

    // The controller of this process: the Qt desktop, the shared preferences, the desktop's
    // notification centre, the given login item, the main queue and a sampler of this machine.
    static std::shared_ptr<StatusBarController> make(platform::Desktop desktop, platform::LoginItemService& loginItem);
    // Creates the controller and runs its initialisation, which ends by starting the sampler.
    static std::shared_ptr<StatusBarController> make(Environment environment);

    StatusBarController(const StatusBarController&) = delete;
    StatusBarController& operator=(const StatusBarController&) = delete;

    // Sets up the status button and applies the preferred mode without forcing.
    void configureStatusButton();
    // Shows the status item in `mode`; unless forced, nothing happens when it is the mode shown.
    void applyMenuBarMode(MenuBarIconMode mode, bool force);
    // The subscriptions' bodies: the overall verdict and the figures, as delivered.
    void updateStatusIcon(ComponentState state);
    void updateMenuBarStats(const PerformanceSampler::MenuBarStats& stats);
    // A newly preferred mode. While the settings popover or the dashboard is shown, that popover
    // closes, the mode is applied, and the popover shows again a moment later under the item.
    void handleMenuBarModeChange(MenuBarIconMode mode);
    // The status button's action: the welcome until it is completed (a click while it shows
    // closes it); then opens the dashboard, or closes it unless it is pinned.
    void statusItemClicked();

    // Shows the welcome under the status item unless it is on screen or completed, once the tray
    // has placed the item and the place holds (see welcomePlacementPatience).
    void showWelcomeIfNeeded();
    // "Get Started": stores the flag, closes the welcome and opens the dashboard a moment later.
    void handleWelcomeContinue(platform::StatusBarButton& button);
    void openMainPopoverAfterWelcome(platform::StatusBarButton& button);
    // The welcome has closed, however it closed.
    void handleWelcomeDismiss();
    // The welcome on screen; none before it shows and once it has ended.
    WelcomePopoverController* welcomeController() const { return welcomeController_.get(); }

    // The dashboard's callbacks: pins or unpins it; opens the settings or the information popover
    // in its place, or over it while it is pinned.
    void togglePin();
    void openSettingsPopover();
    void openInfoPopover();

    // The popovers' delegate calls.
    void popoverWillShow(platform::Popover& popover) override;
    bool popoverShouldClose(platform::Popover& popover) override;
    void popoverDidClose(platform::Popover& popover) override;

    // The second half of a mode change: shows again the popover it closed.
    void reopenPopoverAfterModeChange(bool settingsWasClosed);
    // Moves a shown popover's window along the panel inside its screen's visible frame.
    void clampPopoverToScreen(platform::Popover& popover);

    // The three popovers, each built the first time it is asked for.
    platform::Popover& mainPopover();
    platform::Popover& settingsPopover();
    platform::Popover& infoPopover();

    bool isPinned() const { return isPinned_; }
    bool isTemporarilySuspendingPin() const { return isTemporarilySuspendingPin_; }

    const std::shared_ptr<platform::StatusItem>& statusItem() const { return statusItem_; }
    PerformanceSampler& sampler() const { return *sampler_; }
    MenuBarStatsModel& statsModel() { return statsModel_; }
    const std::optional<std::string>& lastIconName() const { return lastIconName_; }
    const std::shared_ptr<PassthroughHostingView>& statsHostingView() const { return statsHostingView_; }
    const std::optional<MenuBarIconMode>& currentMenuBarMode() const { return currentMenuBarMode_; }

private:
    struct ConstructionKey {};

public:
    StatusBarController(ConstructionKey, Environment environment);

private:
    void initialise();
    // The icon's name for a verdict.
    static const char* iconName(ComponentState state);
    // Swaps the button's image inside a fade out and back in.
    void fadeStatusIcon(std::shared_ptr<platform::Image> image);
    // Makes the item as long as the figures need when they need more than it has, so that they
    // never touch or are cut; it does not shrink back until figures mode is applied again, so
    // that it does not shift the tray to and fro as a figure gains and loses a digit.
    void widenForFigures();

    using PopoverField = platform::Popover& (StatusBarController::*)();
    std::shared_ptr<platform::Popover> makePopover(platform::PopoverBehavior behavior, ui::View content);
    // What the popovers' views find in the desktop's environment: the preferences and the
    // services the dashboard and the settings form talk to.
    ui::AnyMap hostedServices() const;
    // Settings or information: in the dashboard's place, or over it while it is pinned.
    void openSecondaryPopover(PopoverField field);
    void showUnderButton(platform::Popover& popover);
    // The welcome, waiting up to `stepsLeft` more steps for the item's place to hold; `seen`:
    // the place at the step before.
    void showWelcome(int stepsLeft, std::optional<platform::StatusItemPlacement> seen);
    // A tray still making room moves the item after the welcome has shown: for a while the
    // welcome moves with it.
    void followItemUnderWelcome(int stepsLeft, std::optional<platform::StatusItemPlacement> seen);
    static void makeKey(platform::Popover& popover);
    // Clamps the popover read from `field` on the next turn of the main queue.
    void clampOnNextTurn(PopoverField field);

    Environment environment_;
    std::shared_ptr<PerformanceSampler> sampler_;
    platform::CancellableSet cancellables_;
    std::optional<std::string> lastIconName_;
    MenuBarStatsModel statsModel_;
    std::shared_ptr<PassthroughHostingView> statsHostingView_;
    PreferencesStore& prefs_;
    std::optional<MenuBarIconMode> currentMenuBarMode_;
    std::shared_ptr<platform::StatusItem> statusItem_;
    bool isPinned_ = false;
    bool isTemporarilySuspendingPin_ = false;
    // Declared after the status item they hang from, so that they go first.
    std::shared_ptr<platform::Popover> mainPopover_;
    std::shared_ptr<platform::Popover> settingsPopover_;
    std::shared_ptr<platform::Popover> infoPopover_;
    std::unique_ptr<WelcomePopoverController> welcomeController_;
    bool welcomeWaitsForPlacement_ = false;
};

}  // namespace velvane
