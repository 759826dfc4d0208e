#pragma once

#include "platform/desktop/Appearance.h"

#include <QColor>
#include <QObject>
#include <QRect>
#include <QSocketNotifier>

#include <cstdint>
#include <optional>
#include <vector>

namespace velvane::platform {

// The XEmbed system tray of the default screen, watched on an X connection of its own: which
// window manages it, the colours it publishes for its icons, and what the panel draws around a
// place on the screen. It follows the tray as trays come and go (each new one announces itself
// with a MANAGER message on the root window) and as a tray changes its colours.
//
// The docked icon's window is followed by the X server's events (its and its holders' configure,
// reparent, map and expose), so that its size and its place in the panel are known without asking
// the server each time they are wanted.
class X11SystemTray final : public QObject {
    Q_OBJECT

public:
    // The one tracker of this process; none when the application does not run on X11.
    static X11SystemTray* instance();

    // The window that holds the tray's selection now; 0 without a tray.
    std::uint32_t managerWindow() const { return manager_; }
    // The tray's foreground for its icons (`_NET_SYSTEM_TRAY_COLORS`); none when it publishes none.
    std::optional<QColor> foreground() const { return foreground_; }
    // Looks for a tray again (a tray that started while nothing ran the event loop); returns
    // the window that manages it, 0 without one.
    std::uint32_t lookForManager();
    // Asks the tray holding the icon window `window` for `size`: the window's size hints (its
    // minimum and base size; no proportion a tray could scale up) and a resize. Qt's own widget is
    // left alone, so that it keeps the size the tray gives rather than the size asked.
    void requestSize(std::uint32_t window, QSize size);
    // The size of the docked icon window `icon` on the screen as the X server has it now (Qt's
    // widgets learn of a tray's changes later, and not of a refused request); none when it cannot
    // be read. Asked of the server once per docking, then kept up to date from its events.
    std::optional<QSize> iconSize(std::uint32_t icon);
    // The mean lightness (0 to 1) of what the panel draws around the docked icon window `icon`:
    // the pixels of the tray or panel window beside it. None when nothing can be read. One image
    // request while the icon's place is unchanged.
    std::optional<double> lightnessAround(std::uint32_t icon);

    ~X11SystemTray() override;

signals:
    // A tray took the selection (a tray that started or restarted) or the tray went.
    void managerChanged();
    // The tray published other colours.
    void colorsChanged();
    // The followed icon window or a window holding it was resized, moved, reparented, mapped or
    // exposed: its size, or what the panel draws around it, may have changed.
    void iconSurroundingsChanged();

private:
    explicit X11SystemTray(void* connection);
    void handleEvents();
    void handleEvent(const void* event);
    void followManager();
    // A tray came or went: followed, and said.
    void followNewManager();
    void emitChanges(const std::optional<QColor>& colorsBefore);
    void readColors();
    // Starts following `icon` (a new docking), forgetting the one followed before.
    void followIcon(std::uint32_t icon);
    // Where the followed icon sits in the first window around it that is larger: the tray or panel
    // window that draws beside it. False when the windows cannot be read.
    bool learnIconPlace();
    // Whether `window` is the followed icon or one of the windows holding it.
    bool holdsIcon(std::uint32_t window) const;
    // A followed window changed: its place is learnt again, and the change told.
    void iconMayHaveMoved();
    void handleQueuedEventsLater();

    void* connection_;
    QSocketNotifier events_;
    std::uint32_t root_ = 0;
    std::uint32_t selectionAtom_ = 0;
    std::uint32_t managerAtom_ = 0;
    std::uint32_t colorsAtom_ = 0;
    std::uint32_t manager_ = 0;
    std::optional<QColor> foreground_;

    // The followed icon window, the windows from it up to the one around it, and what is known of
    // them; `placeKnown_` is dropped by any event that may have moved them.
    std::uint32_t icon_ = 0;
    std::optional<QSize> iconSize_;
    std::vector<std::uint32_t> holders_;
    std::uint32_t around_ = 0;
    QSize aroundSize_;
    QRect place_;
    bool placeKnown_ = false;
    bool surroundingsChanged_ = false;
};

}  // namespace velvane::platform
