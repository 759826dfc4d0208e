#include "platform/desktop/QtPopover.h"

#include "platform/desktop/ColorSchemePortal.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <functional>
#include <memory>

namespace velvane::platform {

// The window: why these flags and grabs.
//
// A popover must sit exactly under the status item, above every other window, without a taskbar
// entry, and a transient one must see a click anywhere outside it. Tried on Xvfb without a window
// manager and under openbox, a frameless tool window that the window manager manages
// (Qt::Tool | FramelessWindowHint | WindowStaysOnTopHint) was listed in _NET_CLIENT_LIST under
// openbox, so taskbars would show it and the window manager could place it by its own rules; and
// on neither desktop can it see a click on another window. Qt::Popup closes itself on an outside
// click before anyone can refuse, which a pinned dashboard must, and changing the window type of a
// shown window makes a new window.
//
// So the window bypasses the window manager (override-redirect): it lands exactly where it is put
// with and without one, is never listed as a client, and stayed above openbox's windows after
// another window was clicked and raised. The keyboard focus is given to it directly (Qt sets the
// input focus itself for such windows), so Escape reaches it with and without a window manager.
// While it is transient it grabs the pointer and the keyboard: every press then comes to it, with
// its place on the screen, also a press on the status item, which is taken and closes it, so the
// item never sees that press and cannot open the popover again at once. Semitransient and
// application-defined popovers grab nothing: the desktop stays usable around them, and a press on
// the status item reaches them through the item first.
namespace {

// A frame in whole pixels: the place rounded, the size kept (a popover centred on an item of odd
// width stands half a pixel off, and must not grow a pixel for it).
QRect wholePixels(const QRectF& frame) { return {frame.topLeft().toPoint(), frame.size().toSize()}; }

constexpr Qt::WindowFlags popoverWindowFlags =
    Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint;

// How long the window keeps asking for its grabs while the server is not ready for them (a window
// that is not yet viewable cannot be given a grab).
constexpr int grabAttempts = 25;
constexpr int grabRetryMilliseconds = 20;

// The scroll bar of a content taller than the window: thin, over the content's trailing edge
// (the window keeps its width), a rounded grey handle with no arrows.
constexpr int scrollBarWidth = 6;
constexpr int scrollStep = 20;   // points per line of a wheel's turn
const char* const scrollBarStyle =
    "QScrollBar:vertical { width: 6px; background: transparent; margin: 2px 0; }"
    "QScrollBar::handle:vertical { background: rgba(128, 128, 128, 150); border-radius: 3px; min-height: 32px; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }";

QRectF visibleFrameOf(const QScreen* screen) { return screen ? QRectF(screen->availableGeometry()) : QRectF(); }

}  // namespace

// The window's own background in each appearance, under content drawn without one.
const QColor lightBackground(236, 236, 236);
const QColor darkBackground(40, 40, 42);

QtPopoverWindow::QtPopoverWindow(QtPopover& popover)
    : QWidget(nullptr, popoverWindowFlags), popover_(popover), scrollBar_(new QScrollBar(Qt::Vertical, this)) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    scrollBar_->setStyleSheet(QString::fromLatin1(scrollBarStyle));
    scrollBar_->setSingleStep(scrollStep);
    scrollBar_->hide();
    connect(scrollBar_, &QScrollBar::valueChanged, this, [this](int offset) {
        if (content_) content_->move(0, -offset);
    });
    setAttribute(Qt::WA_OpaquePaintEvent);
    setWindowTitle(QStringLiteral("Velvane"));
    // A scheme the desktop publishes is drawn at once: the background here, and the content as
    // for a change of the palette, which the content follows.
    connect(&ColorSchemePortal::shared(), &ColorSchemePortal::changed, this, [this] {
        update();
        if (content_) {
            QEvent changed(QEvent::ApplicationPaletteChange);
            QCoreApplication::sendEvent(content_, &changed);
        }
    });
}

void QtPopoverWindow::paintEvent(QPaintEvent* event) {
    (void)event;
    QPainter painter(this);
    painter.fillRect(rect(), applicationAppearance() == Appearance::dark ? darkBackground : lightBackground);
}

void QtPopoverWindow::setFrame(const QRectF& frame, bool display) {
    setGeometry(wholePixels(frame));
    if (display) repaint();
}

std::optional<QRectF> QtPopoverWindow::screenVisibleFrame() const {
    const QScreen* on = screen();
    if (!on) return std::nullopt;
    return visibleFrameOf(on);
}

void QtPopoverWindow::makeKeyWindow() {
    raise();
    activateWindow();
}

void QtPopoverWindow::hold(QWidget* content) {
    if (content_) content_->removeEventFilter(this);
    content_ = content;
    if (!content_) return;
    content_->setParent(this);
    content_->move(0, 0);
    content_->installEventFilter(this);
    scrollBar_->setValue(0);
    resize(popoverWindowSize(content_->size(), visibleFrameOf(screen())).toSize());
    content_->show();
    fitScrolling();
}

