/*
 * Supplies the basic views that the rest of the kit builds on: the empty view, a plain colour,
 * views computed from a function, and lists spliced into a container. Each factory wraps a
 * ViewNode in a View, and layout nodes come into being only when build is called on that node.
 * Default and null Views share one empty node, so a View made here always has a node to build.
 */
#include "ui/View.h"

#include "ui/Layout.h"

namespace velvane::ui {

namespace {

class EmptyLayout : public LayoutNode {
public:
    using LayoutNode::LayoutNode;
    bool isEmpty() const override { return true; }
    void place(const QRectF&, LayoutContext&, std::vector<RenderNode>&) override {}

protected:
    QSizeF measure(const ProposedSize&, LayoutContext&) override { return {0, 0}; }
};

class EmptyNode : public ViewNode {
public:
    std::unique_ptr<LayoutNode> build(BuildContext& context) const override {
        return std::make_unique<EmptyLayout>(context.contentId(identityTag()), "EmptyView");
    }
};

class ComputedNode : public ViewNode {
public:
    // The kind pointer is stored without copying the text, so it must outlive the node; string
    // literals do.
    ComputedNode(const char* kind, std::function<View()> body) : kind_(kind), body_(std::move(body)) {}
    std::unique_ptr<LayoutNode> build(BuildContext& context) const override {
        // The body is called afresh at each build, and its result is built in a context derived
        // from this node's kind, so another kind here gives its content another identity.
        BuildContext bodyContext = context.bodyContext(identityTag());
        return buildLayout(body_(), bodyContext);
    }
    std::uint64_t identityTag() const override { return BuildContext::tagOf(kind_); }

private:
    const char* kind_;
    std::function<View()> body_;
};

// Its views are built in its place among its container's children; anywhere else it is a stack.
class SplicedNode : public ViewNode {
public:
    explicit SplicedNode(std::vector<View> views) : views_(std::move(views)) {}
    std::unique_ptr<LayoutNode> build(BuildContext& context) const override {
        return buildLayout(VStack(views_), context);
    }
    // Points into this node, so the result is valid only while the node lives.
    const std::vector<View>* splicedViews() const override { return &views_; }

private:
    std::vector<View> views_;
};

const std::shared_ptr<const ViewNode>& emptyNode() {
    static const std::shared_ptr<const ViewNode> node = std::make_shared<EmptyNode>();
    return node;
}

} // namespace

View::View() : node_(emptyNode()) {}

View::View(std::shared_ptr<const ViewNode> node) : node_(node ? std::move(node) : emptyNode()) {}

View::View(const Color& color) {
    Shape::Spec spec;
    spec.fill = ShapeStyle(color);
    spec.kind = "Color";
    node_ = Shape(std::move(spec)).node();
}

// Looks only at the node itself and runs no body: a Computed view whose body returns EmptyView is
// not empty here.
bool View::isEmpty() const { return dynamic_cast<const EmptyNode*>(node_.get()) != nullptr; }

View EmptyView() { return View(); }

View Computed(std::function<View()> body) { return View(std::make_shared<ComputedNode>("Computed", std::move(body))); }

View detail::stateless(const char* kind, std::function<View()> body) {
    return View(std::make_shared<ComputedNode>(kind, std::move(body)));
}

View detail::spliced(std::vector<View> views) { return View(std::make_shared<SplicedNode>(std::move(views))); }

} // namespace velvane::ui
