#pragma once
// The render tree: what layout produces and the painter draws. Every node has a stable identity
// (NodeId, the same for the same view across rebuilds), an absolute layout frame, effects applied
// around that frame (opacity, offset, scale, rotation, shadow, clip) and at most one drawing
// (text, shape or image). Children draw in order, back to front, inside their parent's effects.
//
// The drawable properties are plain public fields so that an animation can copy a tree and
// interpolate them per identity (see DrawableProperties), and so that two trees can be compared to
// find the region that needs painting again (damageBetween).

#include "ui/Color.h"
#include "ui/Environment.h"
#include "ui/Font.h"
#include "ui/ShapeGeometry.h"

#include <QImage>
#include <QRegion>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace velvane::platform {
class Image;
}

namespace velvane::ui {

/// Stable identity of a node: a hash of its structural place (child positions and view kinds from
/// the root) or of the explicit id it was given.
struct NodeId {
    std::uint64_t value = 0;
    bool operator==(const NodeId&) const = default;
    /// The identity of a child reached through `component` (a position, kind tag or explicit id hash).
    NodeId child(std::uint64_t component) const;
};

/// An explicit identifier given with the id modifier: a string or a whole number.
using ExplicitId = std::variant<std::int64_t, std::string>;

struct Shadow {
    QColor color;
    double radius = 0;
    QPointF offset;
    bool operator==(const Shadow&) const = default;
};

struct TextLine {
    QString text;   // as drawn (the last line of a truncated text ends with an ellipsis)
    double width = 0;
    bool operator==(const TextLine&) const = default;
};

struct TextDrawing {
    QString text;   // the whole text as given
    std::vector<TextLine> lines;
    Font font = Font::body;
    Paint foreground;
    TextAlignment alignment = TextAlignment::leading;
    double lineHeight = 0;    // distance between baselines without the extra line spacing
    double ascent = 0;
    double lineSpacing = 0;
    bool truncated = false;
    bool operator==(const TextDrawing&) const = default;
};

struct ShapeDrawing {
    ShapeGeometry geometry = ShapeGeometry::rectangle();
    Paint fill;
    Paint stroke;
    StrokeStyle strokeStyle;
    double trimFrom = 0;
    double trimTo = 1;
    bool operator==(const ShapeDrawing&) const = default;
};

struct ImageDrawing {
    QImage image;               // a given image
    std::shared_ptr<const platform::Image> named;   // an image of the catalogue, drawn by code
    char32_t symbolGlyph = 0;   // a glyph of the symbol font (0 for an image)
    double symbolPointSize = 0;
    double symbolRotationDegrees = 0;
    Paint tint;                 // colour of a symbol or a template image
    QRectF imageRect;           // where the image or glyph box is drawn, relative to the frame
    bool operator==(const ImageDrawing&) const = default;
};

/// The values an animation moves from one state to the next, for one node.
struct DrawableProperties {
    QRectF frame;
    double opacity = 1;
    QPointF offset;
    QSizeF scale{1, 1};
    double rotation = 0;   // radians, clockwise
    std::optional<Shadow> shadow;
    Paint fill, stroke, foreground;
    double strokeWidth = 0;
    double trimFrom = 0, trimTo = 1;
    bool operator==(const DrawableProperties&) const = default;
};

struct RenderNode {
    RenderNode() = default;
    RenderNode(const RenderNode&) = default;
    RenderNode& operator=(const RenderNode&) = default;
    // Moves do not throw (a custom outline's kept path is shared, not copied), so a growing list
    // of children moves its nodes instead of copying each subtree.
    RenderNode(RenderNode&&) noexcept = default;
    RenderNode& operator=(RenderNode&&) noexcept = default;

    NodeId id;
    const char* kind = "group";   // "Text", "Image", "Circle", "VStack", "opacity", ...
    std::optional<ExplicitId> explicitId;
    QRectF frame;                 // absolute layout frame, before effects

    // Effects, applied around the frame to this node and its children.
    double opacity = 1;
    QPointF offset;
    QSizeF scale{1, 1};
    UnitPoint scaleAnchor = UnitPoint::center;
    double rotation = 0;          // radians, clockwise on screen
    UnitPoint rotationAnchor = UnitPoint::center;
    std::optional<Shadow> shadow;
    std::optional<ShapeGeometry> clip;   // children are clipped to this outline of the frame
    bool flattened = false;       // drawn with its children as one kept layer (View::drawingGroup)

    std::variant<std::monostate, TextDrawing, ShapeDrawing, ImageDrawing> drawing;

