#pragma once
// Finding what is under the pointer. A node is hit where its content shape contains the point,
// or, without one, where something it or its children draw does (a visible fill, a stroke, a
// text's or image's frame); effects (offset, scale, rotation, clip) move the hit area with the
// drawing. Nodes hidden by opacity 0 are not hit.

#include "ui/RenderTree.h"

#include <optional>
#include <vector>

namespace velvane::ui {

/// The nodes under `point` (root coordinates), from the root to the frontmost one hit.
std::vector<const RenderNode*> hitChain(const RenderTree& tree, QPointF point);

/// The innermost node under the point with a tap action, if any.
const RenderNode* tapTarget(const RenderTree& tree, QPointF point);

/// Remembers which hover handlers the pointer is over and reports entering and leaving.
class HoverTracker {
public:
    /// The pointer moved to `point` (absent: it left the host) over `tree`; calls the handlers of
    /// the nodes it entered (true) and left (false).
    void update(const RenderTree& tree, std::optional<QPointF> point);
    const std::vector<NodeId>& hovered() const { return hovered_; }

private:
    std::vector<NodeId> hovered_;
};

} // namespace velvane::ui
