#pragma once
// Paints a render tree with QPainter, antialiased, at the paint device's pixel ratio. Shadows are
// blurred offscreen layers, kept per node while what the node draws is unchanged; non-rectangular
// clips are antialiased masks of an offscreen layer; outlines other than rectangles are kept as
// layers of device pixels.

#include "ui/Layout.h"
#include "ui/RenderTree.h"

#include <QImage>
#include <QRegion>
#include <QGlyphRun>
#include <QList>

#include <map>
#include <QPainter>

#include <array>
#include <functional>
#include <unordered_map>
#include <vector>

namespace velvane::ui {

class Renderer {
public:
    /// A ring's glow, pixel by pixel in the order of the outline: where along it each pixel lies
    /// (in turns), how many of the blur's deviations one turn of the outline is there, its
    /// blurred alpha and which pixel; and the arc it was last weighed for.
    struct RingGlow {
        struct Pixel {
            float along, turn;
            std::uint8_t level;
            int index;
        };
        // The pixels nearer the centre than most of the ring, and the others: each band with the
        // farthest, in turns, an arc's end weighs one of its pixels.
        struct Band {
            std::vector<Pixel> pixels;
            double spread = 0;
        };
        std::array<Band, 2> bands;
        QRect lit;           // the pixels the ring's blur reaches
        std::array<QRgb, 256> tint{};   // the glow's colour at each level
        QRgb rgb = 0;
        bool weighed = false;
        double start = 0, end = 0;
    };

    /// Paints `tree` with the painter's current transform as the root's coordinates. With `area`
    /// (in those coordinates), only nodes whose visual bounds meet it are drawn.
    void paint(QPainter& painter, const RenderTree& tree, const QRegion* area = nullptr);

