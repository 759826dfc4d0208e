#pragma once

#include "platform/desktop/Appearance.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

class QPainter;

namespace velvane::platform {

// One rectangle of the desktop's user interface in a tree of views, sized in points: the status
// button and the views laid over it. A frame is in the superview's coordinates, bounds in the
// view's own. A superview keeps its subviews alive; a subview knows its superview only by address.
class DesktopView : public std::enable_shared_from_this<DesktopView> {
public:
    // How a subview follows a change of its superview's size.
    enum AutoresizingMask : unsigned {
        notSizable = 0,
        widthSizable = 2,
        heightSizable = 16,
    };

    DesktopView() = default;
    DesktopView(const DesktopView&) = delete;
    DesktopView& operator=(const DesktopView&) = delete;
    virtual ~DesktopView();

    QRectF frame() const { return frame_; }
    void setFrame(const QRectF& frame);
    QRectF bounds() const { return {QPointF(), frame_.size()}; }

    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }

    // Opacity of the view and everything in it, 0 to 1.
    double alphaValue() const { return alphaValue_; }
    void setAlphaValue(double alpha);

    DesktopView* superview() const { return superview_; }
    const std::vector<std::shared_ptr<DesktopView>>& subviews() const { return subviews_; }
    // Adds `view` on top of the subviews, taking it from its previous superview.
    void addSubview(const std::shared_ptr<DesktopView>& view);
    void removeFromSuperview();

    // The frontmost view under `point` (in the superview's coordinates) that takes mouse events:
    // a subview's answer first, else this view when the point is inside its frame, else none.
    virtual DesktopView* hitTest(QPointF point);
    // A press of the primary mouse button on this view.
    virtual void mouseDown() {}

    // Draws this view, then its subviews in order, into `painter` set up in this view's bounds.
    void display(QPainter& painter) const;
    // The texts this view and its subviews show, in drawing order, one per line.
    virtual QString textContent() const;
    // What the view shows said in one short line, for a bar that shows a text in place of the
    // picture; and a longer description for a tool tip. The first subview's that has one.
    virtual QString title() const;
    virtual QString toolTip() const;

    // The appearance the view is drawn in: its superview's; at the root of a tree, the
    // application's.
    virtual Appearance effectiveAppearance() const;

    // Asks for this view to be drawn again; the request goes up to the root of the tree.
    void setNeedsDisplay();

protected:
    virtual void draw(QPainter& painter) const { (void)painter; }
    // Reached at the root of the tree by every setNeedsDisplay() inside it.
    virtual void rootNeedsDisplay() {}

private:
    void resizeSubviews(QSizeF oldSize);

    QRectF frame_;
    unsigned autoresizingMask_ = notSizable;
    double alphaValue_ = 1.0;
    DesktopView* superview_ = nullptr;
    std::vector<std::shared_ptr<DesktopView>> subviews_;
};

}  // namespace velvane::platform
