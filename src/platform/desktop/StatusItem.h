#pragma once

#include "platform/desktop/StatusBarButton.h"
#include "platform/desktop/StatusItemPlacement.h"

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QRect>

#include <memory>
#include <optional>
#include <vector>

class QMenu;

namespace velvane::platform {

class StatusItem;

// What puts a status item on screen (the desktop's tray) or records what it shows (tests).
class StatusItemPresenter {
public:
    virtual ~StatusItemPresenter() = default;
    // The item looks different now. Called on a later turn of the main run loop, once for all
    // the changes made before it.
    virtual void present(const StatusItem& item) = 0;
    // Where `item` is on screen now; none when the desktop does not tell. By default, from the
    // item's screen frame on the screen around it.
    virtual std::optional<StatusItemPlacement> placement(const StatusItem& item) const;
};

// Something shown from a status item that a press on the item reaches before its button does
// (an open popover hanging from it).
class StatusItemPressObserver {
public:
    virtual ~StatusItemPressObserver() = default;
    // Returns whether it took the press, which then goes no further.
    virtual bool statusItemPressed() = 0;
    // The item is going away: the observer forgets it.
    virtual void statusItemWillGoAway() = 0;
};

// One item in the system status bar: a button of the bar's thickness and of the item's length.
class StatusItem {
public:
    // A length that makes the item as long as the bar is thick.
    static constexpr double squareLength = -2;

    StatusItem(double length, double thickness, bool hasButton);
    StatusItem(const StatusItem&) = delete;
    StatusItem& operator=(const StatusItem&) = delete;
    ~StatusItem();

    double length() const { return length_; }
    void setLength(double length);
    // The length in points that the item asks of the bar.
    double wantedLength() const;
    // The length in points that the item takes in the bar: the wanted one, or less when the bar
    // gives less (a tray that keeps its slots square).
    double resolvedLength() const;
    // What the bar gives when it gives less than the item wants; none: all it wants.
    std::optional<double> grantedLength() const { return grantedLength_; }
    void setGrantedLength(std::optional<double> length);

    double thickness() const { return thickness_; }
    // The bar's thickness, as the desktop gives it.
    void setThickness(double thickness);

    // The appearance of the bar the item sits in, which its button is drawn in; the application's
    // until the desktop tells it.
    Appearance appearance() const { return appearance_.value_or(applicationAppearance()); }
    void setAppearance(Appearance appearance);

    // Where the item is on the screen, in the screen's pixels: the tray's slot where the tray
    // tells it; on a host that tells only where it was pressed, a one-pixel rectangle at the
    // place of the last press. None until known.
    std::optional<QRect> screenFrame() const { return screenFrame_; }
    void setScreenFrame(std::optional<QRect> frame) { screenFrame_ = frame; }

    // The item's button; none when the bar gives the item none.
    StatusBarButton* button() const { return button_.get(); }

    // The menu a press opens instead of the button's action; none by default.
    QMenu* menu() const { return menu_; }
    void setMenu(QMenu* menu);

    void setPresenter(std::unique_ptr<StatusItemPresenter> presenter);

    // The button as drawn, `scale` pixels per point; a null image without a button.
    QImage render(double scale) const;
    // The same into `into`, whose pixels (and the painter Qt keeps for them) are used again when
    // their size and scale fit and no other image shares them.
    void render(QImage& into, double scale) const;
    // A press of the primary button at `point` (in the button's coordinates): goes to the view
    // under it that takes mouse events.
    void click(QPointF point);

    // Observers see each press first, the latest added first; each must be removed before it goes.
    void addPressObserver(StatusItemPressObserver* observer);
    void removePressObserver(StatusItemPressObserver* observer);

    // Where the item is on screen: where the desktop says it is now, else where it was last seen;
    // none when it was never seen.
    std::optional<StatusItemPlacement> placement();

    // Called by the button when something in it must be drawn again.
    void buttonNeedsDisplay() { scheduleDisplay(); }

private:
    void layoutButton();
    void scheduleDisplay();

    double length_;
    double thickness_;
    std::optional<double> grantedLength_;
    std::optional<QRect> screenFrame_;
    std::optional<Appearance> appearance_;
    std::shared_ptr<StatusBarButton> button_;
    QMenu* menu_ = nullptr;
    std::unique_ptr<StatusItemPresenter> presenter_;
    std::vector<StatusItemPressObserver*> pressObservers_;
    std::optional<StatusItemPlacement> lastPlacement_;
    // Lifetime guard of the queued display: a display queued for a deleted item never runs.
    QObject displayContext_;
    bool displayPending_ = false;
};

// The system status bar: where the application's status items live.
class StatusBar {
public:
    virtual ~StatusBar() = default;
    // A new item at the end of the bar, shown until the returned object is dropped.
    virtual std::shared_ptr<StatusItem> statusItemWithLength(double length) = 0;
    virtual double thickness() const = 0;
};

}  // namespace velvane::platform
