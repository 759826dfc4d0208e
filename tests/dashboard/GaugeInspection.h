#pragma once
// Reading the gauges off a render tree: the bar's fill, the ring's arc and their glows.

#include <cmath>

#include "ui/RenderTree.h"

namespace velvane::dashboard::inspect {

// The first node that draws a shape of `kind` whose fill or stroke passes `match`.
template <class Match>
const ui::RenderNode* shapeNode(const ui::RenderTree& tree, const char* kind, Match match) {
    const auto found = tree.findAll([&](const ui::RenderNode& n) {
        return std::string(n.kind) == kind && n.shape() && match(*n.shape());
    });
    return found.empty() ? nullptr : found.front();
}

// A neon bar's fill: the capsule filled with a gradient.
inline const ui::RenderNode* neonFill(const ui::RenderTree& tree) {
    return shapeNode(tree, "Capsule",
                     [](const ui::ShapeDrawing& s) { return s.fill.kind == ui::Paint::Kind::linearGradient; });
}

// The innermost node with a shadow that holds `node`: the glow around it.
inline const ui::RenderNode* glowAround(const ui::RenderTree& tree, const ui::RenderNode* node) {
    for (const ui::RenderNode* n = node; n; n = tree.parentOf(*n))
        if (n->shadow) return n;
    return nullptr;
}

}  // namespace velvane::dashboard::inspect
