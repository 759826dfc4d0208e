/*
 * Keeps render nodes findable by identity and works out what has to be painted again when one tree
 * replaces another. An index of slots points into the nodes that root_ owns; reindex rebuilds it
 * once nodes are copied or their structure changes, and find, parentOf and the walks up to the
 * root rest on it. Node frames share one coordinate space, over which effectTransform lays each
 * node's own offset, turn and scale. Bounds are built from these, children first, and kept in the
 * index. damageBetween then walks two trees side by side, compares nodes field by field and
 * collects the old and new bounds where they differ.
 */
#include "ui/RenderTree.h"

#include "ui/Hashing.h"

#include <QTransform>

#include <algorithm>
#include <cmath>

namespace velvane::ui {

// The result depends only on the parent's value and the component, so the same chain of components
// from the same root gives the same identity in every tree; the index and the diff match nodes by
// this alone. Multiplying the parent before the xor keeps the two inputs from being
// interchangeable.
NodeId NodeId::child(std::uint64_t component) const {
    return NodeId{mix64(value * 0x9E3779B97F4A7C15ull ^ mix64(component))};
}

// The comparisons are exact, so an opacity of 0.999 already counts. A clip counts too, though it
// adds nothing to effectTransform.
bool RenderNode::hasEffects() const {
    return opacity != 1 || !offset.isNull() || scale != QSizeF(1, 1) || rotation != 0 || shadow || clip;
}

// Fields that the node's kind of drawing lacks keep their defaults: a text has no fill, a plain
// group no foreground. Text colour and image tint share `foreground`. The anchors and the clip are
// not part of the result, so they do not travel through setDrawableProperties.
DrawableProperties RenderNode::drawableProperties() const {
    DrawableProperties p;
    p.frame = frame;
    p.opacity = opacity;
    p.offset = offset;
    p.scale = scale;
    p.rotation = rotation;
    p.shadow = shadow;
    if (const ShapeDrawing* s = shape()) {
        p.fill = s->fill;
        p.stroke = s->stroke;
        p.strokeWidth = s->strokeStyle.lineWidth;
        p.trimFrom = s->trimFrom;
        p.trimTo = s->trimTo;
    } else if (const TextDrawing* t = text()) {
        p.foreground = t->foreground;
    } else if (const ImageDrawing* i = image()) {
        p.foreground = i->tint;
    }
    return p;
}

// The reverse of drawableProperties. The kind of drawing stays what it is, and values meant for
// another kind are dropped. Identity and children are untouched, so pointers held in an index stay
// good.
void RenderNode::setDrawableProperties(const DrawableProperties& p) {
    frame = p.frame;
    opacity = p.opacity;
    offset = p.offset;
    scale = p.scale;
    rotation = p.rotation;
    shadow = p.shadow;
    if (ShapeDrawing* s = std::get_if<ShapeDrawing>(&drawing)) {
        s->fill = p.fill;
        s->stroke = p.stroke;
        s->strokeStyle.lineWidth = p.strokeWidth;
        s->trimFrom = p.trimFrom;
        s->trimTo = p.trimTo;
    } else if (TextDrawing* t = std::get_if<TextDrawing>(&drawing)) {
        t->foreground = p.foreground;
    } else if (ImageDrawing* i = std::get_if<ImageDrawing>(&drawing)) {
        i->tint = p.foreground;
    }
}

namespace {

void hashPaint(Hasher& h, const Paint& p) {
    h.add(int(p.kind)).add(p.color);
    for (const Paint::Stop& s : p.stops) h.add(s.color).add(s.location);
    h.add(p.startPoint.x).add(p.startPoint.y).add(p.endPoint.x).add(p.endPoint.y);
}

// The size is read only for a custom path. For the other kinds the outline follows from the frame,
// which the caller hashes itself when the frame matters.
void hashGeometry(Hasher& h, const ShapeGeometry& g, QSizeF size) {
    h.add(int(g.kind())).add(g.cornerRadius()).add(int(g.cornerStyle()));
    // A custom outline is rebuilt with every view value, so it is compared by what it draws.
    if (g.kind() == ShapeGeometry::Kind::path) {
        // Built at the zero point, so the same outline elsewhere in the tree gives the same
        // elements.
        const QPainterPath path = g.pathIn(QRectF(QPointF(), size));
        for (int i = 0; i < path.elementCount(); ++i) {
            const QPainterPath::Element e = path.elementAt(i);
            h.add(int(e.type)).add(e.x).add(e.y);
        }
    }
}

} // namespace

namespace {

// What a node draws; sameDrawing below compares the same fields, and a field drawn anew joins both.
void hashDrawing(Hasher& h, const RenderNode& n, QPointF origin, bool includeFrame) {
    // Taking the origin away makes the hash independent of where the whole piece lies: with the
    // origin at (10, 20), a frame at (15, 20) is hashed as one at (5, 0).
    if (includeFrame) h.add(n.frame.translated(-origin));
    if (n.clip) hashGeometry(h, *n.clip, n.frame.size());
    // The kind goes in first, so two kinds whose fields happen to hold equal values still differ.
    // A plain group adds nothing after it.
    h.add(std::uint64_t(n.drawing.index()));
    if (const TextDrawing* t = n.text()) {
        // The laid-out lines are hashed rather than the source text, so the same text broken
        // differently counts as a different drawing.
        for (const TextLine& line : t->lines) h.add(line.text).add(line.width);
        h.add(t->font.size()).add(int(t->font.weight())).add(int(t->font.design()));
        hashPaint(h, t->foreground);
        h.add(int(t->alignment)).add(t->lineHeight).add(t->lineSpacing);
    } else if (const ShapeDrawing* s = n.shape()) {
        hashGeometry(h, s->geometry, n.frame.size());
        hashPaint(h, s->fill);
        hashPaint(h, s->stroke);
        const StrokeStyle& st = s->strokeStyle;
        h.add(st.lineWidth).add(int(st.lineCap)).add(int(st.lineJoin)).add(st.miterLimit).add(st.dashPhase);
        for (double d : st.dash) h.add(d);
        h.add(s->trimFrom).add(s->trimTo);
    } else if (const ImageDrawing* i = n.image()) {
        // Images go in by cache key and by address, not by pixels: cheap, but two separately
        // loaded copies of one picture count as different.
        h.add(std::uint64_t(i->image.cacheKey())).add(std::uint64_t(reinterpret_cast<std::uintptr_t>(i->named.get())));
        h.add(std::uint64_t(i->symbolGlyph)).add(i->symbolPointSize);
        h.add(i->symbolRotationDegrees).add(i->imageRect);
        hashPaint(h, i->tint);
    }
}

// Covers the node alone, its effects and its drawing, without its children; subtreeHash adds
// those.
std::uint64_t hashNode(const RenderNode& n, QPointF origin, bool includeFrame) {
    Hasher h;
    h.add(n.opacity).add(n.offset).add(n.scale).add(n.rotation);
    h.add(n.scaleAnchor.x).add(n.scaleAnchor.y).add(n.rotationAnchor.x).add(n.rotationAnchor.y);
    if (n.shadow) h.add(n.shadow->color).add(n.shadow->radius).add(n.shadow->offset);
    hashDrawing(h, n, origin, includeFrame);
    return h.value();
}

// Whether the node's frame changes what it paints itself: a plain group paints nothing of its own.
bool framePaints(const RenderNode& n) {
    // Scale and rotation are here because their anchors are placed within the frame, and a clip
    // because it cuts to the frame. A plain group that grows from 100 to 120 wide around a new
    // child changes no pixel itself, so only the child needs painting.
    return !std::holds_alternative<std::monostate>(n.drawing) || n.clip || n.scale != QSizeF(1, 1) || n.rotation != 0;
}

} // namespace

std::uint64_t hashNodeRelative(const RenderNode& n, QPointF origin) { return hashNode(n, origin, true); }

// Leaves out opacity, offset, scale, rotation, anchors and shadow, so a node that only fades or
// slides by its offset keeps this hash. The frame still counts, relative to `origin`.
std::uint64_t drawingHash(const RenderNode& n, QPointF origin) {
    Hasher h;
    hashDrawing(h, n, origin, true);
    return h.value();
}

std::uint64_t subtreeHash(const RenderNode& node) {
    Hasher h;
    // One origin serves the whole subtree, so moving all its frames together leaves the hash as it
    // was, while a child that shifts against the root changes it.
    const QPointF origin = node.frame.topLeft();
    std::vector<const RenderNode*> stack{&node};
    while (!stack.empty()) {
        const RenderNode* n = stack.back();
        stack.pop_back();
        // The child count records the nesting: without it, a node with a child and then a sibling
        // would hash like the same three nodes in one chain.
        h.add(hashNodeRelative(*n, origin)).add(std::uint64_t(n->children.size()));
        for (const RenderNode& c : n->children) stack.push_back(&c);
    }
    return h.value();
}

// ---- RenderTree

RenderTree::RenderTree(RenderNode root) : root_(std::make_unique<RenderNode>(std::move(root))) { reindex(); }

RenderTree::RenderTree(const RenderTree& other)
    : root_(other.root_ ? std::make_unique<RenderNode>(*other.root_) : nullptr) {
    // The index holds addresses of nodes, so a copied one would point into the other tree; each
    // copy builds its own.
    reindex();
}

RenderTree& RenderTree::operator=(const RenderTree& other) {
    if (this == &other) return *this;
    // Assigned over the nodes there are, so a tree of much the same shape reuses their storage.
    if (root_ && other.root_) {
        *root_ = *other.root_;
    } else {
        root_ = other.root_ ? std::make_unique<RenderNode>(*other.root_) : nullptr;
    }
    // Copying over the nodes may reuse or replace the children's storage, so pointers taken from
    // this tree before the assignment may no longer be good.
    reindex();
    return *this;
}

namespace {

std::size_t countNodes(const RenderNode& node) {
    std::size_t count = 1;
    for (const RenderNode& child : node.children) count += countNodes(child);
    return count;
}

}  // namespace

// Has to run after children are inserted or removed, since that moves siblings in memory. The
// capacity is a power of two, so a mask can pick a slot, and at least twice the node count: 20
// nodes need 40, so 16 doubles to 32 and then 64. The table is thus at most half full, and each
// probe meets an empty slot and ends.
void RenderTree::reindex() {
    others_.clear();
    std::size_t capacity = 16;
    const std::size_t nodes = root_ ? countNodes(*root_) : 0;
    while (capacity < 2 * nodes) capacity *= 2;
    // Clears the old addresses and with them the bounds kept for the former nodes.
    slots_.assign(capacity, Entry{});
    if (root_) index(*root_, nullptr);
}

// Probes one slot at a time from the low bits of the identity, wrapping at the end: with 16 slots,
// a taken slot 15 leads on to slot 0. A parent goes in before its children, so the first node of
// an identity is the first in drawing order.
void RenderTree::index(const RenderNode& node, const RenderNode* parent) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = node.id.value & mask;; i = (i + 1) & mask) {
        Entry& slot = slots_[i];
        if (!slot.node) {
            slot.id = node.id.value;
            slot.node = &node;
            slot.parent = parent;
            break;
        }
        if (slot.id == node.id.value) {   // the first node of an identity wins
            // Repeated identities are kept aside, out of reach of find, so that parentOf still
            // works for them.
            others_.push_back(Entry{node.id.value, &node, parent, std::nullopt});
            break;
        }
    }
    for (const RenderNode& child : node.children) index(child, &node);
}

