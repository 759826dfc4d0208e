/*
 * Checks how changes of state reach the screen over time: at once, animated, deferred to a later
 * turn, or as views come and go. A test hosts a component, which hands its State objects out
 * through optionals, and sets them with or without a transaction. It then settles the host, so
 * that the change is laid out and its animation begins, and steps the clock before reading frames,
 * offsets and opacities from the tree. Steps are relative, so at(0.5) called twice moves one
 * second.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "support/LiveHost.h"
#include "platform/Dispatch.h"
#include "ui/ViewState.h"

namespace velvane::ui {
namespace {

using test::LiveHost;
using test::inner;

constexpr double frame60 = 1.0 / 60.0;

// The id must be in the tree at this moment, because the lookup's result is dereferenced
// unchecked.
double widthOf(const LiveHost& live, const std::string& id) { return live.byId(id)->frame.width(); }

// A bar that draws empty, then sweeps to its target on a later turn, as the gauges do.
View SweepingBar(double target) {
    // The target is captured by value because the body runs again whenever its state changes, long
    // after SweepingBar has returned.
    return Component("SweepingBar", [target](ComponentContext& c) {
        const State<double> drawn = c.state(0.0);
        const State<bool> appeared = c.state(false);
        platform::DispatchQueue& queue = c.mainQueue();
        // The id sits between the two frames, so the width read by the tests is 100 times the
        // drawn share and not the fixed 200 of the track around it.
        return Rectangle()
            .fill(Color::green)
            .frame(100 * drawn.get(), 10)
            .id("fill")
            .frame(200, 20, Alignment::leading)
            .onAppear([drawn, appeared, target, &queue] {
                // Once the sweep has been started, a further appearance leaves the bar as it is.
                if (appeared.get()) return;
                // The reset to empty must not itself be animated, whatever transaction is in
                // force.
                withTransaction(Transaction::disabled(), [&] { drawn.set(0); });
                // The sweep waits for a later turn so that the empty bar is drawn first. Set in
                // the same turn, zero would be overwritten before it was ever shown, and there
                // would be nothing to sweep from.
                queue.async([drawn, appeared, target] {
                    withAnimation(Animation::linear(1.0), [&] { drawn.set(target); });
                    appeared.set(true);
                });
            });
    });
}

TEST(Deferral, BlockFromTheAppearanceHandlerRunsAfterTheFirstDrawing) {
    LiveHost live(SweepingBar(0.8));
    // The sweep starts from the empty bar that was drawn first, not from its target.
    EXPECT_NEAR(widthOf(live, "fill"), 0.0, 1e-9);
    // Half of a one-second linear sweep to 0.8 * 100 = 80 is 40.
    live.at(0.5);
    EXPECT_NEAR(widthOf(live, "fill"), 40.0, 1e-6);
    live.at(0.5);
    EXPECT_NEAR(widthOf(live, "fill"), 80.0, 1e-9);
    EXPECT_FALSE(live.clock.isRunning()) << "the clock stops once nothing moves";
}

TEST(Deferral, MainQueueBlocksRunAfterTheChangesBeforeThemAreDrawn) {
    // Filled when the component's body runs, which has happened once the host is built.
    std::optional<State<QString>> label;
    std::vector<QString> seenByBlocks;
    LiveHost* host = nullptr;
    LiveHost live(Component("Label", [&](ComponentContext& c) {
        const State<QString> text = c.state(QString("first"));
        label = text;
        return Text(text.get());
    }));
    host = &live;
    label->set("second");
    // This block is queued between the two changes and yet sees "third": no block runs before
    // settle(), and by then both changes have been drawn. The blocks hold references to locals, so
    // they have to run before the test returns.
    platform::MainQueue::shared().async([&] { seenByBlocks.push_back(host->tree().texts().front()); });
    label->set("third");
    platform::MainQueue::shared().async([&] { seenByBlocks.push_back(host->tree().texts().front()); });
    live.settle();
    EXPECT_EQ(seenByBlocks, (std::vector<QString>{"third", "third"}));
}

// A chart that jumps one step right on each new history and slides back over a second.
View SlidingChart(int history) {
    return Component("SlidingChart", [history](ComponentContext& c) {
        const State<double> offset = c.state(0.0);
        platform::DispatchQueue& queue = c.mainQueue();
        // The id is put on outside the offset, so the tests look inside the "chart" node for the
        // offset.
        return Rectangle()
            .fill(Color::blue)
            .frame(58, 20)
            .offset(offset.get(), 0)
            .id("chart")
            .onChange(history, [offset, &queue](const int&, const int&) {
                // The offset is set to 10, not raised by 10, so a new history in the middle of a
                // slide starts from one step again and steps do not add up.
                withTransaction(Transaction::disabled(), [&] { offset.set(10); });
                // Left to the next turn, so that the jump is drawn and the slide has a place to
                // start from.
                queue.async([offset] { withAnimation(Animation::linear(1.0), [&] { offset.set(0); }); });
            });
    });
}

TEST(Animation, DisabledTransactionJumpsAndTheNextTurnSlidesBack) {
    std::optional<State<int>> history;
    // The history is state of the outer component and goes to the chart as a plain number; the
    // chart's onChange fires when a new body brings a different one.
    LiveHost live(Component("Graph", [&](ComponentContext& c) {
        const State<int> h = c.state(0);
        history = h;
        return SlidingChart(h.get());
    }));
    auto offsetX = [&] { return inner(live.byId("chart"), "offset")->offset.x(); };
    // The first showing is not a change, so the chart starts at rest.
    EXPECT_EQ(offsetX(), 0.0);
    history->set(1);
    // Settling draws the jump and also starts the slide, but the clock has not moved, so the full
    // 10 is still shown.
    live.settle();
    EXPECT_NEAR(offsetX(), 10.0, 1e-9);
    live.at(0.5);
    EXPECT_NEAR(offsetX(), 5.0, 1e-9);
    // A history during the slide puts the chart back one step at once and slides again.
    history->set(2);
    live.settle();
    // The slide had reached 5; the chart goes back to 10, neither to 15 nor on from 5.
    EXPECT_NEAR(offsetX(), 10.0, 1e-9);
    live.at(0.25);
    // A quarter of the new slide is done: 10 - 0.25 * 10 = 7.5.
    EXPECT_NEAR(offsetX(), 7.5, 1e-9);
}

// Carries the two states out of TwoBars. The component writes into it by reference whenever its
// body runs, so it must outlive the host; the tests declare it first for that reason.
struct Widths {
    std::optional<State<double>> a, b;
};

View TwoBars(Widths& widths) {
    return Component("TwoBars", [&widths](ComponentContext& c) {
        const State<double> a = c.state(0.0);
        const State<double> b = c.state(0.0);
        widths.a = a;
        widths.b = b;
        // The outer frame has a fixed size, so a bar that grows does not resize what holds it, and
        // the two widths can be read independently.
        return VStack(VStackOptions{HorizontalAlignment::leading, 0},
                      {Rectangle().frame(a.get(), 4).id("a"), Rectangle().frame(b.get(), 4).id("b")})
            .frame(300, 20, Alignment::topLeading);
    });
}

TEST(Animation, SpringMovesEveryDependentPropertyAsTheSpringDoes) {
    Widths widths;
    LiveHost live(TwoBars(widths));
    withAnimation(Animation::spring(0.6, 0.8), [&] { widths.a->set(100); });
    live.settle();
    // A second spring with the same parameters gives the expected curve, worked out apart from the
    // host.
    const Spring spring(0.6, 0.8);
    // Read after settling, because the animation's time counts from the drawing of the change and
    // not from the call that set it.
    const double start = live.clock.now();
    for (int frame = 1; frame <= 30; ++frame) {
        live.at(frame60);
        const double t = live.clock.now() - start;
        // The displacement is the share of the way still to go: 1 at the start gives a width of 0,
        // and 0 at rest gives 100. Below 0, the bar overshoots its target.
        EXPECT_NEAR(widthOf(live, "a"), 100.0 - 100.0 * spring.motion(t, 1, 0).displacement, 1e-6) << t;
    }
    live.clock.run(spring.settlingDuration());
    // Compared exactly: at the end the value must be the target itself, with no remainder of the
    // spring left over.
    EXPECT_EQ(widthOf(live, "a"), 100.0);
    EXPECT_FALSE(live.clock.isRunning());
}

TEST(Animation, ChangeInMidFlightStartsFromWhatIsShown) {
    Widths widths;
    LiveHost live(TwoBars(widths));
    withAnimation(Animation::easeOut(0.55), [&] { widths.a->set(100); });
    live.settle();
    live.at(0.2);
    const double shown = widthOf(live, "a");
    // These two checks make sure the bar really is in flight; at either end the test would prove
    // nothing.
    ASSERT_GT(shown, 0.0);
    ASSERT_LT(shown, 100.0);
    withAnimation(Animation::easeOut(0.55), [&] { widths.a->set(20); });
    live.settle();
    // No time has passed since the new target was set, so the bar must not have moved. Starting
    // again from 0, or from the old target of 100, would show here as a jump.
    EXPECT_NEAR(widthOf(live, "a"), shown, 1e-9);
    // Well past the 0.55 seconds of the second animation.
    live.clock.run(1.0);
    EXPECT_EQ(widthOf(live, "a"), 20.0);
}

TEST(Animation, ChangesInOneTurnMoveUnderTheirOwnTransactions) {
    Widths widths;
    LiveHost live(TwoBars(widths));
    withAnimation(Animation::linear(1.0), [&] { widths.a->set(100); });
    // Made in the same turn but outside withAnimation: the transaction belongs to each change, not
    // to the turn that draws them together.
    widths.b->set(100);
    live.settle();
    live.at(0.5);
    EXPECT_NEAR(widthOf(live, "a"), 50.0, 1e-9);
    EXPECT_EQ(widthOf(live, "b"), 100.0) << "a plain change shows at once";
}

TEST(Animation, DisabledAnimationsInsideAnAnimationTakeEffectAtOnce) {
    Widths widths;
    LiveHost live(TwoBars(widths));
    withAnimation(Animation::linear(1.0), [&] {
        // The innermost transaction wins, so the animation around it has no hold on this change.
        withTransaction(Transaction::disabled(), [&] { widths.a->set(100); });
    });
    live.settle();
    EXPECT_EQ(widthOf(live, "a"), 100.0);
    EXPECT_FALSE(live.clock.isRunning());
}

TEST(Animation, AnimationBoundToAValueAnimatesEachChangeOfIt) {
    std::optional<State<bool>> hovered;
    std::optional<State<double>> unrelated;
    LiveHost live(Component("Tile", [&](ComponentContext& c) {
        const State<bool> isHovered = c.state(false);
        const State<double> width = c.state(10.0);
        hovered = isHovered;
        unrelated = width;
        // The animation covers both rectangles but is tied to the hover flag alone, so a change of
        // `width` with the flag unchanged passes through it unanimated.
        return VStack({Rectangle().frame(40, 40).scaleEffect(isHovered.get() ? 1.025 : 1.0).id("tile"),
                       Rectangle().frame(width.get(), 4).id("other")})
            .animation(Animation::easeOut(0.16), isHovered.get());
    }));
    auto scale = [&] { return inner(live.byId("tile"), "scaleEffect")->scale.width(); };
    // Set without withAnimation; the motion comes wholly from the modifier in the view.
    hovered->set(true);
    live.settle();
    EXPECT_EQ(scale(), 1.0);
    live.at(0.08);
    // 0.08 is half of 0.16, so the curve is read at 0.5 and scales the growth of 0.025.
    EXPECT_NEAR(scale(), 1.0 + 0.025 * TimingCurve::easeOut().value(0.5), 1e-9);
    live.at(0.08);
    EXPECT_EQ(scale(), 1.025);
    // A change of anything else, with the bound value unchanged, is not animated.
    unrelated->set(30);
    live.settle();
    EXPECT_EQ(widthOf(live, "other"), 30.0);
}

TEST(Animation, ATransactionBoundToAValueGovernsTheChangesInsideOnlyWhenTheValueChanges) {
    // A slider whose jumps are bound to a count of jumps: a jump stops the slide in flight and
    // lands at once, while the rest of the view's changes keep the turn's transaction.
    std::optional<State<double>> offset;
    std::optional<State<int>> jumps;
    std::optional<State<double>> width;
    LiveHost live(Component("Slider", [&](ComponentContext& c) {
        // The states are stored first because the view below reads them back through the same
        // optionals.
        offset = c.state(0.0);
        jumps = c.state(0);
        width = c.state(10.0);
        // The transaction is attached to the bar only, so the rectangle beside it is outside its
        // reach even when the count changes.
        return VStack({Rectangle().frame(40, 10).offset(offset->get(), 0).transaction(Transaction::disabled(), jumps->get()).id("bar"),
                       Rectangle().frame(width->get(), 4).id("other")});
    }));
    auto shownOffset = [&] { return inner(live.byId("bar"), "offset")->offset.x(); };
    withAnimation(Animation::linear(1.0), [&] { offset->set(10.0); });
    live.settle();
    live.at(0.5);
    // Halfway from 0 to 10, so the jump below does interrupt a slide.
    ASSERT_NEAR(shownOffset(), 5, 1e-6);
    // A jump, made under an animation, with another change beside it.
    withAnimation(Animation::linear(1.0), [&] {
        offset->set(20.0);
        // The new count is what lets the disabled transaction take hold; without it the offset
        // would go on to 20 under the animation.
        jumps->set(1);
        width->set(30.0);
    });
    live.settle();
    EXPECT_EQ(shownOffset(), 20) << "the slide stops and the jump lands at once";
    EXPECT_EQ(widthOf(live, "other"), 10.0) << "the change beside it moves under the turn's animation";
    live.at(0.5);
    // Halfway from 10 to 30.
    EXPECT_NEAR(widthOf(live, "other"), 20.0, 1e-6);
    // With the count unchanged, the offset moves under the turn's animation again.
    withAnimation(Animation::linear(1.0), [&] { offset->set(0.0); });
    live.settle();
    live.at(0.5);
    // Halfway from 20 back to 0, which shows that the earlier jump left no lasting effect on the
    // bar.
    EXPECT_NEAR(shownOffset(), 10, 1e-6);
}

TEST(Transition, InsertionAndRemovalFadeAndMoveFromTheTopEdge) {
    std::optional<State<bool>> shown;
    LiveHost live(Component("Panel", [&](ComponentContext& c) {
        const State<bool> present = c.state(false);
        shown = present;
        // The panel is 20 high, so moving in from the top edge starts at an offset of -20, while
        // the opacity starts at 0.
        const View panel = Rectangle()
                               .frame(50, 20)
                               .transition(Transition::opacity().combined(Transition::move(Edge::top)))
                               .id("panel");
        return VStack({present.get() ? panel : View(), Text("below")}).frame(100, 100, Alignment::top);
    }));
    ASSERT_EQ(live.byId("panel"), nullptr);
    withAnimation(Animation::linear(1.0), [&] { shown->set(true); });
    live.settle();
    struct Sample {
        double at;
        double opacity;
        double offsetY;
    };
    // The first number is a step, not a time: the samples fall at 0, 0.25 and 1.0 seconds. At 0.25
    // the offset is -20 * 0.75 = -15.
    for (const Sample s : {Sample{0.0, 0.0, -20.0}, Sample{0.25, 0.25, -15.0}, Sample{0.75, 1.0, 0.0}}) {
        live.at(s.at);
        // Looked up anew after each step, as an earlier pointer may belong to a tree that has been
        // replaced.
        const RenderNode* panel = live.byId("panel");
        ASSERT_NE(panel, nullptr);
        EXPECT_NEAR(panel->opacity, s.opacity, 1e-9) << "in, step " << s.at;
        EXPECT_NEAR(panel->offset.y(), s.offsetY, 1e-9) << "in, step " << s.at;
    }
    withAnimation(Animation::linear(1.0), [&] { shown->set(false); });
    live.settle();
    live.at(0.5);
    const RenderNode* leaving = live.byId("panel");
    // The state already says the panel is absent, but its node must stay in the tree until the
    // removal has played out.
    ASSERT_NE(leaving, nullptr) << "still on screen while it leaves";
    EXPECT_NEAR(leaving->opacity, 0.5, 1e-9);
    EXPECT_NEAR(leaving->offset.y(), -10.0, 1e-9);
    live.at(0.5);
    EXPECT_EQ(live.byId("panel"), nullptr);

    // Without an animation, insertion and removal show at once.
    shown->set(true);
    live.settle();
    EXPECT_EQ(live.byId("panel")->opacity, 1.0);
    shown->set(false);
    live.settle();
    EXPECT_EQ(live.byId("panel"), nullptr);
}

// Finds pills by their matched-geometry attachment, since they carry no id of their own. The
// pointers lead into the given tree, so the callers fetch them afresh after each step.
std::vector<const RenderNode*> pills(const RenderTree& tree) {
    return tree.findAll([](const RenderNode& n) { return n.attachments.get(matchedGeometryAttachment).has_value(); });
}

TEST(MatchedGeometry, ThePillMovesFromTheOldSegmentToTheNewOne) {
    std::optional<State<int>> selection;
    LiveHost live(Component("Picker", [&](ComponentContext& c) {
        const GeometryNamespace space = c.geometryNamespace();
        const State<int> selected = c.state(0);
        selection = selected;
        std::vector<View> segments;
        for (int i = 0; i < 3; ++i) {
            // All three pills share one name and namespace, but only the selected segment shows
            // its own. That common key is what ties the new pill to the place of the old one.
            const View pill = Capsule().fill(Color::green).matchedGeometryEffect("QuilPill", space);
            segments.push_back(Text("s").frame(60, 22).background(selected.get() == i ? pill : View()));
        }
        return HStack(HStackOptions{VerticalAlignment::center, 0}, segments);
    }));
    ASSERT_EQ(pills(live.tree()).size(), 1u);
    // Kept to tell the two pills apart while both are in the tree.
    const NodeId first = pills(live.tree()).front()->id;
    const double firstX = pills(live.tree()).front()->frame.x();

    withAnimation(Animation::spring(0.3, 0.7), [&] { selection->set(2); });
    live.settle();
    // Returns the pill that was not there at the start, or null if there is none; the check below
    // must pass before it is dereferenced.
    const auto arriving = [&]() -> const RenderNode* {
        for (const RenderNode* p : pills(live.tree()))
            if (!(p->id == first)) return p;
        return nullptr;
    };
    ASSERT_NE(arriving(), nullptr);
    EXPECT_NEAR(arriving()->frame.x(), firstX, 1e-9) << "starts where the pill was";
    const Spring spring(0.3, 0.7);
    const double start = live.clock.now();
    for (int frame = 1; frame <= 12; ++frame) {
        live.at(frame60);
        const double t = live.clock.now() - start;
        // The target is two segments on, 2 * 60 = 120 with no spacing. With the displacement at 1
        // this gives firstX, and at 0 it gives firstX + 120.
        const double expected = firstX + 120.0 + (firstX - (firstX + 120.0)) * spring.motion(t, 1, 0).displacement;
        EXPECT_NEAR(arriving()->frame.x(), expected, 1e-6) << t;
        // The segments are equally wide, so the pill must travel without stretching.
        EXPECT_NEAR(arriving()->frame.width(), 60.0, 1e-9);
    }
    live.clock.run(spring.settlingDuration());
    ASSERT_EQ(pills(live.tree()).size(), 1u) << "the old pill has gone";
    EXPECT_EQ(pills(live.tree()).front()->frame.x(), firstX + 120.0);
}

// A glow that breathes for as long as it is shown, as the bars' and rings' glows do.
View BreathingGlow() {
    return Component("BreathingGlow", [](ComponentContext& c) {
        const State<bool> breathing = c.state(false);
        // Radius and opacity follow the same flag, from 2 to 6 and from 0.2 to 0.8, so one can be
        // worked out from the other in the test.
        return Rectangle()
            .fill(Color::green)
            .frame(200, 10)
            .shadow(Color::green.opacity(breathing.get() ? 0.8 : 0.2), breathing.get() ? 6 : 2)
            .id("glow")
            .onAppear([breathing] {
                // Set once, when the view appears; the repetition alone keeps it moving, with no
                // further change of state.
                withAnimation(Animation::easeInOut(2.0).repeatForever(true), [&] { breathing.set(true); });
            });
    });
}

TEST(Animation, RepeatingReversingGlowBreathesForEver) {
    // The host is large and holds a still text as well, so that repainting just the glow differs
    // from repainting the whole.
    LiveHost live(VStack({BreathingGlow(), Text("still")}).frame(520, 700));
    auto shadow = [&] { return *inner(live.byId("glow"), "shadow")->shadow; };
    const TimingCurve curve = TimingCurve::easeInOut();
    struct Sample {
        double time;
        double radius;
    };
    // Two seconds up to the bright end, two back down, and on again.
    const Sample samples[] = {{0.5, 2 + 4 * curve.value(0.25)}, {1.0, 4.0}, {2.0, 6.0}, {3.0, 4.0},
                              {3.5, 2 + 4 * curve.value(0.25)}, {4.0, 2.0}, {6.0, 6.0}, {41.0, 4.0}};
    double now = 0.0;
    for (const Sample s : samples) {
        // The clock takes a duration, while the samples give times from the start, hence the
        // difference. One breath lasts 4 seconds, so 41.0 is 1 second into the eleventh, halfway
        // up, with a radius of 4.
        live.clock.run(s.time - now);
        now = s.time;
        EXPECT_NEAR(shadow().radius, s.radius, 1e-6) << s.time;
        // The radius gives the share of the way: at 4 it is (4 - 2) / 4 = 0.5, and the opacity 0.2
        // + 0.6 * 0.5 = 0.5.
        EXPECT_NEAR(shadow().color.alphaF(), 0.2 + 0.6 * (s.radius - 2) / 4, 2e-3) << s.time;
    }
    EXPECT_TRUE(live.clock.isRunning());
    const LivePresenter::FrameCounts& counts = live.presenter->frameCounts();
    // Without any frames, the equality below would hold as 0 == 0.
    EXPECT_GT(counts.frames, 0);
    EXPECT_EQ(counts.partialFrames, counts.frames) << "only the glow's region is repainted";
}

}  // namespace
}  // namespace velvane::ui
