// Stacks, spacers and dividers.
#include "ui/Layout.h"

#include "ui/Hashing.h"

#include <algorithm>
#include <string_view>
#include <numeric>

namespace velvane::ui {

namespace {

// These helpers let one layout routine serve both directions. For a size of 30 by 20, along gives
// 30 in a horizontal stack and 20 in a vertical one, and across gives the other side.
double along(QSizeF s, Axis axis) { return axis == Axis::horizontal ? s.width() : s.height(); }
double across(QSizeF s, Axis axis) { return axis == Axis::horizontal ? s.height() : s.width(); }
std::optional<double> along(const ProposedSize& p, Axis axis) { return axis == Axis::horizontal ? p.width : p.height; }
std::optional<double> across(const ProposedSize& p, Axis axis) { return axis == Axis::horizontal ? p.height : p.width; }
// The inverse of along and across: it puts the two lengths back into width and height order.
ProposedSize proposal(Axis axis, std::optional<double> alongLength, std::optional<double> acrossLength) {
    return axis == Axis::horizontal ? ProposedSize{alongLength, acrossLength} : ProposedSize{acrossLength, alongLength};
}
QSizeF sizeOf(Axis axis, double alongLength, double acrossLength) {
    return axis == Axis::horizontal ? QSizeF(alongLength, acrossLength) : QSizeF(acrossLength, alongLength);
}

// Lays children out in a line. The length on the axis is shared as the platform's stacks share
// it: higher layout priorities first (after keeping the minimum lengths of the lower ones aside),
// and within one priority the least flexible child first, each offered an equal part of what is
// left.
class StackLayout : public LayoutNode {
public:
    StackLayout(NodeId id, const char* kind, Axis axis, int crossAlignment, double spacing,
                std::vector<std::unique_ptr<LayoutNode>> children)
        : LayoutNode(id, kind), axis_(axis), crossAlignment_(crossAlignment), spacing_(spacing) {
        // Empty children are dropped before anything is counted, so they cost no gap either: three
        // children of which one is empty, with a spacing of 8, leave a single gap of 8.
        for (auto& child : children) {
            if (!child->isEmpty()) children_.push_back(std::move(child));
        }
    }

    // The sizes are worked out again from the final frame, since it may differ from the proposal
    // last measured. Children are placed in their listed order, whatever order childSizes served
    // them in.
    void place(const QRectF& frame, LayoutContext& context, std::vector<RenderNode>& out) override {
        RenderNode node = makeNode(frame);
        const std::vector<QSizeF>& sizes = childSizes(ProposedSize::of(frame.size()), context);
        const double crossLength = across(frame.size(), axis_);
        double position = 0;
        for (std::size_t i = 0; i < children_.size(); ++i) {
            const double slack = crossLength - across(sizes[i], axis_);
            // With a cross length of 100 and a child of 40 the slack is 60, giving offsets of 0,
            // 30 or 60. A child larger than the frame has negative slack, so a centred one sticks
            // out equally on both sides.
            const double crossOffset = crossAlignment_ == 0 ? 0 : crossAlignment_ == 1 ? slack / 2 : slack;
            const QPointF origin = axis_ == Axis::horizontal ? QPointF(frame.x() + position, frame.y() + crossOffset)
                                                             : QPointF(frame.x() + crossOffset, frame.y() + position);
            children_[i]->place(QRectF(origin, sizes[i]), context, node.children);
            position += along(sizes[i], axis_) + spacing_;
        }
        out.push_back(std::move(node));
    }

protected:
    QSizeF measure(const ProposedSize& p, LayoutContext& context) override {
        const std::vector<QSizeF>& sizes = childSizes(p, context);
        // The result adds up what the children took, not what was offered: rigid children can
        // leave the stack shorter than the offer or push it beyond it.
        double alongLength = totalSpacing(), acrossLength = 0;
        for (QSizeF s : sizes) {
            alongLength += along(s, axis_);
            acrossLength = std::max(acrossLength, across(s, axis_));
        }
        return sizeOf(axis_, alongLength, acrossLength);
    }

private:
    // The comparison is by characters, so it must match the kind SpacerLayout passes to its base.
    // A node of another kind counts as an ordinary child, even if it behaves like a spacer.
    static bool isSpacer(const LayoutNode& node) { return std::string_view(node.kind()) == "Spacer"; }
    // The empty case needs its own branch because size() is unsigned, and subtracting 1 from zero
    // would wrap round to a huge count.
    double totalSpacing() const { return children_.empty() ? 0 : spacing_ * double(children_.size() - 1); }

