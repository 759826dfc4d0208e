#include "platform/desktop/QtStatusBar.h"

#include "platform/desktop/ColorSchemePortal.h"
#include "platform/desktop/PanelAppearance.h"
#include "platform/desktop/PictureIcon.h"
#include "platform/desktop/StatusNotifierItem.h"
#include "platform/desktop/X11SystemTray.h"
#include "platform/desktop/XEmbedWindowPainter.h"

#include <QApplication>
#include <QCursor>
#include <QDBusConnectionInterface>
#include <QEvent>
#include <QPainter>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace velvane::platform {
namespace {

using namespace std::chrono_literals;

bool watcherRuns(const QDBusConnection& bus) {
    return bus.isConnected() && bus.interface() &&
           bus.interface()->isServiceRegistered(QString::fromLatin1(StatusNotifierItem::watcherService));
}

// The item as Qt's tray icon in an XEmbed tray: the icon's window (Qt's, made anew at each
// docking) asks the tray for the item's length at the tray's height, and the item is drawn for
// the slot the tray gives: wide where the tray honours the length, square where it keeps its
// slots square.
class XEmbedIcon final : public QObject {
public:
    explicit XEmbedIcon(StatusItem& item) : item_(item) {
        tray_.setToolTip(QStringLiteral("Velvane"));
        connect(&tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // Without a menu a press goes to the button; the second press of a double click
            // arrives as the double click itself.
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                if (const auto docked = geometry()) item_.setScreenFrame(docked);
                item_.click(pressPoint());
            }
        });
        if (X11SystemTray* x11 = X11SystemTray::instance()) {
            // A tray that restarts docks the icon in a new window: its length, height and colours
            // are given to that one. Qt docks it once it has seen the same announcement.
            connect(x11, &X11SystemTray::managerChanged, this, [this] { followNewDocking(); });
            connect(x11, &X11SystemTray::colorsChanged, this, [this] { judgeAppearance(); });
            // The slot was resized or moved, or the panel around it drawn anew.
            connect(x11, &X11SystemTray::iconSurroundingsChanged, this, [this] {
                if (!slot_) return;
                followSlot();
                requestSlotSize();
                judgeAppearance();
            });
        }
        // Some panels change what they draw without telling (Xfce's switch between its dark and
        // light styles): looked at now and then, one small image of the panel each time.
        appearanceWatch_.setInterval(10s);
        connect(&appearanceWatch_, &QTimer::timeout, this, [this] { judgeAppearance(); });
        appearanceWatch_.start();
    }

    ~XEmbedIcon() override {
        // Qt's icon window goes with the tray icon, after the members the filter reads.
        if (slot_) slot_->removeEventFilter(this);
        if (slotHandle_) slotHandle_->removeEventFilter(this);
        item_.setGrantedLength(std::nullopt);
    }

    void present(const StatusItem& item) {
        const double scale = slot_ ? slot_->devicePixelRatioF() : qApp->devicePixelRatio();
        // The tray is told only of a new picture. It keeps one icon, whose picture changes in
        // place. The item is drawn into the one of two pictures that the icon does not show, so
        // it is never copied.
        QImage& next = pictures_[nextPicture_];
        item.render(next, scale);
        if (icon_.setPicture(next)) {
            nextPicture_ = 1 - nextPicture_;
            // Once Qt has the icon, a new picture goes straight to the docked window.
            if (!qtHasIcon_ || !paintSlot()) {
                tray_.setIcon(icon_.icon());
                qtHasIcon_ = true;
            }
        }
        tray_.setToolTip(item.button() && !item.button()->toolTip().isEmpty() ? item.button()->toolTip()
                                                                              : QStringLiteral("Velvane"));
        tray_.setContextMenu(item.menu());
        if (!tray_.isVisible()) tray_.show();
        adoptSlot();
        // The length wanted can change with the figures; the slot's height is known from the
        // X server's events, not asked for here.
        if (slot_) requestSlotSize();
    }

    // Looks at the panel again: its colours, what it draws around the icon, the desktop's scheme.
    void judgeAppearance() {
        if (!slot_ || !slot_->isVisible()) return;
        item_.setAppearance(currentPanelAppearance(static_cast<std::uint32_t>(slot_->internalWinId())));
    }

    // Where the tray shows the icon; none until it is docked. Asked of the X server each time
    // (the icon sits in the tray's windows), so only when a popover is placed or a press came.
    std::optional<QRect> geometry() const {
        const QRect geometry = tray_.geometry();
        return geometry.isValid() && !geometry.isEmpty() ? std::optional(geometry) : std::nullopt;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // What Qt shows at an expose is what it drew last, which a picture painted straight to
        // the window since then has replaced: Qt draws it anew instead.
        if (watched == slotHandle_ && event->type() == QEvent::Expose && slot_) slot_->update();
        if (watched != slot_) return QObject::eventFilter(watched, event);
        // The tray settles the slot's size after the window shows: the X server tells of it.
        if (event->type() == QEvent::Show) judgeAppearance();
        if (event->type() == QEvent::Resize && slot_->height() > 0) {
            // Drawn for the new size before the window paints, which would otherwise show the
            // old picture squeezed for a moment.
            followSlot();
            item_.setThickness(slot_->height());
            present(item_);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    // Qt's icon window: made at each docking; the newest of this process's (it has one tray
    // icon).
    void adoptSlot() {
        QWidget* found = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() == QLatin1String("QSystemTrayIconSys")) found = widget;
        }
        if (!found || (found == slot_ && found->internalWinId() == slotWindow_)) return;
        slot_ = found;
        slotWindow_ = found->internalWinId();
        slot_->installEventFilter(this);
        if (slotHandle_) slotHandle_->removeEventFilter(this);
        slotHandle_ = found->windowHandle();
        if (slotHandle_) slotHandle_->installEventFilter(this);
        judgeAppearance();
        if (slot_->height() > 0) item_.setThickness(slot_->height());
        requestSlotSize();
        followSlot();
    }

    // After a new tray took over, Qt docks the icon anew shortly.
    void followNewDocking() {
        for (const auto delay : {0ms, 250ms, 1000ms, 3000ms}) {
            QTimer::singleShot(delay, this, [this] {
                adoptSlot();
                followSlot();
                judgeAppearance();
            });
        }
    }

    // Asks for the item's length at the slot's own height, so that a tray reading the request as
    // a proportion (width to height) scales it to the same slot; the height stays the tray's.
    void requestSlotSize() {
        X11SystemTray* x11 = X11SystemTray::instance();
        if (!x11) return;
        const auto window = static_cast<std::uint32_t>(slot_->internalWinId());
        const QSize slot = x11->iconSize(window).value_or(slot_->size());
        const QSize wanted(std::max(1, static_cast<int>(std::ceil(item_.wantedLength()))), std::max(1, slot.height()));
        if (wanted == requested_ && window == requestedWindow_) return;
        requested_ = wanted;
        requestedWindow_ = window;
        x11->requestSize(window, wanted);
    }

    // A tray that keeps its slots square gives less than asked: the item is drawn for the slot.
    void followSlot() {
        if (!slot_) return;
        X11SystemTray* x11 = X11SystemTray::instance();
        const auto size = x11 ? x11->iconSize(static_cast<std::uint32_t>(slot_->internalWinId())) : std::nullopt;
        const QSize slot = size.value_or(slot_->size());
        if (slot.isEmpty()) return;
        const bool refused = slot.width() < std::ceil(item_.wantedLength()) && slot.width() <= slot.height() + 2;
        item_.setGrantedLength(refused ? std::optional<double>(slot.width()) : std::nullopt);
    }

    // Paints the icon's current picture into the docked window as Qt's icon window paints it (the
    // icon drawn in the window's size), without Qt. False when the window cannot be painted so.
    bool paintSlot() {
        if (!slot_ || !slot_->isVisible() || !slotHandle_ || !slotHandle_->isExposed()) return false;
        const auto window = static_cast<std::uint32_t>(slot_->internalWinId());
        const qreal scale = slot_->devicePixelRatioF();
        X11SystemTray* x11 = X11SystemTray::instance();
        const QSize points = slot_->size();
        const QSize pixels = (x11 ? x11->iconSize(window) : std::nullopt).value_or((QSizeF(points) * scale).toSize());
        if (pixels.isEmpty()) return false;
        if (slotPicture_.size() != pixels) slotPicture_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        slotPicture_.setDevicePixelRatio(scale);
        slotPicture_.fill(Qt::transparent);
        {
            QPainter painter(&slotPicture_);
            icon_.icon().paint(&painter, QRect(QPoint(), (QSizeF(pixels) / scale).toSize()));
        }
        return windowPainter_.paint(window, slotPicture_);
    }

    // Where the pointer pressed, in the button's coordinates; the middle when the tray does not
    // tell where its icon is.
    QPointF pressPoint() const {
        const QPointF middle(item_.resolvedLength() / 2, item_.thickness() / 2);
        const auto icon = geometry();
        if (!icon) return middle;
        const QPointF inIcon = QCursor::pos() - icon->topLeft();
        if (!QRectF(QPointF(), icon->size()).contains(inIcon)) return middle;
        return {inIcon.x() * item_.resolvedLength() / icon->width(), inIcon.y() * item_.thickness() / icon->height()};
    }

    StatusItem& item_;
    QSystemTrayIcon tray_;
    QPointer<QWidget> slot_;
    QPointer<QWindow> slotHandle_;
    WId slotWindow_ = 0;
    QSize requested_;
    std::uint32_t requestedWindow_ = 0;
    PictureIcon icon_;
    QImage pictures_[2];
    int nextPicture_ = 0;
    bool qtHasIcon_ = false;
    XEmbedWindowPainter windowPainter_;
    // The docked window's pixels, as sent to it.
    QImage slotPicture_;
    QTimer appearanceWatch_;
};

