/*
 * Builds the outline of each shape kind as a QPainterPath and cuts outlines into parts, either by
 * fractions of their length or into columns of device pixels. The factory functions only record
 * the kind and its parameters; geometry is made when pathIn is given a rectangle, and the last
 * result is kept in the object. trimmedPathIn cuts circles by angle and passes other shapes
 * through pathIn to the length-based trimmedPath. leftToRightStrips works on a finished path alone
 * and uses no shape state.
 */
#include "ui/ShapeGeometry.h"

#include <QTransform>

#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>

namespace velvane::ui {

namespace {

// A continuous corner reaches this far along each edge, in corner radii; the superellipse
// exponent puts its middle where a circular corner of the same radius has its middle.
constexpr double continuousExtent = 1.52866;
// At the curve's middle sin and cos are both 0.7071, and 0.7071^(2 / 3.26) is about 0.808, so the
// point lies 1.52866 * 0.192 = 0.293 radii in from each edge. A circular corner gives 1 - 0.7071 =
// 0.293 too, so changing either constant alone breaks the match.
constexpr double continuousExponent = 3.26;
constexpr int continuousSamples = 12;

enum class Corner { topLeft, topRight, bottomRight, bottomLeft };

// Appends one continuous corner of extent `a`, clockwise, ending on the next edge. The curve is a
// superellipse quarter centred `a` inside the corner; its curvature is zero where it meets the edges.
void addContinuousCorner(QPainterPath& path, const QRectF& r, Corner corner, double a) {
    const double e = 2.0 / continuousExponent;
    // Sample 0 is left out because the caller's last line already ends there; the last sample, at
    // a quarter turn, lands on the next edge.
    for (int i = 1; i <= continuousSamples; ++i) {
        const double t = (std::numbers::pi / 2) * double(i) / continuousSamples;   // 0 at the first edge
        const double along = a * std::pow(std::sin(t), e);   // towards the next edge
        const double across = a * std::pow(std::cos(t), e);  // away from the first edge's line
        QPointF p;
        // Each corner turns the direction of travel by 90 degrees, so `along` and `across` swap
        // axes and signs. At topRight the curve runs from (right - a, top) to (right, top + a).
        switch (corner) {
        case Corner::topRight: p = {r.right() - a + along, r.top() + a - across}; break;
        case Corner::bottomRight: p = {r.right() - a + across, r.bottom() - a + along}; break;
        case Corner::bottomLeft: p = {r.left() + a - along, r.bottom() - a + across}; break;
        case Corner::topLeft: p = {r.left() + a - across, r.top() + a - along}; break;
        }
        path.lineTo(p);
    }
}

QPainterPath roundedRectPath(const QRectF& r, double radius, CornerStyle style) {
    QPainterPath path;
    const double half = std::min(r.width(), r.height()) / 2;
    if (style == CornerStyle::continuous) {
        // The extent, not the radius, is limited to half the shorter side, so that two corners
        // never overlap on one edge. In a 100 by 40 rectangle a radius of 20 asks for 30.6 and
        // gets 20.
        const double a = std::clamp(radius * continuousExtent, 0.0, half);
        path.moveTo(r.left() + a, r.top());
        path.lineTo(r.right() - a, r.top());
        addContinuousCorner(path, r, Corner::topRight, a);
        path.lineTo(r.right(), r.bottom() - a);
        addContinuousCorner(path, r, Corner::bottomRight, a);
        path.lineTo(r.left() + a, r.bottom());
        addContinuousCorner(path, r, Corner::bottomLeft, a);
        path.lineTo(r.left(), r.top() + a);
        addContinuousCorner(path, r, Corner::topLeft, a);
        path.closeSubpath();
        return path;
    }
    const double c = std::clamp(radius, 0.0, half);
    const double d = 2 * c;
    path.moveTo(r.left() + c, r.top());
    path.lineTo(r.right() - c, r.top());
    // Qt measures angles counterclockwise from the rightmost point, so 90 is the top of the
    // corner's circle and a sweep of -90 runs clockwise to its right side.
    path.arcTo(QRectF(r.right() - d, r.top(), d, d), 90, -90);
    path.lineTo(r.right(), r.bottom() - c);
    path.arcTo(QRectF(r.right() - d, r.bottom() - d, d, d), 0, -90);
    path.lineTo(r.left() + c, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - d, d, d), 270, -90);
    path.lineTo(r.left(), r.top() + c);
    path.arcTo(QRectF(r.left(), r.top(), d, d), 180, -90);
    path.closeSubpath();
    return path;
}

QPainterPath ellipsePath(const QRectF& r) {
    QPainterPath path;
    path.arcMoveTo(r, 0);
    path.arcTo(r, 0, -360);   // negative sweeps run clockwise on screen
    path.closeSubpath();
    return path;
}

} // namespace

