#include "ui/ArcStroke.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace velvane::ui {

namespace {

// The share of a pixel (a unit square) on the inner side of a straight edge, from the signed
// distance of the pixel's centre to the edge (positive inside) and the edge's normal: exact
// for a straight edge, and close for the gentle curve of a ring.
double edgeCoverage(double inside, double nx, double ny) {
    const double a = std::max(std::abs(nx), std::abs(ny)), b = std::min(std::abs(nx), std::abs(ny));
    const double outer = (a + b) / 2, inner = (a - b) / 2;
    if (inside >= outer) return 1;
    if (inside <= -outer) return 0;
    if (std::abs(inside) <= inner) return 0.5 + inside / a;
    const double corner = (outer - std::abs(inside)) * (outer - std::abs(inside)) / (2 * a * b);
    return inside > 0 ? 1 - corner : corner;
}

// Coverage of a disc of radius `radius` about `centre` at pixel centre `p`.
double discCoverage(QPointF p, QPointF centre, double radius) {
    const double dx = p.x() - centre.x(), dy = p.y() - centre.y();
    const double distance = std::sqrt(dx * dx + dy * dy);
    if (distance >= radius + 1) return 0;
    if (distance <= radius - 1) return 1;
    return distance > 0 ? edgeCoverage(radius - distance, dx / distance, dy / distance) : 1;
}

} // namespace

bool canDrawArcStroke(const RenderNode& node, const QTransform& t) {
    const ShapeDrawing* s = node.shape();
    if (!s || s->geometry.kind() != ShapeGeometry::Kind::circle) return false;
    if (!(s->trimFrom > 0 || s->trimTo < 1) || !(s->trimTo > s->trimFrom)) return false;
    if (s->fill.isVisible() || s->stroke.kind != Paint::Kind::color || !s->strokeStyle.dash.empty()) return false;
    if (s->strokeStyle.lineCap != LineCap::round || !(s->strokeStyle.lineWidth > 0)) return false;
    // Moves, turns and even scales only: orthogonal rows of the same length.
    if (t.type() > QTransform::TxRotate) return false;
    const double sx = std::hypot(t.m11(), t.m12()), sy = std::hypot(t.m21(), t.m22());
    return std::abs(sx - sy) < 1e-9 * std::max(1.0, sx) && std::abs(t.m11() * t.m21() + t.m12() * t.m22()) < 1e-9 * sx * sx && sx > 0;
}

