#include "platform/desktop/StatusItem.h"

#include <QPainter>

#include <cmath>

namespace velvane::platform {

StatusItem::StatusItem(double length, double thickness, bool hasButton)
    : length_(length), thickness_(thickness) {
    if (hasButton) button_ = std::make_shared<StatusBarButton>(*this);
    layoutButton();
}

StatusItem::~StatusItem() = default;

void StatusItem::setLength(double length) {
    if (length == length_) return;
    length_ = length;
    layoutButton();
    scheduleDisplay();
}

double StatusItem::wantedLength() const { return length_ == squareLength ? thickness_ : std::max(length_, 0.0); }

double StatusItem::resolvedLength() const {
    return grantedLength_ ? std::min(wantedLength(), std::max(*grantedLength_, 0.0)) : wantedLength();
}

void StatusItem::setGrantedLength(std::optional<double> length) {
    if (length == grantedLength_) return;
    grantedLength_ = length;
    layoutButton();
    scheduleDisplay();
}

void StatusItem::setThickness(double thickness) {
    if (thickness == thickness_) return;
    thickness_ = thickness;
    layoutButton();
    scheduleDisplay();
}

void StatusItem::setAppearance(Appearance appearance) {
    if (appearance_ == appearance) return;
    appearance_ = appearance;
    scheduleDisplay();
}

void StatusItem::setMenu(QMenu* menu) {
    if (menu == menu_) return;
    menu_ = menu;
    scheduleDisplay();
}

void StatusItem::setPresenter(std::unique_ptr<StatusItemPresenter> presenter) {
    presenter_ = std::move(presenter);
    scheduleDisplay();
}

QImage StatusItem::render(double scale) const {
    QImage image;
    render(image, scale);
    return image;
}

void StatusItem::render(QImage& into, double scale) const {
    if (!button_) {
        into = QImage();
        return;
    }
    const QSizeF size = button_->bounds().size();
    const QSize pixels(static_cast<int>(std::ceil(size.width() * scale)), static_cast<int>(std::ceil(size.height() * scale)));
    if (into.size() != pixels || into.devicePixelRatio() != scale || into.format() != QImage::Format_ARGB32_Premultiplied) {
        into = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        into.setDevicePixelRatio(scale);
    }
    into.fill(Qt::transparent);
    QPainter painter(&into);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    button_->display(painter);
}

void StatusItem::click(QPointF point) {
    if (!button_) return;
    if (DesktopView* target = button_->hitTest(point + button_->frame().topLeft())) target->mouseDown();
}

void StatusItem::layoutButton() {
    if (button_) button_->setFrame(QRectF(0, 0, resolvedLength(), thickness_));
}

void StatusItem::scheduleDisplay() {
    if (displayPending_ || !presenter_) return;
    displayPending_ = true;
    QMetaObject::invokeMethod(
        &displayContext_,
        [this] {
            displayPending_ = false;
            if (presenter_) presenter_->present(*this);
        },
        Qt::QueuedConnection);
}

}  // namespace velvane::platform
