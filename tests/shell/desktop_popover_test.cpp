/*
 * Checks where a popover opens from a status item, when it closes and what its window does with
 * content of different sizes. Pure placement functions come first, with rectangles worked out by
 * hand. The in-memory popover follows, with its gestures simulated and its close notices held on a
 * queue until the test drains it. The Qt popover comes last, with real widgets and input events
 * sent to its window. In the last two groups a status bar record supplies the item's place, and
 * the popover reads it when shown.
 */
#include "platform/desktop/Desktop.h"
#include "platform/desktop/QtPopover.h"
#include "ui/HostingView.h"
#include "ui/UI.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QPalette>
#include <QMouseEvent>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <string>
#include <vector>

namespace velvane::platform {
namespace {

TEST(StatusItemPlacementTest, WhereTheItemIsTakenToBe) {
    const QRectF screen(0, 0, 1280, 800);
    struct Case {
        const char* what;
        StatusItemPlacement placement;
        StatusItemPlacement expected;
    };
    // A docked icon keeps its frame, and the nearer screen edge is taken. A pointer is centred on
    // the item's width: 1000 less 27 gives 973. Inside a panel's strip, the space between screen
    // and visible frame, top and height come from the strip. Without a strip the item's height is
    // centred too, so 700 less 11 gives 689, and the half of the screen decides the edge. The
    // fallback ends at the right edge, 1280 less 54, with no height.
    const Case cases[] = {
        {"a docked icon near the top", placementFromGeometry(QRectF(1200, 2, 54, 24), screen),
         {QRectF(1200, 2, 54, 24), PanelEdge::top}},
        {"a docked icon near the bottom", placementFromGeometry(QRectF(1200, 776, 54, 24), screen),
         {QRectF(1200, 776, 54, 24), PanelEdge::bottom}},
        {"a pointer in a top panel's strip snaps to the strip",
         placementFromPointer(QPointF(1000, 10), QSizeF(54, 22), screen, QRectF(0, 28, 1280, 772)),
         {QRectF(973, 0, 54, 28), PanelEdge::top}},
        {"a pointer in a bottom panel's strip snaps to the strip",
         placementFromPointer(QPointF(600, 790), QSizeF(22, 22), screen, QRectF(0, 0, 1280, 768)),
         {QRectF(589, 768, 22, 32), PanelEdge::bottom}},
        {"a pointer with no strip, low on the screen",
         placementFromPointer(QPointF(600, 700), QSizeF(22, 22), screen, screen),
         {QRectF(589, 689, 22, 22), PanelEdge::bottom}},
        {"a pointer with no strip, high on the screen",
         placementFromPointer(QPointF(600, 12), QSizeF(22, 22), screen, screen),
         {QRectF(589, 1, 22, 22), PanelEdge::top}},
        {"never seen: the top right of the visible frame",
         fallbackPlacement(QSizeF(54, 22), QRectF(0, 28, 1280, 772)), {QRectF(1226, 28, 54, 0), PanelEdge::top}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.placement.frame, c.expected.frame) << c.what;
        EXPECT_EQ(c.placement.edge, c.expected.edge) << c.what;
    }
}

// Shows nothing; tells the item's place as the desktop's trays do, from its screen frame.
class PlainPresenter final : public StatusItemPresenter {
public:
    void present(const StatusItem& item) override { (void)item; }
};

TEST(StatusItemPlacementTest, TheTraysScreenFrameTellsWhereTheItemIs) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRectF whole(screen->geometry());
    const QRectF visible(screen->availableGeometry());
    StatusItem item(54, 22, true);
    // The item takes ownership of its presenter. Until a screen frame is set there is no placement
    // at all, not an empty rectangle.
    item.setPresenter(std::make_unique<PlainPresenter>());
    EXPECT_FALSE(item.placement()) << "never seen";

    // Resting on the bottom edge of the screen, which makes the bottom the nearer edge on a screen
    // of any usual height.
    item.setScreenFrame(QRect(100, int(whole.bottom()) - 22, 54, 22));
    EXPECT_EQ(item.placement(), placementFromGeometry(QRectF(100, whole.bottom() - 22, 54, 22), whole))
        << "a docked icon";
    EXPECT_EQ(item.placement()->edge, PanelEdge::bottom);