// The item in a StatusNotifierItem host: a square picture at two sizes, the figures as a label
// and a tool tip.
class NotifierIcon final {
public:
    // The picture's sizes in pixels: the common panel icon size and twice it.
    static constexpr int pictureSize = 22;

    NotifierIcon(StatusItem& item, StatusNotifierItem& notifier) : item_(item), notifier_(notifier) {}
    ~NotifierIcon() { item_.setGrantedLength(std::nullopt); }

    void present(const StatusItem& item) {
        if (item_.thickness() != pictureSize || item_.grantedLength() != pictureSize) {
            // Laid out for the square now; drawn when the item asks again.
            item_.setThickness(pictureSize);
            item_.setGrantedLength(pictureSize);
            return;
        }
        StatusNotifierContent content;
        content.pictures = {item.render(1), item.render(2)};
        content.toolTipTitle = QStringLiteral("Velvane");
        if (StatusBarButton* button = item.button()) {
            content.label = button->title();
            content.toolTipDescription = button->toolTip();
        }
        notifier_.setContent(std::move(content));
    }

private:
    StatusItem& item_;
    StatusNotifierItem& notifier_;
};

// Shows one status item in the desktop's tray: as a StatusNotifierItem while a host shows those,
// else as an XEmbed tray icon; it moves between the two as hosts come and go.
class TrayPresenter final : public QObject, public StatusItemPresenter {
public:
    explicit TrayPresenter(StatusItem& item) : item_(item) {
        const QDBusConnection bus = QDBusConnection::sessionBus();
        if (bus.isConnected()) {
            notifier_ = std::make_unique<StatusNotifierItem>(bus, QStringLiteral("velvane"), QStringLiteral("Velvane"),
                                                             [this](QPoint place) { activated(place); });
            connect(notifier_.get(), &StatusNotifierItem::shownChanged, this, [this] { choosePath(); });
            connect(notifier_.get(), &StatusNotifierItem::answered, this, [this] {
                awaitingWatcher_ = false;
                choosePath();
            });
        }
        // While a watcher answers the registration, nothing is shown (rather than an XEmbed icon
        // for a moment); a watcher that never answers counts as none.
        awaitingWatcher_ = watcherRuns(bus);
        if (awaitingWatcher_) {
            QTimer::singleShot(3s, this, [this] {
                awaitingWatcher_ = false;
                choosePath();
            });
        }
        if (X11SystemTray* x11 = X11SystemTray::instance()) {
            connect(x11, &X11SystemTray::colorsChanged, this, [this] { followPanel(); });
        }
        connect(&ColorSchemePortal::shared(), &ColorSchemePortal::changed, this, [this] { followPanel(); });
        qApp->installEventFilter(this);
    }

