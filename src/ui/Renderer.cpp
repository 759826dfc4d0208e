#include "ui/Renderer.h"

#include "platform/desktop/Image.h"

#include "ui/Blur.h"
#include "ui/Hashing.h"
#include "ui/Symbols.h"

#include <QTextLayout>
#include <QLinearGradient>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <utility>
#include <variant>

namespace velvane::ui {

namespace {

QBrush brushFor(const Paint& paint, const QRectF& rect) {
    if (paint.kind == Paint::Kind::color) return QBrush(paint.color);
    QLinearGradient gradient(paint.startPoint.in(rect), paint.endPoint.in(rect));
    for (const Paint::Stop& s : paint.stops) gradient.setColorAt(std::clamp(s.location, 0.0, 1.0), s.color);
    return QBrush(gradient);
}

Qt::PenCapStyle toQt(LineCap cap) {
    switch (cap) {
    case LineCap::butt: return Qt::FlatCap;
    case LineCap::round: return Qt::RoundCap;
    case LineCap::square: return Qt::SquareCap;
    }
    return Qt::FlatCap;
}

Qt::PenJoinStyle toQt(LineJoin join) {
    switch (join) {
    case LineJoin::miter: return Qt::MiterJoin;
    case LineJoin::round: return Qt::RoundJoin;
    case LineJoin::bevel: return Qt::BevelJoin;
    }
    return Qt::MiterJoin;
}

QPen penFor(const ShapeDrawing& s, const QRectF& rect) {
    const StrokeStyle& st = s.strokeStyle;
    QPen pen(brushFor(s.stroke, rect), st.lineWidth, Qt::SolidLine, toQt(st.lineCap), toQt(st.lineJoin));
    // Qt measures the miter limit in half line widths, and dashes in line widths.
    pen.setMiterLimit(st.miterLimit / 2);
    if (!st.dash.empty()) {
        QList<qreal> pattern;
        for (double d : st.dash) pattern.push_back(std::max(d, 1e-3) / st.lineWidth);
        if (pattern.size() % 2 == 1) pattern.append(pattern);   // an odd pattern repeats to pair up
        pen.setDashPattern(pattern);
        pen.setDashOffset(st.dashPhase / st.lineWidth);
    }
    return pen;
}

double layerScale(const QPainter& painter) {
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    return dpr * std::sqrt(std::abs(painter.worldTransform().determinant()));
}

// The pixels of a layer covering `rect` (painter coordinates) at `scale` pixels per point.
QSize layerSize(const QRectF& rect, double scale) {
    return {std::max(1, int(std::ceil(rect.width() * scale - 1e-6))), std::max(1, int(std::ceil(rect.height() * scale - 1e-6)))};
}

// A transparent offscreen image covering `rect` (painter coordinates) at `scale` pixels per point.
QImage makeLayer(const QRectF& rect, double scale) {
    QImage layer(layerSize(rect, scale), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    return layer;
}

double deviceScale(const QPainter& painter) { return painter.device() ? painter.device()->devicePixelRatioF() : 1.0; }

// The whole device pixels that `bounds` (in device pixels) touches, at least one.
QRect pixelsCovering(const QRectF& bounds) {
    const QPoint topLeft(int(std::floor(bounds.left())), int(std::floor(bounds.top())));
    const QPoint bottomRight(int(std::ceil(bounds.right())), int(std::ceil(bounds.bottom())));
    return {topLeft, QSize(std::max(1, bottomRight.x() - topLeft.x()), std::max(1, bottomRight.y() - topLeft.y()))};
}

// How the painter maps points to device pixels when it only scales evenly and translates:
// pixel = point * scale + shift. Absent under rotation, shear or uneven scaling.
struct PixelGrid {
    double scale;
    QPointF shift;

    double toPixels(double point, double shiftOf) const { return point * scale + shiftOf; }
    double toPoint(double pixel, double shiftOf) const { return (pixel - shiftOf) / scale; }
};

std::optional<PixelGrid> pixelGrid(const QPainter& painter) {
    const QTransform world = painter.worldTransform();
    if (world.type() > QTransform::TxScale || world.m11() != world.m22() || world.m11() <= 0) return std::nullopt;
    const double device = deviceScale(painter);
    return PixelGrid{world.m11() * device, QPointF(world.dx(), world.dy()) * device};
}

// `rect` grown to whole device pixels, when the painter only scales evenly and translates
// (otherwise as it is).
QRectF alignedToPixels(const QPainter& painter, const QRectF& rect) {
    const auto grid = pixelGrid(painter);
    if (!grid) return rect;
    const double sx = grid->shift.x(), sy = grid->shift.y();
    const QPointF start(grid->toPoint(std::floor(grid->toPixels(rect.left(), sx)), sx),
                        grid->toPoint(std::floor(grid->toPixels(rect.top(), sy)), sy));
    const QPointF end(grid->toPoint(std::ceil(grid->toPixels(rect.right(), sx)), sx),
                      grid->toPoint(std::ceil(grid->toPixels(rect.bottom(), sy)), sy));
    return QRectF(start, end);
}

// Draws a layer of `scale` pixels a point with its top-left corner at `origin`. When the
// painter's pixels are the layer's, `snap` moves it to the nearest device pixel and it is
// copied pixel for pixel, without resampling.
void drawLayer(QPainter& painter, QPointF origin, QImage& layer, double scale, bool snap) {
    layer.setDevicePixelRatio(scale);
    const auto grid = pixelGrid(painter);
    if (!snap || !grid || grid->scale != scale) {
        painter.drawImage(origin, layer);
        return;
    }
    const double device = deviceScale(painter);
    const QPointF pixel(std::round(grid->toPixels(origin.x(), grid->shift.x())),
                        std::round(grid->toPixels(origin.y(), grid->shift.y())));
    painter.save();
    painter.resetTransform();
    // Without resampling Qt copies the rows itself: with it, it hands them to its thread pool,
    // which costs several times the copy.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    layer.setDevicePixelRatio(device);
    painter.drawImage(pixel / device, layer);
    painter.restore();
}

void beginLayer(QPainter& p, const QRectF& rect, double scale) {
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    p.scale(scale, scale);
    p.translate(-rect.topLeft());
}

} // namespace

namespace {

// Forgets what was kept for nodes that left the tree.
template <class Cache>
void forgetLeftNodes(Cache& cache, const RenderTree& tree) {
    for (auto it = cache.begin(); it != cache.end();) {
        it = (!it->second.used && !tree.find(NodeId{it->first})) ? cache.erase(it) : std::next(it);
    }
    for (auto& entry : cache) entry.second.used = false;
}

} // namespace

void Renderer::paint(QPainter& painter, const RenderTree& tree, const QRegion* area) {
    if (area) approximate_ -= *area;
    else approximate_ = QRegion();
    if (tree.isEmpty()) return;
    ++paints_;
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    tree_ = &tree;
    if (area && area->rectCount() > 1) {
        // Qt copies a layer under a clip of one rectangle itself, and under a clip of several
        // hands its rows to its thread pool: each rectangle is painted on its own.
        for (const QRect& rect : *area) {
            painter.save();
            painter.setClipRect(rect, Qt::IntersectClip);
            const QRegion part(rect);
            paintNode(painter, tree.root(), &part);
            painter.restore();
        }
    } else {
        paintNode(painter, tree.root(), area);
    }
    tree_ = nullptr;
    painter.restore();
    forgetLeftNodes(shadows_, tree);
    forgetLeftNodes(shapes_, tree);
    forgetLeftNodes(groups_, tree);
    forgetLeftNodes(arcs_, tree);
    forgetLeftNodes(texts_, tree);
    forgetLeftNodes(clips_, tree);
}

void Renderer::paintNode(QPainter& painter, const RenderNode& node, const QRegion* area) {
    if (node.opacity <= 0) return;
    if (area) {
        const QRectF bounds = painter.worldTransform().mapRect(tree_->visualBoundsOf(node));
        if (!area->intersects(bounds.toAlignedRect().adjusted(-1, -1, 1, 1))) return;
    }
    const bool effects = node.hasEffects();
    if (effects) {
        painter.save();
        painter.setTransform(effectTransform(node), true);
        painter.setOpacity(painter.opacity() * node.opacity);
    }
    if (node.shadow) paintShadow(painter, node);
    if (node.flattened && !node.clip && !direct_ && paintGroupLayer(painter, node)) {
        // drawn from its kept layer
    } else if (node.clip && !node.clip->isRectangle()) {
        paintChildrenClipped(painter, node);
    } else {
        if (node.clip) painter.setClipRect(node.frame, Qt::IntersectClip);
        paintContent(painter, node);
        for (const RenderNode& child : node.children) paintNode(painter, child, area);
    }
    if (effects) painter.restore();
}

void Renderer::paintChildrenClipped(QPainter& painter, const RenderNode& node) {
    // An antialiased clip: draw into a layer, keep it only inside the outline, draw the layer.
    if (node.frame.isEmpty()) return;
    const QRectF rect = alignedToPixels(painter, node.frame);
    const double scale = layerScale(painter);
    const QRegion approximateBefore = approximate_;
    // The layer and the outline's mask are kept for the next paint: a clipped bar whose content
    // breathes is drawn into the same layer through the same mask frame after frame.
    KeptClip& kept = clips_[node.id.value];
    kept.used = true;
    Hasher h;
    h.add(drawingHash(node, rect.topLeft())).add(rect.size()).add(scale);
    const QSize pixels = layerSize(rect, scale);
    if (kept.hash != h.value() || kept.mask.size() != pixels) {
        kept.hash = h.value();
        kept.mask = makeLayer(rect, scale);
        QPainter m(&kept.mask);
        beginLayer(m, rect, scale);
        m.fillPath(node.clip->pathIn(rect), Qt::black);
    }
    if (kept.layer.size() != pixels) kept.layer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    kept.layer.setDevicePixelRatio(1);
    kept.layer.fill(Qt::transparent);
    {
        QPainter p(&kept.layer);
        beginLayer(p, rect, scale);
        paintContent(p, node);
        for (const RenderNode& child : node.children) paintNode(p, child, nullptr);
        // Composition only touches the pixels a primitive covers, so the outline goes through a
        // mask image that covers the whole layer.
        p.resetTransform();
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, kept.mask);
    }
    // What was drawn close to exact inside the layer is, out here, somewhere in the whole layer.
    if (approximate_ != approximateBefore) {
        approximate_ = approximateBefore + painter.worldTransform().mapRect(rect).toAlignedRect().adjusted(-1, -1, 1, 1);
    }
    drawLayer(painter, rect.topLeft(), kept.layer, scale, true);
}

namespace {

// What a node and its children draw, relative to the node's frame, leaving its effects out.
std::uint64_t contentHash(const RenderNode& node) {
    Hasher h;
    h.add(drawingHash(node, node.frame.topLeft()));
    for (const RenderNode& child : node.children) h.add(subtreeHash(child)).add(child.frame.topLeft() - node.frame.topLeft());
    return h.value();
}

// A circle stroked in one colour with round caps, trimmed: while the trim eases it can be drawn
// from its full ring, since the arc is the ring's part between two angles plus a disc at each end.
bool isTrimmedRoundArc(const ShapeDrawing& s) {
    return s.geometry.kind() == ShapeGeometry::Kind::circle && (s.trimFrom > 0 || s.trimTo < 1) &&
           !s.fill.isVisible() && s.stroke.kind == Paint::Kind::color && s.stroke.isVisible() &&
           s.strokeStyle.lineWidth > 0 && s.strokeStyle.lineCap == LineCap::round && s.strokeStyle.dash.empty();
}

// The trimmed round arc that is all a glowing node draws, reached through nodes that only turn or
// move it, and the painter's transform for it (`world`, given for `node`); none otherwise.
const RenderNode* arcCastingGlow(const RenderNode& node, QTransform& world) {
    const RenderNode* n = &node;
    while (n->opacity == 1 && !n->clip && !n->flattened && (n == &node || !n->shadow)) {
        if (const ShapeDrawing* s = n->shape()) return n->children.empty() && isTrimmedRoundArc(*s) ? n : nullptr;
        if (!std::holds_alternative<std::monostate>(n->drawing) || n->children.size() != 1) return nullptr;
        n = &n->children.front();
        if (n->hasEffects()) world = effectTransform(*n) * world;
    }
    return nullptr;
}

// How far a shadow's blur spreads around what casts it, in points.
double shadowReach(const Shadow& shadow) { return std::ceil(shadow.radius * 1.5) + 1; }

// The union of a cap disc `src` and the arc in `dst`, both premultiplied in one colour, with the
// disc's top-left pixel at `at`: where their antialiased edges meet, the larger coverage.
void addCap(QImage& dst, const QImage& src, QPoint at) {
    const QRect area = QRect(at, src.size()) & dst.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const QRgb* from = reinterpret_cast<const QRgb*>(src.constScanLine(y - at.y())) - at.x();
        QRgb* to = reinterpret_cast<QRgb*>(dst.scanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qAlpha(from[x]) > qAlpha(to[x])) to[x] = from[x];
        }
    }
}

} // namespace