    // One pixel square tells a point but no size, so the rule for pointers applies, with the
    // item's own 54 by 22.
    item.setScreenFrame(QRect(300, 5, 1, 1));
    EXPECT_EQ(item.placement(), placementFromPointer(QPointF(300, 5), QSizeF(54, 22), whole, visible))
        << "a host that tells only where it was pressed";
}

TEST(StatusItemPlacementTest, APopoverHangsCentredFromTheEdgeFacingTheScreensInside) {
    // The item's centre is 1027, and half of 520 to the left of it is 767. From a top panel the
    // popover starts at the item's lower edge, 24; from a bottom one it ends at the item's upper
    // edge, 776 less 400.
    EXPECT_EQ(popoverFrame(QRectF(1000, 0, 54, 24), PanelEdge::top, QSizeF(520, 400)),
              QRectF(767, 24, 520, 400));
    EXPECT_EQ(popoverFrame(QRectF(1000, 776, 54, 24), PanelEdge::bottom, QSizeF(520, 400)),
              QRectF(767, 376, 520, 400));
}

TEST(StatusItemPlacementTest, APopoverWindowIsNoTallerThanTheVisibleFrameLessItsMargins) {
    // The margins take 16 in all, so 1056 allows 1040. That height itself still passes unchanged,
    // and 1111 is cut to it. An empty visible frame means no limit, not a height below zero.
    const QRectF visible(0, 24, 1440, 1056);
    EXPECT_EQ(popoverWindowSize(QSizeF(520, 600), visible), QSizeF(520, 600)) << "a short content";
    EXPECT_EQ(popoverWindowSize(QSizeF(520, 1040), visible), QSizeF(520, 1040)) << "exactly as tall as allowed";
    EXPECT_EQ(popoverWindowSize(QSizeF(520, 1111), visible), QSizeF(520, 1040)) << "a taller one, width kept";
    EXPECT_EQ(popoverWindowSize(QSizeF(520, 1111), QRectF()), QSizeF(520, 1111)) << "on no screen";
}

// A popover's delegate that records what it is told, and whether the popover was shown then.
class RecordingDelegate final : public PopoverDelegate {
public:
    void popoverWillShow(Popover& popover) override { calls.push_back(popover.isShown() ? "willShow shown" : "willShow"); }
    // Records the question even when the answer is no, so a refused close still leaves its trace
    // in the calls.
    bool popoverShouldClose(Popover& popover) override {
        calls.push_back(popover.isShown() ? "shouldClose shown" : "shouldClose");
        return allowClose;
    }
    void popoverDidClose(Popover& popover) override { calls.push_back(popover.isShown() ? "didClose shown" : "didClose"); }

    std::vector<std::string> calls;
    bool allowClose = true;
};

// A popover in memory hanging from one item, with a delegate that records calls and a button that
// counts its presses. Popover and factory share mainQueue, so the close notice waits there until a
// test drains it.
class PopoverStandInTest : public testing::Test {
protected:
    PopoverStandInTest() {
        item = statusBar.statusItemWithLength(54);
        // The record at the back belongs to the item just made. Its frame is centred on x 827, the
        // figure that later expectations start from.
        statusBar.records().back()->placement = StatusItemPlacement{QRectF(800, 0, 54, 22), PanelEdge::top};
        item->button()->setAction([this] { ++buttonPresses; });
        popover = std::static_pointer_cast<InMemoryPopover>(popovers.makePopover());
        popover->setDelegate(&delegate);
    }

    void show() { popover->showRelativeTo(item->button()->bounds(), *item->button()); }

    ManualQueue mainQueue;
    InMemoryStatusBar statusBar;
    // Takes the queue by reference, so the queue has to be declared above it.
    InMemoryPopoverFactory popovers{mainQueue};
    std::shared_ptr<StatusItem> item;
    std::shared_ptr<InMemoryPopover> popover;
    RecordingDelegate delegate;
    int buttonPresses = 0;
};

TEST_F(PopoverStandInTest, TheDelegateHearsOfTheShowFirstAndOfTheCloseOnALaterTurn) {
    show();
    EXPECT_TRUE(popover->isShown());
    popover->performClose();
    // Closed at once, though the delegate is told on a later turn; by then isShown() is already
    // false, hence "didClose" without "shown".
    EXPECT_FALSE(popover->isShown());
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"willShow", "shouldClose shown"}));
    mainQueue.drain();
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"willShow", "shouldClose shown", "didClose"}));

    show();
    show();   // shown already: it moves, and the delegate hears nothing new
    // Three calls from the first round and one willShow from the second. The repeated show adds no
    // call, yet it counts as a showing.
    EXPECT_EQ(delegate.calls.size(), 4u);
    EXPECT_EQ(popover->showings(), 3);
}