    // The sizes of the children for one proposal, in a buffer of this stack's own that the next
    // call overwrites (no call reaches this stack again while its children are measured or placed).
    const std::vector<QSizeF>& childSizes(const ProposedSize& p, LayoutContext& context) {
        const std::size_t n = children_.size();
        std::vector<QSizeF>& sizes = scratch_.sizes;
        sizes.assign(n, QSizeF());
        const std::optional<double> acrossLength = across(p, axis_);
        const std::optional<double> offered = along(p, axis_);
        // With no length offered there is nothing to share, so each child is asked for its size
        // without a length on the axis, and priorities play no part.
        if (!offered) {
            for (std::size_t i = 0; i < n; ++i) {
                sizes[i] = children_[i]->sizeThatFits(proposal(axis_, std::nullopt, acrossLength), context);
            }
            return sizes;
        }
        std::vector<double>& minimum = scratch_.minimum;
        std::vector<double>& flexibility = scratch_.flexibility;
        minimum.assign(n, 0);
        flexibility.assign(n, 0);
        for (std::size_t i = 0; i < n; ++i) {
            // Offers of zero and infinity probe both ends of a child's range. A child that is 40
            // long either way has flexibility 0; a plain shape answers 0 and infinity, so its
            // flexibility is infinite.
            minimum[i] = along(children_[i]->sizeThatFits(proposal(axis_, 0.0, acrossLength), context), axis_);
            const double maximum = along(children_[i]->sizeThatFits(proposal(axis_, infinity, acrossLength), context), axis_);
            flexibility[i] = maximum - minimum[i];
        }
        std::vector<std::size_t>& order = scratch_.order;
        order.resize(n);
        std::iota(order.begin(), order.end(), 0);
        // Ties keep the children's order (a stable order without the stable sort's buffer).
        std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            const double pa = children_[a]->layoutPriority(), pb = children_[b]->layoutPriority();
            if (pa != pb) return pa > pb;
            const bool sa = isSpacer(*children_[a]), sb = isSpacer(*children_[b]);
            // This returns true when b is the spacer, which puts a first. It is tested before
            // flexibility because a shape can be as unbounded as a spacer, and the tie would then
            // fall back to list order.
            if (sa != sb) return sb;
            // Rigid children go first so that the others can absorb what they leave. With 300 to
            // share between a child fixed at 40 and two shapes, the fixed one is offered 100 and
            // takes 40, then the shapes get 130 each. Served last, it would have left 60 unused.
            if (flexibility[a] != flexibility[b]) return flexibility[a] < flexibility[b];
            return a < b;
        });
        // The gaps come off first. This can go below zero in a tight frame, which is why the
        // shares below are clamped at zero.
        double remaining = *offered - totalSpacing();
        // Each round serves one run of equal priority; the sort has made those runs contiguous.
        for (std::size_t start = 0; start < n;) {
            const double priority = children_[order[start]]->layoutPriority();
            std::size_t end = start;
            while (end < n && children_[order[end]]->layoutPriority() == priority) ++end;
            // With 200 left, a shape of high priority and a lower child whose minimum is 50, the
            // shape is offered 150 and the other child still finds its 50.
            double reservedForLower = 0;
            for (std::size_t k = end; k < n; ++k) reservedForLower += minimum[order[k]];
            double available = remaining - reservedForLower;
            // Spacers come last in the order (they grow without bound); they keep their minimum
            // aside and share only what the others leave, so a text beside a spacer takes the
            // width it needs and the spacer the rest.
            double spacersMinimum = 0;
            std::size_t others = 0;
            for (std::size_t k = start; k < end; ++k) {
                if (isSpacer(*children_[order[k]])) {
                    spacersMinimum += minimum[order[k]];
                } else {
                    ++others;
                }
            }
            // Say 200 is offered with a spacing of 8, to a text that takes 60 and a spacer with a
            // minimum of 20. Of the 192 left after the gap, the text is offered 172 and takes 60;
            // the spacer then gets 132, and 60 + 8 + 132 fills the 200.
            for (std::size_t k = start; k < end; ++k) {
                const std::size_t i = order[k];
                const bool spacer = isSpacer(*children_[i]);
                // Spacers are sorted last, so at a spacer end - k counts just the spacers still to
                // serve. For another child, others still includes that child and cannot be zero.
                const double share = spacer ? std::max(0.0, available) / double(end - k)
                                            : std::max(0.0, available - spacersMinimum) / double(others);
                if (!spacer) --others;
                sizes[i] = children_[i]->sizeThatFits(proposal(axis_, share, acrossLength), context);
                // The length actually taken is subtracted, not the share, so later children gain
                // what this one left or lose what it overran. The first total serves this
                // priority, the second carries over to the next.
                available -= along(sizes[i], axis_);
                remaining -= along(sizes[i], axis_);
            }
            start = end;
        }
        return sizes;
    }