void Renderer::paintShadow(QPainter& painter, const RenderNode& node) {
    const Shadow& shadow = *node.shadow;
    if (shadow.color.alpha() == 0) return;
    const double scale = layerScale(painter);
    const std::uint64_t hash = contentHash(node);
    const double reach = shadowReach(shadow);
    CachedShadow& cached = shadows_[node.id.value];
    QTransform arcWorld = painter.worldTransform();
    if (const RenderNode* arcNode = direct_ ? nullptr : arcCastingGlow(node, arcWorld)) {
        KeptArc& arc = arcs_[arcNode->id.value];
        if (arcIsEasing(*arcNode, arc) && paintEasingGlow(painter, *arcNode, arcWorld, shadow, arc)) {
            // The kept blur stays for the arc at rest, which is blurred again once it holds still.
            cached.used = true;
            cached.lastHash = hash;
            cached.changedLastPaint = true;
            return;
        }
    }
    // Blurring again costs far more than drawing: while the content keeps changing paint after
    // paint (a trimmed arc easing to a new value), a blur of the content a few paints old is
    // drawn, and the content is blurred again only every few paints and once it holds still. A
    // single change, and anything inside another glow's kept content, is blurred at once.
    // A node met again in one paint (in another rectangle of the area) is drawn as it was decided.
    constexpr int staleFramesWhileChanging = 3;
    const bool decided = !direct_ && cached.paint == paints_;
    const bool fits = !cached.content.isNull() && cached.scale == scale && cached.reach >= reach;
    const bool changed = !cached.content.isNull() && hash != cached.lastHash;
    const bool stale = fits && cached.contentHash != hash;
    const bool drawStale = decided ? cached.drewStale
                                   : stale && changed && cached.changedLastPaint && !direct_ && cached.staleFrames < staleFramesWhileChanging;
    if (!decided) {
        cached.lastHash = hash;
        cached.changedLastPaint = changed;
    }
    if (!decided && (!fits || (stale && !drawStale))) {
        const QRectF content = contentBounds(node);
        if (content.isEmpty()) return;
        const QRectF rect = content.adjusted(-reach, -reach, reach, reach);
        QImage layer = makeLayer(rect, scale);
        QPainter p(&layer);
        beginLayer(p, rect, scale);
        if (node.clip) p.setClipPath(node.clip->pathIn(node.frame));
        // Drawn once into the kept content, so its shapes are drawn straight and not kept.
        const bool wasDirect = std::exchange(direct_, true);
        paintContent(p, node);
        for (const RenderNode& child : node.children) paintNode(p, child, nullptr);
        direct_ = wasDirect;
        p.end();
        cached = CachedShadow{hash, hash, changed, 0, scale, std::move(layer), rect.topLeft() - node.frame.topLeft(), reach};
    } else if (!decided && drawStale) {
        ++cached.staleFrames;
    }
    if (!direct_) {
        cached.paint = paints_;
        cached.drewStale = drawStale;
    }
    const QRgb rgb = shadow.color.rgb();
    if (cached.rgb != rgb) {
        cached.blurredByHalfWidth.clear();
        cached.rgb = rgb;
    }
    // A breathing glow's radius changes every frame, but its blur only with the box width.
    const GlowBlur blur = glowBlurFor(shadow.radius * scale);
    QImage& blurred = cached.blurredByHalfWidth[blur.key()];
    if (blurred.isNull()) {
        // At the layer's pixels, so that drawing it stays a copy.
        blurred = blurredAlpha(cached.content, blur.radius, rgb, blur.halved);
        ++shadowRenders_;
    }
    cached.used = true;
    // The shadow's own opacity is applied as it is drawn, so a fading glow keeps its layer.
    painter.save();
    painter.setOpacity(painter.opacity() * shadow.color.alphaF());
    const QPointF origin = node.frame.topLeft() + cached.origin + shadow.offset;
    if (drawStale) approximate_ += painter.worldTransform().mapRect(QRectF(origin, QSizeF(blurred.size()) / scale)).toAlignedRect().adjusted(-1, -1, 1, 1);
    drawLayer(painter, origin, blurred, scale, true);
    painter.restore();
}

