// Shape views: they take the whole size they are offered (10 by 10 points when offered nothing).
#include "ui/Layout.h"

#include "ui/Hashing.h"

namespace velvane::ui {

namespace {

// Width and height fall back separately, so an offer of width 80 with no height measures 80 by 10.
constexpr double unspecifiedShapeLength = 10;

class ShapeLayout : public LayoutNode {
public:
    ShapeLayout(NodeId id, const char* kind, ShapeDrawing drawing) : LayoutNode(id, kind), drawing_(std::move(drawing)) {}

    // The frame alone sets the size here. The drawing is copied rather than moved out, so the same
    // layout node can be placed again.
    void place(const QRectF& frame, LayoutContext&, std::vector<RenderNode>& out) override {
        RenderNode node = makeNode(frame);
        node.drawing = drawing_;
        out.push_back(std::move(node));
    }

protected:
    QSizeF measure(const ProposedSize& p, LayoutContext&) override {
        return {p.width.value_or(unspecifiedShapeLength), p.height.value_or(unspecifiedShapeLength)};
    }

private:
    ShapeDrawing drawing_;
};

class ShapeNode : public ViewNode {
public:
    explicit ShapeNode(Shape::Spec spec) : spec_(std::move(spec)) {}
    // The tag depends on the kind alone: changing fill, stroke or trim keeps it, and both Path
    // overloads share one.
    std::uint64_t identityTag() const override { return hashString(spec_.kind); }

    // Styles are resolved against the environment of this build, not when the shape is made, so
    // one Shape can take different colours in different places.
    std::unique_ptr<LayoutNode> build(BuildContext& context) const override {
        const Environment& env = context.environment;
        ShapeDrawing drawing;
        drawing.geometry = spec_.geometry;
        if (spec_.fill) drawing.fill = env.resolve(*spec_.fill);
        if (spec_.stroke) drawing.stroke = env.resolve(*spec_.stroke);
        // The foreground steps in only when neither style was given; a shape with just a stroke
        // gets no fill from it.
        if (!spec_.fill && !spec_.stroke) drawing.fill = env.resolvedForeground();
        drawing.strokeStyle = spec_.strokeStyle;
        drawing.trimFrom = spec_.trimFrom;
        drawing.trimTo = spec_.trimTo;
        return std::make_unique<ShapeLayout>(context.contentId(identityTag()), spec_.kind, std::move(drawing));
    }

private:
    Shape::Spec spec_;
};

Shape makeShape(ShapeGeometry geometry, const char* kind) {
    Shape::Spec spec;
    spec.geometry = std::move(geometry);
    spec.kind = kind;
    return Shape(std::move(spec));
}

} // namespace

// The View base is initialised first and copies the spec into the node; only then is the spec
// moved into the member, which the modifiers below start from.
Shape::Shape(Spec spec) : View(std::make_shared<ShapeNode>(spec)), spec_(std::move(spec)) {}

Shape Shape::fill(const ShapeStyle& style) const {
    Spec s = spec_;
    s.fill = style;
    return Shape(std::move(s));
}

Shape Shape::stroke(const ShapeStyle& style, StrokeStyle strokeStyle) const {
    Spec s = spec_;
    s.stroke = style;
    s.strokeStyle = std::move(strokeStyle);
    return Shape(std::move(s));
}

// Only the width is carried over: other stroke settings return to the StrokeStyle defaults, even
// if an earlier stroke call had changed them.
Shape Shape::stroke(const ShapeStyle& style, double lineWidth) const {
    StrokeStyle st;
    st.lineWidth = lineWidth;
    return stroke(style, st);
}

// A second trim replaces the first instead of cutting further into it, because both ends are
// overwritten in the copied spec.
Shape Shape::trim(double from, double to) const {
    Spec s = spec_;
    s.trimFrom = validFraction(from);
    s.trimTo = validFraction(to);
    return Shape(std::move(s));
}

Shape Rectangle() { return makeShape(ShapeGeometry::rectangle(), "Rectangle"); }
Shape RoundedRectangle(double cornerRadius, CornerStyle style) {
    return makeShape(ShapeGeometry::roundedRectangle(cornerRadius, style), "RoundedRectangle");
}
Shape Capsule(CornerStyle style) { return makeShape(ShapeGeometry::capsule(style), "Capsule"); }
Shape Circle() { return makeShape(ShapeGeometry::circle(), "Circle"); }
Shape Ellipse() { return makeShape(ShapeGeometry::ellipse(), "Ellipse"); }
Shape Path(ShapeGeometry::PathFunction build) { return makeShape(ShapeGeometry::path(std::move(build)), "Path"); }
Shape Path(QPainterPath path) { return makeShape(ShapeGeometry::fixedPath(std::move(path)), "Path"); }

} // namespace velvane::ui
