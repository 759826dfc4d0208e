#include "ui/LivePresenter.h"

#include <QEvent>

#include "platform/Dispatch.h"

namespace velvane::ui {
namespace {

double areaOf(const QRegion& region) {
    double area = 0;
    for (const QRect& r : region) area += double(r.width()) * r.height();
    return area;
}

}  // namespace

// Tells the presenter when the host goes on and off screen: views appear again each time it is
// shown.
class LivePresenter::VisibilityWatcher final : public QObject {
public:
    VisibilityWatcher(HostingView& host, StateStore& store) : host_(host), store_(store) { host.installEventFilter(this); }
    ~VisibilityWatcher() override { host_.removeEventFilter(this); }

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Show) host_.setNeedsRebuild();
        if (event->type() == QEvent::Hide) store_.leaveScreen();
        return false;
    }

private:
    HostingView& host_;
    StateStore& store_;
};

LivePresenter::LivePresenter(HostingView& host, FrameClock& clock)
    : host_(host), clock_(clock), store_(host.session().extension<StateStore>()) {
    UpdateRequests& requests = *store_.requests();
    requests.requestUpdate = [&host] { host.setNeedsRebuild(); };
    requests.updateNow = [&host] { host.rebuild(); };
    frames_ = clock_.subscribe([this](double time) { frame(time); });
    visibility_ = std::make_unique<VisibilityWatcher>(host, store_);
}

// The update requests stay: they belong to the host, and the presenter that replaces this one
// has set them already.
LivePresenter::~LivePresenter() { *alive_ = false; }

bool LivePresenter::isOnScreen() const { return host_.isVisible(); }

bool LivePresenter::buildEnded(bool mayRunHandlers) {
    StateStore::PassHandlers handlers = store_.endPass(isOnScreen());
    if (handlers.run.empty()) return false;
    // Change handlers run before the build is shown, so what they change is drawn in the same
    // update. Appearance handlers run after it, on a later turn; a pass with one leaves all its
    // handlers for then, in the order found.
    if (!mayRunHandlers || handlers.appearing) {
        runHandlers(std::move(handlers.run));
        return false;
    }
    store_.requests()->holdPending(Transaction::current());
    const std::shared_ptr<bool> alive = alive_;
    for (const auto& handler : handlers.run) {
        if (!*alive) break;
        handler();
    }
    return true;
}

QRegion LivePresenter::commit(RenderTree laidOut) {
    ++frameCounts_.builds;
    const Transaction transaction = store_.requests()->takePending().value_or(Transaction::current());
    animator_.setPixelRatio(host_.devicePixelRatioF());
    const QRegion changed = animator_.present(std::move(laidOut), transaction, clock_.now());
    frameCounts_.damagedArea += areaOf(changed);
    if (animator_.isAnimating()) clock_.requestFrame();
    return changed;
}

void LivePresenter::runHandlers(std::vector<std::function<void()>> handlers) {
    // After the build, on a later turn, as the changes they make start a build of their own.
    platform::MainQueue::shared().async([alive = alive_, handlers = std::move(handlers)] {
        if (!*alive) return;
        for (const auto& handler : handlers) handler();
    });
}

void LivePresenter::frame(double time) {
    animator_.setPixelRatio(host_.devicePixelRatioF());
    const QRegion changed = animator_.advance(time);
    if (!changed.isEmpty()) {
        ++frameCounts_.frames;
        if (!changed.boundingRect().contains(host_.rect())) ++frameCounts_.partialFrames;
        frameCounts_.damagedArea += areaOf(changed);
        if (repaint_) repaint_(changed);
    }
    if (animator_.isAnimating()) clock_.requestFrame();
}

void makeLive(HostingView& host, FrameClock& clock) { host.setPresenter(std::make_unique<LivePresenter>(host, clock)); }

}  // namespace velvane::ui