const RenderNode* RenderTree::find(NodeId id) const {
    // A table not yet built has no slots, and its size less one would wrap around to a huge mask.
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = id.value & mask;; i = (i + 1) & mask) {
        const Entry& slot = slots_[i];
        // Slots are never emptied one by one, so the first empty slot proves that the identity is
        // absent.
        if (!slot.node) return nullptr;
        if (slot.id == id.value) return slot.node;
    }
}

// Looks a node up by its address, where find goes by identity. A node of another tree with the
// same identity gives null, even though this tree holds a counterpart.
const RenderTree::Entry* RenderTree::entryOf(const RenderNode& node) const {
    if (slots_.empty()) return nullptr;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = node.id.value & mask;; i = (i + 1) & mask) {
        const Entry& slot = slots_[i];
        if (!slot.node) return nullptr;
        if (slot.id != node.id.value) continue;
        if (slot.node == &node) return &slot;
        // Reached only when another node holds the slot of this identity, so the linear search is
        // paid for by duplicates alone.
        for (const Entry& other : others_)
            if (other.node == &node) return &other;
        return nullptr;
    }
}

// Null stands both for the root and for a node that is not in this tree; a caller cannot tell the
// two apart from the result.
const RenderNode* RenderTree::parentOf(const RenderNode& node) const {
    const Entry* entry = entryOf(node);
    return entry ? entry->parent : nullptr;
}

