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

QRectF RenderAnimator::boundsInRoot(const std::vector<const RenderNode*>& ancestors, QRectF bounds) {
    // What a node paints, kept inside the clips of its ancestors, and spread over the whole
    // shadow of any ancestor that casts one (its blurred copy shows the node too).
    for (const RenderNode* parent : ancestors) {
        if (parent->clip) bounds = bounds.intersected(parent->frame);
        bounds = effectTransform(*parent).mapRect(bounds);
        if (parent->shadow && !bounds.isEmpty()) bounds |= visualBounds(*parent);
    }
    return bounds;
}

bool RenderAnimator::isCarried(std::uint64_t id) const {
    const auto it = nodes_.find(id);
    return it != nodes_.end() && it->second.present == presents_;
}

void RenderAnimator::take(const RenderNode& node, const Transaction& inherited, bool parentIsNew, Walk& walk) {
    Transaction transaction = inherited;
    if (!inherited.disablesAnimations)
        if (const auto& attached = node.attachments.get(transactionAttachment)) transaction = *attached;

    const DrawableProperties properties = node.drawableProperties();
    const auto existing = nodes_.find(node.id.value);
    // A second node of one identity in the tree leaves the first one's state as it is.
    const bool isNew = existing == nodes_.end() || existing->second.present == presents_;
    if (existing == nodes_.end()) {
        nodes_.emplace(node.id.value, NodeState{AnimatedProperties(properties), transaction, presents_});
    } else if (!isNew) {
        NodeState& state = existing->second;
        state.properties.setTarget(properties, transaction, walk.now);
        state.transaction = transaction;
        state.present = presents_;
    }
    if (isNew) {
        if (!parentIsNew) walk.arrivals.push_back(&node);
        if (node.attachments.get(matchedGeometryAttachment)) walk.matchedArrivals.push_back(&node);
    }
    for (const RenderNode& child : node.children) take(child, transaction, isNew, walk);
}

void RenderAnimator::arrive(const RenderNode& node, Walk& walk) {
    NodeState& state = nodes_.at(node.id.value);
    const std::optional<Animation> animation = state.transaction.effectiveAnimation();
    if (!animation) return;
    const DrawableProperties own = node.drawableProperties();
    const DrawableProperties from = removedLook(own, transitionOf(node));
    if (from.opacity != own.opacity) state.properties.opacity.animateFrom(from.opacity, *animation, walk.now);
    if (from.offset != own.offset) state.properties.offset.animateFrom(from.offset, *animation, walk.now);
}

void RenderAnimator::matchGeometry(const RenderNode& node, Walk& walk) {
    const std::optional<Animation> animation = nodes_.at(node.id.value).transaction.effectiveAnimation();
    if (!animation) return;
    const MatchedGeometry& key = *node.attachments.get(matchedGeometryAttachment);
    // The node that leaves with the same key is among those not carried into the new tree.
    for (const auto& [id, state] : nodes_) {
        if (state.present == presents_) continue;
        const RenderNode* old = target_.find(NodeId{id});
        if (!old || old->attachments.get(matchedGeometryAttachment) != key) continue;
        const RenderNode* shown = shown_.find(NodeId{id});
        const QRectF from = shown ? shown->frame : old->frame;
        forEachNode(node, [&](const RenderNode& n) {
            nodes_.at(n.id.value).properties.frame.animateFrom(mapFrame(n.frame, node.frame, from), *animation, walk.now);
        });
        return;
    }
}

void RenderAnimator::leave(const RenderNode& node, const Walk& walk) {
    const RenderNode* parent = target_.parentOf(node);
    if (!parent) return;
    const auto survivingParent = nodes_.find(parent->id.value);
    if (survivingParent == nodes_.end() || survivingParent->second.present != presents_) return;  // it goes with its parent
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
    // The states of the nodes are kept in place: a node of the new tree is marked with this
    // present, and those left unmarked have gone.
    ++presents_;
    Walk walk{{}, {}, now};
    take(target.root(), transaction, !presentedOnce_, walk);
    for (const RenderNode* node : walk.arrivals) arrive(*node, walk);
    for (const RenderNode* node : walk.matchedArrivals) matchGeometry(*node, walk);

    // Subtrees still leaving from an earlier change stay unless their view came back or their
    // parent left.
    std::erase_if(leaving_, [&](const Leaving& l) { return isCarried(l.node.id.value) || !isCarried(l.parent.value); });
    for (const auto& [id, state] : nodes_)
        if (state.present != presents_)
            if (const RenderNode* old = target_.find(NodeId{id})) leave(*old, walk);

    std::erase_if(nodes_, [this](const auto& entry) { return entry.second.present != presents_; });
    std::vector<std::uint64_t> animating;
    for (const auto& [id, state] : nodes_)
        if (state.properties.isAnimating()) animating.push_back(id);
    target_ = std::move(target);
    presentedOnce_ = true;

    showTree(target_, animating, now);
    // The tree painted before stays for the next present, which paints over its nodes.
    std::swap(painted_, paintedBefore_);
    paintTree(paintedBefore_, animating);
    findMoving(animating);
    return damage + damageBetween(paintedBefore_, painted_);
}

