#pragma once

#include <QObject>

#include <memory>

#include "ui/FrameClock.h"
#include "ui/HostingView.h"
#include "ui/RenderAnimator.h"
#include "ui/StateStore.h"

namespace velvane::ui {

// The presenter that brings a host's views to life: it draws them again when their state or what
// they observe changes, runs their appearance and change handlers after each build, and moves
// what changed to its new look under the change's animation, one frame of the clock at a time.
// The clock runs while something moves and stops when nothing does.
class LivePresenter final : public Presenter {
public:
    explicit LivePresenter(HostingView& host, FrameClock& clock = displayFrameClock());
    ~LivePresenter() override;

    bool buildEnded(bool mayRunHandlers) override;
    QRegion commit(RenderTree laidOut) override;
    const RenderTree& presented() const override { return animator_.tree(); }
    const RenderTree& painted() const override { return animator_.paintedTree(); }
    void setRepaintRequest(std::function<void(const QRegion&)> request) override { repaint_ = std::move(request); }

    bool isAnimating() const { return animator_.isAnimating(); }

    // Frames drawn so far and how many of them repainted only part of the host; the trees laid
    // out; the area frames and new trees asked to repaint (square points, all together).
    struct FrameCounts {
        long frames = 0;
        long partialFrames = 0;
        double damagedArea = 0;
        long builds = 0;
    };
    const FrameCounts& frameCounts() const { return frameCounts_; }

private:
    class VisibilityWatcher;
    void frame(double time);
    bool isOnScreen() const;
    void runHandlers(std::vector<std::function<void()>> handlers);

    HostingView& host_;
    FrameClock& clock_;
    StateStore& store_;
    RenderAnimator animator_;
    std::function<void(const QRegion&)> repaint_;
    std::unique_ptr<FrameClock::Subscription> frames_;
    std::unique_ptr<VisibilityWatcher> visibility_;
    FrameCounts frameCounts_;
    // Handler blocks posted to the main queue check this, so none runs once the host is gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Gives `host` a live presenter on `clock`.
void makeLive(HostingView& host, FrameClock& clock = displayFrameClock());

}  // namespace velvane::ui