namespace {

void collect(const RenderNode& node, const std::function<bool(const RenderNode&)>& match,
             std::vector<const RenderNode*>& out, bool firstOnly) {
    // Once something is found, the remaining calls return at once. A node is tested before its
    // children, so an outer match wins over an inner one.
    if (firstOnly && !out.empty()) return;
    if (match(node)) out.push_back(&node);
    for (const RenderNode& child : node.children) collect(child, match, out, firstOnly);
}

} // namespace

std::vector<const RenderNode*> RenderTree::findAll(const std::function<bool(const RenderNode&)>& match) const {
    std::vector<const RenderNode*> out;
    if (root_) collect(*root_, match, out, false);
    return out;
}

std::vector<const RenderNode*> RenderTree::findAll(const char* kind) const {
    // A string makes the comparison go by characters, not by the address of `kind`.
    const std::string wanted(kind);
    return findAll([&](const RenderNode& n) { return wanted == n.kind; });
}

const RenderNode* RenderTree::findText(const QString& text) const {
    std::vector<const RenderNode*> out;
    // Matches the whole source text exactly, not a part of it or a single laid-out line.
    if (root_) collect(*root_, [&](const RenderNode& n) { return n.text() && n.text()->text == text; }, out, true);
    return out.empty() ? nullptr : out.front();
}

