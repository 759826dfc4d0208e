#pragma once
// Layout values shared by every part of the view kit: proposals, alignments, unit points, insets.
// Lengths are in points (device-independent pixels); y grows downwards.

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <cmath>
#include <limits>
#include <optional>

namespace velvane::ui {

inline constexpr double infinity = std::numeric_limits<double>::infinity();

/// The platform's default distance between two views in a stack.
inline constexpr double defaultSpacing = 8.0;

/// What a parent offers a child: each dimension is a length, infinity, or unspecified (nullopt),
/// which asks the child for its ideal length.
struct ProposedSize {
    std::optional<double> width;
    std::optional<double> height;

    static ProposedSize unspecified() { return {}; }
    static ProposedSize of(QSizeF size) { return {size.width(), size.height()}; }
    bool operator==(const ProposedSize&) const = default;
};

enum class Axis { horizontal, vertical };

enum class HorizontalAlignment { leading, center, trailing };
enum class VerticalAlignment { top, center, bottom };

struct Alignment {
    HorizontalAlignment horizontal = HorizontalAlignment::center;
    VerticalAlignment vertical = VerticalAlignment::center;

    static const Alignment center, leading, trailing, top, bottom, topLeading, topTrailing,
        bottomLeading, bottomTrailing;
    bool operator==(const Alignment&) const = default;
};

inline constexpr Alignment Alignment::center{HorizontalAlignment::center, VerticalAlignment::center};
inline constexpr Alignment Alignment::leading{HorizontalAlignment::leading, VerticalAlignment::center};
inline constexpr Alignment Alignment::trailing{HorizontalAlignment::trailing, VerticalAlignment::center};
inline constexpr Alignment Alignment::top{HorizontalAlignment::center, VerticalAlignment::top};
inline constexpr Alignment Alignment::bottom{HorizontalAlignment::center, VerticalAlignment::bottom};
inline constexpr Alignment Alignment::topLeading{HorizontalAlignment::leading, VerticalAlignment::top};
inline constexpr Alignment Alignment::topTrailing{HorizontalAlignment::trailing, VerticalAlignment::top};
inline constexpr Alignment Alignment::bottomLeading{HorizontalAlignment::leading, VerticalAlignment::bottom};
inline constexpr Alignment Alignment::bottomTrailing{HorizontalAlignment::trailing, VerticalAlignment::bottom};

/// A length computed from figures that may be missing: not a number, infinite or negative give 0.
/// (A view of such a size would spoil the layout of everything around it.)
inline double validLength(double v) { return std::isfinite(v) && v > 0 ? v : 0; }
/// A fraction kept within 0...1; not a number gives 0.
inline double validFraction(double v) { return v > 0 ? (v < 1 ? v : 1) : 0; }

/// Offset that places a length `inner` inside `outer` by an alignment: 0, half the slack, or all of it.
inline double alignedOffset(double outer, double inner, HorizontalAlignment a) {
    switch (a) {
    case HorizontalAlignment::leading: return 0;
    case HorizontalAlignment::center: return (outer - inner) / 2;
    case HorizontalAlignment::trailing: return outer - inner;
    }
    return 0;
}
inline double alignedOffset(double outer, double inner, VerticalAlignment a) {
    switch (a) {
    case VerticalAlignment::top: return 0;
    case VerticalAlignment::center: return (outer - inner) / 2;
    case VerticalAlignment::bottom: return outer - inner;
    }
    return 0;
}
/// Top-left corner of a child of `size` aligned inside `bounds`.
inline QPointF alignedOrigin(const QRectF& bounds, QSizeF size, Alignment a) {
    return {bounds.x() + alignedOffset(bounds.width(), size.width(), a.horizontal),
            bounds.y() + alignedOffset(bounds.height(), size.height(), a.vertical)};
}

/// A point given as fractions of a rectangle's width and height (0,0 top-leading; 1,1 bottom-trailing).
struct UnitPoint {
    double x = 0.5;
    double y = 0.5;

    static const UnitPoint center, leading, trailing, top, bottom, topLeading, topTrailing,
        bottomLeading, bottomTrailing, zero;
    QPointF in(const QRectF& r) const { return {r.x() + x * r.width(), r.y() + y * r.height()}; }
    bool operator==(const UnitPoint&) const = default;
};
inline constexpr UnitPoint UnitPoint::center{0.5, 0.5};
inline constexpr UnitPoint UnitPoint::leading{0, 0.5};
inline constexpr UnitPoint UnitPoint::trailing{1, 0.5};
inline constexpr UnitPoint UnitPoint::top{0.5, 0};
inline constexpr UnitPoint UnitPoint::bottom{0.5, 1};
inline constexpr UnitPoint UnitPoint::topLeading{0, 0};
inline constexpr UnitPoint UnitPoint::topTrailing{1, 0};
inline constexpr UnitPoint UnitPoint::bottomLeading{0, 1};
inline constexpr UnitPoint UnitPoint::bottomTrailing{1, 1};
inline constexpr UnitPoint UnitPoint::zero{0, 0};

enum class Edge : unsigned { top = 1, leading = 2, bottom = 4, trailing = 8 };

/// A set of edges, combined with |: `Edges::horizontal`, `Edge::top | Edge::bottom`.
struct Edges {
    unsigned bits = 0;
    constexpr Edges() = default;
    constexpr Edges(Edge e) : bits(static_cast<unsigned>(e)) {}
    constexpr explicit Edges(unsigned b) : bits(b) {}
    constexpr bool contains(Edge e) const { return (bits & static_cast<unsigned>(e)) != 0; }

    static const Edges all, horizontal, vertical;
};
constexpr Edges operator|(Edges a, Edges b) { return Edges(a.bits | b.bits); }
constexpr Edges operator|(Edge a, Edge b) { return Edges(a) | Edges(b); }
inline constexpr Edges Edges::all{15u};
inline constexpr Edges Edges::horizontal{static_cast<unsigned>(Edge::leading) | static_cast<unsigned>(Edge::trailing)};
inline constexpr Edges Edges::vertical{static_cast<unsigned>(Edge::top) | static_cast<unsigned>(Edge::bottom)};

struct EdgeInsets {
    double top = 0, leading = 0, bottom = 0, trailing = 0;

    static EdgeInsets uniform(double v) { return {v, v, v, v}; }
    static EdgeInsets on(Edges edges, double v) {
        return {edges.contains(Edge::top) ? v : 0, edges.contains(Edge::leading) ? v : 0,
                edges.contains(Edge::bottom) ? v : 0, edges.contains(Edge::trailing) ? v : 0};
    }
    double horizontal() const { return leading + trailing; }
    double vertical() const { return top + bottom; }
    bool operator==(const EdgeInsets&) const = default;
};

/// An angle; the kit's rotations are clockwise on screen for positive values.
struct Angle {
    double radians = 0;
    static constexpr Angle degrees(double d) { return {d * 3.14159265358979323846 / 180.0}; }
    static constexpr Angle ofRadians(double r) { return {r}; }
    constexpr double inDegrees() const { return radians * 180.0 / 3.14159265358979323846; }
    bool operator==(const Angle&) const = default;
};

} // namespace velvane::ui
