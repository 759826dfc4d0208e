// The modifiers of View: layout modifiers (padding, frames, fixed size, priority, aspect ratio),
// environment modifiers (resolved while building; they leave no node behind) and group modifiers
// (a render node around the content carrying an effect, a handler or an attribute).
#include "ui/Layout.h"

#include "ui/Hashing.h"

#include <algorithm>
#include <cmath>

namespace velvane::ui {

namespace {

// The node behind the modifiers in this file. It keeps the content and a function that turns it
// into layout nodes later, so applying a modifier lays nothing out: the work happens when build
// runs with a context, from the outermost modifier inwards.
class WrappingNode final : public ViewNode {
public:
    WrappingNode(View content, WrapBuilder build) : content_(std::move(content)), build_(std::move(build)) {}
    std::unique_ptr<LayoutNode> build(BuildContext& context) const override { return build_(context, content_); }

private:
    View content_;
    WrapBuilder build_;
};

}  // namespace

// Leaves `content` as it is and returns a new view around a copy. The function may be called for
// many builds, so it must not use up what it captured.
View wrap(const View& content, WrapBuilder build) {
    return View(std::make_shared<WrappingNode>(content, std::move(build)));
}

namespace {

// An absent length stays absent, so the child is still asked for its ideal size. A present one
// stops at zero: 10 less 16 gives 0.
std::optional<double> shrink(std::optional<double> length, double by) {
    if (!length) return std::nullopt;
    return std::max(0.0, *length - by);
}

// ---- layout modifiers

class PaddingLayout : public ModifierLayoutNode {
public:
    PaddingLayout(NodeId id, std::unique_ptr<LayoutNode> child, EdgeInsets insets)
        : ModifierLayoutNode(id, "padding", std::move(child)), insets_(insets) {}

    void place(const QRectF& frame, LayoutContext& context, std::vector<RenderNode>& out) override {
        // When the insets exceed the frame, the origin still moves by the leading and top insets,
        // but the size stops at zero instead of turning negative.
        const QRectF inner(frame.x() + insets_.leading, frame.y() + insets_.top,
                           std::max(0.0, frame.width() - insets_.horizontal()),
                           std::max(0.0, frame.height() - insets_.vertical()));
        child().place(inner, context, out);
    }

protected:
    // The insets are added back in full even if the proposal could not hold them. With 8 on either
    // side, a proposed width of 10 offers the child 0; if the child answers 0, the padding answers
    // 16.
    QSizeF measure(const ProposedSize& p, LayoutContext& context) override {
        const QSizeF s = child().sizeThatFits({shrink(p.width, insets_.horizontal()), shrink(p.height, insets_.vertical())}, context);
        return {s.width() + insets_.horizontal(), s.height() + insets_.vertical()};
    }

private:
    EdgeInsets insets_;
};

// A frame proposes its child `childProposal` of the proposal, answers `ownSize` of the child's
// answer, and places the child by its alignment.
class FrameLayout : public ModifierLayoutNode {
public:
    FrameLayout(NodeId id, std::unique_ptr<LayoutNode> child, FrameSpec spec)
        : ModifierLayoutNode(id, "frame", std::move(child)), spec_(std::move(spec)) {}

