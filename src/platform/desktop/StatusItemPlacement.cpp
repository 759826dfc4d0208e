/*
 * Pure geometry for a status item and the popover opened from it, with y growing downwards. Each
 * placement function pairs an item frame with its panel's edge, from whatever is known of the
 * item; that edge then tells popoverFrame which way to hang.
 */
#include "platform/desktop/StatusItemPlacement.h"

#include <algorithm>

namespace velvane::platform {

StatusItemPlacement placementFromGeometry(const QRectF& icon, const QRectF& screen) {
    const bool lowerHalf = icon.center().y() > screen.center().y();
    return {icon, lowerHalf ? PanelEdge::bottom : PanelEdge::top};
}

StatusItemPlacement placementFromPointer(QPointF pointer, QSizeF itemSize, const QRectF& screen,
                                         const QRectF& visibleFrame) {
    const double left = pointer.x() - itemSize.width() / 2;
    const double topStrip = visibleFrame.top() - screen.top();
    const double bottomStrip = screen.bottom() - visibleFrame.bottom();
    // With a screen from y 0 to 1080 and a visible frame from 30, a press at y 12 gives a frame
    // from 0 to 30, whatever the item's height.
    if (topStrip > 0 && pointer.y() < visibleFrame.top()) {
        return {QRectF(left, screen.top(), itemSize.width(), topStrip), PanelEdge::top};
    }
    if (bottomStrip > 0 && pointer.y() >= visibleFrame.bottom()) {
        return {QRectF(left, visibleFrame.bottom(), itemSize.width(), bottomStrip), PanelEdge::bottom};
    }
    const QRectF around(QPointF(left, pointer.y() - itemSize.height() / 2), itemSize);
    return {around, pointer.y() > screen.center().y() ? PanelEdge::bottom : PanelEdge::top};
}

StatusItemPlacement fallbackPlacement(QSizeF itemSize, const QRectF& visibleFrame) {
    // Zero height makes a popover anchored here start right at the visible frame's top.
    return {QRectF(visibleFrame.right() - itemSize.width(), visibleFrame.top(), itemSize.width(), 0),
            PanelEdge::top};
}

QRectF popoverFrame(const QRectF& anchor, PanelEdge edge, QSizeF contentSize) {
    const double x = anchor.center().x() - contentSize.width() / 2;
    const double y = edge == PanelEdge::top ? anchor.bottom() : anchor.top() - contentSize.height();
    return {QPointF(x, y), contentSize};
}

QSizeF popoverWindowSize(QSizeF contentSize, const QRectF& visibleFrame) {
    if (visibleFrame.isEmpty()) return contentSize;
    // A frame lower than two margins gives 0, not a negative height.
    const double tallest = std::max(0.0, visibleFrame.height() - 2 * popoverScreenMargin);
    return {contentSize.width(), std::min(contentSize.height(), tallest)};
}

}  // namespace velvane::platform
