#pragma once

#include "platform/Dispatch.h"
#include "platform/desktop/StatusItem.h"

#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <memory>
#include <optional>

namespace velvane::platform {

class Popover;

// When a shown popover closes without being told to.
enum class PopoverBehavior {
    applicationDefined = 0,  // only when the application closes it
    transient = 1,           // also on a click outside it, Escape, or a press on its status item
    semitransient = 2,       // also on Escape or a press on its status item, not on clicks elsewhere
};

// What a popover tells the object that manages it, on the main thread.
class PopoverDelegate {
public:
    virtual ~PopoverDelegate() = default;
    // The popover is about to show; it is not shown yet.
    virtual void popoverWillShow(Popover& popover) { (void)popover; }
    // A close was asked for (by the application or a user's gesture); false keeps it open.
    virtual bool popoverShouldClose(Popover& popover) {
        (void)popover;
        return true;
    }
    // The popover has closed; told on a later turn of the main queue, when the popover may
    // already be shown again.
    virtual void popoverDidClose(Popover& popover) { (void)popover; }
};

// The window a shown popover sits in, in global points.
class PopoverWindow {
public:
    virtual ~PopoverWindow() = default;
    virtual QRectF frame() const = 0;
    // Moves and sizes the window; `display`: draws it again at once.
    virtual void setFrame(const QRectF& frame, bool display) = 0;
    // The visible frame (the area less the panels) of the screen the window is on; none when it is
    // on no screen.
    virtual std::optional<QRectF> screenVisibleFrame() const = 0;
    // Gives the window the keyboard focus.
    virtual void makeKeyWindow() = 0;
    virtual bool isKeyWindow() const = 0;
};

// Content shown in a window of its own that hangs from a status item. It takes the size of its
// content, up to the height of its screen's visible frame less the margins; a taller content
// scrolls inside it. A popover shown from a status item must go before the item does.
class Popover : public std::enable_shared_from_this<Popover>, private StatusItemPressObserver {
public:
    explicit Popover(DispatchQueue& mainQueue) : mainQueue_(mainQueue) {}
    ~Popover() override;
    Popover(const Popover&) = delete;
    Popover& operator=(const Popover&) = delete;

    PopoverBehavior behavior() const { return behavior_; }
    void setBehavior(PopoverBehavior behavior);

    // Not owned; none by default.
    PopoverDelegate* delegate() const { return delegate_; }
    void setDelegate(PopoverDelegate* delegate) { delegate_ = delegate; }

    // The content, owned by the popover from now on; a content that sizes itself to what it shows
    // (a hosting view) gives the popover that size.
    void setContentView(std::unique_ptr<QWidget> view);
    QWidget* contentView() const { return content_.get(); }
    // The content's own size; nothing without content.
    QSizeF contentSize() const;

    // Shows the popover from `rect` of `button` (in the button's points), hanging from the item's
    // edge that faces the inside of the screen: below a panel at the top, above one at the bottom.
    // The delegate hears first that it will show. A shown popover moves to the new place.
    void showRelativeTo(const QRectF& rect, StatusBarButton& button);
    // Closes the popover unless its delegate refuses.
    void performClose();
    bool isShown() const { return shown_; }

    // The window while the popover is shown; none otherwise.
    virtual PopoverWindow* window() = 0;

protected:
    // A user's gesture that may close a shown popover, as its behaviour says.
    enum class Gesture { outsideClick, escape, statusItemPress };
    // Asks for a close when the behaviour lets `gesture` close the popover; returns whether it did.
    bool dismiss(Gesture gesture);
    // The edge of its screen that the item the popover hangs from sits at.
    PanelEdge panelEdge() const { return edge_; }

    // Puts the window on screen at `frame` (also when it is there already), or takes it away.
    virtual void showWindow(const QRectF& frame) = 0;
    virtual void hideWindow() = 0;
    // The visible frame (the area less the panels) of the primary screen.
    virtual QRectF primaryVisibleFrame() const = 0;
    // The visible frame of the screen that holds `point` (an item's place), or of the primary
    // screen when none does.
    virtual QRectF visibleFrameAt(QPointF point) const = 0;
    virtual void behaviorChanged() {}
    virtual void contentChanged() {}

private:
    bool statusItemPressed() override;
    void statusItemWillGoAway() override { anchor_ = nullptr; }
    void close();

    DispatchQueue& mainQueue_;
    PopoverBehavior behavior_ = PopoverBehavior::applicationDefined;
    PopoverDelegate* delegate_ = nullptr;
    std::unique_ptr<QWidget> content_;
    bool shown_ = false;
    PanelEdge edge_ = PanelEdge::top;
    StatusItem* anchor_ = nullptr;
};

// Makes popovers: on this desktop's screens, or in memory.
class PopoverFactory {
public:
    virtual ~PopoverFactory() = default;
    virtual std::shared_ptr<Popover> makePopover() = 0;
};

}  // namespace velvane::platform