int QtPopoverWindow::scrollOffset() const { return scrollBar_->value(); }

void QtPopoverWindow::scrollToTop() { scrollBar_->setValue(0); }

void QtPopoverWindow::fitScrolling() {
    const int overflow = content_ ? std::max(0, content_->height() - height()) : 0;
    scrollBar_->setRange(0, overflow);   // keeps the offset inside, moving the content with it
    scrollBar_->setPageStep(height());
    scrollBar_->setGeometry(width() - scrollBarWidth, 0, scrollBarWidth, height());
    scrollBar_->setVisible(overflow > 0);
    scrollBar_->raise();
    if (content_) content_->move(0, -scrollBar_->value());
}

void QtPopoverWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitScrolling();
}


void QtPopoverWindow::setGrabbing(bool grabbing) {
    grabbing_ = grabbing;
    if (grabbing_) {
        takeGrabs();
    } else if (QWindow* handle = windowHandle()) {
        handle->setMouseGrabEnabled(false);
        handle->setKeyboardGrabEnabled(false);
    }
}

void QtPopoverWindow::takeGrabs() {
    auto attempt = std::make_shared<int>(0);
    auto tryGrab = std::make_shared<std::function<void()>>();
    *tryGrab = [this, attempt, tryGrab] {
        if (!grabbing_ || !isVisible()) return;
        QWindow* handle = windowHandle();
        const bool pointer = handle && handle->setMouseGrabEnabled(true);
        const bool keyboard = handle && handle->setKeyboardGrabEnabled(true);
        if ((!pointer || !keyboard) && ++*attempt < grabAttempts) {
            QTimer::singleShot(grabRetryMilliseconds, this, [tryGrab] { (*tryGrab)(); });
        } else {
            *tryGrab = nullptr;   // ends the cycle of the shared pointers
        }
    };
    (*tryGrab)();
}

bool QtPopoverWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == content_ && event->type() == QEvent::Wheel && scrollBar_->maximum() > 0) {
        // The wheel anywhere over a content that overflows scrolls it, as over its bar.
        QCoreApplication::sendEvent(scrollBar_, event);
        return true;
    }
    if (watched == content_ && event->type() == QEvent::Resize) {
        // Taller or shorter content keeps the edge the popover hangs from where it is, and the
        // window no taller than the screen allows.
        QRect frame = geometry();
        const int bottom = frame.bottom();
        frame.setSize(popoverWindowSize(content_->size(), visibleFrameOf(screen())).toSize());
        if (popover_.hangingEdge() == PanelEdge::bottom) frame.moveBottom(bottom);
        setGeometry(frame);
        fitScrolling();
    }
    return QWidget::eventFilter(watched, event);
}

void QtPopoverWindow::mousePressEvent(QMouseEvent* event) {
    // Under the grab, presses outside the window arrive here too, outside its rectangle.
    if (!rect().contains(event->position().toPoint())) {
        event->accept();
        popover_.clickedOutside();
        return;
    }
    QWidget::mousePressEvent(event);
}

void QtPopoverWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        popover_.escapePressed();
        return;
    }
    QWidget::keyPressEvent(event);
}

QtPopover::QtPopover(DispatchQueue& mainQueue) : Popover(mainQueue), window_(new QtPopoverWindow(*this)) {}

QtPopover::~QtPopover() {
    // The content belongs to the popover, not to the window it sits in.
    if (QWidget* content = contentView()) content->setParent(nullptr);
    delete window_;
}

void QtPopover::showWindow(const QRectF& frame) {
    window_->setGeometry(wholePixels(frame));
    if (!window_->isVisible()) {
        window_->scrollToTop();
        window_->show();
    }
    window_->raise();
    window_->setGrabbing(behavior() == PopoverBehavior::transient);
}

void QtPopover::hideWindow() {
    window_->setGrabbing(false);
    window_->hide();
}

QRectF QtPopover::primaryVisibleFrame() const { return visibleFrameOf(QGuiApplication::primaryScreen()); }

QRectF QtPopover::visibleFrameAt(QPointF point) const {
    const QScreen* screen = QGuiApplication::screenAt(point.toPoint());
    return screen ? visibleFrameOf(screen) : primaryVisibleFrame();
}

void QtPopover::behaviorChanged() {
    if (isShown()) window_->setGrabbing(behavior() == PopoverBehavior::transient);
}

void QtPopover::contentChanged() { window_->hold(contentView()); }

std::shared_ptr<Popover> QtPopoverFactory::makePopover() {
    return std::make_shared<QtPopover>(MainQueue::shared());
}

}  // namespace velvane::platform
