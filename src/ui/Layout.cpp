#include "ui/Layout.h"

#include "ui/Hashing.h"

#include <bit>
#include <typeinfo>

namespace velvane::ui {

std::uint64_t ViewNode::identityTag() const { return hashString(typeid(*this).name()); }

// ---- BuildContext

std::uint64_t BuildContext::tagOf(const char* name) { return hashString(name); }

NodeId BuildContext::modifierId(std::uint64_t kindTag) {
    for (auto& [tag, count] : modifierCounts_) {
        if (tag == kindTag) return viewId.child(Hasher().add(kindTag).add(++count).value());
    }
    modifierCounts_.emplace_back(kindTag, 0);
    return viewId.child(Hasher().add(kindTag).add(0).value());
}

BuildContext BuildContext::childContext(NodeId content, std::size_t index, std::optional<Axis> axis) const {
    BuildContext child;
    child.environment = environment;
    child.containerId = content;
    child.viewId = content.child(Hasher().add(std::uint64_t(index)).value());
    child.stackAxis = axis;
    child.session = session;
    return child;
}

BuildContext BuildContext::bodyContext(std::uint64_t kindTag) const {
    BuildContext body = *this;
    body.viewId = body.containerId = contentId(kindTag);
    body.modifierCounts_.clear();
    return body;
}

void BuildContext::setExplicitId(const ExplicitId& id) {
    Hasher h;
    h.add(hashString("explicit id"));
    if (const std::int64_t* n = std::get_if<std::int64_t>(&id)) {
        h.add(std::uint64_t(*n));
    } else {
        h.add(hashString(std::get<std::string>(id).c_str()));
    }
    viewId = containerId.child(h.value());
    modifierCounts_.clear();
}

// ---- LayoutNode

LayoutNode::ProposalKey LayoutNode::keyOf(const ProposedSize& proposal) {
    // A signalling NaN with a payload of its own: no arithmetic result has these bits.
    constexpr std::uint64_t unspecified = 0x7ff4'0000'0000'0001ull;
    auto bits = [](const std::optional<double>& length) {
        return length ? std::bit_cast<std::uint64_t>(*length) : unspecified;
    };
    return {bits(proposal.width), bits(proposal.height)};
}

QSizeF LayoutNode::sizeThatFits(const ProposedSize& proposal, LayoutContext& context) {
    const ProposalKey key = keyOf(proposal);
    for (const CachedSize& c : cache_) {
        if (c.proposal == key) return c.size;
    }
    const QSizeF size = measure(proposal, context);
    // Stacks ask each child for its minimum, its maximum and its share on both axes, for each
    // proposal their own parents make, so a node deep in nested stacks is asked two dozen
    // different proposals in one pass. Every one is kept: measuring one again re-measures its
    // whole subtree. Past a bound (a pass with more is unusual) the oldest answer makes room.
    if (cache_.size() < maxCachedSizes) {
        if (cache_.empty()) cache_.reserve(8);
        cache_.push_back({key, size});
    } else {
        cache_[nextEvicted_] = {key, size};
        nextEvicted_ = (nextEvicted_ + 1) % maxCachedSizes;
    }
    return size;
}

RenderNode LayoutNode::makeNode(const QRectF& frame) const {
    RenderNode node;
    node.id = id_;
    node.kind = kind_;
    node.frame = frame;
    return node;
}

std::unique_ptr<LayoutNode> buildLayout(const View& view, BuildContext& context) {
    return view.node()->build(context);
}

namespace {

// A list's views take its place: each is identified within the list, so the list's length never
// moves the identity of the children after it.
void appendChildren(const std::vector<View>& views, const BuildContext& context, NodeId content,
                    std::optional<Axis> axis, std::vector<std::unique_ptr<LayoutNode>>& out) {
    for (std::size_t i = 0; i < views.size(); ++i) {
        BuildContext child = context.childContext(content, i, axis);
        if (const std::vector<View>* spliced = views[i].node()->splicedViews()) {
            appendChildren(*spliced, child, child.contentId(views[i].node()->identityTag()), axis, out);
        } else {
            out.push_back(buildLayout(views[i], child));
        }
    }
}

} // namespace

std::vector<std::unique_ptr<LayoutNode>> buildChildren(const std::vector<View>& views, const BuildContext& context,
                                                       NodeId content, std::optional<Axis> axis) {
    std::vector<std::unique_ptr<LayoutNode>> children;
    children.reserve(views.size());
    appendChildren(views, context, content, axis, children);
    return children;
}

// ---- entry points

namespace {

struct Pass {
    BuildSession ownSession;
    BuildContext context;
    LayoutContext layoutContext;
    std::unique_ptr<LayoutNode> root;

    Pass(const View& view, const LayoutOptions& options)
        : layoutContext{options.measurer ? *options.measurer : QtTextMeasurer::shared()} {
        context.environment = options.environment;
        context.session = options.session ? options.session : &ownSession;
        context.containerId = NodeId{hashString("root")};
        context.viewId = context.containerId.child(0);
        root = buildLayout(view, context);
    }

    RenderTree place(const QRectF& bounds, const QRectF& contentFrame) {
        RenderNode node;
        node.id = context.containerId;
        node.kind = "root";
        node.frame = bounds;
        root->place(contentFrame, layoutContext, node.children);
        return RenderTree(std::move(node));
    }
};

} // namespace

RenderTree layout(const View& view, const ProposedSize& proposal, const LayoutOptions& options) {
    Pass pass(view, options);
    const QSizeF size = pass.root->sizeThatFits(proposal, pass.layoutContext);
    const QRectF frame(QPointF(0, 0), size);
    return pass.place(frame, frame);
}

RenderTree layoutIn(const View& view, QSizeF bounds, const LayoutOptions& options) {
    Pass pass(view, options);
    const QSizeF size = pass.root->sizeThatFits(ProposedSize::of(bounds), pass.layoutContext);
    const QRectF area(QPointF(0, 0), bounds);
    return pass.place(area, QRectF(alignedOrigin(area, size, Alignment::center), size));
}

} // namespace velvane::ui