std::optional<DrawableProperties> RenderAnimator::paintStep(const RenderNode& node, const DrawableProperties& next,
                                                           const DrawableProperties& target, bool finished) const {
    const DrawableProperties painted = node.drawableProperties();
    // At rest a node is painted exactly as it is, however little that differs from the last step.
    DrawableProperties step = finished ? next : pixelStep(node, painted, next, target, pixelRatio_);
    if (step == painted) return std::nullopt;
    return step;
}

void RenderAnimator::showTree(const RenderTree& target, const std::vector<std::uint64_t>& animating, double now) {
    shown_ = target;
    for (std::uint64_t id : animating)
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

void RenderAnimator::paintTree(const RenderTree& paintedBefore, const std::vector<std::uint64_t>& animating) {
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
    for (std::uint64_t id : animating)
        if (const RenderNode* target = target_.find(NodeId{id})) step(NodeId{id}, target->drawableProperties());
    for (const Leaving& l : leaving_) step(l.node.id, l.removed);
}

void RenderAnimator::findMoving(const std::vector<std::uint64_t>& animating) {
    moving_.clear();
    moving_.reserve(animating.size());
    for (std::uint64_t id : animating) {
        const RenderNode* target = target_.find(NodeId{id});
        if (!target) continue;
        moving_.push_back(Moving{NodeId{id}, &nodes_.at(id).properties, target->drawableProperties()});
    }
    refindMoving();
}

void RenderAnimator::refindMoving() {
    std::size_t kept = 0;
    for (Moving& m : moving_) {
        m.shown = nodeOf(shown_, m.id);
        if (!m.shown) continue;
        m.painted = nodeOf(painted_, m.id);
        m.ancestors = m.painted ? ancestorsOf(painted_, *m.painted) : std::vector<const RenderNode*>{};
        if (&moving_[kept] != &m) moving_[kept] = std::move(m);
        ++kept;
    }
    moving_.resize(kept);
}

void RenderAnimator::paintStepOf(RenderNode& node, const std::vector<const RenderNode*>& ancestors, const DrawableProperties& next,
                                 const DrawableProperties& target, bool finished, QRegion& damage) const {
    const auto step = paintStep(node, next, target, finished);
    if (!step) return;
    // What it painted before and what it paints after, each taken up through its ancestors: an
    // ancestor's shadow spreads over where the node is at that moment.
    const QRectF before = boundsInRoot(ancestors, visualBounds(node));
    node.setDrawableProperties(*step);
    damage += (before | boundsInRoot(ancestors, visualBounds(node))).toAlignedRect().adjusted(-1, -1, 1, 1);
}

QRegion RenderAnimator::advance(double now) {
    QRegion damage;
    // Each node moves to its exact look in the shown tree, and in the painted tree to the step
    // of it a paint would show.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < moving_.size(); ++i) {
        Moving& m = moving_[i];
        m.properties->prune(now);
        const DrawableProperties next = m.properties->presented(now);
        m.shown->setDrawableProperties(next);
        const bool finished = !m.properties->isAnimating();
        if (m.painted) paintStepOf(*m.painted, m.ancestors, next, m.target, finished, damage);
        if (!finished) {
            if (kept != i) moving_[kept] = std::move(m);
            ++kept;
        }
    }
    moving_.resize(kept);

    bool removed = false;
    for (auto it = leaving_.begin(); it != leaving_.end();) {
        it->properties.prune(now);
        const DrawableProperties next = it->properties.presented(now);
        RenderNode* shown = nodeOf(shown_, it->node.id);
        if (!shown) {
            it = leaving_.erase(it);
            continue;
        }
        shown->setDrawableProperties(next);
        const bool finished = !it->properties.isAnimating();
        if (RenderNode* painted = nodeOf(painted_, it->node.id))
            paintStepOf(*painted, ancestorsOf(painted_, *painted), next, it->removed, finished, damage);
        if (!finished) {
            ++it;
            continue;
        }
        for (RenderTree* tree : {&shown_, &painted_}) {
            if (RenderNode* parent = nodeOf(*tree, it->parent)) {
                std::erase_if(parent->children, [&](const RenderNode& child) { return child.id == it->node.id; });
                tree->reindex();
            }
        }
        removed = true;
        it = leaving_.erase(it);
    }
    // Taking a subtree out moves its siblings in the trees.
    if (removed) refindMoving();
    return damage;
}

}  // namespace velvane::ui