const RenderNode* RenderTree::findById(const ExplicitId& id) const {
    std::vector<const RenderNode*> out;
    if (root_) collect(*root_, [&](const RenderNode& n) { return n.explicitId && *n.explicitId == id; }, out, true);
    return out.empty() ? nullptr : out.front();
}

std::vector<QString> RenderTree::texts() const {
    std::vector<QString> out;
    for (const RenderNode* n : findAll([](const RenderNode& n) { return n.text() != nullptr; })) {
        out.push_back(n->text()->text);
    }
    return out;
}

// Multiplies up to the root: a node at 0.5 inside a parent at 0.5 gives 0.25.
double RenderTree::effectiveOpacity(const RenderNode& node) const {
    double opacity = 1;
    for (const RenderNode* n = &node; n; n = parentOf(*n)) opacity *= n->opacity;
    return opacity;
}

bool RenderTree::isAccessibilityHidden(const RenderNode& node) const {
    for (const RenderNode* n = &node; n; n = parentOf(*n)) {
        if (n->accessibilityHidden) return true;
    }
    return false;
}

QTransform RenderTree::transformTo(const RenderNode& node) const {
    QTransform t;
    // In Qt's order the left factor acts first, so the node's own effects come before its
    // parent's. The result maps from the space of the node's frame to the root's, with the root's
    // effects included.
    for (const RenderNode* n = &node; n; n = parentOf(*n)) t = t * effectTransform(*n);
    return t;
}

