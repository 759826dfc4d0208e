// Routing the pointer to nodes by their hit areas, the host widget, and the region to repaint.
#include "support/LiveHost.h"
#include "support/ViewLayoutSupport.h"

#include "ui/HitTest.h"
#include "ui/HostingView.h"

#include <QCoreApplication>

using namespace velvane::ui;
using namespace velvane::ui::test;

namespace {

TEST(HitTesting, TheHitAreaIsWhatIsDrawnOrTheContentShape) {
    struct Case {
        const char* name;
        View view;
        QPointF point;
        bool hit;
    };
    auto tap = [](View v) { return v.onTapGesture([] {}); };
    // The spacer pushes the two texts to the ends of the 200 points, so x 100 falls where nothing
    // is drawn.
    const View row = HStack({Text("Quit"), Spacer(), Text("Q")}).frame({.width = 200});
    // The corner cases rest on distance: {1, 1} is about 12.7 from the centre of the 20-point
    // circle, beyond its radius of 10, and just as far from the centre of the capsule's left end.
    // The offset square starts at 0 to 10 and moves to 20 to 30, so x 25 hits and x 5 no longer
    // does.
    const Case cases[] = {
        {"on a text", tap(row), {5, 6}, true},
        {"between texts, nothing drawn", tap(row), {100, 6}, false},
        {"a rectangular content shape covers the row", tap(row.contentShape(Rectangle())), {100, 6}, true},
        {"a capsule content shape leaves its corners out", tap(Rectangle().frame(40, 20).contentShape(Capsule())), {1, 1}, false},
        {"inside a circle", tap(Circle().frame(20, 20)), {10, 10}, true},
        {"in the frame's corner, outside the circle", tap(Circle().frame(20, 20)), {1, 1}, false},
        {"a clear fill is not hit", tap(Rectangle().fill(Color::clear).frame(20, 20)), {10, 10}, false},
        {"a stroke is hit on its line", tap(Rectangle().stroke(Color::red, 4).frame(20, 20)), {1, 10}, true},
        {"an offset moves the hit area", tap(Rectangle().frame(10, 10).offset(20, 0).frame(40, 10, Alignment::leading)), {25, 5}, true},
        {"an offset leaves the old place", tap(Rectangle().frame(10, 10).offset(20, 0).frame(40, 10, Alignment::leading)), {5, 5}, false},
        {"opacity 0 is not hit", tap(Rectangle().frame(10, 10).opacity(0)), {5, 5}, false},
        {"a clip cuts the hit area", tap(Rectangle().frame(40, 40).clipShape(Circle())), {1, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The result is just compared with null, because the tree is a temporary that is gone
        // after this statement; a node taken from it must not be kept.
        EXPECT_EQ(tapTarget(lay(c.view), c.point) != nullptr, c.hit);
    }
}

TEST(HitTesting, TheInnermostFrontmostActionWins) {
    std::vector<std::string> taps;
    // The name is copied into the closure because the parameter ends with this call; the list is
    // held by reference so that all actions write to the same one.
    auto action = [&](std::string name) { return [&taps, name] { taps.push_back(name); }; };
    const RenderTree tree = lay(ZStack({
        Rectangle().frame(40, 40).onTapGesture(action("back")),
        VStack({Rectangle().frame(10, 10).onTapGesture(action("inner"))}).padding(5).background(Color::white).onTapGesture(action("outer")),
    }));
    // The padded stack is 20 points wide and centred, so it spans 10 to 30 with the inner square
    // at 15 to 25. The three points then fall on the inner square, on the white background around
    // it, and on the back rectangle alone. One action runs for each tap, though the areas overlap.
    for (QPointF p : {QPointF(20, 20), QPointF(13, 13), QPointF(2, 2)}) {
        if (const RenderNode* target = tapTarget(tree, p)) target->onTap();
    }
    EXPECT_EQ(taps, (std::vector<std::string>{"inner", "outer", "back"}));
}

TEST(HitTesting, HoverReportsEnteringAndLeavingEachHandler) {
    std::vector<std::string> events;
    auto hover = [&](std::string name) { return [&events, name](bool in) { events.push_back(name + (in ? " in" : " out")); }; };
    const RenderTree tree = lay(HStack({.spacing = 0}, {
        Rectangle().frame(20, 20).onHover(hover("a")),
        Rectangle().frame(20, 20).onHover(hover("b")),
    }).onHover(hover("row")));
    // The tracker remembers which handlers the pointer was in, so one tracker must see all the
    // moves in order. The move to {6, 6} changes nothing and reports nothing. Crossing to {25, 5}
    // leaves "a" before entering "b" and keeps "row", and no position at all means the pointer has
    // gone, which closes the inner handler before the outer.
    HoverTracker tracker;
    tracker.update(tree, QPointF(5, 5));
    tracker.update(tree, QPointF(6, 6));
    tracker.update(tree, QPointF(25, 5));
    tracker.update(tree, std::nullopt);
    EXPECT_EQ(events, (std::vector<std::string>{"row in", "a in", "a out", "b in", "b out", "row out"}));
}

class HostingViewTest : public testing::Test {};

TEST_F(HostingViewTest, TakesItsContentsSize) {
    HostingView host(VStack({Text("a"), Rectangle().frame(120, 40)}));
    EXPECT_EQ(host.size().width(), 120);
    EXPECT_GT(host.size().height(), 48);
    EXPECT_EQ(host.sizeHint(), host.size());
    // A new root view resizes the widget within the call; no turn of the event loop is needed
    // before the size is read.
    host.setRootView(Rectangle().frame(30, 10));
    EXPECT_EQ(host.size(), QSize(30, 10));
}

TEST_F(HostingViewTest, FillingTheWidgetOffersItsSize) {
    HostingView host(Rectangle().frame({.maxWidth = infinity, .maxHeight = infinity}).id("fill"));
    host.setSizing(HostingView::Sizing::fillWidget);
    // The widget is shown first because Qt holds back the resize event of a hidden widget until it
    // is shown. Once visible, the resize reaches the host at once and the tree can be read
    // straight after.
    host.show();
    host.resize(200, 50);
    EXPECT_EQ(host.renderTree().findById("fill")->frame, QRectF(0, 0, 200, 50));
}

TEST_F(HostingViewTest, ClicksReachTheNodeUnderThePointer) {
    std::vector<std::string> taps;
    HostingView host(HStack({.spacing = 0}, {
        Rectangle().frame(20, 20).onTapGesture([&] { taps.push_back("a"); }),
        Rectangle().frame(20, 20).onTapGesture([&] { taps.push_back("b"); }),
    }));
    click(host, {5, 5});
    click(host, {25, 5});
    sendMouse(host, QEvent::MouseButtonPress, {5, 5});
    sendMouse(host, QEvent::MouseButtonRelease, {25, 5});   // pressed on one, released on another: no click
    // This click gives the second "b" in the result. It shows that the broken press and release
    // before it left nothing behind that would block or double the next click.
    click(host, {25, 5});
    EXPECT_EQ(taps, (std::vector<std::string>{"a", "b", "b"}));
}

TEST_F(HostingViewTest, HoverFollowsThePointerAndEndsWhenItLeaves) {
    std::vector<bool> hovered;
    // The handler is on the padded view, but what is drawn spans 10 to 30, so both moves land on
    // the square. Staying inside reports a single true.
    HostingView host(Rectangle().frame(20, 20).padding(10).onHover([&](bool in) { hovered.push_back(in); }));
    sendMouse(host, QEvent::MouseMove, {15, 15});
    sendMouse(host, QEvent::MouseMove, {16, 16});
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&host, &leave);
    EXPECT_EQ(hovered, (std::vector<bool>{true, false}));
}

TEST_F(HostingViewTest, RebuildRequestsAreCoalescedIntoOneTurn) {
    int builds = 0;
    HostingView host(Computed([&] {
        ++builds;
        return Text("x");
    }));
    // Construction may already have built the view, so the test counts from here instead of
    // assuming a number.
    const int initial = builds;
    host.setNeedsRebuild();
    host.setNeedsRebuild();
    host.setNeedsRebuild();
    EXPECT_EQ(builds, initial) << "nothing is rebuilt before the next turn";
    // The pending rebuild runs inside this call, and the three requests above result in one build.
    QCoreApplication::processEvents();
    EXPECT_EQ(builds, initial + 1);
}

TEST(Damage, OnlyWhatChangedIsRepainted) {
    // With padding and spacing of 10, the squares stand at x 10 to 30, 40 to 60 and, when there is
    // a third, 70 to 90. The points probed below come from these positions.
    auto scene = [](Color second, double offset, bool third) {
        std::vector<View> items{box("a", 20, 20), Rectangle().fill(second).frame(20, 20).offset(offset, 0).id("b")};
        if (third) items.push_back(box("c", 20, 20));
        return lay(HStack({.spacing = 10}, items).padding(10));
    };
    const RenderTree base = scene(Color::red, 0, false);
    EXPECT_TRUE(damageBetween(base, scene(Color::red, 0, false)).isEmpty());

    const QRegion recoloured = damageBetween(base, scene(Color::blue, 0, false));
    EXPECT_TRUE(recoloured.boundingRect().contains(QRect(40, 10, 20, 20)));
    EXPECT_FALSE(recoloured.intersects(QRect(10, 10, 20, 20))) << "the unchanged square is not repainted";

    // The second square moves from 40 to 60 to 55 to 75. Both places need repainting: x 45 was
    // uncovered and must be cleared, and x 70 is newly covered.
    const QRegion moved = damageBetween(base, scene(Color::red, 15, false));
    EXPECT_TRUE(moved.contains(QPoint(45, 20)));
    EXPECT_TRUE(moved.contains(QPoint(70, 20)));
    EXPECT_FALSE(moved.contains(QPoint(20, 20)));

    // Adding a child grows the stack: its frame and the new square change, the first stays.
    const QRegion added = damageBetween(base, scene(Color::red, 0, true));
    EXPECT_TRUE(added.contains(QPoint(80, 20)));
    EXPECT_FALSE(added.contains(QPoint(15, 15)));
}

TEST(Damage, AShadowChangeRepaintsItsSpread) {
    // The circle is centred on {35, 35} with a radius of 5, so its left edge is at x 30. The point
    // at 27 lies outside it and is reached by the shadow alone.
    auto glow = [](double radius) { return lay(Circle().fill(Color::green).frame(10, 10).shadow(Color::green, radius).padding(30)); };
    const QRegion region = damageBetween(glow(2), glow(6));
    EXPECT_TRUE(region.contains(QPoint(35 - 8, 35))) << "six points of blur reach beyond the circle";
    EXPECT_FALSE(region.contains(QPoint(2, 2)));
}

TEST(Damage, AChangeUnderAShadowRepaintsTheShadow) {
    auto moved = [](double x) {
        // The frame centres the 10-point stack in its 60 points, and with the padding the circle's
        // centre is at x 50, or 80 after moving by 30. The shadow belongs to the framed parent,
        // whose own settings stay the same, so the child's change has to be widened by the
        // parent's blur to reach y 36, six points below the circle.
        return lay(ZStack(Alignment::topLeading, {Circle().fill(Color::green).frame(10, 10).offset(x, 0)}).frame(60, 10)
                       .shadow(Color::black, 6).padding(20));
    };
    const QRegion region = damageBetween(moved(0), moved(30));
    EXPECT_TRUE(region.contains(QPoint(50, 36))) << "the shadow below the circle's old place";
    EXPECT_TRUE(region.contains(QPoint(80, 36))) << "and below its new one";
}

TEST(Damage, EveryDrawnPropertyRepaintsItsNodeAndAnOutlineBuiltAgainAlikeDoesNot) {
    // One look of a text, a stroked custom outline and a gradient square; each case changes one
    // thing about one of them.
    struct Look {
        QString text = "CPU";
        Color textColor = Color::red;
        double peak = 5;
        std::vector<double> dash = {2, 2};
        double trimTo = 1;
        double stopAt = 0.5;
        QPointF shadowOffset = {0, 1};
        double rotation = 0;
    };
    auto scene = [](const Look& l) {
        // The peak is copied so that the path function does not refer back to the look, which may
        // be a temporary that ends before the function is called.
        const double peak = l.peak;
        const Shape outline = Path([peak](const QRectF& r) {
            QPainterPath p;
            p.moveTo(r.left(), r.bottom());
            p.lineTo(r.center().x(), r.top() + peak);
            p.lineTo(r.right(), r.bottom());
            return p;
        });
        const LinearGradient gradient{.stops = {{Color::red, 0}, {Color::blue, l.stopAt}}};
        // The rows stand at y 10 to 30, 40 to 60 and 70 to 90, and the gradient square is centred
        // at x 40. That is why the cases probe {40, 20}, {40, 45} and {40, 75}.
        return lay(VStack({.spacing = 10},
                          {Text(l.text).foregroundColor(l.textColor).frame(60, 20),
                           outline.trim(0, l.trimTo).stroke(Color::green, StrokeStyle{.lineWidth = 2, .dash = l.dash}).frame(60, 20)
                               .shadow(Color::black, 2, l.shadowOffset.x(), l.shadowOffset.y()),
                           Rectangle().fill(gradient).frame(20, 20).rotationEffect(Angle::ofRadians(l.rotation))})
                       .padding(10));
    };
    const RenderTree base = scene(Look{});
    EXPECT_TRUE(damageBetween(base, scene(Look{})).isEmpty()) << "the outline's function is made anew, its path is the same";

    struct Case {
        const char* what;
        Look look;
        QPoint inside;   // a point of the node that changed
    };
    // Fields not named in a case keep their defaults and so match the base, which ties any damage
    // found to the one property that differs. A new property that affects drawing needs a field in
    // the look and a case here.
    const std::vector<Case> cases = {
        {"another text", {.text = "GPU"}, {40, 20}},
        {"another text colour", {.textColor = Color::blue}, {40, 20}},
        {"another outline", {.peak = 9}, {40, 45}},
        {"another dash", {.dash = {3, 1}}, {40, 45}},
        {"another trim", {.trimTo = 0.5}, {40, 45}},
        {"another shadow offset", {.shadowOffset = {0, 3}}, {40, 45}},
        {"another gradient stop", {.stopAt = 0.7}, {40, 75}},
        {"another rotation", {.rotation = 0.3}, {40, 75}},
    };
    for (const Case& c : cases) {
        const QRegion changed = damageBetween(base, scene(c.look));
        EXPECT_TRUE(changed.contains(c.inside)) << c.what;
        EXPECT_FALSE(changed.isEmpty()) << c.what;
    }
}

TEST(Damage, ThePresenterReportsTheChangedRegionOfEachCommit) {
    // The presenter keeps the last committed tree and compares the next one with it. The first
    // commit has nothing to compare with and reports the box as changed; the second is a separate
    // but equal tree and reports nothing.
    ImmediatePresenter presenter;
    const QRegion first = presenter.commit(lay(box("a", 10, 10)));
    EXPECT_TRUE(first.contains(QPoint(5, 5)));
    EXPECT_TRUE(presenter.commit(lay(box("a", 10, 10))).isEmpty());
    EXPECT_NE(presenter.presented().findById("a"), nullptr);
}

} // namespace
