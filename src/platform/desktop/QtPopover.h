#pragma once

#include "platform/desktop/Popover.h"

#include <QWidget>

class QScrollBar;

namespace velvane::platform {

class QtPopover;

// The top-level window of a popover on X11. See QtPopover.cpp for why it is made as it is.
class QtPopoverWindow final : public QWidget, public PopoverWindow {
public:
    explicit QtPopoverWindow(QtPopover& popover);

    QRectF frame() const override { return geometry(); }
    void setFrame(const QRectF& frame, bool display) override;
    std::optional<QRectF> screenVisibleFrame() const override;
    void makeKeyWindow() override;
    bool isKeyWindow() const override { return isActiveWindow(); }

    // Holds `content` at its own size, following it as it changes; a content taller than the
    // window scrolls vertically inside it (wheel, and a thin bar shown only then).
    void hold(QWidget* content);
    // How far the content is scrolled up, in points; back to the top when shown again.
    int scrollOffset() const;
    void scrollToTop();
    // Takes the pointer and the keyboard while `grabbing`, so that a click anywhere, also on the
    // status item, reaches the popover first; gives them back otherwise.
    void setGrabbing(bool grabbing);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void takeGrabs();
    // Fits the scroll range and the bar to the content's and the window's heights.
    void fitScrolling();

    QtPopover& popover_;
    QWidget* content_ = nullptr;
    QScrollBar* scrollBar_;
    bool grabbing_ = false;
};

// A popover on this desktop's screens (X11; on a Wayland session through XWayland).
class QtPopover final : public Popover {
public:
    explicit QtPopover(DispatchQueue& mainQueue);
    ~QtPopover() override;

    PopoverWindow* window() override { return isShown() ? window_ : nullptr; }

    // The window's report of a user's gesture.
    void clickedOutside() { dismiss(Gesture::outsideClick); }
    void escapePressed() { dismiss(Gesture::escape); }
    // The edge of the screen the popover hangs from: the window keeps that edge where it is when
    // the content changes its size.
    PanelEdge hangingEdge() const { return panelEdge(); }

protected:
    void showWindow(const QRectF& frame) override;
    void hideWindow() override;
    QRectF primaryVisibleFrame() const override;
    QRectF visibleFrameAt(QPointF point) const override;
    void behaviorChanged() override;
    void contentChanged() override;

private:
    // Owned here; the content inside it is owned by the popover and leaves it before it goes.
    QtPopoverWindow* window_;
};

// Popovers on this desktop's screens, telling their delegates through the main queue.
class QtPopoverFactory final : public PopoverFactory {
public:
    std::shared_ptr<Popover> makePopover() override;
};

}  // namespace velvane::platform