// ---- geometry of effects

QTransform effectTransform(const RenderNode& node) {
    // Each later call acts on points earlier, so content is scaled first, then turned, then
    // offset. With a frame from 0 to 100, a scale of 2 about the centre and an offset of 10, x =
    // 100 goes to 150 and then 160. The anchors are taken from the frame before the offset, so
    // they travel with the node.
    QTransform t;
    if (!node.offset.isNull()) t.translate(node.offset.x(), node.offset.y());
    if (node.rotation != 0) {
        const QPointF a = node.rotationAnchor.in(node.frame);
        t.translate(a.x(), a.y());
        t.rotateRadians(node.rotation);
        t.translate(-a.x(), -a.y());
    }
    if (node.scale != QSizeF(1, 1)) {
        const QPointF a = node.scaleAnchor.in(node.frame);
        t.translate(a.x(), a.y());
        t.scale(node.scale.width(), node.scale.height());
        t.translate(-a.x(), -a.y());
    }
    return t;
}

namespace {

// How far a stroke can reach beyond its outline: half its width, more at square caps and at the
// miter joins of sharp corners (only rectangles and custom paths have corners).
double strokeReach(const ShapeDrawing& s) {
    const StrokeStyle& st = s.strokeStyle;
    const double half = st.lineWidth / 2;
    const bool cornered = s.geometry.kind() == ShapeGeometry::Kind::path || s.geometry.kind() == ShapeGeometry::Kind::rectangle;
    if (cornered && st.lineJoin == LineJoin::miter) {
        return s.geometry.kind() == ShapeGeometry::Kind::path ? std::max(1.0, st.miterLimit) * half : half * M_SQRT2;
    }
    return st.lineCap == LineCap::square || cornered ? half * M_SQRT2 : half;
}

QRectF ownDrawingBounds(const RenderNode& node) {
    if (const ShapeDrawing* s = node.shape()) {
        // Outlines other than custom paths stay inside their frame.
        QRectF r = s->geometry.kind() == ShapeGeometry::Kind::path ? s->geometry.pathIn(node.frame).boundingRect() : node.frame;
        if (s->stroke.kind != Paint::Kind::none) {
            const double reach = strokeReach(*s) + 0.5;   // and the antialiased edge
            r = r.adjusted(-reach, -reach, reach, reach);
        }
        return r;
    }
    if (node.text()) return node.frame.adjusted(-2, -2, 2, 2);   // glyphs may overhang a little
    // The image rectangle is relative to the frame's corner, so it is moved into the space the
    // frames share.
    if (const ImageDrawing* i = node.image()) return i->imageRect.translated(node.frame.topLeft()).adjusted(-1, -1, 1, 1);
    // A plain group has no bounds of its own; the null rectangle drops out when united with the
    // children's.
    return {};
}

} // namespace

namespace {

// The bounds of a node from the visual bounds of its children.
QRectF boundsFrom(const RenderNode& node, const std::function<QRectF(const RenderNode&)>& childBounds, bool withEffects) {
    // The order follows the painting: children join first, the clip cuts them, the shadow spreads
    // from what is left, and the effects move it all into the parent's space. Opacity plays no
    // part, so a fully faded node still has bounds.
    QRectF r = ownDrawingBounds(node);
    for (const RenderNode& child : node.children) r = r.united(childBounds(child));
    if (node.clip) r = r.intersected(node.frame);
    if (!withEffects) return r;
    if (node.shadow && !r.isEmpty()) {
        // A radius of 10 gives a reach of 16 on each side. The shifted copy is joined to the
        // content, since the shadow may lie wholly to one side of it.
        const double reach = std::ceil(node.shadow->radius * 1.5) + 1;
        r = r.united(r.adjusted(-reach, -reach, reach, reach).translated(node.shadow->offset));
    }
    if (r.isEmpty()) return {};
    // For a turned node this is the upright rectangle around the turned one, so it can be larger
    // than what is painted.
    return effectTransform(node).mapRect(r);
}

} // namespace

