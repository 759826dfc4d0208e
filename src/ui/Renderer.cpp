#include "ui/Renderer.h"

#include "ui/Hashing.h"
#include "ui/Symbols.h"

#include <QLinearGradient>
#include <QPainterPath>
#include <QTransform>

#include <algorithm>
#include <cmath>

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

// An offscreen image covering `rect` (painter coordinates) at `scale` pixels per point, and a
// painter on it set up to draw in those coordinates.
QImage makeLayer(const QRectF& rect, double scale) {
    const QSize pixels(std::max(1, int(std::ceil(rect.width() * scale))), std::max(1, int(std::ceil(rect.height() * scale))));
    QImage layer(pixels, QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    return layer;
}

void beginLayer(QPainter& p, const QRectF& rect, double scale) {
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    p.scale(scale, scale);
    p.translate(-rect.topLeft());
}

void boxBlurPass(std::vector<float>& values, int width, int height, int radius, bool horizontal) {
    if (radius <= 0) return;
    const int length = horizontal ? width : height, lines = horizontal ? height : width;
    std::vector<float> line(std::size_t(length), 0.0f);
    const float norm = 1.0f / float(2 * radius + 1);
    for (int l = 0; l < lines; ++l) {
        auto at = [&](int i) -> float& {
            return horizontal ? values[std::size_t(l) * std::size_t(width) + std::size_t(i)]
                              : values[std::size_t(i) * std::size_t(width) + std::size_t(l)];
        };
        float sum = 0;
        for (int i = -radius; i <= radius; ++i) sum += (i >= 0 && i < length) ? at(i) : 0.0f;
        for (int i = 0; i < length; ++i) {
            line[std::size_t(i)] = sum * norm;
            const int out = i - radius, in = i + radius + 1;
            if (out >= 0) sum -= at(out);
            if (in < length) sum += at(in);
        }
        for (int i = 0; i < length; ++i) at(i) = line[std::size_t(i)];
    }
}

} // namespace

void blurAlpha(QImage& image, double radius) {
    if (radius <= 0 || image.isNull()) return;
    if (image.format() != QImage::Format_ARGB32_Premultiplied) image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int w = image.width(), h = image.height();
    std::vector<float> alpha(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) alpha[std::size_t(y) * std::size_t(w) + std::size_t(x)] = float(qAlpha(row[x]));
    }
    // Three box passes of this half-width give a Gaussian of standard deviation radius / 2.
    const double sigma = radius / 2;
    const int half = std::max(1, int(std::lround((std::sqrt(4 * sigma * sigma + 1) - 1) / 2)));
    for (int pass = 0; pass < 3; ++pass) {
        boxBlurPass(alpha, w, h, half, true);
        boxBlurPass(alpha, w, h, half, false);
    }
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int a = std::clamp(int(std::lround(alpha[std::size_t(y) * std::size_t(w) + std::size_t(x)])), 0, 255);
            row[x] = qRgba(0, 0, 0, a);
        }
    }
}

void Renderer::paint(QPainter& painter, const RenderTree& tree, const QRegion* area) {
    if (tree.isEmpty()) return;
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    for (auto& [id, cached] : shadows_) cached.used = false;
    paintNode(painter, tree.root(), area);
    painter.restore();
    // Forget the shadows of nodes that left the tree.
    for (auto it = shadows_.begin(); it != shadows_.end();) {
        it = (!it->second.used && !tree.find(NodeId{it->first})) ? shadows_.erase(it) : std::next(it);
    }
}

void Renderer::paintNode(QPainter& painter, const RenderNode& node, const QRegion* area) {
    if (node.opacity <= 0) return;
    if (area && !area->isEmpty()) {
        const QRectF bounds = painter.worldTransform().mapRect(visualBounds(node));
        if (!area->intersects(bounds.toAlignedRect().adjusted(-1, -1, 1, 1))) return;
    }
    const bool effects = node.hasEffects();
    if (effects) {
        painter.save();
        painter.setTransform(effectTransform(node), true);
        painter.setOpacity(painter.opacity() * node.opacity);
    }
    if (node.shadow) paintShadow(painter, node, area);
    if (node.clip && !node.clip->isRectangle()) {
        paintChildrenClipped(painter, node, area);
    } else {
        if (node.clip) painter.setClipRect(node.frame, Qt::IntersectClip);
        paintContent(painter, node);
        for (const RenderNode& child : node.children) paintNode(painter, child, area);
    }
    if (effects) painter.restore();
}

