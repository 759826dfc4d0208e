#include "resources/Artwork.h"

#include <QLinearGradient>
#include <QRadialGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <array>

namespace velvane::resources {
namespace {

// The pulse: flat, a short rise, a deep fall, a recovery, flat again; in units of the square,
// heights as offsets from the base line, scaled by the pulse's amplitude.
constexpr double pulseBaseLine = 0.54;
constexpr std::array<QPointF, 7> pulsePoints{{
    {0.15, 0}, {0.35, 0}, {0.44, -0.26}, {0.56, 0.22}, {0.65, -0.10}, {0.71, 0}, {0.85, 0},
}};

QPainterPath pulsePath(const QRectF& square, double amplitude) {
    QPainterPath path;
    for (std::size_t i = 0; i < pulsePoints.size(); ++i) {
        const QPointF point(square.left() + pulsePoints[i].x() * square.width(),
                            square.top() + (pulseBaseLine + pulsePoints[i].y() * amplitude) * square.height());
        if (i == 0) {
            path.moveTo(point);
        } else {
            path.lineTo(point);
        }
    }
    return path;
}

// The critical pulse races: taller, so that it differs from the normal one in shape, not only in colour.
constexpr double criticalAmplitude = 1.35;

QRectF squareIn(const QRectF& target) {
    const double side = std::min(target.width(), target.height());
    return {target.center() - QPointF(side, side) / 2, QSizeF(side, side)};
}

void drawPulseTile(QPainter& painter, const QRectF& target, const QColor& top, const QColor& bottom,
                   const QColor& line, double amplitude) {
    const QRectF square = squareIn(target);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(square.topLeft(), square.bottomLeft());
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    const double radius = square.width() * 0.24;
    painter.drawRoundedRect(square, radius, radius);
    // Thick enough to read at 16 pixels; round ends keep the small line from looking ragged.
    QPen pen(line, square.width() * 0.11, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(pulsePath(square, amplitude));
    painter.restore();
}

}  // namespace

void drawStatusIconNormal(QPainter& painter, const QRectF& target) {
    drawPulseTile(painter, target, QColor(0x34, 0xD3, 0x7A), QColor(0x12, 0x9E, 0x57), Qt::white, 1.0);
}

void drawStatusIconCritical(QPainter& painter, const QRectF& target) {
    drawPulseTile(painter, target, QColor(0xF2, 0x55, 0x55), QColor(0xC4, 0x1E, 0x2A), Qt::white,
                  criticalAmplitude);
}

void drawApplicationIcon(QPainter& painter, const QRectF& target) {
    drawPulseTile(painter, target, QColor(0x26, 0x2B, 0x33), QColor(0x12, 0x15, 0x1A),
                  QColor::fromRgbF(0.0F, 1.0F, 0.45F), 1.0);
}

QIcon applicationIcon() {
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        drawApplicationIcon(painter, QRectF(0, 0, size, size));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

void drawWelcomeLogo(QPainter& painter, const QRectF& target) {
    const QRectF square = squareIn(target);
    // A soft green halo around a tile that is smaller than the square, so that the halo has room.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor volt = QColor::fromRgbF(0.0F, 1.0F, 0.45F);
    QRadialGradient halo(square.center(), square.width() / 2);
    QColor inner = volt;
    inner.setAlphaF(0.35F);
    QColor outer = volt;
    outer.setAlphaF(0.0F);
    halo.setColorAt(0.55, inner);
    halo.setColorAt(1.0, outer);
    painter.setPen(Qt::NoPen);
    painter.setBrush(halo);
    painter.drawEllipse(square);
    painter.restore();
    const double inset = square.width() * 0.14;
    drawApplicationIcon(painter, square.adjusted(inset, inset, -inset, -inset));
}

}  // namespace velvane::resources