ShapeGeometry ShapeGeometry::roundedRectangle(double cornerRadius, CornerStyle style) {
    ShapeGeometry g(Kind::roundedRectangle);
    g.cornerRadius_ = cornerRadius;
    g.style_ = style;
    return g;
}

ShapeGeometry ShapeGeometry::capsule(CornerStyle style) {
    ShapeGeometry g(Kind::capsule);
    g.style_ = style;
    return g;
}

ShapeGeometry ShapeGeometry::path(PathFunction build) {
    ShapeGeometry g(Kind::path);
    // Copies of the shape share this one function object, which is what operator== compares. Two
    // shapes built by separate calls differ even when their functions do the same.
    g.build_ = std::make_shared<const PathFunction>(std::move(build));
    return g;
}

ShapeGeometry ShapeGeometry::fixedPath(QPainterPath path) {
    return ShapeGeometry::path([path = std::move(path)](const QRectF&) { return path; });
}

QPainterPath ShapeGeometry::pathIn(const QRectF& r) const {
    // A custom path function isn't called again while the rectangle stays the same, so its result
    // should depend on the rectangle alone. An empty outline doesn't count as kept and is built
    // anew. The cache is written from a const method, so threads must not call this on one object
    // at the same time.
    if (!cachedPath_.isEmpty() && cachedRect_ == r) return cachedPath_;
    cachedPath_ = buildPath(r);
    cachedRect_ = r;
    return cachedPath_;
}

QPainterPath ShapeGeometry::buildPath(const QRectF& r) const {
    switch (kind_) {
    case Kind::rectangle: {
        QPainterPath path;
        path.moveTo(r.topLeft());
        path.lineTo(r.topRight());
        path.lineTo(r.bottomRight());
        path.lineTo(r.bottomLeft());
        path.closeSubpath();
        return path;
    }
    case Kind::roundedRectangle: return roundedRectPath(r, cornerRadius_, style_);
    case Kind::capsule: return roundedRectPath(r, std::min(r.width(), r.height()) / 2, style_);
    case Kind::circle: {
        const double d = std::min(r.width(), r.height());
        return ellipsePath(QRectF(r.center().x() - d / 2, r.center().y() - d / 2, d, d));
    }
    case Kind::ellipse: return ellipsePath(r);
    case Kind::path: {
        // Custom paths are drawn in the shape's own coordinates, origin at its top-left corner.
        const QPainterPath local = (*build_)(QRectF(0, 0, r.width(), r.height()));
        return local.translated(r.topLeft());
    }
    }
    return {};
}

QPainterPath ShapeGeometry::trimmedPathIn(const QRectF& r, double from, double to) const {
    from = std::clamp(from, 0.0, 1.0);
    to = std::clamp(to, 0.0, 1.0);
    // Only on a circle do equal angles cover equal lengths, so an ellipse has to be measured along
    // its outline instead. An untrimmed circle also goes this way and comes back whole and closed.
    if (kind_ != Kind::circle || (from <= 0 && to >= 1)) return trimmedPath(pathIn(r), from, to);
    if (to <= from) return {};
    const double d = std::min(r.width(), r.height());
    const QRectF square(r.center().x() - d / 2, r.center().y() - d / 2, d, d);
    // Angles run clockwise on screen from the rightmost point, as the full outline does.
    QPainterPath arc;
    // From 0.25 to 0.5, the arc starts at -90 degrees, the bottom, and sweeps another -90 to the
    // leftmost point.
    arc.arcMoveTo(square, -360 * from);
    arc.arcTo(square, -360 * from, -360 * (to - from));
    return arc;
}

bool ShapeGeometry::operator==(const ShapeGeometry& other) const {
    return kind_ == other.kind_ && cornerRadius_ == other.cornerRadius_ && style_ == other.style_ &&
           build_ == other.build_;
}

