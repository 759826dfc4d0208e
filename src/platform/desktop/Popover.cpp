#include "platform/desktop/Popover.h"

#include <QWidget>

namespace velvane::platform {
namespace {

bool closesOn(PopoverBehavior behavior, bool outsideClick) {
    switch (behavior) {
        case PopoverBehavior::transient: return true;
        case PopoverBehavior::semitransient: return !outsideClick;
        case PopoverBehavior::applicationDefined: return false;
    }
    return false;
}

}  // namespace

Popover::~Popover() {
    if (anchor_) anchor_->removePressObserver(this);
}

void Popover::setBehavior(PopoverBehavior behavior) {
    if (behavior == behavior_) return;
    behavior_ = behavior;
    behaviorChanged();
}

void Popover::setContentView(std::unique_ptr<QWidget> view) {
    content_ = std::move(view);
    contentChanged();
}

QSizeF Popover::contentSize() const { return content_ ? QSizeF(content_->size()) : QSizeF(); }

void Popover::showRelativeTo(const QRectF& rect, StatusBarButton& button) {
    StatusItem& item = button.statusItem();
    const std::optional<StatusItemPlacement> seen = item.placement();
    const QSizeF buttonSize = button.bounds().size();
    const StatusItemPlacement where = seen ? *seen : fallbackPlacement(buttonSize, primaryVisibleFrame());

    // The tray may show the item at another size than its own: the rectangle is scaled with it.
    const double sx = buttonSize.width() > 0 ? where.frame.width() / buttonSize.width() : 1;
    const double sy = buttonSize.height() > 0 ? where.frame.height() / buttonSize.height() : 1;
    const QRectF anchor(where.frame.left() + rect.left() * sx, where.frame.top() + rect.top() * sy,
                        rect.width() * sx, rect.height() * sy);
    edge_ = where.edge;
    // A content taller than the screen gets a window that fits, and scrolls inside it.
    const QRectF frame =
        popoverFrame(anchor, where.edge, popoverWindowSize(contentSize(), visibleFrameAt(anchor.center())));

    if (!shown_) {
        if (delegate_) delegate_->popoverWillShow(*this);
        shown_ = true;
    }
    if (anchor_ != &item) {
        if (anchor_) anchor_->removePressObserver(this);
        anchor_ = &item;
        anchor_->addPressObserver(this);
    }
    showWindow(frame);
}

void Popover::performClose() {
    if (!shown_) return;
    if (delegate_ && !delegate_->popoverShouldClose(*this)) return;
    close();
}

void Popover::close() {
    shown_ = false;
    if (anchor_) anchor_->removePressObserver(this);
    anchor_ = nullptr;
    hideWindow();
    mainQueue_.async([weakSelf = weak_from_this()] {
        auto self = weakSelf.lock();
        if (self && self->delegate_) self->delegate_->popoverDidClose(*self);
    });
}

bool Popover::dismiss(Gesture gesture) {
    if (!shown_ || !closesOn(behavior_, gesture == Gesture::outsideClick)) return false;
    performClose();
    return true;
}

bool Popover::statusItemPressed() {
    // A transient popover takes the press that closes it, so the item does not open it again at
    // once; a semitransient one lets the press go on to the item's button.
    return dismiss(Gesture::statusItemPress) && behavior_ == PopoverBehavior::transient;
}

}  // namespace velvane::platform
