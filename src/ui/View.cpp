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
    explicit ComputedNode(std::function<View()> body) : body_(std::move(body)) {}
    std::unique_ptr<LayoutNode> build(BuildContext& context) const override {
        return buildLayout(body_(), context);
    }

private:
    std::function<View()> body_;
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

bool View::isEmpty() const { return dynamic_cast<const EmptyNode*>(node_.get()) != nullptr; }

View EmptyView() { return View(); }

View Computed(std::function<View()> body) { return View(std::make_shared<ComputedNode>(std::move(body))); }

} // namespace velvane::ui
