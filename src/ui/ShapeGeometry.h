#pragma once
// The outline of a shape inside a rectangle (rectangle, rounded rectangle, capsule, circle,
// ellipse or a custom path), stroke styles, and trimming an outline to a fraction of its length.

#include "ui/Geometry.h"

#include <QPainterPath>

#include <functional>
#include <memory>
#include <vector>

namespace velvane::ui {

/// Continuous corners blend into the straight edges with no jump in curvature (a superellipse
/// quarter spread over 1.528 times the radius, the extent the platform's continuous corners
/// have); circular corners are quarter circles.
enum class CornerStyle { circular, continuous };

class ShapeGeometry {
public:
    enum class Kind { rectangle, roundedRectangle, capsule, circle, ellipse, path };
    using PathFunction = std::function<QPainterPath(const QRectF&)>;

    static ShapeGeometry rectangle() { return ShapeGeometry(Kind::rectangle); }
    static ShapeGeometry roundedRectangle(double cornerRadius, CornerStyle style = CornerStyle::circular);
    static ShapeGeometry capsule(CornerStyle style = CornerStyle::circular);
    static ShapeGeometry circle() { return ShapeGeometry(Kind::circle); }
    static ShapeGeometry ellipse() { return ShapeGeometry(Kind::ellipse); }
    /// A custom outline built for the rectangle it is drawn in (coordinates of that rectangle).
    static ShapeGeometry path(PathFunction build);
    /// A fixed outline in the coordinates of the view (origin at its top-left corner).
    static ShapeGeometry fixedPath(QPainterPath path);

    Kind kind() const { return kind_; }
    double cornerRadius() const { return cornerRadius_; }
    CornerStyle cornerStyle() const { return style_; }

    /// The outline inside `rect`. Closed outlines start at the top edge (circles and ellipses at
    /// their rightmost point) and run clockwise on screen.
    QPainterPath pathIn(const QRectF& rect) const;
    /// The outline inside `rect` kept between two fractions of its length (see trimmedPath);
    /// circles are cut as exact arcs.
    QPainterPath trimmedPathIn(const QRectF& rect, double from, double to) const;
    /// True for a plain rectangle: clipping to it needs no antialiased mask.
    bool isRectangle() const { return kind_ == Kind::rectangle; }
    /// Identity of the geometry for change detection (custom paths compare by their function object).
    bool operator==(const ShapeGeometry& other) const;

private:
    explicit ShapeGeometry(Kind kind) : kind_(kind) {}
    QPainterPath buildPath(const QRectF& rect) const;
    Kind kind_ = Kind::rectangle;
    double cornerRadius_ = 0;
    CornerStyle style_ = CornerStyle::circular;
    std::shared_ptr<const PathFunction> build_;
    // The outline last built, for the rectangle it was built in: a node drawn frame after frame
    // in the same place builds it once.
    mutable QRectF cachedRect_;
    mutable QPainterPath cachedPath_;
};

enum class LineCap { butt, round, square };
enum class LineJoin { miter, round, bevel };

struct StrokeStyle {
    double lineWidth = 1;
    LineCap lineCap = LineCap::butt;
    LineJoin lineJoin = LineJoin::miter;
    double miterLimit = 10;
    std::vector<double> dash;   // lengths in points, drawn and gap alternately; empty: solid
    double dashPhase = 0;
    bool operator==(const StrokeStyle&) const = default;
};

/// A piece of a long outline and the columns of device pixels [left, right) it is drawn in.
struct OutlineStrip {
    QPainterPath piece;
    int left, right;
};

/// `path`, an open outline that runs left to right (one subpath, each point at or right of the
/// one before), cut into pieces of about `stripPixels` device pixels across, where a point x lies
/// at pixel x * `scale` + `shift`. Each piece holds the segments that come within `reachPixels`
/// of its columns, so that stroked and clipped to them, the pieces draw exactly what the whole
/// outline does. Qt rasterises a long outline in many passes over all of it; a few segments at a
/// time cost far less. Empty when the outline does not run left to right or spans fewer than two
/// strips.
std::vector<OutlineStrip> leftToRightStrips(const QPainterPath& path, double scale, double shift, int stripPixels, double reachPixels);

/// The part of `path` between the fractions `from` and `to` of its length (0 <= from <= to <= 1),
/// following the path's own direction; closed subpaths are cut open.
QPainterPath trimmedPath(const QPainterPath& path, double from, double to);

} // namespace velvane::ui
