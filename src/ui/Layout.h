#pragma once
// Building and laying out views: BuildContext (environment and identity while a View is built),
// BuildSession (what a host keeps across builds), LayoutNode (one view in one layout pass, with
// the proposal model's two steps: answer a size for a proposal, then place at a frame), and the
// entry points that turn a View into a RenderTree.

#include "ui/RenderTree.h"
#include "ui/TextMeasurer.h"
#include "ui/View.h"

#include <map>
#include <memory>
#include <typeindex>

namespace velvane::ui {

/// What a host keeps from one build to the next. Other parts of the kit keep their per-host state
/// (view-local state by identity, for example) as extensions, created on first use.
class BuildSession {
public:
    template <class T>
    T& extension() {
        auto& slot = extensions_[std::type_index(typeid(T))];
        if (!slot) slot = std::make_shared<T>();
        return *static_cast<T*>(slot.get());
    }

private:
    std::map<std::type_index, std::shared_ptr<void>> extensions_;
};

/// The state of a build as it goes down the tree.
struct BuildContext {
    Environment environment;
    /// Identity of the view being built: its place in its container, or its explicit id.
    NodeId viewId;
    /// Identity of the content of the enclosing container (explicit ids are scoped to it).
    NodeId containerId;
    /// The axis of the stack the view is a direct child of, if any (spacers and dividers use it).
    std::optional<Axis> stackAxis;
    BuildSession* session = nullptr;

    /// A fresh identity for a modifier of this kind on the current view; the n-th modifier of one
    /// kind (from the outside in) always gets the same identity.
    NodeId modifierId(std::uint64_t kindTag);
    /// The identity of the current view's content of this kind.
    NodeId contentId(std::uint64_t kindTag) const { return viewId.child(kindTag); }
    /// The context for the child at `index` of a container whose content has identity `content`.
    BuildContext childContext(NodeId content, std::size_t index, std::optional<Axis> axis = std::nullopt) const;
    /// The context for the body of a view of this kind in the current view's place: the body is
    /// identified under the kind, so a view of another kind there is built anew, inside and out.
    BuildContext bodyContext(std::uint64_t kindTag) const;
    /// Sets the current view's identity to an explicit id within its container.
    void setExplicitId(const ExplicitId& id);

    static std::uint64_t tagOf(const char* name);

private:
    std::vector<std::pair<std::uint64_t, int>> modifierCounts_;
};

struct LayoutContext {
    const TextMeasurer& measurer;
};

/// One view in one layout pass.
class LayoutNode {
public:
    LayoutNode(NodeId id, const char* kind) : id_(id), kind_(kind) {}
    virtual ~LayoutNode() = default;

    /// The size this view takes when offered `proposal`. Cached, so parents may ask repeatedly.
    QSizeF sizeThatFits(const ProposedSize& proposal, LayoutContext& context);
    /// Puts the view at `frame` (absolute) and appends what it draws to `out`.
    virtual void place(const QRectF& frame, LayoutContext& context, std::vector<RenderNode>& out) = 0;

    virtual double layoutPriority() const { return 0; }
    /// An empty view takes no place in a stack and no spacing next to it.
    virtual bool isEmpty() const { return false; }

    NodeId id() const { return id_; }
    const char* kind() const { return kind_; }

protected:
    virtual QSizeF measure(const ProposedSize& proposal, LayoutContext& context) = 0;
    /// A render node of this view's identity and kind at `frame`.
    RenderNode makeNode(const QRectF& frame) const;

private:
    NodeId id_;
    const char* kind_;
    // A proposal by the bits of its lengths (an unspecified length by a pattern no length has):
    // one comparison of two words finds it, and a proposal that compares equal otherwise (0 and
    // -0) is at worst measured again.
    struct ProposalKey {
        std::uint64_t width, height;
        bool operator==(const ProposalKey&) const = default;
    };
    static ProposalKey keyOf(const ProposedSize& proposal);
    struct CachedSize {
        ProposalKey proposal;
        QSizeF size;
    };
    static constexpr std::size_t maxCachedSizes = 48;
    std::vector<CachedSize> cache_;
    std::size_t nextEvicted_ = 0;
};

/// A layout node that wraps one child and, by default, passes everything through to it.
class ModifierLayoutNode : public LayoutNode {
public:
    ModifierLayoutNode(NodeId id, const char* kind, std::unique_ptr<LayoutNode> child)
        : LayoutNode(id, kind), child_(std::move(child)) {}
    double layoutPriority() const override { return child_->layoutPriority(); }
    bool isEmpty() const override { return child_->isEmpty(); }
    void place(const QRectF& frame, LayoutContext& context, std::vector<RenderNode>& out) override {
        child_->place(frame, context, out);
    }

protected:
    QSizeF measure(const ProposedSize& proposal, LayoutContext& context) override {
        return child_->sizeThatFits(proposal, context);
    }
    LayoutNode& child() { return *child_; }

private:
    std::unique_ptr<LayoutNode> child_;
};

/// Builds a view for one layout pass.
std::unique_ptr<LayoutNode> buildLayout(const View& view, BuildContext& context);

/// Builds the children of a container, each identified by its place under `content`; a list
/// (ForEach) among them puts its items in its place.
std::vector<std::unique_ptr<LayoutNode>> buildChildren(const std::vector<View>& views, const BuildContext& context,
                                                       NodeId content, std::optional<Axis> axis = std::nullopt);

/// A view around `content` whose layout node `build` makes, in each pass, from the content: the
/// one way a modifier becomes a node of the tree.
using WrapBuilder = std::function<std::unique_ptr<LayoutNode>(BuildContext&, const View& content)>;
View wrap(const View& content, WrapBuilder build);

struct LayoutOptions {
    const TextMeasurer* measurer = nullptr;   // absent: the Qt measurer
    Environment environment;
    BuildSession* session = nullptr;          // absent: a session for this layout only
};

/// Lays a view out for a proposal; the root node's frame is the size the view answers, at (0,0).
RenderTree layout(const View& view, const ProposedSize& proposal, const LayoutOptions& options = {});
/// Lays a view out in a fixed area: the view is offered `bounds` and centred in it; the root
/// node's frame is `bounds` at (0,0).
RenderTree layoutIn(const View& view, QSizeF bounds, const LayoutOptions& options = {});

} // namespace velvane::ui
