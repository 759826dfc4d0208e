/*
 * Walks a render tree from the root to find what lies under a point, and derives tap targets and
 * hover changes from that path. hit maps the point into each node's own space and fills the list
 * from the innermost node outward as the recursion returns; hitChain then reverses it. The
 * pointers returned lead into the tree passed in, so they must not outlive it.
 */
#include "ui/HitTest.h"

#include <QPainterPathStroker>
#include <QTransform>

#include <algorithm>

namespace velvane::ui {

namespace {

bool drawsAt(const RenderNode& node, QPointF p) {
    if (const ShapeDrawing* s = node.shape()) {
        const QPainterPath path = s->geometry.pathIn(node.frame);
        if (s->fill.isVisible() && path.contains(p)) return true;
        if (s->stroke.isVisible() && s->strokeStyle.lineWidth > 0) {
            QPainterPathStroker stroker;
            stroker.setWidth(s->strokeStyle.lineWidth);
            // The stroke is centred on the path: a line width of 4 is hit up to 2 on either side
            // of it.
            return stroker.createStroke(path).contains(p);
        }
        return false;
    }
    if (node.text()) return node.frame.contains(p);
    if (const ImageDrawing* i = node.image()) return i->imageRect.translated(node.frame.topLeft()).contains(p);
    return false;
}

// Appends the nodes hit, frontmost and innermost first, and tells whether `node` was hit.
bool hit(const RenderNode& node, QPointF point, std::vector<const RenderNode*>& out) {
    if (node.opacity <= 0) return false;
    bool invertible = true;
    // Taking the point back through the node's effects lets its shapes and children be tested at
    // their untransformed frames. A scale of 0 has no inverse, so nothing below is hit.
    const QPointF local = effectTransform(node).inverted(&invertible).map(point);
    if (!invertible) return false;
    if (node.clip && !node.clip->pathIn(node.frame).contains(local)) return false;
    const bool inShape = node.contentShape && node.contentShape->pathIn(node.frame).contains(local);
    // The content shape bounds the children too: one drawn outside it is not reached.
    if (node.contentShape && !inShape) return false;
    // Later children are in front. The first one hit ends the search, so a sibling behind it never
    // joins the chain.
    for (auto it = node.children.rbegin(); it != node.children.rend(); ++it) {
        if (hit(*it, local, out)) {
            out.push_back(&node);
            return true;
        }
    }
    if (inShape || drawsAt(node, local)) {
        out.push_back(&node);
        return true;
    }
    return false;
}

} // namespace

std::vector<const RenderNode*> hitChain(const RenderTree& tree, QPointF point) {
    std::vector<const RenderNode*> chain;
    if (!tree.isEmpty()) hit(tree.root(), point, chain);
    std::reverse(chain.begin(), chain.end());
    return chain;
}

const RenderNode* tapTarget(const RenderTree& tree, QPointF point) {
    const auto chain = hitChain(tree, point);
    // Backwards from the innermost: a plain label inside a tappable row yields the row.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if ((*it)->onTap) return *it;
    }
    return nullptr;
}

// With A and B remembered and A and C now under the point, B is told false, then C true, and A
// hears nothing.
void HoverTracker::update(const RenderTree& tree, std::optional<QPointF> point) {
    std::vector<NodeId> now;
    std::vector<std::function<void(bool)>> entered;
    if (point) {
        for (const RenderNode* n : hitChain(tree, *point)) {
            if (!n->onHover) continue;
            now.push_back(n->id);
            if (std::find(hovered_.begin(), hovered_.end(), n->id) == hovered_.end()) entered.push_back(n->onHover);
        }
    }
    std::vector<std::function<void(bool)>> left;
    for (auto it = hovered_.rbegin(); it != hovered_.rend(); ++it) {   // innermost first
        const NodeId id = *it;
        if (std::find(now.begin(), now.end(), id) != now.end()) continue;
        // A node gone from the tree leaves without a call.
        if (const RenderNode* n = tree.find(id); n && n->onHover) left.push_back(n->onHover);
    }
    hovered_ = std::move(now);
    // Handlers run last: they may change state and rebuild the tree.
    for (auto& handler : left) handler(false);
    for (auto& handler : entered) handler(true);
}

} // namespace velvane::ui
