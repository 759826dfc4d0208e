#pragma once

#include "model/ComponentState.h"
#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"
#include "platform/Published.h"
#include "platform/desktop/Desktop.h"
#include "preferences/PreferencesStore.h"
#include "shell/MenuBarStatsModel.h"
#include "shell/PassthroughHostingView.h"
#include "telemetry/PerformanceSampler.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velvane {

// The menu-bar shell's one object: it owns the status item, the sampler and the figures model
// for the life of the process, and shows in the status item either the status icon (mode `on`),
// which follows the sampler's overall verdict, or the live CPU and RAM figures (mode `stats`),
// following the "menuBarIconMode" preference as it changes. Main thread only; its closures,
// deferred blocks and subscriptions hold it weakly and do nothing once it is gone.
class StatusBarController final : public std::enable_shared_from_this<StatusBarController> {
public:
    static constexpr const char* normalIconName = "MenuIconNormal";
    static constexpr const char* criticalIconName = "MenuIconCritical";
    // Seconds of each half of the icon's fade.
    static constexpr double iconFadeDuration = 0.15;
    // The status item's length in figures mode: two 22-point columns, 4 apart, 3 of padding.
    // Texts wider than their columns make the item longer (see widenForFigures).
    static constexpr double figuresLength = 54;

    // What the controller works with. Everything must outlive the controller.
    struct Environment {
        platform::Desktop desktop;
        PreferencesStore& preferences;
        platform::NotificationCenter& notificationCenter;
        // Where the subscriptions deliver: the main run loop.
        platform::DispatchQueue& mainQueue;
        // Makes the one sampler of the process.
        std::function<std::shared_ptr<PerformanceSampler>()> makeSampler;
        // How the figures measure their texts; absent, with the desktop's fonts.
        const ui::TextMeasurer* textMeasurer = nullptr;
    };

    // The controller of this process: the Qt desktop, the shared preferences, the desktop's
    // notification centre, the main queue and a sampler of this machine.
    static std::shared_ptr<StatusBarController> make(platform::Desktop desktop);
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
    // A newly preferred mode.
    void handleMenuBarModeChange(MenuBarIconMode mode);
    // The status button's action: opens and closes the dashboard once there is one; until then
    // it does nothing.
    void statusItemClicked();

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

    Environment environment_;
    std::shared_ptr<PerformanceSampler> sampler_;
    platform::CancellableSet cancellables_;
    std::optional<std::string> lastIconName_;
    MenuBarStatsModel statsModel_;
    std::shared_ptr<PassthroughHostingView> statsHostingView_;
    PreferencesStore& prefs_;
    std::optional<MenuBarIconMode> currentMenuBarMode_;
    std::shared_ptr<platform::StatusItem> statusItem_;
};

}  // namespace velvane