    /// Shadow layers blurred so far, and those still kept (for tests and the benchmark).
    std::size_t shadowRenders() const { return shadowRenders_; }
    std::size_t cachedShadowCount() const { return shadows_.size(); }
    /// Shapes drawn into a kept layer so far.
    std::size_t shapeLayerRenders() const { return shapeRenders_; }
    /// Groups drawn as one (View::drawingGroup) drawn into their kept layer so far.
    std::size_t groupLayerRenders() const { return groupRenders_; }
    /// Trimmed arcs drawn from their kept ring while they ease, so far.
    std::size_t easingArcPaints() const { return easingArcPaints_; }
    /// Where the last paint drew a kept layer only close to exact, in the painter's coordinates
    /// (device pixels over the device's pixel ratio): a moving shape at a layer's whole-pixel
    /// position, a changing glow from a blur of its content a few frames ago. Painting it again
    /// once nothing moves draws it exactly.
    const QRegion& approximateArea() const { return approximate_; }

private:
    // A shadow keeps what its content draws, then that blurred and tinted at each box width it
    // has been drawn with: a glow that breathes between two radii blurs each width once, and
    // draws its content again only when the content changes.
    struct CachedShadow {
        std::uint64_t contentHash = 0;
        std::uint64_t lastHash = 0;   // the content as the last paint asked for it
        bool changedLastPaint = false;
        int staleFrames = 0;          // paints in a row that drew a blur of earlier content
        double scale = 0;
        QImage content;     // what the node and its children draw, with room for the blur
        QPointF origin;     // the content layer's top-left corner, relative to the node's frame
        double reach = 0;   // the room left around the content
        QRgb rgb = 0;
        // The content's alpha blurred with each box width, in the shadow's colour at full opacity
        // (keyed negative for a blur made at half the pixels).
        std::map<int, QImage> blurredByHalfWidth;
        std::size_t paint = 0;        // the paint that last drew it, and whether it drew earlier content
        bool drewStale = false;
        bool used = false;
    };
    // Qt fills and strokes antialiased outlines far slower than it copies pixels, so such shapes,
    // and groups drawn as one, are drawn once into a layer of device pixels and kept.
    struct KeptLayer {
        std::uint64_t hash = 0;
        QTransform linear;  // the painter's scale and rotation, in device pixels a point
        QPointF phase;      // the frame's position within a device pixel
        QImage image;
        QPoint offset;      // the layer's top-left pixel, from the device pixel the frame starts in
        bool used = false;
        QPointF lastDevice; // where the last paint put the frame, in sixteenths of a device pixel
        bool movedLastPaint = false;
        std::size_t paint = 0;   // the paint that last drew it, and whether it slid there
        bool sliding = false;
    };
    // A text's lines laid out once into glyphs, kept while the text, its font and its lines stay.
    struct KeptText {
        std::uint64_t hash = 0;   // the lines' texts
        QFont font;
        std::vector<QList<QGlyphRun>> lines;   // each placed with its baseline at 0
        bool used = false;
    };
    // The layer a node with an outline clip draws its children into, and the outline's mask.
    struct KeptClip {
        std::uint64_t hash = 0;   // the outline and the layer's place within a device pixel
        QImage mask, layer;
        bool used = false;
    };
    // A circle's trimmed arc while its trim eases: the full ring stroked once, of which each paint
    // copies the pixels inside the arc's angles, with the two round caps as kept discs.
    // While it eases, its glow is the ring's glow, blurred once, weighed pixel by pixel by how much
    // of the arc the blur reaches there.
    struct KeptArc {
        std::uint64_t lastHash = 0;    // the arc as the last paint asked for it
        bool changedLastPaint = false;
        std::size_t askedInPaint = 0;  // the paint that last asked whether it eases, and the answer
        bool easing = false;
        std::uint64_t ringHash = 0;    // the ring's size, stroke, colour and place within a pixel
        bool ringChangedLastPaint = false;
        std::size_t ringAskedInPaint = 0;   // the paint that last asked for the ring, and whether it could be kept
        bool ringUsable = false;
        // How this paint maps the arc's frame to device pixels.
        struct Place {
            double scale = 1;
            QTransform toDevice, linear;
            QPoint devicePixel;   // the device pixel the frame starts in
        } place;
        QImage ring, scratch;
        bool scratchHolds = false;     // whether the scratch holds the arc between these ends
        double scratchFrom = 0, scratchTo = 0;
        QRect capRects[2];             // where the scratch holds the caps of its start and end
        QPoint offset;                 // the ring layer's top-left pixel, from the frame's pixel
        // The ring's drawn pixels in the order of the outline: where along it (in fractions of
        // the outline), how much of it one pixel spans there, and which pixel.
        struct RingPixel {
            float along, span;
            int index;
        };
        std::vector<RingPixel> pixelsAlong;
        double widestSpan = 0;
        std::map<int, QImage> capsByPhase;   // a cap disc per quarter-pixel position
        std::uint64_t glowHash = 0;   // the ring and the blur the glow was made for
        RingGlow glow;
        QImage glowScratch;
        QPoint glowOffset;            // the glow's top-left pixel, from the frame's pixel
        bool used = false;
    };
    void paintNode(QPainter& painter, const RenderNode& node, const QRegion* area);
    void paintText(QPainter& painter, const RenderNode& node, const TextDrawing& text);
    void paintContent(QPainter& painter, const RenderNode& node);
    void paintChildrenClipped(QPainter& painter, const RenderNode& node);
    void paintShadow(QPainter& painter, const RenderNode& node);
    bool paintCachedShape(QPainter& painter, const RenderNode& node);
    bool paintGroupLayer(QPainter& painter, const RenderNode& node);
    // Whether a trimmed arc's trim changes paint after paint; asked once a paint.
    bool arcIsEasing(const RenderNode& node, KeptArc& arc);
    // The arc's full ring, kept for its place within a device pixel; false when it cannot be.
    bool keepRing(const QTransform& world, double deviceScale, const RenderNode& node, KeptArc& arc);
    bool paintEasingArc(QPainter& painter, const RenderNode& node, KeptArc& arc);
    // The glow of an easing arc (`node`, drawn under `world`) cast by a node painted with `painter`.
    bool paintEasingGlow(QPainter& painter, const RenderNode& node, const QTransform& world, const Shadow& shadow, KeptArc& arc);
    // Draws `node` from its kept layer, drawing the layer again with `draw` when needed. False
    // for a drawing too large to keep.
    bool paintKeptLayer(QPainter& painter, KeptLayer& cached, const RenderNode& node, std::uint64_t hash,
                        const std::function<void(QImage& layer, const QTransform& toLayer)>& draw);

    const RenderTree* tree_ = nullptr;   // the tree being painted, for its bounds
    std::unordered_map<std::uint64_t, CachedShadow> shadows_;
    std::unordered_map<std::uint64_t, KeptLayer> shapes_;
    std::unordered_map<std::uint64_t, KeptLayer> groups_;
    std::unordered_map<std::uint64_t, KeptArc> arcs_;
    std::unordered_map<std::uint64_t, KeptText> texts_;
    std::unordered_map<std::uint64_t, KeptClip> clips_;
    std::size_t shadowRenders_ = 0;
    std::size_t shapeRenders_ = 0;
    std::size_t groupRenders_ = 0;
    std::size_t easingArcPaints_ = 0;
    std::size_t paints_ = 0;
    bool direct_ = false;   // drawing a glow's content: its shapes are drawn straight, not kept
    QRegion approximate_;
};

/// Draws one shape node's outline, filled and stroked, directly with the painter.
void paintShape(QPainter& painter, const RenderNode& node);

/// Draws a laid-out tree into a transparent image `scale` pixels per point.
QImage renderToImage(const RenderTree& tree, double scale = 1);
/// Lays out `view` for `proposal` (by default its ideal size) and draws it into an image.
QImage renderToImage(const View& view, double scale = 1, const ProposedSize& proposal = {},
                     const LayoutOptions& options = {});

} // namespace velvane::ui
