/*
 * Holds the state of a status item and turns changes to it into drawing, and turns presses into
 * calls on observers or views. A setter that finds a new value stores it, lays the button out
 * again if its size depends on it, and queues one call to the presenter. The button's own redraw
 * requests join the same queue. Presses and placement run the other way, from the desktop to the
 * item.
 */
#include "platform/desktop/StatusItem.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace velvane::platform {

StatusItem::StatusItem(double length, double thickness, bool hasButton)
    : length_(length), thickness_(thickness) {
    if (hasButton) button_ = std::make_shared<StatusBarButton>(*this);
    layoutButton();
}

// Walks a copy of the list, so an observer may remove itself while it is being told.
StatusItem::~StatusItem() {
    // A popover that hung from the item may outlive it.
    for (StatusItemPressObserver* observer : std::vector(pressObservers_)) observer->statusItemWillGoAway();
}

void StatusItem::setLength(double length) {
    if (length == length_) return;
    length_ = length;
    layoutButton();
    scheduleDisplay();
}

// With a thickness of 22, squareLength (-2) gives 22, while another negative length such as -5
// gives 0.
double StatusItem::wantedLength() const { return length_ == squareLength ? thickness_ : std::max(length_, 0.0); }

// A grant can only shorten the item: wanting 60, it takes 22 when granted 22, but stays at 60 when
// granted 100.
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

// Requests made without a presenter are dropped, so a new one needs this display to receive the
// current state.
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
    // Rounded up so that a partial pixel at the edge is kept: 22 points at scale 1.25 are 27.5, so
    // 28 pixels.
    const QSize pixels(static_cast<int>(std::ceil(size.width() * scale)), static_cast<int>(std::ceil(size.height() * scale)));
    if (into.size() != pixels || into.devicePixelRatio() != scale || into.format() != QImage::Format_ARGB32_Premultiplied) {
        into = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        into.setDevicePixelRatio(scale);
    }
    // A reused image still holds the last drawing, and a new QImage starts uninitialised.
    into.fill(Qt::transparent);
    QPainter painter(&into);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                           QPainter::SmoothPixmapTransform);
    button_->display(painter);
}

void StatusItem::click(QPointF point) {
    if (!button_) return;
    // An observer may add or remove observers while handling the press, which would invalidate
    // iterators into the member list.
    const std::vector<StatusItemPressObserver*> observers = pressObservers_;
    for (auto it = observers.rbegin(); it != observers.rend(); ++it) {
        // Removed by an observer called earlier in this loop, so the pointer may already dangle.
        if (std::find(pressObservers_.begin(), pressObservers_.end(), *it) == pressObservers_.end()) continue;
        if ((*it)->statusItemPressed()) return;
    }
    if (DesktopView* target = button_->hitTest(point + button_->frame().topLeft())) target->mouseDown();
}

void StatusItem::addPressObserver(StatusItemPressObserver* observer) {
    // Adding an observer again moves it to the end, where it is asked first, and never lists it
    // twice.
    removePressObserver(observer);
    pressObservers_.push_back(observer);
}

void StatusItem::removePressObserver(StatusItemPressObserver* observer) {
    pressObservers_.erase(std::remove(pressObservers_.begin(), pressObservers_.end(), observer),
                          pressObservers_.end());
}

std::optional<StatusItemPlacement> StatusItemPresenter::placement(const StatusItem& item) const {
    const std::optional<QRect> frame = item.screenFrame();
    if (!frame) return std::nullopt;
    const QScreen* screen = QGuiApplication::screenAt(frame->center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return std::nullopt;
    // A host that tells only where the item was pressed gives a one-pixel frame there.
    if (frame->size() == QSize(1, 1)) {
        return placementFromPointer(QPointF(frame->topLeft()), QSizeF(item.resolvedLength(), item.thickness()),
                                    QRectF(screen->geometry()), QRectF(screen->availableGeometry()));
    }
    return placementFromGeometry(QRectF(*frame), QRectF(screen->geometry()));
}

std::optional<StatusItemPlacement> StatusItem::placement() {
    if (presenter_) {
        // An empty answer leaves the last known placement in place.
        if (auto now = presenter_->placement(*this)) lastPlacement_ = now;
    }
    return lastPlacement_;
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
            // Cleared before presenting, so a change made during present() queues another display.
            displayPending_ = false;
            // The presenter may have been taken away since the call was queued.
            if (presenter_) presenter_->present(*this);
        },
        Qt::QueuedConnection);
}

}  // namespace velvane::platform
