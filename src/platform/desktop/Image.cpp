/*
 * Draws a picture by calling its drawing function on the caller's painter or, for a template, on
 * an off-screen layer that is recoloured and then copied over. Either way the picture is first
 * fitted to the target. The in-memory catalogue's images are plain colour fills made with such a
 * function.
 */
#include "platform/desktop/Image.h"

#include <QImage>
#include <QPainter>

#include <cmath>

namespace velvane::platform {

Image::Image(std::string name, QSizeF size, Drawing drawing)
    : name_(std::move(name)), size_(size), drawing_(std::move(drawing)) {}

void Image::draw(QPainter& painter, const QRectF& target, const QColor& templateColor) const {
    if (size_.isEmpty() || target.isEmpty()) return;
    const QSizeF fitted = size_.scaled(target.size(), Qt::KeepAspectRatio);
    const QRectF placed(target.center() - QPointF(fitted.width(), fitted.height()) / 2, fitted);
    if (!isTemplate_) {
        painter.save();
        drawing_(painter, placed);
        painter.restore();
        return;
    }
    // A silhouette: the picture's coverage filled with the surrounding text colour.
    const qreal scale = painter.device()->devicePixelRatioF();
    // The layer is sized in device pixels, rounded up so that a fractional size loses no edge: 18
    // points at scale 1.5 give 27 pixels. With the ratio set on it, the drawing below still works
    // in points.
    QImage layer(static_cast<int>(std::ceil(fitted.width() * scale)),
                 static_cast<int>(std::ceil(fitted.height() * scale)),
                 QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(scale);
    layer.fill(Qt::transparent);
    {
        QPainter layerPainter(&layer);
        layerPainter.setRenderHint(QPainter::Antialiasing);
        drawing_(layerPainter, QRectF(QPointF(), fitted));
        // SourceIn keeps the alpha already in the layer and replaces its colour, so the fill has
        // to follow the drawing.
        layerPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        layerPainter.fillRect(QRectF(QPointF(), fitted), templateColor);
    }
    painter.drawImage(placed.topLeft(), layer);
}

std::shared_ptr<Image> InMemoryImageCatalog::add(const std::string& name, QColor color, QSizeF size) {
    auto image = std::make_shared<Image>(name, size, [color](QPainter& painter, const QRectF& target) {
        painter.fillRect(target, color);
    });
    images_[name] = image;
    return image;
}

std::shared_ptr<Image> InMemoryImageCatalog::imageNamed(const std::string& name) {
    auto found = images_.find(name);
    return found == images_.end() ? nullptr : found->second;
}

}  // namespace velvane::platform