// Only this node's own shadow and effects are left out; the children still come with theirs.
QRectF contentBounds(const RenderNode& node) { return boundsFrom(node, visualBounds, false); }

QRectF visualBounds(const RenderNode& node) { return boundsFrom(node, visualBounds, true); }

// A node outside this tree has no entry to keep bounds in, so they are worked out afresh.
QRectF RenderTree::visualBoundsOf(const RenderNode& node) const {
    const Entry* entry = entryOf(node);
    if (!entry) return visualBounds(node);
    return entry->bounds ? *entry->bounds : computeBounds(node);
}

// The bounds of a node and of every node under it, kept for the next ask.
QRectF RenderTree::computeBounds(const RenderNode& node) const {
    // Asking for each child through visualBoundsOf fills in the whole subtree, so a diff that
    // later asks at deeper levels finds the bounds ready. They last until the next reindex.
    const QRectF r = boundsFrom(node, [this](const RenderNode& child) { return visualBoundsOf(child); }, true);
    if (const Entry* entry = entryOf(node)) entry->bounds = r;
    return r;
}

namespace {

// Whether two nodes draw alike, each frame measured from its own origin: the same as comparing
// their hashes (hashNode), without hashing either. A field drawn anew joins both.
bool sameColor(const QColor& a, const QColor& b) { return a.rgba64() == b.rgba64(); }

bool samePaint(const Paint& a, const Paint& b) {
    // Colours are compared by their 16-bit channels, so one colour specified in two ways counts as
    // the same. The stop counts must agree before the loop may index both lists.
    if (a.kind != b.kind || !sameColor(a.color, b.color) || a.stops.size() != b.stops.size()) return false;
    for (std::size_t i = 0; i < a.stops.size(); ++i)
        if (!sameColor(a.stops[i].color, b.stops[i].color) || a.stops[i].location != b.stops[i].location) return false;
    return a.startPoint.x == b.startPoint.x && a.startPoint.y == b.startPoint.y && a.endPoint.x == b.endPoint.x &&
           a.endPoint.y == b.endPoint.y;
}

bool sameOutline(const ShapeGeometry& a, QSizeF sizeA, const ShapeGeometry& b, QSizeF sizeB) {
    if (a.kind() != b.kind() || a.cornerRadius() != b.cornerRadius() || a.cornerStyle() != b.cornerStyle()) return false;
    // The sizes are not compared for plain kinds; that is left to the frame comparison in
    // sameDrawing.
    if (a.kind() != ShapeGeometry::Kind::path) return true;
    if (a == b && sizeA == sizeB) return true;   // one outline function in one size
    const QPainterPath pathA = a.pathIn(QRectF(QPointF(), sizeA));
    const QPainterPath pathB = b.pathIn(QRectF(QPointF(), sizeB));
    // Outlines from different functions can still trace the same line, so the elements decide.
    // Equal counts keep the index valid for both paths.
    if (pathA.elementCount() != pathB.elementCount()) return false;
    for (int i = 0; i < pathA.elementCount(); ++i) {
        const QPainterPath::Element ea = pathA.elementAt(i), eb = pathB.elementAt(i);
        if (ea.type != eb.type || ea.x != eb.x || ea.y != eb.y) return false;
    }
    return true;
}

bool sameDrawing(const RenderNode& a, QPointF originA, const RenderNode& b, QPointF originB, bool includeFrame) {
    if (includeFrame && a.frame.translated(-originA) != b.frame.translated(-originB)) return false;
    if (a.clip.has_value() != b.clip.has_value()) return false;
    if (a.clip && !sameOutline(*a.clip, a.frame.size(), *b.clip, b.frame.size())) return false;
    // From here both nodes hold the same kind, which is what allows b's drawing to be dereferenced
    // once a's is found.
    if (a.drawing.index() != b.drawing.index()) return false;
    if (const TextDrawing* ta = a.text()) {
        const TextDrawing& tb = *b.text();
        return ta->lines == tb.lines && ta->font.size() == tb.font.size() && ta->font.weight() == tb.font.weight() &&
               ta->font.design() == tb.font.design() && samePaint(ta->foreground, tb.foreground) &&
               ta->alignment == tb.alignment && ta->lineHeight == tb.lineHeight && ta->lineSpacing == tb.lineSpacing;
    }
    if (const ShapeDrawing* sa = a.shape()) {
        const ShapeDrawing& sb = *b.shape();
        return sameOutline(sa->geometry, a.frame.size(), sb.geometry, b.frame.size()) && samePaint(sa->fill, sb.fill) &&
               samePaint(sa->stroke, sb.stroke) && sa->strokeStyle == sb.strokeStyle && sa->trimFrom == sb.trimFrom &&
               sa->trimTo == sb.trimTo;
    }
    if (const ImageDrawing* ia = a.image()) {
        const ImageDrawing& ib = *b.image();
        return ia->image.cacheKey() == ib.image.cacheKey() && ia->named == ib.named && ia->symbolGlyph == ib.symbolGlyph &&
               ia->symbolPointSize == ib.symbolPointSize && ia->symbolRotationDegrees == ib.symbolRotationDegrees &&
               ia->imageRect == ib.imageRect && samePaint(ia->tint, ib.tint);
    }
    return true;
}

// Children are not looked at, and values are compared exactly, with no tolerance for small steps.
bool sameNode(const RenderNode& a, QPointF originA, const RenderNode& b, QPointF originB, bool includeFrame) {
    if (a.opacity != b.opacity || a.offset != b.offset || a.scale != b.scale || a.rotation != b.rotation) return false;
    if (a.scaleAnchor.x != b.scaleAnchor.x || a.scaleAnchor.y != b.scaleAnchor.y || a.rotationAnchor.x != b.rotationAnchor.x ||
        a.rotationAnchor.y != b.rotationAnchor.y)
        return false;
    if (a.shadow.has_value() != b.shadow.has_value()) return false;
    if (a.shadow && (!sameColor(a.shadow->color, b.shadow->color) || a.shadow->radius != b.shadow->radius ||
                     a.shadow->offset != b.shadow->offset))
        return false;
    return sameDrawing(a, originA, b, originB, includeFrame);
}

// Whether two subtrees draw alike relative to their roots' origins (as their subtreeHash compares).
bool sameSubtree(const RenderNode& a, QPointF originA, const RenderNode& b, QPointF originB) {
    // Children are paired by position and identities are ignored: the question is only whether the
    // two look alike, so the same children in another order differ.
    if (!sameNode(a, originA, b, originB, true) || a.children.size() != b.children.size()) return false;
    for (std::size_t i = 0; i < a.children.size(); ++i)
        if (!sameSubtree(a.children[i], originA, b.children[i], originB)) return false;
    return true;
}

}  // namespace

