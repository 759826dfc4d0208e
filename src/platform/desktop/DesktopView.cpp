/*
 * Keeps a tree of views in which sizes and drawing go down and redraw requests go up. A change of
 * frame, opacity or subviews calls setNeedsDisplay(), which climbs the superview_ pointers to the
 * root. Drawing walks subviews_ from first to last and hit testing from last to first, so the view
 * drawn on top is also the first to be hit.
 */
#include "platform/desktop/DesktopView.h"

#include <QPainter>

#include <algorithm>

namespace velvane::platform {

DesktopView::~DesktopView() {
    // Others may still hold a subview, which must not keep the address of a dead superview.
    for (const auto& subview : subviews_) subview->superview_ = nullptr;
}

void DesktopView::setFrame(const QRectF& frame) {
    if (frame == frame_) return;
    const QSizeF oldSize = frame_.size();
    frame_ = frame;
    resizeSubviews(oldSize);
    setNeedsDisplay();
}

void DesktopView::setAlphaValue(double alpha) {
    alpha = std::clamp(alpha, 0.0, 1.0);
    if (alpha == alphaValue_) return;
    alphaValue_ = alpha;
    setNeedsDisplay();
}

void DesktopView::addSubview(const std::shared_ptr<DesktopView>& view) {
    // Detaching first keeps a view in one tree at a time; adding a view to its present superview
    // moves it to the top.
    view->removeFromSuperview();
    view->superview_ = this;
    subviews_.push_back(view);
    setNeedsDisplay();
}

void DesktopView::removeFromSuperview() {
    DesktopView* superview = superview_;
    if (!superview) return;
    // Keeps this view alive until it is fully detached, when the superview held the last reference.
    const auto keepAlive = shared_from_this();
    superview_ = nullptr;
    auto& siblings = superview->subviews_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keepAlive), siblings.end());
    superview->setNeedsDisplay();
}

DesktopView* DesktopView::hitTest(QPointF point) {
    if (!frame_.contains(point)) return nullptr;
    // Subviews' frames are in this view's coordinates. A subview's part outside this frame is
    // never hit, since the check above has already returned.
    const QPointF local = point - frame_.topLeft();
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        if (DesktopView* hit = (*it)->hitTest(local)) return hit;
    }
    return this;
}

void DesktopView::display(QPainter& painter) const {
    painter.save();
    // Opacities multiply down the tree: a view at 0.5 inside another at 0.5 is drawn at 0.25.
    painter.setOpacity(painter.opacity() * alphaValue_);
    draw(painter);
    for (const auto& subview : subviews_) {
        painter.save();
        painter.translate(subview->frame_.topLeft());
        subview->display(painter);
        painter.restore();
    }
    painter.restore();
}

QString DesktopView::textContent() const {
    QStringList texts;
    for (const auto& subview : subviews_) {
        const QString text = subview->textContent();
        if (!text.isEmpty()) texts << text;
    }
    return texts.join(u'\n');
}

QString DesktopView::title() const {
    for (const auto& subview : subviews_) {
        if (QString text = subview->title(); !text.isEmpty()) return text;
    }
    return {};
}

QString DesktopView::toolTip() const {
    for (const auto& subview : subviews_) {
        if (QString text = subview->toolTip(); !text.isEmpty()) return text;
    }
    return {};
}

Appearance DesktopView::effectiveAppearance() const {
    return superview_ ? superview_->effectiveAppearance() : applicationAppearance();
}

void DesktopView::setNeedsDisplay() {
    if (superview_) {
        superview_->setNeedsDisplay();
    } else {
        rootNeedsDisplay();
    }
}

void DesktopView::resizeSubviews(QSizeF oldSize) {
    const QSizeF delta = frame_.size() - oldSize;
    // A frame that only moved leaves the subviews as they are, their frames being relative to this
    // view.
    if (delta.isNull()) return;
    for (const auto& subview : subviews_) {
        QRectF frame = subview->frame_;
        // Growing from 100 to 120 wide makes a width-sizable subview of 40 wide 60; its origin
        // stays. setFrame() then passes the change on to its own subviews.
        if (subview->autoresizingMask_ & widthSizable) frame.setWidth(frame.width() + delta.width());
        if (subview->autoresizingMask_ & heightSizable) frame.setHeight(frame.height() + delta.height());
        subview->setFrame(frame);
    }
}

}  // namespace velvane::platform
