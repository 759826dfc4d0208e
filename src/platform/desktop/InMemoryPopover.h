#pragma once

#include "platform/desktop/Popover.h"

#include <vector>

namespace velvane::platform {

// A popover's window in memory: a frame, the screen it is on, whether it is key.
class InMemoryPopoverWindow final : public PopoverWindow {
public:
    explicit InMemoryPopoverWindow(const QRectF& visibleFrame) : visibleFrame_(visibleFrame) {}

    QRectF frame() const override { return frame_; }
    void setFrame(const QRectF& frame, bool display) override;
    std::optional<QRectF> screenVisibleFrame() const override;
    void makeKeyWindow() override { key_ = true; }
    bool isKeyWindow() const override { return key_; }

    // How often the frame was set from outside, and whether the last setting asked for a display.
    int frameSettings() const { return frameSettings_; }
    bool lastSettingDisplayed() const { return lastDisplayed_; }
    // The window is moved onto no screen.
    void leaveScreens() { onScreen_ = false; }

    // The popover puts the window at `frame`, or takes it away (which takes the focus with it).
    void place(const QRectF& frame) { frame_ = frame; }
    void takeAway() { key_ = false; }

private:
    const QRectF& visibleFrame_;
    QRectF frame_;
    bool key_ = false;
    bool onScreen_ = true;
    int frameSettings_ = 0;
    bool lastDisplayed_ = false;
};

// A popover in memory, for tests: it keeps its content without drawing it, places its window on
// the factory's one screen, and takes the user's gestures from the test.
class InMemoryPopover final : public Popover {
public:
    InMemoryPopover(DispatchQueue& mainQueue, const QRectF& visibleFrame)
        : Popover(mainQueue), visibleFrame_(visibleFrame), window_(visibleFrame) {}

    PopoverWindow* window() override { return isShown() ? &window_ : nullptr; }
    InMemoryPopoverWindow& inMemoryWindow() { return window_; }

    // The user's gestures; a press on the status item is the item's own click().
    void clickOutside() { dismiss(Gesture::outsideClick); }
    void pressEscape() { dismiss(Gesture::escape); }

    // How often the window was put on screen (a move of a shown popover counts again).
    int showings() const { return showings_; }

protected:
    void showWindow(const QRectF& frame) override;
    void hideWindow() override { window_.takeAway(); }
    QRectF primaryVisibleFrame() const override { return visibleFrame_; }
    QRectF visibleFrameAt(QPointF point) const override {
        (void)point;
        return visibleFrame_;
    }

private:
    const QRectF& visibleFrame_;
    InMemoryPopoverWindow window_;
    int showings_ = 0;
};

// Makes in-memory popovers on one screen the test sets, and remembers them for the test to inspect
// (without keeping them alive).
class InMemoryPopoverFactory final : public PopoverFactory {
public:
    explicit InMemoryPopoverFactory(DispatchQueue& mainQueue) : mainQueue_(mainQueue) {}

    std::shared_ptr<Popover> makePopover() override;

    // The visible frame of the one screen: a 1440 x 900 screen less a 24-point panel along its
    // top, unless the test sets another.
    QRectF visibleFrame{0, 24, 1440, 876};
    // Every popover made, in order.
    const std::vector<std::weak_ptr<InMemoryPopover>>& made() const { return made_; }

private:
    DispatchQueue& mainQueue_;
    std::vector<std::weak_ptr<InMemoryPopover>> made_;
};

}  // namespace velvane::platform
