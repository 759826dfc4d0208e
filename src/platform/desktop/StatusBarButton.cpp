#include "platform/desktop/StatusBarButton.h"

#include "platform/desktop/StatusItem.h"

#include <QGuiApplication>
#include <QPalette>

namespace velvane::platform {

void StatusBarButton::setImage(std::shared_ptr<Image> image) {
    image_ = std::move(image);
    setNeedsDisplay();
}

void StatusBarButton::setImagePosition(ImagePosition position) {
    imagePosition_ = position;
    setNeedsDisplay();
}

void StatusBarButton::mouseDown() {
    if (action_) action_();
}

Appearance StatusBarButton::effectiveAppearance() const { return item_.appearance(); }

void StatusBarButton::draw(QPainter& painter) const {
    if (!image_ || imagePosition_ == ImagePosition::noImage) return;
    // At its own size, centred; smaller when the bar is thinner than the image.
    QSizeF size = image_->size();
    if (size.width() > bounds().width() || size.height() > bounds().height()) {
        size.scale(bounds().size(), Qt::KeepAspectRatio);
    }
    const QRectF target(bounds().center() - QPointF(size.width(), size.height()) / 2, size);
    // A template image takes the colour of the desktop's text, as the bar's own labels do.
    image_->draw(painter, target, QGuiApplication::palette().color(QPalette::WindowText));
}

void StatusBarButton::rootNeedsDisplay() { item_.buttonNeedsDisplay(); }

}  // namespace velvane::platform