    // Asks the child again, from the size finally given, as that may differ from the proposal it
    // was measured with. The child keeps the size it answers even if larger than the frame; the
    // alignment then decides where it sticks out.
    void place(const QRectF& frame, LayoutContext& context, std::vector<RenderNode>& out) override {
        const QSizeF s = child().sizeThatFits(childProposal(ProposedSize::of(frame.size())), context);
        child().place(QRectF(alignedOrigin(frame, s, spec_.alignment), s), context, out);
    }

protected:
    QSizeF measure(const ProposedSize& p, LayoutContext& context) override {
        const QSizeF s = child().sizeThatFits(childProposal(p), context);
        return {ownLength(p.width, s.width(), spec_.width, spec_.minWidth, spec_.idealWidth, spec_.maxWidth),
                ownLength(p.height, s.height(), spec_.height, spec_.minHeight, spec_.idealHeight, spec_.maxHeight)};
    }

private:
    ProposedSize childProposal(const ProposedSize& p) const {
        return {childLength(p.width, spec_.width, spec_.minWidth, spec_.idealWidth, spec_.maxWidth),
                childLength(p.height, spec_.height, spec_.minHeight, spec_.idealHeight, spec_.maxHeight)};
    }
    // What the child is offered along one axis. A fixed length wins over the proposal; with no
    // proposal the child gets the ideal, which may itself be absent; otherwise the proposal is
    // kept within the bounds, so 500 with a maximum of 300 offers 300.
    static std::optional<double> childLength(std::optional<double> proposed, std::optional<double> fixed,
                                             std::optional<double> min, std::optional<double> ideal, std::optional<double> max) {
        if (fixed) return fixed;
        if (!proposed) return ideal;
        return clampLength(*proposed, min, max);
    }
    // What the frame answers along one axis once the child has answered. With a proposal of 300
    // and a child of 40, a minimum of 100 alone gives 100, since the missing maximum is the
    // child's 40; an infinite maximum alone gives 300, so the frame fills what it is offered.
    static double ownLength(std::optional<double> proposed, double child, std::optional<double> fixed,
                            std::optional<double> min, std::optional<double> ideal, std::optional<double> max) {
        if (fixed) return *fixed;
        // Without bounds the ideal counts only when nothing was proposed; given a proposal, the
        // frame takes the child's length.
        if (!min && !max) return proposed || !ideal ? child : *ideal;
        if (!proposed) return clampLength(ideal.value_or(child), min, max);
        // The proposal, kept between the bounds; an absent bound is the child's own length.
        return std::max(min.value_or(child), std::min(*proposed, max.value_or(child)));
    }
    // The minimum is applied last, so it wins over a smaller maximum: 50 with a minimum of 100 and
    // a maximum of 80 gives 100.
    static double clampLength(double v, std::optional<double> min, std::optional<double> max) {
        if (max) v = std::min(v, *max);
        if (min) v = std::max(v, *min);
        return v;
    }
    FrameSpec spec_;
};

// Withholds the proposal on the chosen axes, so the child answers its ideal length there however
// little room there is. Placing withholds it in the same way; otherwise the child could shrink to
// the frame after being measured at its ideal. A child larger than the frame sticks out evenly
// around the centre.
class FixedSizeLayout : public ModifierLayoutNode {
public:
    FixedSizeLayout(NodeId id, std::unique_ptr<LayoutNode> child, bool horizontal, bool vertical)
        : ModifierLayoutNode(id, "fixedSize", std::move(child)), horizontal_(horizontal), vertical_(vertical) {}

    void place(const QRectF& frame, LayoutContext& context, std::vector<RenderNode>& out) override {
        const QSizeF s = child().sizeThatFits(childProposal(ProposedSize::of(frame.size())), context);
        child().place(QRectF(alignedOrigin(frame, s, Alignment::center), s), context, out);
    }

protected:
    QSizeF measure(const ProposedSize& p, LayoutContext& context) override {
        return child().sizeThatFits(childProposal(p), context);
    }

private:
    ProposedSize childProposal(const ProposedSize& p) const {
        return {horizontal_ ? std::nullopt : p.width, vertical_ ? std::nullopt : p.height};
    }
    bool horizontal_, vertical_;
};

// Overrides nothing but the priority, a number for the surrounding layout to read; measuring and
// placing stay with the base class.
class PriorityLayout : public ModifierLayoutNode {
public:
    PriorityLayout(NodeId id, std::unique_ptr<LayoutNode> child, double priority)
        : ModifierLayoutNode(id, "layoutPriority", std::move(child)), priority_(priority) {}
    double layoutPriority() const override { return priority_; }

private:
    double priority_;
};

// Shapes the proposal, not the result: the node answers whatever size the child takes, so a child
// that ignores its proposal keeps its own proportions.
class AspectRatioLayout : public ModifierLayoutNode {
public:
    AspectRatioLayout(NodeId id, std::unique_ptr<LayoutNode> child, std::optional<double> ratio, ContentMode mode)
        : ModifierLayoutNode(id, "aspectRatio", std::move(child)), ratio_(ratio), mode_(mode) {}

