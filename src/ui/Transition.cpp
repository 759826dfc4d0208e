/*
 * Builds transitions as lists of fade and slide steps, which removedLook folds into a single
 * opacity factor and offset, and hands out identifiers for geometry namespaces.
 */
#include "ui/Transition.h"

namespace velvane::ui {

Transition Transition::opacity() {
    Transition t;
    t.steps_.push_back({true, std::nullopt});
    return t;
}

Transition Transition::move(Edge edge) {
    Transition t;
    t.steps_.push_back({false, edge});
    return t;
}

Transition Transition::combined(const Transition& other) const {
    Transition t = *this;
    t.steps_.insert(t.steps_.end(), other.steps_.begin(), other.steps_.end());
    return t;
}

// Offsets add up while any fade sets the opacity to zero: a move to the top combined with a fade,
// in a 100 by 40 frame, gives offset (0, -40) and opacity 0.
Transition::Look Transition::removedLook(const QRectF& frame) const {
    Look look;
    for (const Step& step : steps_) {
        if (step.fades) look.opacityFactor = 0.0;
        if (!step.edge) continue;
        switch (*step.edge) {
        case Edge::top: look.offset += QPointF(0, -frame.height()); break;
        case Edge::bottom: look.offset += QPointF(0, frame.height()); break;
        case Edge::leading: look.offset += QPointF(-frame.width(), 0); break;
        case Edge::trailing: look.offset += QPointF(frame.width(), 0); break;
        }
    }
    return look;
}

// Counting starts at 1, so a made namespace differs from a default one, whose value is 0.
GeometryNamespace GeometryNamespace::make() {
    static std::uint64_t next = 0;
    return {++next};
}

}  // namespace velvane::ui
