#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

namespace velvane::platform {

// Which edge of its screen the panel holding a status item runs along. What opens from the item
// hangs towards the inside of the screen: below a panel at the top, above one at the bottom.
enum class PanelEdge { top, bottom };

// Where a status item is on screen, in global points.
struct StatusItemPlacement {
    QRectF frame;
    PanelEdge edge = PanelEdge::top;

    bool operator==(const StatusItemPlacement&) const = default;
};

// The item at the place its tray gives it (an XEmbed tray, once the icon is docked): the panel is
// at the bottom when the item sits in the lower half of its screen.
StatusItemPlacement placementFromGeometry(const QRectF& icon, const QRectF& screen);

// The item under the pointer that activated it (a StatusNotifierItem host tells no geometry): an
// item of `itemSize` centred on the pointer across the strip the panel reserves at the top or the
// bottom of the screen (the part outside the visible frame). A pointer in neither strip (a panel
// that reserves no space) stands for an item of `itemSize` centred on it, its panel at the nearer
// edge.
StatusItemPlacement placementFromPointer(QPointF pointer, QSizeF itemSize, const QRectF& screen,
                                         const QRectF& visibleFrame);

// Where an item that was never seen is taken to be: the top right corner of the visible frame.
StatusItemPlacement fallbackPlacement(QSizeF itemSize, const QRectF& visibleFrame);

// The frame of a popover of `contentSize` shown from `anchor` (part of the item, in global
// points): centred on the anchor, hanging from its edge that faces the screen's inside. Keeping it
// inside the screen is the owner's choice (it knows the margins it wants).
QRectF popoverFrame(const QRectF& anchor, PanelEdge edge, QSizeF contentSize);

// A popover's distance from the edges of its screen's visible frame.
constexpr double popoverScreenMargin = 8;

// The size of the window of a popover whose content is `contentSize`, on a screen whose visible
// frame is `visibleFrame`: the content's, but no taller than that frame less a margin above and
// below; a taller content scrolls inside the window. An empty frame (no screen) caps nothing.
QSizeF popoverWindowSize(QSizeF contentSize, const QRectF& visibleFrame);

}  // namespace velvane::platform
