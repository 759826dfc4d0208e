// Text views: they wrap at the offered width, keep to the line limit and to the offered height
// (at least one line), and answer the size of the lines they keep.
#include "ui/Layout.h"

#include <cmath>

namespace velvane::ui {

namespace {

class TextLayout : public LayoutNode {
public:
    TextLayout(NodeId id, QString text, const Environment& env)
        : LayoutNode(id, "Text"), text_(std::move(text)), font_(env.font), foreground_(env.resolvedForeground()),
          lineSpacing_(env.lineSpacing), lineLimit_(env.lineLimit), alignment_(env.multilineTextAlignment) {}

    void place(const QRectF& frame, LayoutContext& context, std::vector<RenderNode>& out) override {
        const TextMeasurement& m = measurement(ProposedSize::of(frame.size()), context);
        RenderNode node = makeNode(frame);
        TextDrawing drawing;
        drawing.text = text_;
        drawing.lines = m.lines;
        drawing.font = font_;
        drawing.foreground = foreground_;
        drawing.alignment = alignment_;
        drawing.lineHeight = m.lineHeight;
        drawing.ascent = m.ascent;
        drawing.lineSpacing = lineSpacing_;
        drawing.truncated = m.truncated;
        node.drawing = std::move(drawing);
        out.push_back(std::move(node));
    }

protected:
    QSizeF measure(const ProposedSize& p, LayoutContext& context) override {
        if (text_.isEmpty()) return {0, 0};
        return measurement(p, context).size;
    }

private:
    // The lines for a proposal; valid until the next call.
    const TextMeasurement& measurement(const ProposedSize& p, LayoutContext& context) {
        TextRequest request{text_, font_, p.width.value_or(infinity), lineLimit_.value_or(0), lineSpacing_};
        request.maxWidth = std::max(0.0, request.maxWidth);
        const TextMeasurement& m = measured(request, context);
        if (p.height && std::isfinite(*p.height) && m.size.height() > *p.height + 0.01 && m.lines.size() > 1) {
            // Keep the lines that fit in the offered height, never fewer than one.
            const double pitch = m.lineHeight + lineSpacing_;
            const int fitting = std::max(1, int(std::floor((*p.height + lineSpacing_ + 0.01) / pitch)));
            if (fitting < int(m.lines.size())) {
                request.maxLines = fitting;
                return measured(request, context);
            }
        }
        return m;
    }

    // Stacks offer a text many proposals of one width (their heights differ): the lines for the
    // last width and line limit are kept.
    const TextMeasurement& measured(const TextRequest& request, LayoutContext& context) {
        if (!last_ || last_->maxWidth != request.maxWidth || last_->maxLines != request.maxLines)
            last_ = Measured{request.maxWidth, request.maxLines, context.measurer.measure(request)};
        return last_->measurement;
    }

    struct Measured {
        double maxWidth;
        int maxLines;
        TextMeasurement measurement;
    };
    std::optional<Measured> last_;
    QString text_;
    Font font_;
    Paint foreground_;
    double lineSpacing_;
    std::optional<int> lineLimit_;
    TextAlignment alignment_;
};

class TextNode : public ViewNode {
public:
    explicit TextNode(QString text) : text_(std::move(text)) {}
    std::uint64_t identityTag() const override { return BuildContext::tagOf("Text"); }
    std::unique_ptr<LayoutNode> build(BuildContext& context) const override {
        return std::make_unique<TextLayout>(context.contentId(identityTag()), text_, context.environment);
    }

private:
    QString text_;
};

} // namespace

View Text(const QString& text) { return View(std::make_shared<TextNode>(text)); }

} // namespace velvane::ui
