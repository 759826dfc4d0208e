#include "shell/StatusBarController.h"

#include "platform/SystemServices.h"

#include <QObject>

namespace velvane {

std::shared_ptr<StatusBarController> StatusBarController::make(platform::Desktop desktop) {
    return make(Environment{desktop, PreferencesStore::shared(), platform::currentNotificationCenter(),
                            platform::MainQueue::shared(), [] { return PerformanceSampler::make(); }});
}

std::shared_ptr<StatusBarController> StatusBarController::make(Environment environment) {
    auto controller = std::make_shared<StatusBarController>(ConstructionKey{}, std::move(environment));
    controller->initialise();
    return controller;
}

StatusBarController::StatusBarController(ConstructionKey, Environment environment)
    : environment_(std::move(environment)),
      sampler_(environment_.makeSampler()),
      prefs_(environment_.preferences),
      statusItem_(environment_.desktop.statusBar.statusItemWithLength(platform::StatusItem::squareLength)) {}

void StatusBarController::initialise() {
    const std::weak_ptr<StatusBarController> weakSelf = weak_from_this();

    environment_.desktop.application.setActivationPolicy(platform::ActivationPolicy::accessory);
    configureStatusButton();
    applyMenuBarMode(prefs_.menuBarIconMode(), true);
    statusItem_->setMenu(nullptr);

    environment_.notificationCenter.requestAuthorization(
        platform::AuthorizationOptions{.alert = true, .sound = true},
        [](bool granted, std::optional<std::string> error) {
            // A refusal or a failure changes nothing: the notifications are simply not shown.
            (void)granted;
            (void)error;
        });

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
            mainQueue.async([weakSelf] {
                if (auto self = weakSelf.lock()) self->handleMenuBarModeChange(self->prefs_.menuBarIconMode());
            });
        });
    cancellables_.insert(platform::AnyCancellable([defaultsChanges] { QObject::disconnect(defaultsChanges); }));

    sampler_->start();
}

void StatusBarController::configureStatusButton() {
    platform::StatusBarButton* button = statusItem_->button();
    if (!button) return;
    button->setAlphaValue(1.0);
    button->setAction([weakSelf = weak_from_this()] {
        if (auto self = weakSelf.lock()) self->statusItemClicked();
    });
    applyMenuBarMode(prefs_.menuBarIconMode(), false);
}

void StatusBarController::applyMenuBarMode(MenuBarIconMode mode, bool force) {
    if (!force && currentMenuBarMode_ == mode) return;
    currentMenuBarMode_ = mode;
    platform::StatusBarButton* button = statusItem_->button();
    if (!button) return;
    if (statsHostingView_) {
        statsHostingView_->removeFromSuperview();
        statsHostingView_.reset();
    }

    switch (mode) {
        case MenuBarIconMode::on: {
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
            statusItem_->setLength(figuresLength);
            button->setImagePosition(platform::StatusBarButton::ImagePosition::imageOnly);
            statsHostingView_ =
                std::make_shared<PassthroughHostingView>(MenuBarStatsView{statsModel_}, environment_.textMeasurer);
            statsHostingView_->setFrame(button->bounds());
            statsHostingView_->setAutoresizingMask(platform::DesktopView::widthSizable |
                                                   platform::DesktopView::heightSizable);
            button->addSubview(statsHostingView_);
            const PerformanceSampler::MenuBarStats& stats = sampler_->menuBarStats.value();
            statsModel_.cpuPercent.set(stats.cpu);
            statsModel_.ramUsedGB.set(stats.ramUsed);
            statsModel_.ramTotalGB.set(stats.ramTotal);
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
            self->environment_.desktop.animations.runAnimationGroup(
                iconFadeDuration, [button](platform::AnimationGroup& group) { group.animateAlphaValue(*button, 1.0); },
                {});
        });
}

void StatusBarController::updateStatusIcon(ComponentState state) {
    platform::StatusBarButton* button = statusItem_->button();
    if (!button || currentMenuBarMode_ != MenuBarIconMode::on) return;
    const char* name = iconName(state);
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
    if (!statsHostingView_) return;
    const double needed = statsHostingView_->fittingWidth();
    if (needed > statusItem_->length()) statusItem_->setLength(needed);
}

void StatusBarController::handleMenuBarModeChange(MenuBarIconMode mode) {
    if (currentMenuBarMode_ == mode) return;
    applyMenuBarMode(mode, false);
}

void StatusBarController::statusItemClicked() {
    // Opens and closes the dashboard, which is not built yet: a press has nothing to show.
}

const char* StatusBarController::iconName(ComponentState state) {
    return state == ComponentState::critical ? criticalIconName : normalIconName;
}

}  // namespace velvane