    Axis axis_;
    int crossAlignment_;   // 0 leading or top, 1 centre, 2 trailing or bottom
    double spacing_;
    std::vector<std::unique_ptr<LayoutNode>> children_;
    struct {
        std::vector<QSizeF> sizes;
        std::vector<double> minimum, flexibility;
        std::vector<std::size_t> order;
    } scratch_;
};

class StackNode : public ViewNode {
public:
    StackNode(Axis axis, int crossAlignment, std::optional<double> spacing, std::vector<View> children)
        : axis_(axis), crossAlignment_(crossAlignment), spacing_(spacing), children_(std::move(children)) {}

    std::uint64_t identityTag() const override { return hashString(kind()); }

    std::unique_ptr<LayoutNode> build(BuildContext& context) const override {
        // The id is made first because the children are built with it, and the layout node then
        // carries the same one.
        const NodeId content = context.contentId(identityTag());
        auto children = buildChildren(children_, context, content, axis_);
        // Spacing stays optional until here, so an explicit 0 is kept and only an absent value
        // becomes the default.
        return std::make_unique<StackLayout>(content, kind(), axis_, crossAlignment_, spacing_.value_or(defaultSpacing),
                                             std::move(children));
    }

private:
    const char* kind() const { return axis_ == Axis::horizontal ? "HStack" : "VStack"; }
    Axis axis_;
    int crossAlignment_;
    std::optional<double> spacing_;
    std::vector<View> children_;
};

// Every child is offered the same proposal and aligned in the union of their sizes.
class ZStackLayout : public LayoutNode {
public:
    ZStackLayout(NodeId id, Alignment alignment, std::vector<std::unique_ptr<LayoutNode>> children)
        : LayoutNode(id, "ZStack"), alignment_(alignment), children_(std::move(children)) {}

    void place(const QRectF& frame, LayoutContext& context, std::vector<RenderNode>& out) override {
        RenderNode node = makeNode(frame);
        for (auto& child : children_) {
            // Each child is sized against the whole frame and aligned in it on its own, so
            // children overlap; their render nodes keep the listed order.
            const QSizeF size = child->sizeThatFits(ProposedSize::of(frame.size()), context);
            child->place(QRectF(alignedOrigin(frame, size, alignment_), size), context, node.children);
        }
        out.push_back(std::move(node));
    }

protected:
    QSizeF measure(const ProposedSize& p, LayoutContext& context) override {
        QSizeF size(0, 0);
        // Width and height grow separately: children of 100 by 20 and 40 by 60 give 100 by 60.
        // Without children the size is 0 by 0.
        for (auto& child : children_) size = size.expandedTo(child->sizeThatFits(p, context));
        return size;
    }

private:
    Alignment alignment_;
    std::vector<std::unique_ptr<LayoutNode>> children_;
};

class ZStackNode : public ViewNode {
public:
    ZStackNode(Alignment alignment, std::vector<View> children) : alignment_(alignment), children_(std::move(children)) {}
    std::unique_ptr<LayoutNode> build(BuildContext& context) const override {
        const NodeId content = context.contentId(identityTag());
        auto children = buildChildren(children_, context, content);
        return std::make_unique<ZStackLayout>(content, alignment_, std::move(children));
    }

private:
    Alignment alignment_;
    std::vector<View> children_;
};