    // Interaction: the hit area is the content shape when given, else what the subtree draws.
    std::optional<ShapeGeometry> contentShape;
    std::function<void()> onTap;
    std::function<void(bool)> onHover;

    bool accessibilityHidden = false;
    bool accessibilityHeader = false;
    AnyMap attachments;           // values other parts of the kit attach to a node

    std::vector<RenderNode> children;

    const TextDrawing* text() const { return std::get_if<TextDrawing>(&drawing); }
    const ShapeDrawing* shape() const { return std::get_if<ShapeDrawing>(&drawing); }
    const ImageDrawing* image() const { return std::get_if<ImageDrawing>(&drawing); }
    bool hasEffects() const;

    DrawableProperties drawableProperties() const;
    void setDrawableProperties(const DrawableProperties& p);
};

/// A laid-out tree with an index by identity and the lookups tests use.
class RenderTree {
public:
    RenderTree() = default;
    explicit RenderTree(RenderNode root);
    RenderTree(const RenderTree& other);
    RenderTree& operator=(const RenderTree& other);
    RenderTree(RenderTree&&) noexcept = default;
    RenderTree& operator=(RenderTree&&) noexcept = default;

    bool isEmpty() const { return !root_; }
    const RenderNode& root() const { return *root_; }
    /// Mutable access for presenters (animations); call reindex() after changing anything.
    RenderNode& mutableRoot() { return *root_; }
    void reindex();
    QSizeF size() const { return root_ ? root_->frame.size() : QSizeF(); }

    const RenderNode* find(NodeId id) const;
    const RenderNode* parentOf(const RenderNode& node) const;
    /// The first node, in drawing order, that draws exactly this text.
    const RenderNode* findText(const QString& text) const;
    /// The node given this explicit id.
    const RenderNode* findById(const ExplicitId& id) const;
    std::vector<const RenderNode*> findAll(const char* kind) const;
    std::vector<const RenderNode*> findAll(const std::function<bool(const RenderNode&)>& match) const;
    /// All texts in drawing order.
    std::vector<QString> texts() const;

    /// Opacity as drawn: the node's own times that of every ancestor.
    double effectiveOpacity(const RenderNode& node) const;
    /// Whether the node or an ancestor is hidden from accessibility.
    bool isAccessibilityHidden(const RenderNode& node) const;
    /// The transform from the node's coordinates to the root's, with every ancestor's effects.
    QTransform transformTo(const RenderNode& node) const;
    /// visualBounds of a node of this tree, computed once for the whole tree on first use.
    QRectF visualBoundsOf(const RenderNode& node) const;

private:
    // Each node by identity, with its parent and its visual bounds once asked for. Identities are
    // hashes already, so a table open to probing with their low bits holds them: building it
    // again for a tree of the same size allocates nothing.
    struct Entry {
        std::uint64_t id = 0;
        const RenderNode* node = nullptr;   // none: a free slot
        const RenderNode* parent = nullptr;
        mutable std::optional<QRectF> bounds;
    };
    void index(const RenderNode& node, const RenderNode* parent);
    // The entry of this very node (not another of its identity), if it is in the tree.
    const Entry* entryOf(const RenderNode& node) const;
    QRectF computeBounds(const RenderNode& node) const;
    std::unique_ptr<RenderNode> root_;   // on the heap, so a moved tree keeps its index valid
    std::vector<Entry> slots_;           // a power of two long, at most half full
    std::vector<Entry> others_;          // nodes of an identity an earlier node has
};

/// Hash of what `node` alone draws, its frame measured from `origin` (children excluded).
std::uint64_t hashNodeRelative(const RenderNode& node, QPointF origin);
/// The same without the node's effects (opacity, transforms, shadow): its drawing and clip only.
std::uint64_t drawingHash(const RenderNode& node, QPointF origin);

/// Hash of everything a subtree draws, relative to its frame's origin: a subtree moved elsewhere
/// hashes the same.
std::uint64_t subtreeHash(const RenderNode& node);

/// The transform a node's effects apply to it and its children (offset, then scale and rotation
/// about their anchors in the frame).
QTransform effectTransform(const RenderNode& node);
/// Bounds of what the node and its children draw, in the node's own coordinates: before its
/// effects and shadow, within its clip.
QRectF contentBounds(const RenderNode& node);
/// Bounds of what the node and its children can paint, in the node's parent coordinates
/// (effects, strokes and shadows included).
QRectF visualBounds(const RenderNode& node);
/// The region (root coordinates) whose pixels differ between two trees of the same host.
QRegion damageBetween(const RenderTree& before, const RenderTree& after);

} // namespace velvane::ui
