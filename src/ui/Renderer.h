#pragma once
// Paints a render tree with QPainter, antialiased, at the paint device's pixel ratio. Shadows are
// blurred offscreen layers, kept per node while what the node draws is unchanged; non-rectangular
// clips are antialiased masks of an offscreen layer.

#include "ui/Layout.h"
#include "ui/RenderTree.h"

#include <QImage>
#include <QPainter>

#include <unordered_map>

namespace velvane::ui {

class Renderer {
public:
    /// Paints `tree` with the painter's current transform as the root's coordinates. With `area`,
    /// only nodes whose visual bounds meet it are drawn.
    void paint(QPainter& painter, const RenderTree& tree, const QRegion* area = nullptr);

    /// Blurred shadow layers drawn so far and still cached (for tests and the benchmark).
    std::size_t cachedShadowCount() const { return shadows_.size(); }
    std::size_t shadowRenders() const { return shadowRenders_; }

private:
    struct CachedShadow {
        std::uint64_t contentHash = 0;
        double scale = 0;
        QImage image;       // the tinted, blurred layer
        QPointF origin;     // its top-left corner in the node's parent coordinates, before the offset
        bool used = false;
    };
    void paintNode(QPainter& painter, const RenderNode& node, const QRegion* area);
    void paintContent(QPainter& painter, const RenderNode& node);
    void paintChildrenClipped(QPainter& painter, const RenderNode& node, const QRegion* area);
    void paintShadow(QPainter& painter, const RenderNode& node, const QRegion* area);

    std::unordered_map<std::uint64_t, CachedShadow> shadows_;
    std::size_t shadowRenders_ = 0;
};

/// Draws a laid-out tree into a transparent image `scale` pixels per point.
QImage renderToImage(const RenderTree& tree, double scale = 1);
/// Lays out `view` for `proposal` (by default its ideal size) and draws it into an image.
QImage renderToImage(const View& view, double scale = 1, const ProposedSize& proposal = {},
                     const LayoutOptions& options = {});

/// Blurs the alpha channel of a premultiplied ARGB image in place (three box passes, close to a
/// Gaussian with a standard deviation of `radius` / 2 pixels).
void blurAlpha(QImage& image, double radius);

} // namespace velvane::ui