bool Renderer::paintCachedShape(QPainter& painter, const RenderNode& node) {
    // Outlines other than plain rectangles are rasterised with antialiased edges, whose many
    // spans Qt shares out to its thread pool: waking it costs more than the fill. Drawn once
    // and copied back, they cost one copy a frame.
    const ShapeDrawing& s = *node.shape();
    if (s.geometry.isRectangle() && s.trimFrom <= 0 && s.trimTo >= 1) return false;
    const std::uint64_t hash = drawingHash(node, node.frame.topLeft());
    // An arc whose trim changes paint after paint (easing to a new value) is drawn from its ring,
    // close to exact; a single change, and an arc at rest, is stroked exactly.
    if (isTrimmedRoundArc(s)) {
        KeptArc& arc = arcs_[node.id.value];
        if (arcIsEasing(node, arc) && paintEasingArc(painter, node, arc)) return true;
    }
    return paintKeptLayer(painter, shapes_[node.id.value], node, hash,
                          [this, &node](QImage& layer, const QTransform& toLayer) {
                              ++shapeRenders_;
                              QPainter p(&layer);
                              p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
                              p.setWorldTransform(toLayer);
                              paintShape(p, node);
                          });
}

bool Renderer::arcIsEasing(const RenderNode& node, KeptArc& arc) {
    // The glow and the arc both ask in one paint: the first answer holds for both.
    if (arc.askedInPaint == paints_) return arc.easing;
    arc.askedInPaint = paints_;
    arc.used = true;
    const std::uint64_t hash = drawingHash(node, node.frame.topLeft());
    const bool changed = arc.lastHash != 0 && arc.lastHash != hash;
    // Once its ring is kept, a change is drawn from it too: every change of such an arc so far
    // began an ease, and the paint at rest draws it exactly.
    arc.easing = changed && (arc.changedLastPaint || !arc.ring.isNull());
    arc.lastHash = hash;
    arc.changedLastPaint = changed;
    return arc.easing;
}