void Renderer::paintChildrenClipped(QPainter& painter, const RenderNode& node, const QRegion* area) {
    // An antialiased clip: draw into a layer, keep it only inside the outline, draw the layer.
    const QRectF rect = node.frame;
    if (rect.isEmpty()) return;
    const double scale = layerScale(painter);
    QImage layer = makeLayer(rect, scale);
    {
        QPainter p(&layer);
        beginLayer(p, rect, scale);
        paintContent(p, node);
        for (const RenderNode& child : node.children) paintNode(p, child, nullptr);
        // Composition only touches the pixels a primitive covers, so the outline goes through a
        // mask image that covers the whole layer.
        QImage mask = makeLayer(rect, scale);
        {
            QPainter m(&mask);
            beginLayer(m, rect, scale);
            m.fillPath(node.clip->pathIn(rect), Qt::black);
        }
        p.resetTransform();
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, mask);
    }
    (void)area;
    painter.drawImage(QRectF(rect.topLeft(), QSizeF(layer.width() / scale, layer.height() / scale)), layer);
}

void Renderer::paintShadow(QPainter& painter, const RenderNode& node, const QRegion* area) {
    (void)area;
    const Shadow& shadow = *node.shadow;
    if (shadow.color.alpha() == 0) return;
    const double scale = layerScale(painter);
    const std::uint64_t hash = subtreeHash(node);
    CachedShadow& cached = shadows_[node.id.value];
    if (cached.image.isNull() || cached.contentHash != hash || cached.scale != scale) {
        const double reach = std::ceil(shadow.radius * 1.5) + 1;
        const QRectF content = contentBounds(node);
        if (content.isEmpty()) return;
        const QRectF rect = content.adjusted(-reach, -reach, reach, reach);
        QImage layer = makeLayer(rect, scale);
        {
            QPainter p(&layer);
            beginLayer(p, rect, scale);
            if (node.clip) p.setClipPath(node.clip->pathIn(node.frame));
            paintContent(p, node);
            for (const RenderNode& child : node.children) paintNode(p, child, nullptr);
        }
        blurAlpha(layer, shadow.radius * scale);
        {
            QPainter p(&layer);
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(layer.rect(), shadow.color);
        }
        cached = CachedShadow{hash, scale, std::move(layer), rect.topLeft() - node.frame.topLeft(), true};
        ++shadowRenders_;
    }
    cached.used = true;
    const QPointF origin = node.frame.topLeft() + cached.origin + shadow.offset;
    painter.drawImage(QRectF(origin, QSizeF(cached.image.width() / scale, cached.image.height() / scale)), cached.image);
}

void Renderer::paintContent(QPainter& painter, const RenderNode& node) {
    if (const ShapeDrawing* s = node.shape()) {
        QPainterPath path = s->geometry.pathIn(node.frame);
        if (s->trimFrom > 0 || s->trimTo < 1) path = trimmedPath(path, s->trimFrom, s->trimTo);
        if (path.isEmpty()) return;
        if (s->fill.isVisible()) painter.fillPath(path, brushFor(s->fill, node.frame));
        if (s->stroke.isVisible() && s->strokeStyle.lineWidth > 0) painter.strokePath(path, penFor(*s, node.frame));
    } else if (const TextDrawing* t = node.text()) {
        if (!t->foreground.isVisible()) return;
        painter.setFont(t->font.toQFont());
        painter.setPen(QPen(brushFor(t->foreground, node.frame), 1));
        double y = node.frame.y() + t->ascent;
        for (const TextLine& line : t->lines) {
            const double slack = node.frame.width() - line.width;
            const double x = node.frame.x() + (t->alignment == TextAlignment::leading ? 0
                                               : t->alignment == TextAlignment::center ? slack / 2
                                                                                       : slack);
            painter.drawText(QPointF(x, y), line.text);
            y += t->lineHeight + t->lineSpacing;
        }
    } else if (const ImageDrawing* i = node.image()) {
        const QRectF rect = i->imageRect.translated(node.frame.topLeft());
        if (!i->image.isNull()) {
            painter.drawImage(rect, i->image);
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