bool drawArcStroke(QImage& image, const QTransform& t, const RenderNode& node, double opacity) {
    if (image.format() != QImage::Format_ARGB32_Premultiplied || !canDrawArcStroke(node, t)) return false;
    const ShapeDrawing& s = *node.shape();
    const double scale = std::hypot(t.m11(), t.m12());
    const double d = std::min(node.frame.width(), node.frame.height());
    const QPointF centre = t.map(node.frame.center());
    const double radius = d / 2 * scale, half = s.strokeStyle.lineWidth / 2 * scale;
    // The ends, where the outline starts and stops: clockwise on screen from the rightmost point.
    auto pointAt = [&](double fraction) {
        const double angle = 2 * M_PI * fraction;
        return t.map(node.frame.center() + QPointF(std::cos(angle), std::sin(angle)) * (d / 2));
    };
    const QPointF start = pointAt(std::max(0.0, s.trimFrom)), end = pointAt(std::min(1.0, s.trimTo));
    const QPointF u0 = start - centre, u1 = end - centre;
    const double turn = t.determinant() < 0 ? -1 : 1;   // a mirrored transform runs the other way
    const bool pastHalf = std::min(1.0, s.trimTo) - std::max(0.0, s.trimFrom) > 0.5;

    // The colour at each coverage, premultiplied as the painter's source-over takes it.
    QColor colour = s.stroke.color;
    colour.setAlphaF(float(colour.alphaF() * std::clamp(opacity, 0.0, 1.0)));
    const QRgb premultiplied = qPremultiply(colour.rgba());
    std::array<QRgb, 256> atCoverage{};
    for (int c = 0; c < 256; ++c) {
        auto part = [c](int v) { return (v * c + 127) / 255; };
        atCoverage[std::size_t(c)] = qRgba(part(qRed(premultiplied)), part(qGreen(premultiplied)), part(qBlue(premultiplied)),
                                           part(qAlpha(premultiplied)));
    }

    // Only pixels within a pixel of the band are looked at, row by row; those well inside it are
    // covered without working out their distance.
    const double outer = radius + half + 1, inner = std::max(0.0, radius - half - 1);
    const double fullOuter = std::max(0.0, radius + half - 1), fullInner = std::max(0.0, radius - half + 1);
    const double fullOuter2 = fullOuter * fullOuter, fullInner2 = fullInner * fullInner;
    const double capReach2 = (half + 1) * (half + 1);
    const double cx = centre.x(), cy = centre.y();
    const double u0x = u0.x() * turn, u0y = u0.y() * turn, u1x = u1.x() * turn, u1y = u1.y() * turn;
    const double e0x = start.x(), e0y = start.y(), e1x = end.x(), e1y = end.y();
    const int top = std::max(0, int(std::floor(cy - outer))), bottom = std::min(image.height() - 1, int(std::ceil(cy + outer)));
    for (int y = top; y <= bottom; ++y) {
        const double py = y + 0.5, dy = py - cy;
        if (std::abs(dy) >= outer) continue;
        const double reach = std::sqrt(outer * outer - dy * dy);
        const double hole = std::abs(dy) < inner ? std::sqrt(inner * inner - dy * dy) : 0;
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        // The row crosses the band once or, beside the hole, twice.
        const double spans[2][2] = {{cx - reach, hole > 0 ? cx - hole : cx + reach}, {cx + hole, cx + reach}};
        for (int span = 0; span < (hole > 0 ? 2 : 1); ++span) {
            const int x0 = std::max(0, int(std::floor(spans[span][0]))), x1 = std::min(image.width() - 1, int(std::ceil(spans[span][1])));
            for (int x = x0; x <= x1; ++x) {
                const double px = x + 0.5, qx = px - cx;
                const double rho2 = qx * qx + dy * dy;
                const bool ahead = u0x * dy - u0y * qx >= 0, behind = qx * u1y - dy * u1x >= 0;
                double coverage = 0;
                if (pastHalf ? (ahead || behind) : (ahead && behind)) {
                    if (rho2 >= fullInner2 && rho2 <= fullOuter2) {
                        coverage = 1;
                    } else {
                        const double rho = std::sqrt(rho2);
                        if (rho > 0) coverage = edgeCoverage(half - std::abs(rho - radius), qx / rho, dy / rho);
                    }
                }
                if (coverage < 1) {
                    for (const auto& [ex, ey] : {std::pair{e0x, e0y}, std::pair{e1x, e1y}}) {
                        const double dx = px - ex, dyEnd = py - ey;
                        if (dx * dx + dyEnd * dyEnd < capReach2) coverage = std::max(coverage, discCoverage(QPointF(px, py), QPointF(ex, ey), half));
                    }
                }
                const int level = int(coverage * 255 + 0.5);
                if (level == 0) continue;
                const QRgb src = atCoverage[std::size_t(level)];
                QRgb& dst = row[x];
                if (dst == 0) {
                    dst = src;
                    continue;
                }
                const int keep = 255 - qAlpha(src);
                auto over = [keep](int source, int target) { return source + (target * keep + 127) / 255; };
                dst = qRgba(over(qRed(src), qRed(dst)), over(qGreen(src), qGreen(dst)), over(qBlue(src), qBlue(dst)),
                            over(qAlpha(src), qAlpha(dst)));
            }
        }
    }
    return true;
}

} // namespace velvane::ui