namespace {

// Calls `visit(x, y, along, radius)` for each pixel of `image` that `drawn` accepts, with where
// along a circle's outline around `centre` it lies (the outline starts at the rightmost point and
// runs clockwise on screen, as the angle grows with y down) and how far from the centre it is in
// pixels. `toImage` maps the circle's coordinates to the image's pixels.
template <class Drawn, class Visit>
void forEachPixelAlong(const QImage& image, const QTransform& toImage, QPointF centre, Drawn drawn, Visit visit) {
    const QTransform fromImage = toImage.inverted();
    const QPointF imageCentre = toImage.map(centre);
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (!drawn(row[x])) continue;
            const QPointF at = fromImage.map(QPointF(x + 0.5, y + 0.5)) - centre;
            double along = std::atan2(at.y(), at.x()) / (2 * std::numbers::pi);
            if (along < 0) along += 1;
            visit(x, y, along, std::hypot(x + 0.5 - imageCentre.x(), y + 0.5 - imageCentre.y()));
        }
    }
}

} // namespace

bool Renderer::keepRing(const QTransform& world, double scale, const RenderNode& node, KeptArc& arc) {
    if (arc.ringAskedInPaint == paints_) return arc.ringUsable;
    arc.ringAskedInPaint = paints_;
    arc.ringUsable = false;
    const ShapeDrawing& s = *node.shape();
    const QTransform toDevice = world * QTransform::fromScale(scale, scale);
    const QRectF bounds = toDevice.mapRect(contentBounds(node));
    constexpr double largestRing = 512 * 512;
    if (bounds.isEmpty() || bounds.width() * bounds.height() > largestRing) return false;
    const QTransform linear(toDevice.m11(), toDevice.m12(), toDevice.m21(), toDevice.m22(), 0, 0);
    const QPointF device = toDevice.map(node.frame.topLeft());
    const QPoint devicePixel(int(std::floor(device.x())), int(std::floor(device.y())));
    const QPointF phase = device - QPointF(devicePixel);

    Hasher h;
    h.add(node.frame.size()).add(s.strokeStyle.lineWidth).add(s.stroke.color).add(phase).add(linear.m11()).add(linear.m12())
        .add(linear.m21()).add(linear.m22());
    // A ring whose colour or place changes paint after paint costs more to keep than to stroke.
    const bool ringChanged = arc.ring.isNull() || arc.ringHash != h.value();
    const bool ringChangedBefore = std::exchange(arc.ringChangedLastPaint, ringChanged);
    if (ringChanged && ringChangedBefore) return false;
    arc.place = KeptArc::Place{scale, toDevice, linear, devicePixel};
    if (ringChanged) {
        const QRect pixels = pixelsCovering(bounds);
        const QPoint topLeft = pixels.topLeft();
        QImage ring(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        ring.fill(Qt::transparent);
        const QTransform toRing = toDevice * QTransform::fromTranslate(-topLeft.x(), -topLeft.y());
        {
            QPainter p(&ring);
            p.setRenderHint(QPainter::Antialiasing);
            p.setWorldTransform(toRing);
            p.strokePath(s.geometry.pathIn(node.frame), penFor(s, node.frame));
        }
        arc.pixelsAlong.clear();
        double widestSpan = 0;
        forEachPixelAlong(ring, toRing, node.frame.center(), [](QRgb p) { return qAlpha(p) != 0; },
                          [&](int x, int y, double along, double radius) {
                              const float span = float(1 / (2 * std::numbers::pi * std::max(radius, 1.0)));
                              arc.pixelsAlong.push_back({float(along), span, y * ring.width() + x});
                              widestSpan = std::max(widestSpan, double(span));
                          });
        std::sort(arc.pixelsAlong.begin(), arc.pixelsAlong.end(), [](const auto& a, const auto& b) { return a.along < b.along; });
        arc.widestSpan = widestSpan;
        arc.ringHash = h.value();
        arc.ring = std::move(ring);
        arc.scratch = QImage(arc.ring.size(), QImage::Format_ARGB32_Premultiplied);
        arc.scratchHolds = false;
        arc.offset = topLeft - devicePixel;
        arc.capsByPhase.clear();
        arc.glowHash = 0;
    }
    arc.ringUsable = true;
    return true;
}

bool Renderer::paintEasingArc(QPainter& painter, const RenderNode& node, KeptArc& arc) {
    if (!keepRing(painter.worldTransform(), deviceScale(painter), node, arc)) return false;
    const ShapeDrawing& s = *node.shape();
    const double scale = arc.place.scale;
    const QTransform& toDevice = arc.place.toDevice;
    const QTransform& linear = arc.place.linear;
    const QPoint devicePixel = arc.place.devicePixel;
    const double d = std::min(node.frame.width(), node.frame.height());
    const QPointF centre = node.frame.center();
    const double lineWidth = s.strokeStyle.lineWidth;

    const double from = std::clamp(s.trimFrom, 0.0, 1.0), to = std::clamp(s.trimTo, 0.0, 1.0);
    // The pixels inside the arc's angles, those the ends cut through weighed by the share of them
    // inside. The scratch keeps the arc of the last paint: only the pixels by the ends that moved,
    // as far as a pixel or a cap reaches along the outline, are drawn again.
    const auto before = [](const KeptArc::RingPixel& p, double along) { return p.along < along; };
    const double reach = arc.widestSpan / 2;
    // A cap's square, corners included, as turns of the outline.
    const double capReach = std::numbers::sqrt2 * (lineWidth / 2 + 2 / std::sqrt(std::abs(linear.determinant()))) / (std::numbers::pi * d);
    const QRgb* ring = reinterpret_cast<const QRgb*>(arc.ring.constBits());
    QRgb* out = reinterpret_cast<QRgb*>(arc.scratch.bits());
    auto redraw = [&](double lowest, double highest) {
        const auto first = std::lower_bound(arc.pixelsAlong.begin(), arc.pixelsAlong.end(), lowest, before);
        const auto last = std::lower_bound(first, arc.pixelsAlong.end(), highest, before);
        for (auto it = first; it != last; ++it) {
            if (to <= from || it->along < from - reach || it->along >= to + reach) {
                out[it->index] = 0;
                continue;
            }
            const double inside = std::clamp((to - it->along) / it->span + 0.5, 0.0, 1.0) *
                                  std::clamp((it->along - from) / it->span + 0.5, 0.0, 1.0);
            const QRgb p = ring[it->index];
            out[it->index] = inside >= 1 ? p : qRgba(int(qRed(p) * inside), int(qGreen(p) * inside), int(qBlue(p) * inside), int(qAlpha(p) * inside));
        }
    };
    if (!arc.scratchHolds || to <= from) {   // an arc gone takes its start's cap along
        arc.scratch.fill(Qt::transparent);
        redraw(from - reach, to + reach);
    } else {
        const std::pair<double, double> ends[] = {{arc.scratchFrom, from}, {arc.scratchTo, to}};
        for (int end = 0; end < 2; ++end) {
            const auto [was, is] = ends[end];
            if (was == is) continue;
            // The cap's pixels where it was, then the ring's pixels around there.
            const QRect cap = arc.capRects[end] & arc.scratch.rect();
            for (int y = cap.top(); y <= cap.bottom(); ++y) std::fill_n(out + y * arc.scratch.width() + cap.left(), cap.width(), QRgb(0));
            redraw(std::min(was, is) - reach - capReach, std::max(was, is) + reach + capReach);
        }
    }
    arc.scratchHolds = true;
    arc.scratchFrom = from;
    arc.scratchTo = to;
    if (to > from) {
        // The caps, each a disc drawn once for its position within a quarter of a device pixel.
        const QRectF capBounds = linear.mapRect(QRectF(-lineWidth / 2, -lineWidth / 2, lineWidth, lineWidth));
        const int capSide = int(std::ceil(capBounds.width())) + 2;
        const QPoint ringOrigin = devicePixel + arc.offset;
        for (int end = 0; end < 2; ++end) {
            const double angle = 2 * std::numbers::pi * (end == 0 ? from : to);
            const QPointF cap = toDevice.map(centre + QPointF(std::cos(angle), std::sin(angle)) * (d / 2)) - QPointF(ringOrigin);
            const QPoint pixel(int(std::floor(cap.x())), int(std::floor(cap.y())));
            const int qx = int(std::round((cap.x() - pixel.x()) * 4)), qy = int(std::round((cap.y() - pixel.y()) * 4));
            QImage& disc = arc.capsByPhase[qy * 5 + qx];
            if (disc.isNull()) {
                disc = QImage(capSide, capSide, QImage::Format_ARGB32_Premultiplied);
                disc.fill(Qt::transparent);
                QPainter p(&disc);
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(Qt::NoPen);
                p.setBrush(s.stroke.color);
                p.setWorldTransform(linear * QTransform::fromTranslate(capSide / 2 + qx / 4.0, capSide / 2 + qy / 4.0));
                p.drawEllipse(QPointF(0, 0), lineWidth / 2, lineWidth / 2);
            }
            arc.capRects[end] = QRect(pixel - QPoint(capSide / 2, capSide / 2), disc.size());
            addCap(arc.scratch, disc, arc.capRects[end].topLeft());
        }
    }
    ++easingArcPaints_;
    painter.save();
    painter.resetTransform();
    const QPointF at = QPointF(devicePixel + arc.offset) / scale;
    approximate_ += QRectF(at, QSizeF(arc.scratch.size()) / scale).toAlignedRect().adjusted(-1, -1, 1, 1);
    drawLayer(painter, at, arc.scratch, scale, true);
    painter.restore();
    return true;
}

namespace {

// A smooth step from 0 to 1 over 4.26 deviations: of such steps, the closest to a Gaussian's
// share below `z`, within two hundredths of it.
constexpr float stepReach = 2.13f;   // deviations on each side
float smoothStep(float z) {
    const float t = std::clamp(0.5f + z * (0.5f / stepReach), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// Weighs again the pixels of `glow` that lie between `lowest` and `highest` turns along the
// outline (taken round it), for an arc from `start` to `end` turns (start <= end): each pixel
// gets the share of the blur between the arc's ends, measured from the arc's middle the nearer
// way round.
void weighGlow(const Renderer::RingGlow& glow, const Renderer::RingGlow::Band& band, double lowest, double highest, double start,
               double end, QRgb* out) {
    const float middle = float((start + end) / 2), half = float((end - start) / 2);
    auto weigh = [&](double from, double to) {
        const auto before = [](const Renderer::RingGlow::Pixel& p, double along) { return p.along < along; };
        const auto first = std::lower_bound(band.pixels.begin(), band.pixels.end(), from, before);
        const auto last = std::lower_bound(first, band.pixels.end(), to, before);
        for (auto it = first; it != last; ++it) {
            float offset = it->along - middle;   // within a turn either way
            offset -= offset > 0.5f ? 1.0f : offset < -0.5f ? -1.0f : 0.0f;
            const float weight = smoothStep((half - offset) * it->turn) - smoothStep((-half - offset) * it->turn);
            out[it->index] = glow.tint[std::size_t(float(it->level) * std::clamp(weight, 0.0f, 1.0f) + 0.5f)];
        }
    };
    if (highest - lowest >= 1) {
        weigh(0, 2);
        return;
    }
    weigh(std::max(lowest, 0.0), std::min(highest, 1.0));
    if (lowest < 0) weigh(lowest + 1, 2);
    if (highest > 1) weigh(-1, highest - 1);
}

} // namespace

bool Renderer::paintEasingGlow(QPainter& painter, const RenderNode& node, const QTransform& world, const Shadow& shadow,
                               KeptArc& arc) {
    if (!keepRing(world, deviceScale(painter), node, arc)) return false;
    const ShapeDrawing& s = *node.shape();
    const KeptArc::Place& place = arc.place;
    // The blur as paintShadow makes it.
    const double pixelsPerPoint = std::sqrt(std::abs(place.linear.determinant()));
    const GlowBlur blur = glowBlurFor(shadow.radius * pixelsPerPoint);
    if (blur.halfWidth <= 0) return false;
    Hasher h;
    h.add(arc.ringHash).add(blur.key()).add(shadowReach(shadow));
    if (arc.glowHash != h.value()) {
        // The whole ring blurred once; where along the outline each of its pixels lies, and how
        // many of the blur's deviations one turn of the outline is there.
        const int pad = int(std::ceil(shadowReach(shadow) * pixelsPerPoint));
        QImage padded(arc.ring.width() + 2 * pad, arc.ring.height() + 2 * pad, QImage::Format_ARGB32_Premultiplied);
        padded.fill(Qt::transparent);
        {
            QPainter p(&padded);
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(pad, pad, arc.ring);
        }
        const QImage blurred = blurredAlpha(padded, blur.radius, qRgb(255, 255, 255), blur.halved);
        ++shadowRenders_;
        const double deviation = blur.deviation();
        const QPoint glowOrigin = place.devicePixel + arc.offset - QPoint(pad, pad);
        const QTransform toGlow = place.toDevice * QTransform::fromTranslate(-glowOrigin.x(), -glowOrigin.y());
        // Close to the centre the blur is the faint tail of the whole ring: weighed as if it lay
        // half way out, an arc's ends reach it no farther than they reach there.
        const double ringRadius = std::min(node.frame.width(), node.frame.height()) / 2 * pixelsPerPoint;
        const double innermost = ringRadius / 2, inner = ringRadius * 3 / 4;
        RingGlow& glow = arc.glow;
        for (RingGlow::Band& band : glow.bands) {
            band.pixels.clear();
            band.spread = 0;
        }
        glow.lit = QRect();
        forEachPixelAlong(blurred, toGlow, node.frame.center(), [](QRgb p) { return qAlpha(p) != 0; },
                          [&](int x, int y, double along, double radius) {
                              const double turn = 2 * std::numbers::pi * std::max(radius, innermost) / deviation;
                              RingGlow::Band& band = glow.bands[radius < inner ? 0 : 1];
                              band.pixels.push_back({float(along), float(turn), std::uint8_t(qAlpha(blurred.pixel(x, y))), y * blurred.width() + x});
                              band.spread = std::max(band.spread, stepReach / turn);
                              glow.lit |= QRect(x, y, 1, 1);
                          });
        for (RingGlow::Band& band : glow.bands)
            std::sort(band.pixels.begin(), band.pixels.end(), [](const auto& a, const auto& b) { return a.along < b.along; });
        glow.weighed = false;
        arc.glowOffset = arc.offset - QPoint(pad, pad);
        arc.glowScratch = QImage(blurred.size(), QImage::Format_ARGB32_Premultiplied);
        arc.glowHash = h.value();
    }

    // The blur of an arc is, close enough while it moves, the ring's blur weighed by how much of
    // the arc the blur reaches along the outline: about the share of a Gaussian between the arc's
    // ends, each lengthened by a round cap's area. Between paints only the pixels by the ends that
    // moved are weighed again.
    RingGlow& glow = arc.glow;
    const double from = std::clamp(s.trimFrom, 0.0, 1.0), to = std::clamp(s.trimTo, 0.0, 1.0);
    const double capTurns = s.strokeStyle.lineWidth / (8 * std::min(node.frame.width(), node.frame.height()));
    const double start = to > from ? from - capTurns : from, end = to > from ? to + capTurns : from;
    const QRgb rgb = shadow.color.rgb();
    QRgb* out = reinterpret_cast<QRgb*>(arc.glowScratch.bits());
    if (!glow.weighed || glow.rgb != rgb) {
        glow.tint = tintTable(rgb);
        glow.rgb = rgb;
        arc.glowScratch.fill(Qt::transparent);
        for (const RingGlow::Band& band : glow.bands) weighGlow(glow, band, 0, 1, start, end, out);
    } else {
        for (const auto& [was, is] : {std::pair(glow.start, start), std::pair(glow.end, end)}) {
            if (was == is) continue;
            for (const RingGlow::Band& band : glow.bands)
                weighGlow(glow, band, std::min(was, is) - band.spread, std::max(was, is) + band.spread, start, end, out);
        }
    }
    glow.weighed = true;
    glow.start = start;
    glow.end = end;
    // The shadow's offset is in the glowing node's coordinates, which the arc's may turn.
    const QTransform glowingToDevice = painter.worldTransform() * QTransform::fromScale(place.scale, place.scale);
    const QPointF shift = glowingToDevice.map(shadow.offset) - glowingToDevice.map(QPointF());
    const QPoint pixelShift(int(std::lround(shift.x())), int(std::lround(shift.y())));
    // Only the pixels the blur reaches, as a view of the scratch.
    const QRect& lit = glow.lit;
    if (lit.isEmpty()) return true;
    painter.save();
    painter.resetTransform();
    QImage litPixels(arc.glowScratch.constBits() + lit.y() * arc.glowScratch.bytesPerLine() + lit.x() * 4, lit.width(), lit.height(),
                     arc.glowScratch.bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
    const QPointF at = QPointF(place.devicePixel + arc.glowOffset + pixelShift + lit.topLeft()) / place.scale;
    approximate_ += QRectF(at, QSizeF(lit.size()) / place.scale).toAlignedRect().adjusted(-1, -1, 1, 1);
    painter.setOpacity(painter.opacity() * shadow.color.alphaF());
    drawLayer(painter, at, litPixels, place.scale, true);
    painter.restore();
    return true;
}

bool Renderer::paintGroupLayer(QPainter& painter, const RenderNode& node) {
    return paintKeptLayer(painter, groups_[node.id.value], node, contentHash(node),
                          [this, &node](QImage& layer, const QTransform& toLayer) {
                              QPainter p(&layer);
                              p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
                              p.setWorldTransform(toLayer);
                              // Drawn once into the kept layer: what is inside is drawn straight.
                              const bool wasDirect = std::exchange(direct_, true);
                              paintContent(p, node);
                              for (const RenderNode& child : node.children) paintNode(p, child, nullptr);
                              direct_ = wasDirect;
                              ++groupRenders_;
                          });
}

bool Renderer::paintKeptLayer(QPainter& painter, KeptLayer& cached, const RenderNode& node, std::uint64_t hash,
                              const std::function<void(QImage&, const QTransform&)>& draw) {
    const double scale = deviceScale(painter);
    const QTransform toDevice = painter.worldTransform() * QTransform::fromScale(scale, scale);
    const QRectF bounds = toDevice.mapRect(contentBounds(node));
    constexpr double largestLayer = 1024 * 1024;   // larger drawings are drawn directly, not kept
    if (bounds.isEmpty() || bounds.width() * bounds.height() > largestLayer) return false;

    // The layer holds device pixels, drawn under the painter's scale and rotation, so it is
    // copied back without resampling; it is kept while those stay and the frame keeps its
    // position within a device pixel. While the frame keeps moving paint after paint (a slide),
    // the layer drawn at another position within a pixel is copied to the nearest whole pixel;
    // a single move, and a frame that holds still again, is drawn exactly.
    const QTransform linear(toDevice.m11(), toDevice.m12(), toDevice.m21(), toDevice.m22(), 0, 0);
    const QPointF device = toDevice.map(node.frame.topLeft());
    const QPoint devicePixel(int(std::floor(device.x())), int(std::floor(device.y())));
    const QPointF phase(std::round((device.x() - devicePixel.x()) * 16) / 16,
                        std::round((device.y() - devicePixel.y()) * 16) / 16);
    const QPointF position = QPointF(devicePixel) + phase;
    // A layer met again in one paint (in another rectangle of the area) moves as it was decided.
    const bool decided = cached.paint == paints_;
    const bool moved = decided ? cached.movedLastPaint : !cached.image.isNull() && position != cached.lastDevice;
    const bool sliding = decided ? cached.sliding : moved && cached.movedLastPaint;
    const bool kept = !cached.image.isNull() && cached.hash == hash && cached.linear == linear;
    if (!kept || (cached.phase != phase && !sliding)) {
        const QRect pixels = pixelsCovering(bounds);
        const QPoint topLeft = pixels.topLeft();
        const QSize size = pixels.size();
        // The layer of the last frame is drawn over when it has the size, rather than made anew.
        QImage layer = cached.image.size() == size ? std::move(cached.image) : QImage(size, QImage::Format_ARGB32_Premultiplied);
        layer.setDevicePixelRatio(1);   // drawing it set the device's ratio on it
        layer.fill(Qt::transparent);
        draw(layer, toDevice * QTransform::fromTranslate(-topLeft.x(), -topLeft.y()));
        cached = KeptLayer{hash, linear, phase, std::move(layer), topLeft - devicePixel, false};
    }
    cached.used = true;
    cached.lastDevice = position;
    cached.movedLastPaint = moved;
    cached.paint = paints_;
    cached.sliding = sliding;
    painter.save();
    painter.resetTransform();
    const QPointF shift = phase - cached.phase;   // none for a layer drawn at this position
    const QPointF at = (QPointF(devicePixel + cached.offset) + shift) / scale;
    if (!shift.isNull()) approximate_ += QRectF(at, QSizeF(cached.image.size()) / scale).toAlignedRect().adjusted(-1, -1, 1, 1);
    drawLayer(painter, at, cached.image, scale, true);
    painter.restore();
    return true;
}

void Renderer::paintContent(QPainter& painter, const RenderNode& node) {
    if (node.shape()) {
        if (direct_ || !paintCachedShape(painter, node)) paintShape(painter, node);
    } else if (const TextDrawing* t = node.text()) {
        paintText(painter, node, *t);
    } else if (const ImageDrawing* i = node.image()) {
        const QRectF rect = i->imageRect.translated(node.frame.topLeft());
        if (!i->image.isNull()) {
            painter.drawImage(rect, i->image);
        } else if (i->named) {
            i->named->draw(painter, rect, i->tint.color);
        } else if (i->symbolGlyph != 0 && i->tint.isVisible()) {
            painter.save();
            painter.translate(rect.center());
            painter.rotate(i->symbolRotationDegrees);
            painter.setFont(symbolFont(i->symbolPointSize));
            painter.setPen(QPen(brushFor(i->tint, rect), 1));
            const double side = std::min(rect.width(), rect.height());
            painter.drawText(QRectF(-side / 2, -side / 2, side, side), Qt::AlignCenter, QString::fromUcs4(&i->symbolGlyph, 1));
            painter.restore();
        }
    }
}

void Renderer::paintText(QPainter& painter, const RenderNode& node, const TextDrawing& t) {
    if (!t.foreground.isVisible()) return;
    const QFont font = t.font.toQFont();
    painter.setFont(font);
    // Qt draws glyphs in a solid colour at full opacity on a fast path: a solid colour under an
    // opacity is drawn as the colour at that share of its alpha instead.
    const double opacity = painter.opacity();
    if (t.foreground.kind == Paint::Kind::color && opacity < 1) {
        QColor color = t.foreground.color;
        color.setAlphaF(float(color.alphaF() * opacity));
        painter.setOpacity(1);
        painter.setPen(QPen(color, 1));
    } else {
        painter.setPen(QPen(brushFor(t.foreground, node.frame), 1));
    }
    // Shaping a line into glyphs costs far more than drawing them: a solid-coloured text keeps its
    // shaped lines while its lines and font stay (its colour and place may change).
    KeptText* kept = nullptr;
    if (t.foreground.kind == Paint::Kind::color) {
        Hasher h;
        for (const TextLine& line : t.lines) h.add(line.text);
        kept = &texts_[node.id.value];
        // Fonts compare by what was asked of them, which is cheap; their key is spelt out as text.
        if (kept->hash != h.value() || kept->lines.size() != t.lines.size() || kept->font != font) {
            kept->hash = h.value();
            kept->font = font;
            kept->lines.clear();
            for (const TextLine& line : t.lines) {
                QTextLayout layout(line.text, font);
                layout.setCacheEnabled(true);
                layout.beginLayout();
                QTextLine shaped = layout.createLine();
                layout.endLayout();
                QList<QGlyphRun> runs = layout.glyphRuns();
                if (shaped.isValid()) {
                    for (QGlyphRun& run : runs) {
                        QList<QPointF> at = run.positions();
                        for (QPointF& p : at) p.ry() -= shaped.ascent();
                        run.setPositions(at);
                    }
                }
                kept->lines.push_back(std::move(runs));
            }
        }
        kept->used = true;
    }
    double y = node.frame.y() + t.ascent;
    for (std::size_t i = 0; i < t.lines.size(); ++i) {
        const TextLine& line = t.lines[i];
        const double slack = node.frame.width() - line.width;
        const double x = node.frame.x() + (t.alignment == TextAlignment::leading ? 0
                                           : t.alignment == TextAlignment::center ? slack / 2
                                                                                  : slack);
        if (!kept) {
            painter.drawText(QPointF(x, y), line.text);
        } else {
            for (const QGlyphRun& run : kept->lines[i]) painter.drawGlyphRun(QPointF(x, y), run);
        }
        y += t.lineHeight + t.lineSpacing;
    }
    painter.setOpacity(opacity);
}

namespace {

// A long solid line that runs left to right (a chart's curve) is stroked a strip of device pixels
// at a time, each strip clipped to its whole pixels: the same pixels for a third of the cost.
void strokeInStrips(QPainter& painter, const QPainterPath& path, const QPen& pen, const StrokeStyle& style) {
    const auto grid = pixelGrid(painter);
    const double device = deviceScale(painter);
    constexpr int stripPixels = 192;
    // How far a piece's outline reaches past its last point: its caps and joins, and smoothing.
    const double reach = style.lineWidth * std::max(1.0, style.lineJoin == LineJoin::miter ? style.miterLimit : 1.0) + 2;
    const std::vector<OutlineStrip> strips = grid && style.dash.empty() && (device == 1 || device == 2)
                                                 ? leftToRightStrips(path, grid->scale, grid->shift.x(), stripPixels, reach * grid->scale)
                                                 : std::vector<OutlineStrip>{};
    if (strips.empty()) {
        painter.strokePath(path, pen);
        return;
    }
    const QTransform world = painter.worldTransform();
    for (const OutlineStrip& strip : strips) {
        painter.save();
        // Clipped in device pixels (undoing the device's ratio, which these ratios do exactly).
        painter.setWorldTransform(QTransform::fromScale(1 / device, 1 / device));
        painter.setClipRect(QRect(QPoint(strip.left, -(1 << 20)), QPoint(strip.right - 1, 1 << 20)), Qt::IntersectClip);
        painter.setWorldTransform(world);
        painter.strokePath(strip.piece, pen);
        painter.restore();
    }
}

} // namespace

void paintShape(QPainter& painter, const RenderNode& node) {
    const ShapeDrawing& s = *node.shape();
    const bool trimmed = s.trimFrom > 0 || s.trimTo < 1;
    if (s.geometry.isRectangle() && !trimmed && s.fill.kind == Paint::Kind::color && !s.stroke.isVisible()) {
        painter.fillRect(node.frame, s.fill.color);   // Qt fills whole-pixel rectangles directly
        return;
    }
    const QPainterPath path = trimmed ? s.geometry.trimmedPathIn(node.frame, s.trimFrom, s.trimTo) : s.geometry.pathIn(node.frame);
    if (path.isEmpty()) return;
    if (s.fill.isVisible()) painter.fillPath(path, brushFor(s.fill, node.frame));
    if (s.stroke.isVisible() && s.strokeStyle.lineWidth > 0) strokeInStrips(painter, path, penFor(s, node.frame), s.strokeStyle);
}

QImage renderToImage(const RenderTree& tree, double scale) {
    const QSizeF size = tree.size();
    QImage image(std::max(1, int(std::ceil(size.width() * scale))), std::max(1, int(std::ceil(size.height() * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    Renderer().paint(painter, tree);
    return image;
}

QImage renderToImage(const View& view, double scale, const ProposedSize& proposal, const LayoutOptions& options) {
    return renderToImage(layout(view, proposal, options), scale);
}

} // namespace velvane::ui