QPainterPath trimmedPath(const QPainterPath& path, double from, double to) {
    from = std::clamp(from, 0.0, 1.0);
    to = std::clamp(to, 0.0, 1.0);
    if (from <= 0 && to >= 1) return path;
    if (to <= from) return {};

    // Flatten finely (curves are flattened to half a unit, so flatten at 16 times the size).
    constexpr double fine = 16;
    const QList<QPolygonF> polygons = path.toSubpathPolygons(QTransform::fromScale(fine, fine));
    double total = 0;
    for (const QPolygonF& poly : polygons) {
        for (qsizetype i = 1; i < poly.size(); ++i) total += QLineF(poly[i - 1], poly[i]).length();
    }
    if (total <= 0) return {};
    // These lengths are in the enlarged coordinates, as is `travelled`; points are divided by
    // `fine` only when they are written out.
    const double start = from * total, end = to * total;

    QPainterPath out;
    double travelled = 0;
    for (const QPolygonF& poly : polygons) {
        // Length runs on across subpaths, but each one starts with its own moveTo, so no line
        // joins two separate subpaths.
        bool drawing = false;
        for (qsizetype i = 1; i < poly.size(); ++i) {
            const QLineF segment(poly[i - 1], poly[i]);
            const double length = segment.length();
            const double a = travelled, b = travelled + length;
            travelled = b;
            // Skipping segments without length also keeps the divisions below from dividing by
            // zero.
            if (b < start || a > end || length <= 0) continue;
            // For a segment covering lengths 10 to 30 and a start of 15, the kept part begins at
            // (15 - 10) / 20 = 0.25 of it.
            const QPointF p0 = segment.pointAt(std::max(0.0, (start - a) / length));
            const QPointF p1 = segment.pointAt(std::min(1.0, (end - a) / length));
            if (!drawing) {
                out.moveTo(p0 / fine);
                drawing = true;
            }
            out.lineTo(p1 / fine);
        }
    }
    return out;
}

std::vector<OutlineStrip> leftToRightStrips(const QPainterPath& path, double scale, double shift, int stripPixels, double reachPixels) {
    const int count = path.elementCount();
    if (count < 2 || !path.elementAt(0).isMoveTo()) return {};
    // Where each segment ends, in elements: a line ends where it starts, a curve two further on.
    std::vector<int> ends;
    for (int i = 1; i < count; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        // A curve whose control points never step left can't turn back itself, so checking the
        // elements is enough.
        if (e.isMoveTo() || e.x < path.elementAt(i - 1).x) return {};   // control points too
        if (e.isLineTo() || (e.type == QPainterPath::CurveToDataElement && (i + 1 == count || path.elementAt(i + 1).type != QPainterPath::CurveToDataElement))) {
            // A move, a line and a curve make elements 0 to 4, and `ends` becomes {1, 4}.
            ends.push_back(i);
        }
    }
    const auto pixel = [&](int element) { return path.elementAt(element).x * scale + shift; };
    if (pixel(count - 1) - pixel(0) < 2.0 * stripPixels) return {};

    // The pieces from segment `first` to segment `last`, both included.
    const auto piece = [&](std::size_t first, std::size_t last) {
        const int start = first == 0 ? 0 : ends[first - 1];
        QPainterPath out;
        out.moveTo(path.elementAt(start).x, path.elementAt(start).y);
        for (int i = start + 1; i <= ends[last]; ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            if (e.isLineTo()) {
                out.lineTo(e.x, e.y);
            } else {
                const QPainterPath::Element c2 = path.elementAt(i + 1), end = path.elementAt(i + 2);
                out.cubicTo(e.x, e.y, c2.x, c2.y, end.x, end.y);
                // Steps over the second control point and the end point, which were just used.
                i += 2;
            }
        }
        return out;
    };
    std::vector<OutlineStrip> strips;
    // The first and last strips are open outwards, so that stroke width and caps beyond the end
    // points aren't clipped off. Halving the limits keeps right - left within an int.
    int left = INT_MIN / 2;
    double stripStart = pixel(0);
    for (std::size_t j = 0; j < ends.size(); ++j) {
        const bool lastSegment = j + 1 == ends.size();
        // Cuts fall only at segment ends. With strips of 100 pixels and segments ending at 40, 90
        // and 130, the first cut is at 130; one long segment can make a strip much wider.
        if (!lastSegment && pixel(ends[j]) - stripStart < stripPixels) continue;
        const int right = lastSegment ? INT_MAX / 2 : int(std::floor(pixel(ends[j])));
        if (right <= left) continue;
        // The segments that reach into [left - reach, right + reach].
        std::size_t first = 0, last = ends.size() - 1;
        while (first < ends.size() && pixel(ends[first]) < left - reachPixels) ++first;
        while (last > first && pixel(ends[last - 1]) > right + reachPixels) --last;
        // For columns 100 to 200 and a reach of 5, segments ending before 95 or starting after 205
        // are left out. Neighbouring pieces therefore share segments, and a piece drawn without
        // clipping to its columns would paint those twice.
        strips.push_back({piece(first, last), left, right});
        // The next strip begins at the very column this one stops before, so the strips leave no
        // gap and don't overlap.
        left = right;
        stripStart = pixel(ends[j]);
    }
    return strips;
}

} // namespace velvane::ui
