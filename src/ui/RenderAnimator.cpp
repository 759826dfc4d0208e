#include "ui/RenderAnimator.h"

#include <algorithm>

#include "ui/PixelSteps.h"

namespace velvane::ui {
namespace {

// The transition a view names: on its outermost node or down its chain of only children (the
// modifiers written outside it), a fade when it names none.
Transition transitionOf(const RenderNode& node) {
    for (const RenderNode* n = &node;; n = &n->children.front()) {
        if (const auto& t = n->attachments.get(transitionAttachment)) return *t;
        if (n->children.size() != 1) return Transition::opacity();
    }
}

// `rect` as it would lie if `from` were moved and resized onto `to`.
QRectF mapFrame(const QRectF& rect, const QRectF& from, const QRectF& to) {
    const double sx = from.width() > 0 ? to.width() / from.width() : 1.0;
    const double sy = from.height() > 0 ? to.height() / from.height() : 1.0;
    return {to.x() + (rect.x() - from.x()) * sx, to.y() + (rect.y() - from.y()) * sy, rect.width() * sx,
            rect.height() * sy};
}

void forEachNode(const RenderNode& node, const std::function<void(const RenderNode&)>& visit) {
    visit(node);
    for (const RenderNode& child : node.children) forEachNode(child, visit);
}

DrawableProperties removedLook(DrawableProperties p, const Transition& transition) {
    const Transition::Look look = transition.removedLook(p.frame);
    p.opacity *= look.opacityFactor;
    p.offset += look.offset;
    return p;
}

}  // namespace

RenderNode* RenderAnimator::nodeOf(RenderTree& tree, NodeId id) {
    // The trees are this presenter's own; their index only hands out const access.
    return const_cast<RenderNode*>(tree.find(id));
}

std::vector<const RenderNode*> RenderAnimator::ancestorsOf(const RenderTree& tree, const RenderNode& node) {
    std::vector<const RenderNode*> ancestors;
    for (const RenderNode* parent = tree.parentOf(node); parent; parent = tree.parentOf(*parent)) ancestors.push_back(parent);
    return ancestors;
}

QRectF RenderAnimator::boundsInRoot(const std::vector<const RenderNode*>& ancestors, const RenderNode& node) {
    // What the node paints, kept inside the clips of its ancestors, and spread over the whole
    // shadow of any ancestor that casts one (its blurred copy shows the node too).
    QRectF bounds = visualBounds(node);
    for (const RenderNode* parent : ancestors) {
        if (parent->clip) bounds = bounds.intersected(parent->frame);
        bounds = effectTransform(*parent).mapRect(bounds);
        if (parent->shadow && !bounds.isEmpty()) bounds |= visualBounds(*parent);
    }
    return bounds;
}

void RenderAnimator::take(const RenderNode& node, const Transaction& inherited, bool parentIsNew, Walk& walk) {
    Transaction transaction = inherited;
    if (!inherited.disablesAnimations)
        if (const auto& attached = node.attachments.get(transactionAttachment)) transaction = *attached;

    const DrawableProperties properties = node.drawableProperties();
    const auto existing = nodes_.find(node.id.value);
    const bool isNew = existing == nodes_.end();
    if (isNew) {
        walk.next.emplace(node.id.value, NodeState{AnimatedProperties(properties), transaction});
        if (!parentIsNew) walk.arrivals.push_back(&node);
        if (node.attachments.get(matchedGeometryAttachment)) walk.matchedArrivals.push_back(&node);
    } else {
        NodeState state = std::move(existing->second);
        nodes_.erase(existing);
        state.properties.setTarget(properties, transaction, walk.now);
        state.transaction = transaction;
        walk.next.emplace(node.id.value, std::move(state));
    }
    for (const RenderNode& child : node.children) take(child, transaction, isNew, walk);
}

void RenderAnimator::arrive(const RenderNode& node, Walk& walk) {
    NodeState& state = walk.next.at(node.id.value);
    const std::optional<Animation> animation = state.transaction.effectiveAnimation();
    if (!animation) return;
    const DrawableProperties own = node.drawableProperties();
    const DrawableProperties from = removedLook(own, transitionOf(node));
    if (from.opacity != own.opacity) state.properties.opacity.animateFrom(from.opacity, *animation, walk.now);
    if (from.offset != own.offset) state.properties.offset.animateFrom(from.offset, *animation, walk.now);
}

void RenderAnimator::matchGeometry(const RenderNode& node, Walk& walk) {
    const std::optional<Animation> animation = walk.next.at(node.id.value).transaction.effectiveAnimation();
    if (!animation) return;
    const MatchedGeometry& key = *node.attachments.get(matchedGeometryAttachment);
    // The node that leaves with the same key is among those not carried into the new tree.
    for (const auto& [id, state] : nodes_) {
        const RenderNode* old = target_.find(NodeId{id});
        if (!old || old->attachments.get(matchedGeometryAttachment) != key) continue;
        const RenderNode* shown = shown_.find(NodeId{id});
        const QRectF from = shown ? shown->frame : old->frame;
        forEachNode(node, [&](const RenderNode& n) {
            walk.next.at(n.id.value).properties.frame.animateFrom(mapFrame(n.frame, node.frame, from), *animation, walk.now);
        });
        return;
    }
}

void RenderAnimator::leave(const RenderNode& node, const Walk& walk) {
    const RenderNode* parent = target_.parentOf(node);
    if (!parent) return;
    const auto survivingParent = walk.next.find(parent->id.value);
    if (survivingParent == walk.next.end()) return;  // it goes with its parent
    const std::optional<Animation> animation = survivingParent->second.transaction.effectiveAnimation();
    if (!animation) return;
    const RenderNode* shown = shown_.find(node.id);
    if (!shown) return;
    const std::size_t index = static_cast<std::size_t>(&node - parent->children.data());
    const DrawableProperties from = shown->drawableProperties();
    Leaving leaving{*shown, parent->id, index, AnimatedProperties(from), removedLook(from, transitionOf(node))};
    leaving.properties.setTarget(leaving.removed, Transaction::animated(*animation), walk.now);
    if (leaving.properties.isAnimating()) leaving_.push_back(std::move(leaving));
}

QRegion RenderAnimator::present(RenderTree target, const Transaction& transaction, double now) {
    // Bring what is shown up to now first: leaving views and matched frames start from it.
    QRegion damage = advance(now);
    Walk walk{{}, {}, {}, now};
    take(target.root(), transaction, !presentedOnce_, walk);
    for (const RenderNode* node : walk.arrivals) arrive(*node, walk);
    for (const RenderNode* node : walk.matchedArrivals) matchGeometry(*node, walk);

    // Subtrees still leaving from an earlier change stay unless their view came back or their
    // parent left.
    std::erase_if(leaving_, [&](const Leaving& l) {
        return walk.next.count(l.node.id.value) != 0 || walk.next.count(l.parent.value) == 0;
    });
    for (const auto& [id, state] : nodes_)
        if (const RenderNode* old = target_.find(NodeId{id})) leave(*old, walk);

    nodes_ = std::move(walk.next);
    animating_.clear();
    for (const auto& [id, state] : nodes_)
        if (state.properties.isAnimating()) animating_.insert(id);
    target_ = std::move(target);
    presentedOnce_ = true;

    showTree(target_, now);
    const RenderTree paintedBefore = std::move(painted_);
    paintTree(paintedBefore);
    return damage + damageBetween(paintedBefore, painted_);
}

std::optional<DrawableProperties> RenderAnimator::paintStep(const RenderNode& node, const DrawableProperties& next,
                                                           const DrawableProperties& target, bool finished) const {
    const DrawableProperties painted = node.drawableProperties();
    // At rest a node is painted exactly as it is, however little that differs from the last step.
    DrawableProperties step = finished ? next : pixelStep(node, painted, next, target, pixelRatio_);
    if (step == painted) return std::nullopt;
    return step;
}

void RenderAnimator::showTree(const RenderTree& target, double now) {
    shown_ = target;
    for (std::uint64_t id : animating_)
        if (RenderNode* node = nodeOf(shown_, NodeId{id})) node->setDrawableProperties(nodes_.at(id).properties.presented(now));
    // Put each leaving subtree back where it stood among its parent's children.
    std::stable_sort(leaving_.begin(), leaving_.end(), [](const Leaving& a, const Leaving& b) { return a.index < b.index; });
    for (Leaving& l : leaving_) {
        RenderNode* parent = nodeOf(shown_, l.parent);
        if (!parent) continue;
        RenderNode node = l.node;
        node.setDrawableProperties(l.properties.presented(now));
        const std::size_t at = std::min(l.index, parent->children.size());
        parent->children.insert(parent->children.begin() + static_cast<std::ptrdiff_t>(at), std::move(node));
        shown_.reindex();
    }
}

void RenderAnimator::paintTree(const RenderTree& paintedBefore) {
    painted_ = shown_;
    // What moves is painted at the step the last paint showed while this one would look the same.
    auto step = [&](NodeId id, const DrawableProperties& target) {
        RenderNode* node = nodeOf(painted_, id);
        if (!node) return;
        const DrawableProperties next = node->drawableProperties();
        if (const RenderNode* before = paintedBefore.isEmpty() ? nullptr : paintedBefore.find(id)) {
            node->setDrawableProperties(before->drawableProperties());
            if (const auto changed = paintStep(*node, next, target, false)) node->setDrawableProperties(*changed);
        } else {
            node->setDrawableProperties(onPixelsFrom(next, target, pixelRatio_));
        }
    };
    for (std::uint64_t id : animating_)
        if (const RenderNode* target = target_.find(NodeId{id})) step(NodeId{id}, target->drawableProperties());
    for (const Leaving& l : leaving_) step(l.node.id, l.removed);
}

QRegion RenderAnimator::advance(double now) {
    QRegion damage;
    // Each node moves to its exact look in the shown tree, and in the painted tree to the step
    // of it a paint would show.
    auto move = [&](NodeId id, AnimatedProperties& properties, const DrawableProperties& target) {
        properties.prune(now);
        const DrawableProperties next = properties.presented(now);
        RenderNode* shown = nodeOf(shown_, id);
        if (shown) shown->setDrawableProperties(next);
        RenderNode* painted = nodeOf(painted_, id);
        if (!painted) return shown != nullptr;
        if (const auto step = paintStep(*painted, next, target, !properties.isAnimating())) {
            // The node's ancestors are the same before and after its step: walk up to them once.
            const std::vector<const RenderNode*> ancestors = ancestorsOf(painted_, *painted);
            const QRectF before = boundsInRoot(ancestors, *painted);
            painted->setDrawableProperties(*step);
            damage += (before | boundsInRoot(ancestors, *painted)).toAlignedRect().adjusted(-1, -1, 1, 1);
        }
        return shown != nullptr;
    };
    for (auto it = animating_.begin(); it != animating_.end();) {
        const RenderNode* target = target_.find(NodeId{*it});
        AnimatedProperties& properties = nodes_.at(*it).properties;
        const bool present = target && move(NodeId{*it}, properties, target->drawableProperties());
        it = present && properties.isAnimating() ? std::next(it) : animating_.erase(it);
    }
    for (auto it = leaving_.begin(); it != leaving_.end();) {
        const bool present = move(it->node.id, it->properties, it->removed);
        if (!present) {
            it = leaving_.erase(it);
            continue;
        }
        if (it->properties.isAnimating()) {
            ++it;
            continue;
        }
        for (RenderTree* tree : {&shown_, &painted_}) {
            if (RenderNode* parent = nodeOf(*tree, it->parent)) {
                std::erase_if(parent->children, [&](const RenderNode& child) { return child.id == it->node.id; });
                tree->reindex();
            }
        }
        it = leaving_.erase(it);
    }
    return damage;
}

}  // namespace velvane::ui