    void place(const QRectF& frame, LayoutContext& context, std::vector<RenderNode>& out) override {
        const QSizeF s = child().sizeThatFits(childProposal(ProposedSize::of(frame.size()), context), context);
        child().place(QRectF(alignedOrigin(frame, s, Alignment::center), s), context, out);
    }

protected:
    QSizeF measure(const ProposedSize& p, LayoutContext& context) override {
        return child().sizeThatFits(childProposal(p, context), context);
    }

private:
    // Finds the size of the wanted ratio to offer the child. For 200 by 100 and a ratio of 1, the
    // space is wider than the ratio (2 against 1), so fit goes by the height and offers 100 by
    // 100, while fill goes by the width and offers 200 by 200.
    ProposedSize childProposal(const ProposedSize& p, LayoutContext& context) {
        double ratio = ratio_.value_or(0);
        // With no ratio given, the child's ideal size supplies it. An ideal with an empty side has
        // no usable ratio, and the check also keeps the division from a zero height; the proposal
        // then passes unchanged.
        if (!ratio_) {
            const QSizeF ideal = child().sizeThatFits({}, context);
            if (ideal.height() <= 0 || ideal.width() <= 0) return p;
            ratio = ideal.width() / ideal.height();
        }
        if (ratio <= 0) return p;
        // An infinite length cannot be scaled, so it is treated like a missing one and the finite
        // side alone sets both lengths.
        const bool finiteW = p.width && std::isfinite(*p.width), finiteH = p.height && std::isfinite(*p.height);
        if (finiteW && finiteH) {
            const bool wider = *p.width / *p.height > ratio;
            const bool useHeight = mode_ == ContentMode::fit ? wider : !wider;
            return useHeight ? ProposedSize{*p.height * ratio, *p.height} : ProposedSize{*p.width, *p.width / ratio};
        }
        if (finiteW) return {*p.width, *p.width / ratio};
        if (finiteH) return {*p.height * ratio, *p.height};
        // With nothing proposed, the ideal width is kept and the height follows from it: an ideal
        // of 60 by 40 at a ratio of 2 offers 60 by 30.
        if (!p.width && !p.height) {
            const QSizeF ideal = child().sizeThatFits({}, context);
            return {ideal.width(), ideal.width() / ratio};
        }
        // Reached when neither length is finite and at least one is infinite; there is nothing to
        // derive a size from.
        return p;
    }
    std::optional<double> ratio_;
    ContentMode mode_;
};

// ---- group modifiers

class GroupLayout : public ModifierLayoutNode {
public:
    GroupLayout(NodeId id, const char* kind, std::unique_ptr<LayoutNode> child, std::function<void(RenderNode&)> configure)
        : ModifierLayoutNode(id, kind, std::move(child)), configure_(std::move(configure)) {}

    // The child gets the whole frame whatever configure_ sets, so an offset or a scale is only
    // recorded on the node and does not move or resize anything in the layout. The child's render
    // nodes go into this node's children instead of `out`, which puts the entire content under the
    // effect.
    void place(const QRectF& frame, LayoutContext& context, std::vector<RenderNode>& out) override {
        RenderNode node = makeNode(frame);
        configure_(node);
        child().place(frame, context, node.children);
        out.push_back(std::move(node));
    }

private:
    std::function<void(RenderNode&)> configure_;
};

/// A group whose attributes may depend on the environment at the modifier.
View group(const View& content, const char* kind,
           std::function<std::function<void(RenderNode&)>(const BuildContext&)> configureFor) {
    // Runs in two stages: configureFor at build time, while the environment at the modifier is at
    // hand, and the function it returns at each placement, when only the render node is.
    return wrap(content, [kind, configureFor = std::move(configureFor)](BuildContext& context, const View& inner) {
        const NodeId id = context.modifierId(hashString(kind));
        auto configure = configureFor(context);
        return std::make_unique<GroupLayout>(id, kind, buildLayout(inner, context), std::move(configure));
    });
}

// For attributes that need no environment. The parameter of the lambda picks the overload: one
// taking a RenderNode comes here, one taking a BuildContext goes to the overload above.
View group(const View& content, const char* kind, std::function<void(RenderNode&)> configure) {
    return group(content, kind, [configure = std::move(configure)](const BuildContext&) { return configure; });
}

// Content with a second view behind or in front of it. The layer has no say in the size: it is not
// measured until placing, when it is offered the frame the content was given, and it may answer a
// larger size and stick out.
class LayeredLayout : public ModifierLayoutNode {
public:
    LayeredLayout(NodeId id, const char* kind, std::unique_ptr<LayoutNode> content, std::unique_ptr<LayoutNode> layer,
                  Alignment alignment, bool behind)
        : ModifierLayoutNode(id, kind, std::move(content)), layer_(std::move(layer)), alignment_(alignment), behind_(behind) {}

