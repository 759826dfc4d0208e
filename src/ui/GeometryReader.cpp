// The geometry reader takes the whole proposal (10 by 10 points when offered nothing) and builds
// its content when it is placed, for the size it got.
#include "ui/Layout.h"

#include "ui/Hashing.h"

namespace velvane::ui {

namespace {

constexpr double unspecifiedReaderLength = 10;

class GeometryReaderLayout : public LayoutNode {
public:
    GeometryReaderLayout(NodeId id, BuildContext context, std::function<View(const GeometryProxy&)> content)
        : LayoutNode(id, "GeometryReader"), context_(std::move(context)), content_(std::move(content)) {}

    // The content is built here and not in measure, because its closure needs the final frame. The
    // reader's own size therefore cannot depend on what it contains.
    void place(const QRectF& frame, LayoutContext& layoutContext, std::vector<RenderNode>& out) override {
        RenderNode node = makeNode(frame);
        BuildContext child = context_.childContext(id(), 0);
        auto built = buildLayout(content_(GeometryProxy{frame.size(), frame}), child);
        // The content is offered the whole frame but keeps the size it answers with, at the top
        // left: a 40 by 20 view in a 200 by 100 reader is not centred.
        const QSizeF s = built->sizeThatFits(ProposedSize::of(frame.size()), layoutContext);
        built->place(QRectF(frame.topLeft(), s), layoutContext, node.children);
        out.push_back(std::move(node));
    }

protected:
    QSizeF measure(const ProposedSize& p, LayoutContext&) override {
        // Each dimension falls back on its own: a width of 300 with no height gives 300 by 10.
        return {p.width.value_or(unspecifiedReaderLength), p.height.value_or(unspecifiedReaderLength)};
    }

private:
    // Held by value because place uses it after the build call that supplied it has returned.
    BuildContext context_;
    std::function<View(const GeometryProxy&)> content_;
};

class GeometryReaderNode : public ViewNode {
public:
    explicit GeometryReaderNode(std::function<View(const GeometryProxy&)> content) : content_(std::move(content)) {}
    std::uint64_t identityTag() const override { return hashString("GeometryReader"); }
    std::unique_ptr<LayoutNode> build(BuildContext& context) const override {
        // The content is copied into the layout, so this node keeps its own and can be built
        // again.
        return std::make_unique<GeometryReaderLayout>(context.contentId(identityTag()), context, content_);
    }

private:
    std::function<View(const GeometryProxy&)> content_;
};

} // namespace

View GeometryReader(std::function<View(const GeometryProxy&)> content) {
    return View(std::make_shared<GeometryReaderNode>(std::move(content)));
}

} // namespace velvane::ui
