/*
 * Drives real controls in a live host: the tests send pointer moves and clicks at nodes found in
 * the current tree, then read back the values, the drawn text and the colours. Values kept in a
 * component's State are redrawn by the host, while those in plain variables behind a Binding need
 * setNeedsRebuild() and settle() before the tree shows them. Nodes are looked up again after a
 * rebuild rather than kept. The spinner is driven by the host's clock, so its angles depend on the
 * time run and not on real time.
 */
#include <gtest/gtest.h>


#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "support/LiveHost.h"
#include "ui/Controls.h"

namespace velvane::ui {
namespace {

using test::LiveHost;
using test::click;
using test::inner;
using test::movePointer;

TEST(Button, HoverHandlerOnAButtonReportsEnteringAndLeaving) {
    // Declared before the host, so it outlives the handler that refers to it.
    std::vector<bool> reports;
    LiveHost live(Component("Tile", [&](ComponentContext& c) {
        const State<bool> hovered = c.state(false);
        return VStack({Button(Text(hovered.get() ? "hovered" : "idle").frame(80, 30), [] {})
                           .onHover([hovered, &reports](bool inside) {
                               reports.push_back(inside);
                               hovered.set(inside);
                           }),
                       Text("elsewhere").frame(80, 30)});
    }));
    // Both points stay valid after rebuilds, because the fixed 80 by 30 frames keep the layout
    // still while the text changes.
    const QPointF over = live.tree().findText("idle")->frame.center();
    const QPointF away = live.tree().findText("elsewhere")->frame.center();
    movePointer(live, over);
    EXPECT_TRUE(live.shows("hovered"));
    // A move within the button must not report again, which is why four reports are expected from
    // five moves.
    movePointer(live, over + QPointF(5, 0));
    movePointer(live, away);
    EXPECT_TRUE(live.shows("idle"));
    movePointer(live, over);
    // No position means that the pointer has left the host altogether, which also has to count as
    // leaving the button.
    movePointer(live, std::nullopt);
    EXPECT_EQ(reports, (std::vector<bool>{true, false, true, false}));
}

TEST(Button, PlainButtonRunsItsActionOnEachClick) {
    int presses = 0;
    LiveHost live(Button("Quit", [&] { ++presses; }).buttonStyle(ButtonStyle::plain).padding(10));
    click(live, live.tree().findText("Quit"));
    click(live, live.tree().findText("Quit"));
    EXPECT_EQ(presses, 2);
}

TEST(Button, DisabledButtonIsDimmedAndDoesNothing) {
    int presses = 0;
    // Carries the component's state out to the test. It is empty until the first build assigns it,
    // which has happened once the host is made.
    std::optional<State<bool>> ejecting;
    LiveHost live(Component("EjectRow", [&](ComponentContext& c) {
        const State<bool> busy = c.state(false);
        ejecting = busy;
        return Button("Eject All", [&] { ++presses; }).disabled(busy.get()).padding(10);
    }));
    const RenderNode* label = live.tree().findText("Eject All");
    EXPECT_EQ(live.tree().effectiveOpacity(*label), 1.0);
    ejecting->set(true);
    live.settle();
    // The label is looked up afresh, since the change of state has rebuilt the row.
    click(live, live.tree().findText("Eject All"));
    EXPECT_EQ(presses, 0);
    EXPECT_EQ(live.tree().effectiveOpacity(*live.tree().findText("Eject All")), 0.5);
    ejecting->set(false);
    live.settle();
    click(live, live.tree().findText("Eject All"));
    EXPECT_EQ(presses, 1);
}

TEST(Button, DisabledFurtherUpCannotBeEnabledBelow) {
    int presses = 0;
    // The modifier nearest the button says enabled and the outer one disabled. Being disabled adds
    // up on the way down, so the inner one cannot undo it.
    LiveHost live(Button("Go", [&] { ++presses; }).disabled(false).disabled(true).padding(10));
    click(live, live.tree().findText("Go"));
    EXPECT_EQ(presses, 0);
}

TEST(Button, BorderedProminentFillsItsTintBehindAWhiteLabel) {
    const Color voltGreen = Color::sRGB(0, 1.0, 0.45);
    struct Case {
        ControlSize size;
        double horizontalPadding, verticalPadding;
    };
    for (const Case c : {Case{ControlSize::large, 12, 6}, Case{ControlSize::regular, 8, 3}}) {
        LiveHost live(Button(Text("Get Started").frame(FrameSpec{.minWidth = 110}), [] {})
                          .buttonStyle(ButtonStyle::borderedProminent)
                          .controlSize(c.size)
                          .tint(voltGreen));
        const RenderNode* label = live.tree().findText("Get Started");
        const RenderNode* fill = inner(&live.tree().root(), "RoundedRectangle");
        // Ends the test before the pointer is used, should the style draw no rounded rectangle.
        ASSERT_NE(fill, nullptr);
        EXPECT_EQ(fill->shape()->fill.color, voltGreen.resolve(ColorScheme::light));
        EXPECT_EQ(label->text()->foreground.color, QColor(Qt::white));
        // The padding goes around the label's minimum width: 110 + 2 * 12 = 134 at the large size
        // and 110 + 2 * 8 = 126 at the regular one.
        EXPECT_NEAR(fill->frame.width(), 110 + 2 * c.horizontalPadding, 1e-9);
        EXPECT_NEAR(fill->frame.height(), label->frame.height() + 2 * c.verticalPadding, 1e-9);
    }
}

TEST(Link, OpensItsDestinationInTheLinkColour) {
    std::vector<QUrl> opened;
    // The opener in the environment receives the address, so the click is recorded in the list and
    // can be compared.
    LiveHost live(Link(Text("Send Feedback"), QUrl("mailto:feedback@example.org"))
                      .environment(openURLKey, OpenURL([&](const QUrl& url) { opened.push_back(url); }))
                      .padding(4));
    const RenderNode* label = live.tree().findText("Send Feedback");
    EXPECT_EQ(label->text()->foreground.color, Color::blue.resolve(ColorScheme::light));
    click(live, label);
    EXPECT_EQ(opened, std::vector<QUrl>{QUrl("mailto:feedback@example.org")});
}

TEST(Toggle, CustomStyleDrawsAndOperatesTheSwitch) {
    bool value = false;
    const Binding<bool> binding{[&] { return value; }, [&](bool v) { value = v; }};
    std::vector<bool> drawnAs;
    const ToggleStyle checkbox = [&](const ToggleConfiguration& configuration) {
        drawnAs.push_back(configuration.isOn.get());
        // The binding is copied for the tap handler, which runs long after the configuration
        // passed by reference may be gone.
        const Binding<bool> isOn = configuration.isOn;
        return HStack({Text(isOn.get() ? "[x]" : "[ ]"), configuration.label}).onTapGesture([isOn] { isOn.set(!isOn.get()); });
    };
    LiveHost live(Toggle(Text("Smart Auto-Expand"), binding).toggleStyle(checkbox).padding(4));
    EXPECT_TRUE(live.shows("[ ]"));
    click(live, live.tree().findText("Smart Auto-Expand"));
    EXPECT_TRUE(value);
    // The value is a plain local that the host does not watch, so without this the old "[ ]" would
    // stay on screen.
    live.host.setNeedsRebuild();
    live.settle();
    EXPECT_TRUE(live.shows("[x]"));
    EXPECT_EQ(drawnAs.back(), true);
}

TEST(Toggle, StandardSwitchBoundToStateFlipsOnAClickAndNotWhileDisabled) {
    std::optional<State<bool>> launchAtLogin;
    LiveHost live(Component("Form", [&](ComponentContext& c) {
        const State<bool> on = c.state(false);
        launchAtLogin = on;
        const Binding<bool> binding = Binding<bool>::of(on);
        // Both switches share one state. The disabled one must not write to it, and the enabled
        // one must still work after a click on its neighbour.
        return VStack({Toggle(Text("On"), binding), Toggle(Text("Off"), binding).disabled(true)}).frame(200, 60);
    }));
    click(live, live.tree().findText("On"));
    EXPECT_TRUE(launchAtLogin->get());
    click(live, live.tree().findText("Off"));
    EXPECT_TRUE(launchAtLogin->get());
    click(live, live.tree().findText("On"));
    EXPECT_FALSE(launchAtLogin->get());
}

// An object that keeps its values behind getters and setters, as the preferences do.
class Settings {
public:
    bool isSmartAutoExpandEnabled() const { return smartAutoExpand_; }
    // Counts each call, even one that leaves the value as it was, so a test can tell one write
    // from several.
    void setIsSmartAutoExpandEnabled(bool enabled) { smartAutoExpand_ = enabled; ++writes; }
    double storageAlertThresholdGB() const { return threshold_; }
    // Keeps the threshold at 5 or more, so what is read back can differ from what was written:
    // setting 1 gives 5.
    void setStorageAlertThresholdGB(double gigabytes) { threshold_ = std::max(gigabytes, 5.0); }
    int writes = 0;

private:
    bool smartAutoExpand_ = true;
    double threshold_ = 20;
};

TEST(Binding, ReadsAndWritesAnObjectThroughItsGetterAndSetter) {
    Settings settings;
    const auto smart = Binding<bool>::of(settings, &Settings::isSmartAutoExpandEnabled, &Settings::setIsSmartAutoExpandEnabled);
    const auto threshold = Binding<double>::of(settings, &Settings::storageAlertThresholdGB, &Settings::setStorageAlertThresholdGB);
    LiveHost live(VStack({Toggle(Text("Smart Auto-Expand"), smart),
                          Stepper(Text("Threshold"), threshold, {5, 100}, 5)}).frame(200, 60));
    click(live, live.tree().findText("Smart Auto-Expand"));
    EXPECT_FALSE(settings.isSmartAutoExpandEnabled());
    // Checked before the direct call below, which would raise the count to 2.
    EXPECT_EQ(settings.writes, 1);
    settings.setIsSmartAutoExpandEnabled(true);
    EXPECT_TRUE(smart.get()) << "each read asks the object";
    // Goes past the stepper and its range, so the 5 read back can only come from the setter's own
    // limit.
    threshold.set(1);
    EXPECT_EQ(threshold.get(), 5) << "what the setter keeps is what the binding reads";
}

// The stepper's two arrows, up first.
std::vector<const RenderNode*> arrows(const RenderTree& tree) {
    // Gathers each Path in the tree, so the indices mean up and down only while the stepper is the
    // sole thing drawn with paths.
    std::vector<const RenderNode*> found;
    for (const RenderNode* n : tree.findAll("Path")) found.push_back(n);
    return found;
}

TEST(Stepper, StepsWithinItsRange) {
    double threshold = 20;
    const Binding<double> binding{[&] { return threshold; }, [&](double v) { threshold = v; }};
    LiveHost live(Component("Row", [&](ComponentContext&) {
        return Stepper(Text(QString::asprintf("%lld GB", static_cast<long long>(threshold))), binding, {10, 200}, 5);
    }).padding(4));
    struct Step {
        bool up;
        int clicks;
        double expected;
    };
    // The steps build on each other from 20. Four clicks down from 25 reach 10 with the third and
    // stay there with the fourth. Going from 10 to 200 takes 38 clicks, so the last two of the 40
    // must change nothing.
    const Step steps[] = {{true, 1, 25}, {false, 4, 10}, {false, 1, 10}, {true, 40, 200}, {true, 1, 200}, {false, 1, 195}};
    for (const Step& s : steps) {
        for (int i = 0; i < s.clicks; ++i) {
            click(live, arrows(live.tree())[s.up ? 0 : 1]);
            // The threshold lives outside the component, so each click needs a rebuild before the
            // label and arrows follow it.
            live.host.setNeedsRebuild();
            live.settle();
        }
        EXPECT_EQ(threshold, s.expected) << (s.up ? "up " : "down ") << s.clicks;
    }
    EXPECT_TRUE(live.shows("195 GB"));
}

TEST(Stepper, ArrowAtTheEndOfTheRangeIsDimmed) {
    double value = 50;
    const Binding<double> binding{[&] { return value; }, [&](double v) { value = v; }};
    LiveHost live(Stepper(Text("limit"), binding, {5, 50}, 5).padding(4));
    // The value starts at the upper limit of 50, so up has nowhere to go. Only the order of the
    // two alphas is checked, not their amounts.
    const auto up = arrows(live.tree())[0];
    const auto down = arrows(live.tree())[1];
    EXPECT_LT(up->shape()->fill.color.alphaF(), down->shape()->fill.color.alphaF());
}

TEST(ProgressSpinner, SpinsForEverAtItsControlSize) {
    struct Case {
        ControlSize size;
        double side;
    };
    for (const Case c : {Case{ControlSize::mini, 10}, Case{ControlSize::small, 16}}) {
        LiveHost live(ProgressSpinner().controlSize(c.size));
        // Looks the node up at each call, so the angle comes from the current tree and not from
        // one of an earlier frame.
        const auto rotation = [&] { return inner(&live.tree().root(), "rotationEffect")->rotation; };
        EXPECT_EQ(live.tree().root().frame.size(), QSizeF(c.side, c.side));
        EXPECT_NEAR(rotation(), 0.0, 1e-9);
        live.clock.run(0.25);
        EXPECT_NEAR(rotation(), std::numbers::pi / 2, 1e-6);
        live.clock.run(1.5);
        // By now 1.75 s have run at one turn per second. The angle starts over after each full
        // turn, which leaves three quarters of one.
        EXPECT_NEAR(rotation(), 3 * std::numbers::pi / 2, 1e-6);
        // An animation that repeats for ever never settles, so the clock must still be running.
        EXPECT_TRUE(live.clock.isRunning());
    }
}

}  // namespace
}  // namespace velvane::ui