TEST_F(PopoverStandInTest, ARefusedCloseKeepsThePopoverAndAClosedOneIsNotClosedAgain) {
    show();
    delegate.allowClose = false;
    popover->performClose();
    EXPECT_TRUE(popover->isShown());
    mainQueue.drain();
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"willShow", "shouldClose shown"}));

    delegate.allowClose = true;
    popover->performClose();
    // The popover is closed by now though its notice is still queued, so this second call must not
    // queue another.
    popover->performClose();
    mainQueue.drain();
    EXPECT_EQ(delegate.calls.back(), "didClose");
    EXPECT_EQ(std::count(delegate.calls.begin(), delegate.calls.end(), "didClose"), 1);
}

TEST_F(PopoverStandInTest, APopoverThatGoesBeforeTheTurnIsToldNothing) {
    show();
    popover->performClose();
    popover.reset();
    // The queued block still runs, which is the one counted here, but it finds the popover gone.
    // It must not keep the popover alive, or didClose would arrive as a third call.
    EXPECT_EQ(mainQueue.drain(), 1u);
    EXPECT_EQ(delegate.calls.size(), 2u) << "no didClose";
}

TEST_F(PopoverStandInTest, EachBehaviourClosesOnItsOwnGestures) {
    struct Case {
        PopoverBehavior behavior;
        bool outsideClick, escape, itemPress;
        // Whether the press that closed it also reached the item's button.
        bool pressReachesButton;
    };
    // A transient popover closes on a press of its item and keeps that press from the button;
    // otherwise an action that toggles the popover would open it again at once. A semitransient
    // one ignores clicks outside, and a press on the item both closes it and goes through. The
    // last kind closes on none of these gestures and leaves closing to performClose().
    const Case cases[] = {
        {PopoverBehavior::transient, true, true, true, false},
        {PopoverBehavior::semitransient, false, true, true, true},
        {PopoverBehavior::applicationDefined, false, false, false, true},
    };
    for (const Case& c : cases) {
        popover->setBehavior(c.behavior);
        const auto name = std::to_string(int(c.behavior));
        show();
        popover->clickOutside();
        EXPECT_EQ(!popover->isShown(), c.outsideClick) << name;
        // Shown again before the next gesture, so that each one starts from an open popover. If
        // the last gesture left it open, this just places it anew.
        show();
        popover->pressEscape();
        EXPECT_EQ(!popover->isShown(), c.escape) << name;
        show();
        // The counter runs on across cases, so the difference is what matters.
        const int before = buttonPresses;
        item->click(QPointF(5, 5));
        EXPECT_EQ(!popover->isShown(), c.itemPress) << name;
        EXPECT_EQ(buttonPresses - before, c.pressReachesButton ? 1 : 0) << name;
        // The last behaviour leaves the popover open; closing it here gives the next step a clean
        // start.
        popover->performClose();
    }
    // Closed, nothing is in the way of the button.
    popover->setBehavior(PopoverBehavior::transient);
    const int before = buttonPresses;
    item->click(QPointF(5, 5));
    EXPECT_EQ(buttonPresses, before + 1);
}

