#include "platform/desktop/QtStatusBar.h"

#include "platform/desktop/PanelAppearance.h"
#include "platform/desktop/PictureIcon.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QPointer>
#include <QSystemTrayIcon>
#include <QWidget>

#include <cmath>
#include <set>

namespace velvane::platform {
namespace {

// Shows one status item as a tray icon, redrawn at each display of the item.
class TrayPresenter final : public QObject, public StatusItemPresenter {
public:
    explicit TrayPresenter(StatusItem& item) : item_(item) {
        tray_.setToolTip(QStringLiteral("Velvane"));
        connect(&tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // Without a menu a press goes to the button; the second press of a double click
            // arrives as the double click itself.
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
                item_.click(pressPoint());
            }
        });
    }

    void present(const StatusItem& item) override {
        const double scale = slot_ ? slot_->devicePixelRatioF() : qApp->devicePixelRatio();
        // The figures are drawn every second but often look the same: the tray is told only of
        // a new picture. It keeps one icon, whose picture changes in place. The item is drawn
        // into the one of two pictures that the icon does not show, so it is never copied.
        QImage& next = pictures_[nextPicture_];
        item.render(next, scale);
        if (icon_.setPicture(next)) {
            tray_.setIcon(icon_.icon());
            nextPicture_ = 1 - nextPicture_;
        }
        tray_.setContextMenu(item.menu());
        if (!tray_.isVisible()) show();
        if (slot_) requestSlotLength(item.resolvedLength());
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // The window is shown at each docking, also into a tray that took the place of another.
        if (watched == slot_ && event->type() == QEvent::Show) item_.setAppearance(currentPanelAppearance());
        if (watched == slot_ && event->type() == QEvent::Resize && slot_->height() > 0) {
            // Drawn for the new size before the window paints, which would otherwise show the
            // old picture squeezed for a moment.
            item_.setThickness(slot_->height());
            present(item_);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    void show() {
        // On an XEmbed tray Qt puts the icon in a window of its own, made by show(); that window
        // is how the item asks the tray for its length and learns the bar's height.
        const QWidgetList before = QApplication::topLevelWidgets();
        const std::set<QWidget*> existing(before.begin(), before.end());
        tray_.show();
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!existing.contains(widget) && widget->objectName() == QLatin1String("QSystemTrayIconSys")) {
                slot_ = widget;
                slot_->installEventFilter(this);
            }
        }
    }

    // Asks for the width only: the height is the tray's. (Qt gives the icon's window a minimum
    // height of its own, which would make a request of ours fight the tray's height.)
    void requestSlotLength(double length) {
        const int width = std::max(1, static_cast<int>(std::ceil(length)));
        if (slot_->minimumSize() == QSize(width, 1) && slot_->width() == width) return;
        slot_->setMinimumSize(width, 1);
        slot_->resize(width, slot_->height());
    }

    // Where the pointer pressed, in the button's coordinates; the middle when the tray does not
    // tell where its icon is.
    QPointF pressPoint() const {
        const QRect icon = tray_.geometry();
        const QPointF middle(item_.resolvedLength() / 2, item_.thickness() / 2);
        if (!icon.isValid() || icon.isEmpty()) return middle;
        const QPointF inIcon = QCursor::pos() - icon.topLeft();
        if (!QRectF(QPointF(), icon.size()).contains(inIcon)) return middle;
        return {inIcon.x() * item_.resolvedLength() / icon.width(), inIcon.y() * item_.thickness() / icon.height()};
    }

    StatusItem& item_;
    QSystemTrayIcon tray_;
    QPointer<QWidget> slot_;
    PictureIcon icon_;
    QImage pictures_[2];
    int nextPicture_ = 0;
};

}  // namespace

std::shared_ptr<StatusItem> QtStatusBar::statusItemWithLength(double length) {
    auto item = std::make_shared<StatusItem>(length, thickness(), true);
    item->setAppearance(currentPanelAppearance());
    item->setPresenter(std::make_unique<TrayPresenter>(*item));
    return item;
}

bool QtStatusBar::isAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

}  // namespace velvane::platform
