#pragma once

#include <QRegion>

#include <optional>
#include <unordered_map>
#include <vector>

#include "ui/AnimatedProperties.h"
#include "ui/RenderTree.h"
#include "ui/Transaction.h"
#include "ui/Transition.h"

namespace velvane::ui {

// Values the presenter reads from render nodes, attached by the view modifiers that set them.
// A transaction attached to a node governs the changes in its subtree (an animation bound to a
// value attaches one when the value changed).
inline const Key<std::optional<Transaction>> transactionAttachment{std::nullopt, "transaction"};
inline const Key<std::optional<Transition>> transitionAttachment{std::nullopt, "transition"};
inline const Key<std::optional<MatchedGeometry>> matchedGeometryAttachment{std::nullopt, "matchedGeometry"};

// Turns the laid-out trees of successive updates into what is on screen at each frame. Between
// two trees, every drawn property of a node that kept its identity moves from what is shown to its
// new value under the transaction in force at that node. A view that arrives or leaves under an
// animation comes in or goes out by its transition (a fade unless it names another); a view with
// a matched-geometry key that arrives as another with the same key leaves starts at that one's
// frame.
class RenderAnimator {
public:
    // Takes a newly laid-out tree at time `now`; returns the region of the root to paint again.
    QRegion present(RenderTree target, const Transaction& transaction, double now);
    // Moves what is running to `now`; returns the region of the root to paint again.
    QRegion advance(double now);

    // The display's device pixels a point. Frames show only the steps a display of this density
    // can tell apart (see pixelStep); 0, the default, shows every step exactly.
    void setPixelRatio(double pixelRatio) { pixelRatio_ = pixelRatio; }

    // The tree as it is shown now, every moving value exactly where its animation has it.
    const RenderTree& tree() const { return shown_; }
    // The tree as it is painted: the same but for steps a paint would not show (see
    // setPixelRatio); at rest the two are the same.
    const RenderTree& paintedTree() const { return painted_; }
    bool isAnimating() const { return !moving_.empty() || !leaving_.empty(); }

private:
    struct NodeState {
        AnimatedProperties properties;
        Transaction transaction;  // in force at the node in the latest tree
        std::uint64_t present = 0;  // the latest present whose tree has the node
    };
    // A removed subtree still on screen while its transition runs.
    struct Leaving {
        RenderNode node;
        NodeId parent;
        std::size_t index;
        AnimatedProperties properties;
        DrawableProperties removed;  // the look it leaves by
    };
    // A node of the latest tree in motion, found in the shown and painted trees once for all the
    // frames until their structure changes.
    struct Moving {
        NodeId id;
        AnimatedProperties* properties;
        DrawableProperties target;
        RenderNode* shown = nullptr;
        RenderNode* painted = nullptr;
        std::vector<const RenderNode*> ancestors;  // of the painted node, its parent first
    };

    using NodeStates = std::unordered_map<std::uint64_t, NodeState>;
    struct Walk {
        std::vector<const RenderNode*> arrivals;         // new nodes whose parent is not new
        std::vector<const RenderNode*> matchedArrivals;  // new nodes with a matched-geometry key
        double now;
    };
    // Whether the node of this identity is in the latest tree.
    bool isCarried(std::uint64_t id) const;
    void take(const RenderNode& node, const Transaction& inherited, bool parentIsNew, Walk& walk);
    void arrive(const RenderNode& node, Walk& walk);
    void matchGeometry(const RenderNode& node, Walk& walk);
    void leave(const RenderNode& node, const Walk& walk);
    void showTree(const RenderTree& target, const std::vector<std::uint64_t>& animating, double now);
    void paintTree(const RenderTree& paintedBefore, const std::vector<std::uint64_t>& animating);
    void findMoving(const std::vector<std::uint64_t>& animating);
    void refindMoving();
    // Paints the step of `node` of the painted tree towards `next`, if a paint would show one,
    // and adds the area it changes to `damage`.
    void paintStepOf(RenderNode& node, const std::vector<const RenderNode*>& ancestors, const DrawableProperties& next,
                     const DrawableProperties& target, bool finished, QRegion& damage) const;
    // What `node` of the painted tree paints next for `next`, if a paint would show a change.
    std::optional<DrawableProperties> paintStep(const RenderNode& node, const DrawableProperties& next,
                                                const DrawableProperties& target, bool finished) const;
    static std::vector<const RenderNode*> ancestorsOf(const RenderTree& tree, const RenderNode& node);
    // `bounds` (in the coordinates of the first ancestor) as painted in the root.
    static QRectF boundsInRoot(const std::vector<const RenderNode*>& ancestors, QRectF bounds);
    static RenderNode* nodeOf(RenderTree& tree, NodeId id);

    bool presentedOnce_ = false;
    std::uint64_t presents_ = 0;
    double pixelRatio_ = 0;
    RenderTree target_;
    RenderTree shown_;
    RenderTree painted_;
    RenderTree paintedBefore_;
    NodeStates nodes_;
    std::vector<Moving> moving_;
    std::vector<Leaving> leaving_;
};

}  // namespace velvane::ui