TEST_F(PopoverStandInTest, ItTakesItsContentsSizeAndHangsUnderTheItemAsTheTrayShowsIt) {
    auto content = std::make_unique<QWidget>();
    content->resize(300, 200);
    popover->setContentView(std::move(content));
    // The size comes from the widget, so the content must be resized before it is handed over.
    EXPECT_EQ(popover->contentSize(), QSizeF(300, 200));
    show();
    // Centre 827 less half the width, starting at the item's lower edge, 22.
    EXPECT_EQ(popover->window()->frame(), QRectF(827 - 150, 22, 300, 200));

    // A tray that shows the item at twice its size: the rectangle grows with it.
    statusBar.records().back()->placement = StatusItemPlacement{QRectF(800, 0, 108, 44), PanelEdge::top};
    // The left half of the button. The tray shows 54 points as 108, so 27 by 22 becomes 54 by 44:
    // the centre stays at 827 while the lower edge moves to 44.
    popover->showRelativeTo(QRectF(0, 0, 27, 22), *item->button());
    EXPECT_EQ(popover->window()->frame(), QRectF(827 - 150, 44, 300, 200));

    // A tray that no longer tells: the last place seen.
    statusBar.records().back()->placement.reset();
    show();
    // Kept from the last showing is the frame from 800 to 908. The whole button is used this time,
    // so the centre is 854.
    EXPECT_EQ(popover->window()->frame().left(), 854 - 150);
}

TEST_F(PopoverStandInTest, AnItemNeverSeenOpensAtTheTopRightOfTheVisibleFrame) {
    auto unseen = statusBar.statusItemWithLength(54);
    auto content = std::make_unique<QWidget>();
    content->resize(300, 200);
    popover->setContentView(std::move(content));
    popover->showRelativeTo(unseen->button()->bounds(), *unseen->button());
    // The item is taken to end at the right edge, 1440, so its centre is 27 to the left, and the
    // popover starts at the visible top, 24.
    EXPECT_EQ(popover->window()->frame(), QRectF(1440 - 27 - 150, 24, 300, 200));
}

TEST_F(PopoverStandInTest, AContentTallerThanTheScreenGetsAWindowOfTheVisibleHeightLessTheMargins) {
    struct Case {
        const char* what;
        StatusItemPlacement placement;
        QSizeF content;
        QRectF frame;
    };
    // The visible frame is 876 high from y 24; a panel at the bottom leaves it from y 0.
    const Case cases[] = {
        {"under a top panel, short", {QRectF(800, 0, 54, 22), PanelEdge::top}, QSizeF(520, 400),
         QRectF(567, 22, 520, 400)},
        {"under a top panel, tall", {QRectF(800, 0, 54, 22), PanelEdge::top}, QSizeF(520, 1111),
         QRectF(567, 22, 520, 860)},
        {"over a bottom panel, tall", {QRectF(800, 876, 54, 24), PanelEdge::bottom}, QSizeF(520, 1111),
         QRectF(567, 16, 520, 860)},
    };
    for (const Case& c : cases) {
        // Changed together with the item's edge, since the panel takes its space from the visible
        // frame on the side where the item sits.
        popovers.visibleFrame = c.placement.edge == PanelEdge::top ? QRectF(0, 24, 1440, 876) : QRectF(0, 0, 1440, 876);
        statusBar.records().back()->placement = c.placement;
        auto content = std::make_unique<QWidget>();
        content->resize(c.content.toSize());
        popover->setContentView(std::move(content));
        show();
        // The height allowed is 876 less 16, which is 860. Under a top panel the window starts at
        // 22; over a bottom one it has to end at 876, so it starts at 16. The left edge is 827
        // less 260 throughout.
        EXPECT_EQ(popover->window()->frame(), c.frame) << c.what;
        EXPECT_EQ(popover->contentSize(), c.content) << c.what << ": the content keeps its own size";
        popover->performClose();
    }
}

