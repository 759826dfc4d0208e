// Image views: an image takes its own size in points unless resizable; a symbol takes a square
// sized by the environment's font; an unknown name or a missing image takes no space.
#include "platform/desktop/Image.h"
#include "ui/Layout.h"
#include "ui/Symbols.h"

namespace velvane::ui {

namespace {

// Lays out one image or symbol: measure answers the size, and place fits the drawing to the frame
// the parent gives, even if that differs from the answer.
class ImageLayout : public LayoutNode {
public:
    ImageLayout(NodeId id, ImageDrawing drawing, QSizeF naturalSize, bool resizable)
        : LayoutNode(id, "Image"), drawing_(std::move(drawing)), naturalSize_(naturalSize), resizable_(resizable) {}

    void place(const QRectF& frame, LayoutContext&, std::vector<RenderNode>& out) override {
        RenderNode node = makeNode(frame);
        ImageDrawing drawing = drawing_;
        // Relative to the node's frame; hit testing moves it to the frame's corner.
        drawing.imageRect = QRectF(QPointF(0, 0), frame.size());
        // The shorter side decides: a frame of 30 by 20 gives a symbol size of 20.
        if (drawing.symbolGlyph != 0) drawing.symbolPointSize = std::min(frame.width(), frame.height());
        node.drawing = std::move(drawing);
        out.push_back(std::move(node));
    }

protected:
    QSizeF measure(const ProposedSize& p, LayoutContext&) override {
        // An empty natural size means nothing was found to draw, and stays empty even when
        // resizable. Otherwise each axis is answered alone, without keeping proportions: 40 by 20,
        // offered a width of 100 and no height, gives 100 by 20.
        if (naturalSize_.isEmpty() || !resizable_) return naturalSize_;
        return {p.width.value_or(naturalSize_.width()), p.height.value_or(naturalSize_.height())};
    }

private:
    ImageDrawing drawing_;
    QSizeF naturalSize_;
    bool resizable_;
};

// Holds the spec and resolves it in each build, so colour, font size and catalog are those in
// force at the image's place.
class ImageNode : public ViewNode {
public:
    explicit ImageNode(Image::Spec spec) : spec_(std::move(spec)) {}
    std::uint64_t identityTag() const override { return BuildContext::tagOf("Image"); }

    std::unique_ptr<LayoutNode> build(BuildContext& context) const override {
        ImageDrawing drawing;
        QSizeF natural(0, 0);
        // A symbol name comes first, then a given image, then a name looked up in the catalog. An
        // unknown symbol does not fall through to the others; its size stays 0 by 0.
        if (!spec_.symbolName.isEmpty()) {
            if (auto glyph = symbolGlyph(spec_.symbolName); glyph && symbolFontAvailable()) {
                drawing.symbolGlyph = glyph->codepoint;
                drawing.symbolRotationDegrees = glyph->rotationDegrees;
                drawing.tint = context.environment.resolvedForeground();
                const double side = symbolSide(context.environment.font.size());
                natural = QSizeF(side, side);
            }
        } else if (!spec_.image.isNull()) {
            drawing.image = spec_.image;
            // Pixels divided by the device pixel ratio: 64 by 64 at ratio 2 gives 32 by 32.
            natural = drawing.image.deviceIndependentSize();
        } else if (platform::ImageCatalog* catalog = context.environment.extensions.get(imageCatalogKey)) {
            if (auto named = catalog->imageNamed(spec_.name.toStdString())) {
                if (named->isTemplate()) drawing.tint = context.environment.resolvedForeground();
                // Read before named is moved into the drawing.
                natural = named->size();
                drawing.named = std::move(named);
            }
        }
        return std::make_unique<ImageLayout>(context.contentId(identityTag()), std::move(drawing), natural, spec_.resizable);
    }

private:
    Image::Spec spec_;
};

} // namespace

// The node gets a copy of the spec and the view keeps its own, from which resizable derives a new
// image.
Image::Image(Spec spec) : View(std::make_shared<ImageNode>(spec)), spec_(std::move(spec)) {}
Image::Image(const QString& name) : Image(Spec{name, {}, {}, false}) {}
Image::Image(QImage image) : Image(Spec{{}, std::move(image), {}, false}) {}

Image Image::system(const QString& symbolName) { return Image(Spec{{}, {}, symbolName, false}); }

Image Image::resizable() const {
    Spec s = spec_;
    s.resizable = true;
    return Image(std::move(s));
}

} // namespace velvane::ui