namespace {

// Rounds out to whole units and adds one more for soft edges: a span from 10.2 to 20.7 becomes 10
// to 21, then 9 to 22.
QRect outward(const QRectF& r) { return r.toAlignedRect().adjusted(-1, -1, 1, 1); }

struct DiffTrees {
    const RenderTree& before;
    const RenderTree& after;
};

// `a` and `b` are one identity in the old and the new tree, and `toRoot` maps their parent's space
// to the root's. Bounds come through the trees, so those already worked out are reused.
void diffNodes(const DiffTrees& t, const RenderNode& a, const RenderNode& b, const QTransform& toRoot, QRegion& out) {
    const auto boundsA = [&](const RenderNode& n) { return t.before.visualBoundsOf(n); };
    const auto boundsB = [&](const RenderNode& n) { return t.after.visualBoundsOf(n); };
    const bool frameMatters = framePaints(a) || framePaints(b);
    if (!sameNode(a, QPointF(), b, QPointF(), frameMatters)) {
        // A changed node affects everything drawn under it, so its whole old and new areas are
        // added. Both are needed: the old to wipe what was there, the new to draw what is there
        // now. The children lie within these bounds and need no visit.
        out += outward(toRoot.mapRect(boundsA(a)));
        out += outward(toRoot.mapRect(boundsB(b)));
        return;
    }
    if (a.shadow && !sameSubtree(a, a.frame.topLeft(), b, b.frame.topLeft())) {
        // The blurred copy of the content spreads beyond any one child.
        out += outward(toRoot.mapRect(boundsA(a)));
        out += outward(toRoot.mapRect(boundsB(b)));
        return;
    }
    // Either node's effects would do here, since sameNode has just found them equal.
    const QTransform inside = effectTransform(b) * toRoot;
    // Mostly the children are the same ones in the same order.
    const auto sameChild = [](const RenderNode& ca, const RenderNode& cb) { return ca.id == cb.id; };
    if (std::equal(a.children.begin(), a.children.end(), b.children.begin(), b.children.end(), sameChild)) {
        for (std::size_t i = 0; i < a.children.size(); ++i) diffNodes(t, a.children[i], b.children[i], inside, out);
        return;
    }
    // Otherwise they are matched by identity; a change of order redraws the whole node.
    std::vector<const RenderNode*> matchedA, matchedB;
    for (const RenderNode& cb : b.children) {
        auto it = std::find_if(a.children.begin(), a.children.end(), [&](const RenderNode& ca) { return ca.id == cb.id; });
        if (it == a.children.end()) {
            // An added child changes only the area it covers, so its siblings are still compared
            // one by one.
            out += outward(inside.mapRect(boundsB(cb)));
        } else {
            matchedA.push_back(&*it);
            matchedB.push_back(&cb);
        }
    }
    for (const RenderNode& ca : a.children) {
        // Likewise a removed child only uncovers the place where it was.
        if (std::find(matchedA.begin(), matchedA.end(), &ca) == matchedA.end()) out += outward(inside.mapRect(boundsA(ca)));
    }
    std::vector<const RenderNode*> orderA = matchedA;
    std::sort(orderA.begin(), orderA.end());   // children are contiguous: address order is drawing order
    // Matches were gathered in the new order. Going from A, B, C to A, C, B gives addresses out of
    // order, and overlapping children may now cover each other differently. Going to A, C leaves
    // them in order, so a removal alone does not redraw the node.
    if (orderA != matchedA) {
        out += outward(toRoot.mapRect(boundsA(a)));
        out += outward(toRoot.mapRect(boundsB(b)));
        return;
    }
    for (std::size_t i = 0; i < matchedA.size(); ++i) diffNodes(t, *matchedA[i], *matchedB[i], inside, out);
}

} // namespace

// The region is in the root's outer space, its own effects applied. With one tree empty, the whole
// of the other is damaged; roots of different identity share nothing, so both are damaged in full.
QRegion damageBetween(const RenderTree& before, const RenderTree& after) {
    if (before.isEmpty() && after.isEmpty()) return {};
    if (before.isEmpty()) return outward(visualBounds(after.root()));
    if (after.isEmpty()) return outward(visualBounds(before.root()));
    QRegion out;
    if (before.root().id != after.root().id) {
        out += outward(visualBounds(before.root()));
        out += outward(visualBounds(after.root()));
        return out;
    }
    diffNodes(DiffTrees{before, after}, before.root(), after.root(), QTransform(), out);
    return out;
}

} // namespace velvane::ui
