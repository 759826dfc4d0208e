/*
 * Takes a view from description to pixels and feeds pointer events back to it. rebuild lays the
 * root view out, lets the presenter run the build's handlers, commits the tree and repaints the
 * region the commit returns. Painting reads the presenter's painted tree, while hover and clicks
 * read its presented one. The setters rebuild at once; setNeedsRebuild waits for the event loop.
 */
#include "ui/HostingView.h"

#include "ui/LivePresenter.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPointer>
#include <QCursor>
#include <QTimer>

#include <cmath>

namespace velvane::ui {

QRegion ImmediatePresenter::commit(RenderTree laidOut) {
    // Compared before the move, while tree_ still holds what was shown.
    const QRegion changed = damageBetween(tree_, laidOut);
    tree_ = std::move(laidOut);
    return changed;
}

HostingView::HostingView(View root, QWidget* parent)
    : QWidget(parent), root_(std::move(root)), presenter_(std::make_unique<LivePresenter>(*this)) {
    setMouseTracking(true);
    presenter_->setRepaintRequest([this](const QRegion& region) { update(region); });
    settle_.setSingleShot(true);
    settle_.setInterval(100);
    connect(&settle_, &QTimer::timeout, this, [this] { update(renderer_.approximateArea()); });
    rebuild();
}

HostingView::~HostingView() = default;

void HostingView::setRootView(View root) {
    root_ = std::move(root);
    rebuild();
}

void HostingView::setSizing(Sizing sizing) {
    sizing_ = sizing;
    rebuild();
}

void HostingView::setEnvironment(Environment environment) {
    environment_ = std::move(environment);
    rebuild();
}

void HostingView::setEnvironmentExtensions(AnyMap extensions) {
    extensions_ = std::move(extensions);
    rebuild();
}

// The presenter is used at once, so it must not be null. The full update repaints the whole
// widget, whatever region the commit reports.
void HostingView::setPresenter(std::unique_ptr<Presenter> presenter) {
    presenter_ = std::move(presenter);
    presenter_->setRepaintRequest([this](const QRegion& region) { update(region); });
    rebuild();
    update();
}

void HostingView::setNeedsRebuild() {
    if (rebuildPending_) return;
    rebuildPending_ = true;
    QTimer::singleShot(0, this, [this] {
        // A direct rebuild in the meantime has cleared the flag, and the queued call then does
        // nothing.
        if (rebuildPending_) rebuild();
    });
}

LayoutOptions HostingView::layoutOptions() {
    LayoutOptions options;
    if (environment_) {
        options.environment = *environment_;
    } else {
        // Asked for again in each layout, which is how a change of appearance gets in.
        options.environment = Environment::desktop();
        options.environment.extensions = extensions_;
    }
    options.session = &session_;
    return options;
}

RenderTree HostingView::layOut() {
    // Cleared before the build, so that a setNeedsRebuild made during it raises the flag again for
    // rebuild to see.
    rebuildPending_ = false;
    RenderTree tree;
    if (sizing_ == Sizing::fitContent) {
        tree = ui::layout(root_, ProposedSize::unspecified(), layoutOptions());
        contentSize_ = tree.size();
        // Rounded up so nothing is cut off: content 100.2 wide gets 101.
        const QSize wanted(int(std::ceil(contentSize_.width())), int(std::ceil(contentSize_.height())));
        updateGeometry();
        if (size() != wanted) resize(wanted);
    } else {
        tree = layoutIn(root_, QSizeF(size()), layoutOptions());
        contentSize_ = tree.size();
    }
    return tree;
}

void HostingView::rebuild() {
    // The handlers a build gives rise to may change state at once; those changes are laid out
    // again and committed with the build, so one update shows them all. A handler may itself draw
    // what is pending first (a change under another transaction) or take the host away.
    constexpr int passesWithHandlers = 4;
    // Turns null if a handler deletes the host; no member may be touched after that.
    const QPointer<HostingView> alive(this);
    RenderTree tree = layOut();
    for (int pass = 1;; ++pass) {
        const long commits = commits_;
        // Passes 1 to 3 let handlers run and the fourth does not, so handlers that keep changing
        // state cause at most four layouts here.
        const bool ran = presenter_->buildEnded(pass < passesWithHandlers);
        if (!alive) return;
        if (!ran) break;
        if (!rebuildPending_) {
            // A handler that rebuilt raised commits_. The tree held here is then older than the
            // one shown, and committing it would bring the old state back.
            if (commits_ != commits) return;  // drawn already, with everything laid out so far
            break;
        }
        tree = layOut();
    }
    ++commits_;
    update(presenter_->commit(std::move(tree)));
    // The nodes under a resting pointer may have changed, so hover is worked out again from the
    // cursor. If nothing was hovered, nothing is entered until the mouse moves.
    updateHover(hover_.hovered().empty() ? std::nullopt : std::optional<QPointF>(mapFromGlobal(QCursor::pos())));
}

QSize HostingView::sizeHint() const {
    return {int(std::ceil(contentSize_.width())), int(std::ceil(contentSize_.height()))};
}

void HostingView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QRegion area = event->region();
    renderer_.paint(painter, presenter_->painted(), &area);
    // Starting a running timer begins its wait anew, so the exact repaint comes only after 100 ms
    // without such a paint.
    if (!renderer_.approximateArea().isEmpty()) settle_.start();
}

void HostingView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Under fitContent, layOut itself resizes the widget, and a rebuild here would start a build
    // inside a build.
    if (sizing_ == Sizing::fillWidget) rebuild();
}

void HostingView::updateHover(std::optional<QPointF> pointer) { hover_.update(presenter_->presented(), pointer); }

void HostingView::mouseMoveEvent(QMouseEvent* event) { updateHover(event->position()); }

void HostingView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const RenderNode* target = tapTarget(presenter_->presented(), event->position());
    // The id is kept, not the pointer, as the tree may be replaced before the release.
    pressed_ = target ? std::optional<NodeId>(target->id) : std::nullopt;
}

void HostingView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const RenderNode* target = tapTarget(presenter_->presented(), event->position());
    // A click is a press and a release on the same node.
    if (target && pressed_ && *pressed_ == target->id) {
        // Copied, and pressed_ cleared, before the call: the action may replace the tree that
        // holds the node, or delete the host.
        const auto action = target->onTap;
        pressed_.reset();
        action();
        return;
    }
    pressed_.reset();
}

void HostingView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    updateHover(std::nullopt);
}

void HostingView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The appearance follows the desktop unless an environment was given.
    if (!environment_ && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)) {
        // Deferred, so several palette events in one turn lead to one build.
        setNeedsRebuild();
    }
}

} // namespace velvane::ui
