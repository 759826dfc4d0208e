/*
 * Turns five fixed fractions of the offered height into one path and strokes it dashed, rebuilt
 * from whatever size the geometry reader reports.
 */
#include "dashboard/cpu/QuilGridBackground.h"

namespace velvane::dashboard {

using namespace ui;

QPainterPath QuilGridBackground::gridPath(QSizeF size) {
    QPainterPath path;
    // At a height of 200 the lines lie at y = 0, 50, 100, 150 and 200.
    for (double fraction : {0.0, 0.25, 0.5, 0.75, 1.0}) {
        path.moveTo(0, size.height() * fraction);
        path.lineTo(size.width(), size.height() * fraction);
    }
    return path;
}

View QuilGridBackground::body() const {
    const StrokeStyle dashed{.lineWidth = 1, .lineCap = LineCap::butt, .lineJoin = LineJoin::miter, .miterLimit = 10,
                             .dash = {2, 4}, .dashPhase = 0};
    return GeometryReader([dashed](const GeometryProxy& proxy) {
        return Path(gridPath(proxy.size)).stroke(ShapeStyle::primary, dashed).frame(proxy.size.width(), proxy.size.height());
    });
}

}  // namespace velvane::dashboard