// As long as it is offered along its stack's axis (at least its minimum), nothing across it;
// outside a stack it stretches both ways.
class SpacerLayout : public LayoutNode {
public:
    SpacerLayout(NodeId id, std::optional<Axis> axis, double minLength)
        : LayoutNode(id, "Spacer"), axis_(axis), minLength_(minLength) {}
    // A spacer adds no render node; its effect comes from the length its stack moves on by.
    void place(const QRectF&, LayoutContext&, std::vector<RenderNode>&) override {}

protected:
    QSizeF measure(const ProposedSize& p, LayoutContext&) override {
        // With a minimum of 8, offers of nothing, 0 and 50 give 8, 8 and 50. An infinite offer
        // comes back infinite, which marks the spacer as unbounded in childSizes.
        const double w = std::max(minLength_, p.width.value_or(minLength_));
        const double h = std::max(minLength_, p.height.value_or(minLength_));
        if (!axis_) return {w, h};
        // Zero across the axis keeps a spacer from widening its stack.
        return *axis_ == Axis::horizontal ? QSizeF(w, 0) : QSizeF(0, h);
    }

private:
    std::optional<Axis> axis_;
    double minLength_;
};

class SpacerNode : public ViewNode {
public:
    explicit SpacerNode(std::optional<double> minLength) : minLength_(minLength) {}
    std::unique_ptr<LayoutNode> build(BuildContext& context) const override {
        return std::make_unique<SpacerLayout>(context.contentId(identityTag()), context.stackAxis,
                                              minLength_.value_or(defaultSpacing));
    }

private:
    std::optional<double> minLength_;
};

// One point thick across its stack's axis, as long as it is offered along the other.
class DividerLayout : public LayoutNode {
public:
    DividerLayout(NodeId id, Axis lineAxis, Paint paint) : LayoutNode(id, "Divider"), lineAxis_(lineAxis), paint_(std::move(paint)) {}

    void place(const QRectF& frame, LayoutContext&, std::vector<RenderNode>& out) override {
        RenderNode node = makeNode(frame);
        ShapeDrawing drawing;
        drawing.fill = paint_;
        node.drawing = drawing;
        out.push_back(std::move(node));
    }

protected:
    QSizeF measure(const ProposedSize& p, LayoutContext&) override {
        constexpr double thickness = 1;
        if (lineAxis_ == Axis::horizontal) {
            // A missing or infinite offer gives length 0, so a divider cannot make its stack
            // infinitely wide. In a VStack measured without a width the other children set the
            // width; placing then proposes the frame's width, and the line spans it.
            const double w = p.width.value_or(0);
            return {std::isfinite(w) ? w : 0, thickness};
        }
        const double h = p.height.value_or(0);
        return {thickness, std::isfinite(h) ? h : 0};
    }

private:
    Axis lineAxis_;
    Paint paint_;
};

class DividerNode : public ViewNode {
public:
    std::unique_ptr<LayoutNode> build(BuildContext& context) const override {
        // The line runs across the stack: vertical in an HStack, horizontal in a VStack. With no
        // stack axis set the comparison fails too, giving a horizontal line.
        const Axis line = context.stackAxis == Axis::horizontal ? Axis::vertical : Axis::horizontal;
        return std::make_unique<DividerLayout>(context.contentId(identityTag()), line,
                                               context.environment.resolve(Color::separator));
    }
};

// Both overloads yield the numbering crossAlignment_ uses, so StackLayout need not know which
// alignment type it came from.
int crossIndex(HorizontalAlignment a) { return a == HorizontalAlignment::leading ? 0 : a == HorizontalAlignment::center ? 1 : 2; }
int crossIndex(VerticalAlignment a) { return a == VerticalAlignment::top ? 0 : a == VerticalAlignment::center ? 1 : 2; }

} // namespace

View VStack(VStackOptions options, std::vector<View> children) {
    return View(std::make_shared<StackNode>(Axis::vertical, crossIndex(options.alignment), options.spacing, std::move(children)));
}
View VStack(std::vector<View> children) { return VStack(VStackOptions{}, std::move(children)); }
View HStack(HStackOptions options, std::vector<View> children) {
    return View(std::make_shared<StackNode>(Axis::horizontal, crossIndex(options.alignment), options.spacing, std::move(children)));
}
View HStack(std::vector<View> children) { return HStack(HStackOptions{}, std::move(children)); }
View ZStack(Alignment alignment, std::vector<View> children) {
    return View(std::make_shared<ZStackNode>(alignment, std::move(children)));
}
View ZStack(std::vector<View> children) { return ZStack(Alignment::center, std::move(children)); }
View Spacer(std::optional<double> minLength) { return View(std::make_shared<SpacerNode>(minLength)); }
View Divider() { return View(std::make_shared<DividerNode>()); }

} // namespace velvane::ui
