/*
 * Keeps apart the two ways a popover's window moves: frames set from outside are counted in
 * setFrame, while the popover's own placements go through place and count as showings.
 */
#include "platform/desktop/InMemoryPopover.h"

namespace velvane::platform {

void InMemoryPopoverWindow::setFrame(const QRectF& frame, bool display) {
    frame_ = frame;
    ++frameSettings_;
    lastDisplayed_ = display;
}

std::optional<QRectF> InMemoryPopoverWindow::screenVisibleFrame() const {
    if (!onScreen_) return std::nullopt;
    return visibleFrame_;
}

void InMemoryPopover::showWindow(const QRectF& frame) {
    window_.place(frame);
    ++showings_;
}

std::shared_ptr<Popover> InMemoryPopoverFactory::makePopover() {
    auto popover = std::make_shared<InMemoryPopover>(mainQueue_, visibleFrame);
    // Stored as a weak pointer, so the caller keeps the popover alive.
    made_.push_back(popover);
    return popover;
}

}  // namespace velvane::platform