    void present(const StatusItem& item) override {
        if (notifierIcon_) {
            notifierIcon_->present(item);
        } else if (xembedIcon_) {
            xembedIcon_->present(item);
        } else if (!awaitingWatcher_) {
            choosePath();
        }
    }

    std::optional<StatusItemPlacement> placement(const StatusItem& item) const override {
        // Where the docked icon is now, for a popover under it.
        if (xembedIcon_) {
            if (const auto docked = xembedIcon_->geometry()) item_.setScreenFrame(docked);
        }
        return StatusItemPresenter::placement(item);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The desktop's theme or palette changed: the panel may have too.
        if (watched == qApp &&
            (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange)) {
            followPanel();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void choosePath() {
        if (notifier_ && notifier_->isShown()) {
            awaitingWatcher_ = false;
            if (notifierIcon_) return;
            xembedIcon_.reset();
            notifierIcon_ = std::make_unique<NotifierIcon>(item_, *notifier_);
            followPanel();
        } else if (!awaitingWatcher_) {
            if (xembedIcon_) return;
            notifierIcon_.reset();
            xembedIcon_ = std::make_unique<XEmbedIcon>(item_);
        }
        item_.buttonNeedsDisplay();
    }

    // The XEmbed icon judges its panel from the panel's pixels too.
    void followPanel() {
        if (xembedIcon_) {
            xembedIcon_->judgeAppearance();
        } else {
            item_.setAppearance(currentPanelAppearance());
        }
    }

    void activated(QPoint place) {
        item_.setScreenFrame(QRect(place, QSize(1, 1)));
        item_.click(QPointF(item_.resolvedLength() / 2, item_.thickness() / 2));
    }

    StatusItem& item_;
    std::unique_ptr<StatusNotifierItem> notifier_;
    std::unique_ptr<NotifierIcon> notifierIcon_;
    std::unique_ptr<XEmbedIcon> xembedIcon_;
    bool awaitingWatcher_ = false;
};

}  // namespace

std::shared_ptr<StatusItem> QtStatusBar::statusItemWithLength(double length) {
    auto item = std::make_shared<StatusItem>(length, thickness(), true);
    item->setAppearance(currentPanelAppearance());
    item->setPresenter(std::make_unique<TrayPresenter>(*item));
    return item;
}

bool QtStatusBar::isAvailable() {
    if (watcherRuns(QDBusConnection::sessionBus())) return true;
    X11SystemTray* x11 = X11SystemTray::instance();
    return x11 ? x11->lookForManager() != 0 : QSystemTrayIcon::isSystemTrayAvailable();
}

}  // namespace velvane::platform