    void place(const QRectF& frame, LayoutContext& context, std::vector<RenderNode>& out) override {
        RenderNode node = makeNode(frame);
        const QSizeF s = layer_->sizeThatFits(ProposedSize::of(frame.size()), context);
        const QRectF layerFrame(alignedOrigin(frame, s, alignment_), s);
        // The position in the children makes the difference between the two kinds: a background
        // goes in ahead of the content, an overlay after it.
        if (behind_) layer_->place(layerFrame, context, node.children);
        child().place(frame, context, node.children);
        if (!behind_) layer_->place(layerFrame, context, node.children);
        out.push_back(std::move(node));
    }

private:
    std::unique_ptr<LayoutNode> layer_;
    Alignment alignment_;
    bool behind_;
};

View layered(const View& content, const View& layer, Alignment alignment, bool behind) {
    const char* kind = behind ? "background" : "overlay";
    // Captures by copy, although `layer` is a reference, because the build runs after this call
    // has returned and the caller's view may be gone.
    return wrap(content, [=](BuildContext& context, const View& inner) {
        const NodeId id = context.modifierId(hashString(kind));
        // The layer is built in a child context under this modifier's id, so it and the content do
        // not work on the same context.
        BuildContext layerContext = context.childContext(id, 0);
        auto layerLayout = buildLayout(layer, layerContext);
        return std::make_unique<LayeredLayout>(id, kind, buildLayout(inner, context), std::move(layerLayout), alignment, behind);
    });
}

// Changes the environment just while the content is built. Outer modifiers run first and inner
// ones write over them, so the one nearest the content wins: after view.font(a).font(b), the
// content sees a.
View withEnvironment(const View& content, std::function<void(Environment&)> change) {
    return wrap(content, [change = std::move(change)](BuildContext& context, const View& inner) {
        // The context is shared with whatever is built next, so the outer environment is saved and
        // put back; without that, a font set on one view would leak into the views built after it.
        const Environment outer = context.environment;
        change(context.environment);
        auto built = buildLayout(inner, context);
        context.environment = outer;
        return built;
    });
}

// Builds a Layout around the content, handing it copies of `args`. Here `kind` goes into the id
// alone; the layout class passes its own name to its base, so the two strings are kept equal by
// hand.
template <class Layout, class... Args>
View layoutModifier(const View& content, const char* kind, Args... args) {
    return wrap(content, [kind, args...](BuildContext& context, const View& inner) {
        // Taken in a statement of its own so that it comes before buildLayout uses the context; as
        // arguments of one call, the two could run in either order.
        const NodeId id = context.modifierId(hashString(kind));
        return std::make_unique<Layout>(id, buildLayout(inner, context), args...);
    });
}

} // namespace

View View::padding(double length) const { return padding(EdgeInsets::uniform(length)); }
View View::padding(Edges edges, double length) const { return padding(EdgeInsets::on(edges, length)); }
View View::padding(EdgeInsets insets) const { return layoutModifier<PaddingLayout>(*this, "padding", insets); }

View View::frame(double width, double height, Alignment alignment) const {
    FrameSpec spec;
    spec.width = width;
    spec.height = height;
    spec.alignment = alignment;
    return frame(spec);
}

// Cleans the lengths, then makes one frame, or two when fixed and flexible lengths are mixed, as a
// single FrameLayout ignores the bounds on an axis with a fixed length.
View View::frame(const FrameSpec& given) const {
    FrameSpec spec = given;
    for (std::optional<double>* length : {&spec.width, &spec.height, &spec.minWidth, &spec.idealWidth, &spec.minHeight,
                                          &spec.idealHeight}) {
        if (*length) *length = validLength(**length);
    }
    for (std::optional<double>* bound : {&spec.maxWidth, &spec.maxHeight}) {   // these may be infinite
        // Written as a negated comparison so that NaN is caught along with negative numbers: both
        // become 0, while infinity stays and lets the frame fill its proposal.
        if (*bound && !(**bound >= 0)) *bound = 0.0;
    }
    const bool fixed = spec.width || spec.height;
    const bool flexible = spec.minWidth || spec.idealWidth || spec.maxWidth || spec.minHeight || spec.idealHeight || spec.maxHeight;
    // The fixed frame goes inside and the flexible one around it. A width of 100 with an infinite
    // maximum, offered 300, gives content in a frame of 100, aligned within one of 300. Each of
    // the two specs holds one kind of length, so the calls below do not split again.
    if (fixed && flexible) {
        FrameSpec inner;
        inner.width = spec.width;
        inner.height = spec.height;
        inner.alignment = spec.alignment;
        FrameSpec outer = spec;
        outer.width = outer.height = std::nullopt;
        return frame(inner).frame(outer);
    }
    return layoutModifier<FrameLayout>(*this, "frame", spec);
}

View View::fixedSize(bool horizontal, bool vertical) const {
    return layoutModifier<FixedSizeLayout>(*this, "fixedSize", horizontal, vertical);
}

View View::layoutPriority(double priority) const { return layoutModifier<PriorityLayout>(*this, "layoutPriority", priority); }

View View::aspectRatio(std::optional<double> ratio, ContentMode mode) const {
    return layoutModifier<AspectRatioLayout>(*this, "aspectRatio", ratio, mode);
}

// `change` runs at every build of this view, on the environment handed down from outside, so it
// should depend on nothing but its argument and what it captured.
View View::transformEnvironment(std::function<void(Environment&)> change) const { return withEnvironment(*this, std::move(change)); }
View View::font(const Font& f) const {
    return withEnvironment(*this, [f](Environment& e) { e.font = f; });
}
// Adjusts the font set further out, so the order matters: view.monospacedDigit().font(f) has the
// digits of f monospaced, while in view.font(f).monospacedDigit() the inner font replaces the
// adjusted one.
View View::monospacedDigit() const {
    return withEnvironment(*this, [](Environment& e) { e.font = e.font.monospacedDigit(); });
}
View View::foregroundStyle(const ShapeStyle& style) const {
    return withEnvironment(*this, [style](Environment& e) {
        // A level is taken of the foreground outside, so red at the secondary level stays red.
        const HierarchicalStyle* level = std::get_if<HierarchicalStyle>(&style.value());
        e.foreground = level ? e.foregroundLevel(*level) : style;
    });
}
View View::lineSpacing(double spacing) const {
    return withEnvironment(*this, [spacing](Environment& e) { e.lineSpacing = spacing; });
}
// An absent limit is written like any other value, so it replaces a limit set further out.
View View::lineLimit(std::optional<int> lines) const {
    return withEnvironment(*this, [lines](Environment& e) { e.lineLimit = lines; });
}
View View::multilineTextAlignment(TextAlignment alignment) const {
    return withEnvironment(*this, [alignment](Environment& e) { e.multilineTextAlignment = alignment; });
}
// Reaches what is inside it: a shadow applied before this modifier resolves its colour with
// `scheme`, one applied after it uses the scheme outside.
View View::colorScheme(ColorScheme scheme) const {
    return withEnvironment(*this, [scheme](Environment& e) { e.colorScheme = scheme; });
}

View View::opacity(double value) const {
    return group(*this, "opacity", [value = validFraction(value)](RenderNode& n) { n.opacity = value; });
}
View View::offset(double x, double y) const {
    return group(*this, "offset", [x, y](RenderNode& n) { n.offset = QPointF(x, y); });
}
View View::scaleEffect(double scale, UnitPoint anchor) const { return scaleEffect(scale, scale, anchor); }
View View::scaleEffect(double x, double y, UnitPoint anchor) const {
    return group(*this, "scaleEffect", [x, y, anchor](RenderNode& n) {
        n.scale = QSizeF(x, y);
        n.scaleAnchor = anchor;
    });
}
View View::rotationEffect(Angle angle, UnitPoint anchor) const {
    return group(*this, "rotationEffect", [angle, anchor](RenderNode& n) {
        n.rotation = angle.radians;
        n.rotationAnchor = anchor;
    });
}
View View::shadow(const Color& color, double radius, double x, double y) const {
    return group(*this, "shadow", [=](const BuildContext& context) {
        // The colour is resolved here, during the build, because the function returned below sees
        // just the render node and could not look up the colour scheme.
        const Shadow shadow{color.resolve(context.environment.colorScheme), radius, QPointF(x, y)};
        return [shadow](RenderNode& n) { n.shadow = shadow; };
    });
}
// Reads the geometry now and stores it by value, so the view holds no reference to `shape`.
View View::clipShape(const Shape& shape) const {
    return group(*this, "clipShape", [geometry = shape.geometry()](RenderNode& n) { n.clip = geometry; });
}
View View::clipped() const { return clipShape(Rectangle()); }
View View::drawingGroup() const {
    return group(*this, "drawingGroup", [](RenderNode& n) { n.flattened = true; });
}
View View::background(const View& view, Alignment alignment) const { return layered(*this, view, alignment, true); }
View View::overlay(const View& view, Alignment alignment) const { return layered(*this, view, alignment, false); }

View View::contentShape(const Shape& shape) const {
    return group(*this, "contentShape", [geometry = shape.geometry()](RenderNode& n) { n.contentShape = geometry; });
}
View View::onTapGesture(std::function<void()> action) const {
    // The action is copied into the node, not moved, as the same function runs again for each
    // placement and must still have it.
    return group(*this, "onTapGesture", [action = std::move(action)](RenderNode& n) { n.onTap = action; });
}
View View::onHover(std::function<void(bool)> action) const {
    return group(*this, "onHover", [action = std::move(action)](RenderNode& n) { n.onHover = action; });
}

namespace {

View identified(const View& content, ExplicitId id) {
    return wrap(content, [id](BuildContext& context, const View& inner) {
        // Set first, so that both the group's own id and the content are made from a context that
        // already carries it. The render node gets the same id when it is placed.
        context.setExplicitId(id);
        const NodeId groupId = context.modifierId(hashString("id"));
        return std::make_unique<GroupLayout>(groupId, "id", buildLayout(inner, context),
                                             [id](RenderNode& n) { n.explicitId = id; });
    });
}

} // namespace

View View::id(const std::string& value) const { return identified(*this, value); }
View View::idNumber(std::int64_t value) const { return identified(*this, value); }

View View::accessibilityHidden(bool hidden) const {
    return group(*this, "accessibility", [hidden](RenderNode& n) { n.accessibilityHidden = hidden; });
}
View View::accessibilityAddTraits(AccessibilityTrait trait) const {
    // Has the same kind as accessibilityHidden, yet each call still wraps the content in a node of
    // its own.
    return group(*this, "accessibility", [trait](RenderNode& n) {
        if (trait == AccessibilityTrait::isHeader) n.accessibilityHeader = true;
    });
}

// `kind` is kept as a bare pointer and hashed again at each build, so the string must outlive the
// view; a literal does.
View View::decorated(const char* kind, std::function<void(RenderNode&)> decorate) const {
    return group(*this, kind, std::move(decorate));
}

} // namespace velvane::ui
