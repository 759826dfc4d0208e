#pragma once

#include <QIcon>
#include <QRectF>

class QPainter;

namespace velvane::resources {

// Velvane's own pictures, drawn by code so they stay sharp at every tray size and pixel density.
// Each draws into the square `target`.

// The status icon: a white pulse line on a rounded square, green while the system is fine and
// red while it is critical. Full colour, never a silhouette.
void drawStatusIconNormal(QPainter& painter, const QRectF& target);
void drawStatusIconCritical(QPainter& painter, const QRectF& target);

// The application icon: the pulse line in bright green on a dark rounded square.
void drawApplicationIcon(QPainter& painter, const QRectF& target);

// The welcome's logo: the application icon in a soft glow of the welcome's green.
void drawWelcomeLogo(QPainter& painter, const QRectF& target);

// The application icon at the sizes desktops ask for.
QIcon applicationIcon();

}  // namespace velvane::resources