TEST(QtPopoverTest, TheWindowIsPlacedExactlyAndKeepsTheEdgeItHangsFrom) {
    const QRectF screen(QGuiApplication::primaryScreen()->geometry());
    struct Case {
        const char* what;
        StatusItemPlacement placement;
        QRectF shown;
        QRectF grown;
    };
    // Worked out from the real screen, so the bottom case holds for any screen size.
    const double low = screen.bottom() - 24;
    // An item 54 wide at 400 has its centre at 427, which gives 277. At 55 wide the result would
    // be 277.5, and a window needs whole pixels, so 278 is expected. Growing by 60 keeps the top
    // edge under a top panel; over a bottom panel the window moves up by 60 and its lower edge
    // stays put.
    const Case cases[] = {
        {"under a top panel", {QRectF(400, 0, 54, 24), PanelEdge::top}, QRectF(277, 24, 300, 200),
         QRectF(277, 24, 300, 260)},
        {"under an item of odd width, half a pixel off", {QRectF(400, 0, 55, 24), PanelEdge::top},
         QRectF(278, 24, 300, 200), QRectF(278, 24, 300, 260)},
        {"over a bottom panel", {QRectF(400, low, 54, 24), PanelEdge::bottom}, QRectF(277, low - 200, 300, 200),
         QRectF(277, low - 260, 300, 260)},
    };
    for (const Case& c : cases) {
        InMemoryStatusBar statusBar;
        auto item = statusBar.statusItemWithLength(54);
        statusBar.records().back()->placement = c.placement;
        QtPopoverFactory factory;
        auto popover = factory.makePopover();
        auto content = std::make_unique<QWidget>();
        // The popover takes ownership below; this plain pointer is kept to resize the content
        // while it is shown and to look at its window after closing.
        QWidget* view = content.get();
        view->resize(300, 200);
        popover->setContentView(std::move(content));
        popover->showRelativeTo(item->button()->bounds(), *item->button());
        ASSERT_NE(popover->window(), nullptr) << c.what;
        EXPECT_EQ(popover->window()->frame(), c.shown) << c.what;
        // No second show follows: the popover has to notice the new size itself and place its
        // window again.
        view->resize(300, 260);
        EXPECT_EQ(popover->window()->frame(), c.grown) << c.what;
        popover->performClose();
        // Closing gives up the window as seen through the popover, but the widget still lives in a
        // hidden one, which the next check reads.
        EXPECT_EQ(popover->window(), nullptr) << c.what;
        EXPECT_FALSE(view->window()->isVisible()) << c.what;
    }
}

// Sends `event` to the window as the desktop does, for the window to hand to the widget under it.
void deliver(QWidget* window, QEvent& event) { QCoreApplication::sendEvent(window->windowHandle(), &event); }

// Sends press and release at one point of the window. On release the left button is named as the
// one that changed, while the set of buttons still held is empty, as Qt reports a real click.
void clickAt(QWidget* window, QPointF at) {
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
        QMouseEvent event(type, at, window->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonPress ? Qt::MouseButtons(Qt::LeftButton) : Qt::MouseButtons(),
                          Qt::NoModifier);
        deliver(window, event);
    }
}

