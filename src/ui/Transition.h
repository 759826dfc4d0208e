#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ui/Geometry.h"

namespace velvane::ui {

// How a view looks while it is not there: an insertion animates from that look to the view's
// own, a removal from the view's own to that look, under the animation of the change.
class Transition {
public:
    // Fades from and to transparent.
    static Transition opacity();
    // Slides in from and out to the given edge, by the view's own size.
    static Transition move(Edge edge);
    // Both at once, in the order written.
    Transition combined(const Transition& other) const;

    // The opacity factor and offset of the removed look, for a view drawn in `frame`.
    struct Look {
        double opacityFactor = 1.0;
        QPointF offset;
    };
    Look removedLook(const QRectF& frame) const;

    friend bool operator==(const Transition&, const Transition&) = default;

private:
    struct Step {
        bool fades = false;
        std::optional<Edge> edge;
        friend bool operator==(const Step&, const Step&) = default;
    };
    std::vector<Step> steps_;
};

// A namespace of matched-geometry identifiers, created by the view that owns it.
struct GeometryNamespace {
    std::uint64_t value = 0;
    static GeometryNamespace make();
    friend bool operator==(const GeometryNamespace&, const GeometryNamespace&) = default;
};

// The key that ties views in different places together: when one with this key leaves the tree
// and another arrives in the same change, the newcomer starts at the frame of the one that left.
struct MatchedGeometry {
    std::string id;
    GeometryNamespace space;
    friend bool operator==(const MatchedGeometry&, const MatchedGeometry&) = default;
};

}  // namespace velvane::ui