void wheelDownAt(QWidget* window, QPointF at) {
    // An angle of -120 is one notch of an ordinary wheel towards the user. The pixel distance is
    // left empty, so the scroll area has to work from the angle.
    QWheelEvent event(at, window->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    deliver(window, event);
}

TEST(QtPopoverTest, AContentTallerThanTheScreenScrollsInsideAWindowThatFits) {
    const QRectF visible(QGuiApplication::primaryScreen()->availableGeometry());
    // Derived from the real screen, so the content is too tall wherever the test runs.
    const double contentHeight = visible.height() + 400;
    InMemoryStatusBar statusBar;
    auto item = statusBar.statusItemWithLength(54);
    // The item's lower edge lies exactly on the top of the visible area, so the window is expected
    // to start there.
    statusBar.records().back()->placement = StatusItemPlacement{QRectF(visible.left() + 400, visible.top() - 24, 54, 24), PanelEdge::top};
    QtPopoverFactory factory;
    auto popover = factory.makePopover();
    int bottomTaps = 0, topTaps = 0;
    using namespace ui;
    // The rows add up to the content height: 40 at the top, 40 at the bottom and the rest between,
    // without spacing. A tap near either end therefore tells which part of the content is in view.
    auto host = std::make_unique<HostingView>(VStack(VStackOptions{.spacing = 0},
        {Text("Top").frame(300, 40).onTapGesture([&] { ++topTaps; }),
         Text("Middle").frame(300, contentHeight - 80),
         Text("Quit").frame(300, 40).onTapGesture([&] { ++bottomTaps; })}));
    QWidget* content = host.get();
    popover->setContentView(std::move(host));
    // Fatal, because the scroll positions below are computed from this height.
    ASSERT_EQ(content->size(), QSize(300, int(contentHeight)));
    popover->showRelativeTo(item->button()->bounds(), *item->button());
    QWidget* window = content->window();
    QScrollBar* bar = window->findChild<QScrollBar*>();
    ASSERT_NE(bar, nullptr);

    // The visible height less the 16 points of margin, as in the size checks above.
    const double tallest = visible.height() - 16;
    EXPECT_EQ(popover->window()->frame(), QRectF(visible.left() + 427 - 150, visible.top(), 300, tallest));
    EXPECT_TRUE(bar->isVisibleTo(window)) << "the bar shows when the content is taller";
    EXPECT_EQ(bar->x() + bar->width(), window->width()) << "along the trailing edge";

    clickAt(window, QPointF(150, 20));
    EXPECT_EQ(topTaps, 1) << "at the top, the top row";
    // Turns the wheel until the content's lower edge reaches the window's. The limit of 100 turns
    // ends the test even if the wheel moves nothing.
    for (int turn = 0; turn < 100 && content->y() + content->height() > window->height(); ++turn)
        wheelDownAt(window, QPointF(150, 300));
    // The content's y goes negative as it scrolls: visible height less 16, minus visible height
    // plus 400, comes to -416.
    EXPECT_EQ(content->y(), int(tallest - contentHeight)) << "the wheel scrolls to the content's bottom and no further";
    wheelDownAt(window, QPointF(150, 300));
    EXPECT_EQ(content->y(), int(tallest - contentHeight)) << "past the bottom nothing moves";
    EXPECT_EQ(popover->window()->frame().size(), QSizeF(300, tallest)) << "the window keeps its frame";

    // Twenty above the window's lower edge is the middle of the last row, 40 high, once scrolled
    // to the end. The unchanged count for the top row shows that the click was not mapped to the
    // unscrolled content.
    clickAt(window, QPointF(150, tallest - 20));
    EXPECT_EQ(bottomTaps, 1) << "the click lands on the bottom row of the scrolled content";
    EXPECT_EQ(topTaps, 1);

    // Shown again, it starts at the top.
    popover->performClose();
    popover->showRelativeTo(item->button()->bounds(), *item->button());
    // Without a reset on showing, the offset of -416 from before the close would still be here.
    EXPECT_EQ(content->y(), 0);

    // A content that shrinks to fit needs no bar, and a short one leaves the window its size.
    content->resize(300, 200);
    // At 200 the content fits, so the window follows it down instead of staying at its largest
    // height.
    EXPECT_EQ(popover->window()->frame().size(), QSizeF(300, 200));
    EXPECT_EQ(content->pos(), QPoint(0, 0));
    EXPECT_FALSE(bar->isVisibleTo(window));
    popover->performClose();
}

TEST(QtPopoverTest, TheWindowDrawsTheBackgroundOfTheDesktopsAppearanceUnderItsContent) {
    // The palette belongs to the whole application, so it is kept here and put back at the end;
    // tests that run later would otherwise get the dark one.
    const QPalette original = QGuiApplication::palette();
    struct Case {
        const char* what;
        QColor window;
        QColor background;
    };
    // The expected background is not the palette's own window colour: 240 leads to 236, and 30 to
    // a slightly bluish 40, 40, 42. The palette decides between light and dark, and the popover
    // brings its own shade for each.
    for (const Case& c : {Case{"a light desktop", QColor(240, 240, 240), QColor(236, 236, 236)},
                          Case{"a dark desktop", QColor(30, 30, 30), QColor(40, 40, 42)}}) {
        QPalette palette = original;
        palette.setColor(QPalette::Window, c.window);
        QApplication::setPalette(palette);
        InMemoryStatusBar statusBar;
        auto item = statusBar.statusItemWithLength(54);
        QtPopoverFactory factory;
        auto popover = factory.makePopover();
        auto content = std::make_unique<QWidget>();
        content->resize(100, 60);
        content->setAttribute(Qt::WA_NoSystemBackground);   // draws nothing of its own
        popover->setContentView(std::move(content));
        popover->showRelativeTo(item->button()->bounds(), *item->button());
        QWidget* window = popover->contentView()->window();
        const QImage picture = window->grab().toImage();
        // The last pixel at the bottom right is covered by content that paints nothing, so what
        // shows there is drawn by the window. The check is not fatal, so the loop goes on to where
        // the palette is restored.
        EXPECT_EQ(picture.pixelColor(picture.width() - 1, picture.height() - 1), c.background) << c.what;
        popover->performClose();
    }
    QApplication::setPalette(original);
}

}  // namespace
}  // namespace velvane::platform
