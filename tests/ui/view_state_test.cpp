/*
 * Drives small view trees through a LiveHost and checks when view-local state, handlers and
 * observation are kept, restarted or ended. Most tests copy State handles out of a build closure
 * into optionals, set them from outside, call settle() and then read the drawn texts or a count of
 * builds. The handles are filled by a build, so they can be used only once the host has built its
 * tree. The closures capture probes and handles by reference, which is why these are declared
 * before the host that runs them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/LiveHost.h"
#include "platform/Published.h"
#include "platform/UserDefaults.h"
#include "ui/ViewState.h"

namespace velvane::ui {
namespace {

using test::LiveHost;

// A counter whose state handle the test keeps, to change it from outside.
struct CounterProbe {
    // Empty until the first build. Each build overwrites it, so after a view has left and come
    // back it refers to the state of the new view.
    std::optional<State<int>> count;
    // Counts runs of the body, so that a test can tell a skipped build from one that drew the same
    // text.
    int builds = 0;
};

// The label is copied into the closure, since later builds run after this call has returned. The
// probe is held by reference and must outlive the view.
View Counter(const QString& label, CounterProbe& probe) {
    return Component("Counter", [label, &probe](ComponentContext& c) {
        const State<int> count = c.state(0);
        probe.count = count;
        ++probe.builds;
        return Text(label + ":" + QString::number(count.get()));
    });
}

TEST(ViewState, KeptByPlaceAndStartedAfreshWhenTheViewComesBack) {
    CounterProbe probe;
    std::optional<State<bool>> present;
    LiveHost live(Component("Parent", [&](ComponentContext& c) {
        const State<bool> shown = c.state(true);
        present = shown;
        // The empty View() takes the counter's place while it is hidden, so the stack is given two
        // children either way.
        return VStack({shown.get() ? Counter("n", probe) : View(), Text("end")});
    }));
    // Fatal on failure, because the next line dereferences a handle that only a build fills.
    ASSERT_TRUE(live.shows("n:0"));
    probe.count->set(5);
    live.settle();
    EXPECT_TRUE(live.shows("n:5"));
    // Redrawn for another reason, it keeps its state.
    live.host.setNeedsRebuild();
    live.settle();
    EXPECT_TRUE(live.shows("n:5"));

    // This state belongs to the parent, which stays, so the same handle serves to bring the
    // counter back.
    present->set(false);
    live.settle();
    EXPECT_FALSE(live.shows("n:5"));
    present->set(true);
    live.settle();
    EXPECT_TRUE(live.shows("n:0")) << "a view that left and came back starts from its initial state";
}

TEST(ViewState, ExplicitIdentityFollowsTheItemAcrossReordering) {
    // The counters keep references to the mapped probes. A std::map leaves those valid when
    // operator[] adds further items.
    std::map<std::string, CounterProbe> probes;
    std::optional<State<std::vector<std::string>>> order;
    LiveHost live(Component("List", [&](ComponentContext& c) {
        const State<std::vector<std::string>> items = c.state(std::vector<std::string>{"a", "b", "c"});
        order = items;
        // The first function gives the identity and the second the view. Here the identity is the
        // string itself, wherever it stands in the list.
        return VStack({ForEach(items.get(), [](const std::string& item) { return item; },
                              [&](const std::string& item) { return Counter(QString::fromStdString(item), probes[item]); })});
    }));
    probes["b"].count->set(7);
    live.settle();
    // Moves b from index 1 to index 0. State kept by index would give b:0, c:7, a:0 instead.
    order->set({"b", "c", "a"});
    live.settle();
    EXPECT_EQ(live.tree().texts(), (std::vector<QString>{"b:7", "c:0", "a:0"}));
    // An item that leaves and returns is a new view.
    order->set({"c", "a"});
    live.settle();
    // The settle before this line lets a build without b take place, so b returns as a new view
    // and its 7 is gone.
    order->set({"c", "a", "b"});
    live.settle();
    EXPECT_EQ(live.tree().texts(), (std::vector<QString>{"c:0", "a:0", "b:0"}));
}

TEST(ViewState, AnotherKindOfViewInTheSamePlaceHasItsOwnState) {
    CounterProbe first, second;
    std::optional<State<bool>> useFirst;
    LiveHost live(Component("Parent", [&](ComponentContext& c) {
        const State<bool> flag = c.state(true);
        useFirst = flag;
        // Both branches return a component for the same place, with no container around it. What
        // tells them apart is the name, "Counter" against "OtherCounter".
        if (flag.get()) return Counter("x", first);
        return Component("OtherCounter", [&](ComponentContext& inner) {
            const State<int> count = inner.state(0);
            second.count = count;
            return Text("y:" + QString::number(count.get()));
        });
    }));
    first.count->set(3);
    live.settle();
    useFirst->set(false);
    live.settle();
    // A 0 here shows that the 3 set on the first counter was not handed to its successor.
    EXPECT_TRUE(live.shows("y:0"));
    useFirst->set(true);
    live.settle();
    // Nor was the 3 put aside for the first counter's return: being replaced ends its state just
    // as being removed does.
    EXPECT_TRUE(live.shows("x:0"));
}

// A view of the program written as a struct of its inputs, with view-local state.
struct Tally {
    // Plays the part that the name argument has for Component: together with the place it decides
    // whether state is kept.
    static constexpr const char* kind = "Tally";
    QString label;
    // body() dereferences this without a check, so whoever makes a Tally has to supply a probe.
    CounterProbe* probe = nullptr;

    // Can be const because the count is reached through the context and is not a member. The
    // parent makes a new Tally with each build, and the count carries over all the same.
    View body(ComponentContext& context) const {
        const State<int> count = context.state(0);
        probe->count = count;
        ++probe->builds;
        return Text(label + ":" + QString::number(count.get()));
    }
};

// The same inputs and body under another kind name.
struct OtherTally : Tally {
    // Hides the inherited name, while body() is inherited as it is and draws the same text for the
    // same inputs.
    static constexpr const char* kind = "OtherTally";
};

TEST(DeclaredView, KeepsItsStateByPlaceAndKindAcrossChangesOfItsInputs) {
    CounterProbe probe;
    std::optional<State<int>> step;
    LiveHost live(Component("Parent", [&](ComponentContext& c) {
        const State<int> shown = c.state(0);
        step = shown;
        // Each step tests one cause: 0 to 1 changes only the label, 1 to 2 only the kind, and 2 to
        // 3 returns to the first kind with the label unchanged.
        switch (shown.get()) {
        case 0: return VStack({Tally{.label = "cpu", .probe = &probe}, Text("end")});
        case 1: return VStack({Tally{.label = "gpu", .probe = &probe}, Text("end")});
        // The inner braces initialise the Tally base, which is the first element of the derived
        // aggregate.
        case 2: return VStack({OtherTally{{.label = "gpu", .probe = &probe}}, Text("end")});
        default: return VStack({Tally{.label = "gpu", .probe = &probe}, Text("end")});
        }
    }));
    probe.count->set(4);
    live.settle();
    EXPECT_TRUE(live.shows("cpu:4"));
    step->set(1);
    live.settle();
    EXPECT_TRUE(live.shows("gpu:4")) << "new inputs, the same view";
    step->set(2);
    live.settle();
    EXPECT_TRUE(live.shows("gpu:0")) << "another kind in the place is another view";
    // Goes through the handle that the OtherTally build stored. When Tally returns, neither this 2
    // nor its own earlier 4 may appear.
    probe.count->set(2);
    live.settle();
    step->set(3);
    live.settle();
    EXPECT_TRUE(live.shows("gpu:0")) << "the first kind came back and starts afresh";
}

// Holds a counter of its own, to see what becomes of the state inside a view.
template <const char* Kind>
struct Frame {
    static constexpr const char* kind = Kind;
    CounterProbe* probe = nullptr;
    // Takes no context, as the frame has no state of its own. The count lives in the Counter,
    // below the view whose kind the test changes.
    View body() const { return Counter("inner", *probe).padding(2); }
};
// Named arrays with static storage, because C++ does not accept a string literal as the argument
// for a const char* template parameter.
constexpr char cpuFrame[] = "CPUFrame";
constexpr char memoryFrame[] = "MemoryFrame";

TEST(DeclaredView, AnotherKindInThePlaceStartsAfreshWithEverythingInsideIt) {
    CounterProbe probe;
    std::optional<State<bool>> first;
    LiveHost live(Component("Parent", [&](ComponentContext& c) {
        const State<bool> useFirst = c.state(true);
        first = useFirst;
        // Both arms are converted to View, since two specialisations of Frame have no common type
        // for the conditional operator.
        return useFirst.get() ? View(Frame<cpuFrame>{&probe}) : View(Frame<memoryFrame>{&probe});
    }));
    probe.count->set(6);
    live.settle();
    EXPECT_TRUE(live.shows("inner:6"));
    live.host.setNeedsRebuild();
    live.settle();
    EXPECT_TRUE(live.shows("inner:6")) << "the same kind keeps what is inside it";
    first->set(false);
    live.settle();
    // The Counter has the same name and label in both frames. Only the kind around it changed, and
    // that alone ends the state inside.
    EXPECT_TRUE(live.shows("inner:0"));
}

TEST(DeclaredView, ItsStateChangesRedrawIt) {
    CounterProbe probe;
    // The stack is passed ready-made, with no component around it, so the redraw can come only
    // from the Tally's own state.
    LiveHost live(HStack({Text("x"), Tally{.label = "n", .probe = &probe}}));
    probe.count->set(9);
    live.settle();
    EXPECT_TRUE(live.shows("n:9"));
}

// The list in the middle of each container; the counters before and after it are fixed children.
TEST(ForEach, ItemsInsertedOrRemovedKeepTheStateOfTheSiblingsAroundTheList) {
    struct Case {
        const char* name;
        // Gives the three lambdas one type, so that the same steps run against each container.
        std::function<View(std::vector<View>)> container;
    };
    const Case cases[] = {
        {"vertical stack", [](std::vector<View> v) { return VStack(std::move(v)); }},
        {"horizontal stack", [](std::vector<View> v) { return HStack(std::move(v)); }},
        {"grid", [](std::vector<View> v) { return LazyVGrid({GridItem{}, GridItem{}}, {}, std::move(v)); }},
    };
    for (const Case& container : cases) {
        SCOPED_TRACE(container.name);
        // Probes, list and host are made anew in each pass, so no state carries over from one
        // container to the next.
        CounterProbe head, foot;
        std::map<std::string, CounterProbe> rows;
        std::optional<State<std::vector<std::string>>> list;
        LiveHost live(Component("Panel", [&](ComponentContext& c) {
            const State<std::vector<std::string>> items = c.state(std::vector<std::string>{"a"});
            list = items;
            return container.container({Counter("head", head),
                                        ForEach(items.get(), [](const std::string& item) { return item; },
                                                [&](const std::string& item) { return Counter(QString::fromStdString(item), rows[item]); }),
                                        Counter("foot", foot)});
        }));
        head.count->set(3);
        rows["a"].count->set(5);
        foot.count->set(7);
        live.settle();
        // The children go from head, a, foot to head, z, a, b, foot. If places were counted
        // straight through, z would take over a's 5 and a would take over foot's 7.
        list->set({"z", "a", "b"});
        live.settle();
        EXPECT_EQ(live.tree().texts(), (std::vector<QString>{"head:3", "z:0", "a:5", "b:0", "foot:7"}));
        // An empty list draws nothing, and foot keeps its 7 although it now comes directly after
        // head.
        list->set({});
        live.settle();
        EXPECT_EQ(live.tree().texts(), (std::vector<QString>{"head:3", "foot:7"}));
    }
}

TEST(ViewState, EqualValueIsNoChange) {
    CounterProbe probe;
    LiveHost live(Counter("n", probe));
    // Read after the first build, so the test does not depend on how many builds the start takes.
    const int builds = probe.builds;
    // The state already holds 0. Compare the observed property further down, where assigning an
    // equal value does redraw.
    probe.count->set(0);
    live.settle();
    EXPECT_EQ(probe.builds, builds);
}

TEST(ChangeHandler, RunsOnlyWhenTheWatchedValueDiffersFromTheLastBuild) {
    std::vector<std::pair<int, int>> seen;
    std::optional<State<int>> watched;
    std::optional<State<int>> unrelated;
    std::optional<State<bool>> present;
    LiveHost live(Component("Parent", [&](ComponentContext& c) {
        const State<int> value = c.state(10);
        const State<int> other = c.state(0);
        const State<bool> shown = c.state(true);
        watched = value;
        unrelated = other;
        present = shown;
        const View watcher = Text("w").onChange(value.get(), [&](const int& oldValue, const int& newValue) {
            seen.emplace_back(oldValue, newValue);
        });
        // The watcher is made in each build but placed only while shown. Left out of the tree, it
        // follows no changes.
        return VStack({shown.get() ? watcher : View(), Text(QString::number(other.get()))});
    }));
    EXPECT_TRUE(seen.empty()) << "never for the initial value";

    struct Step {
        const char* what;
        std::function<void()> act;
        // The whole history up to this step and not just its addition, so a repeated or stray call
        // is noticed as well.
        std::vector<std::pair<int, int>> expected;
    };
    // The steps run in order on one host. While the view is away the value goes from 15 to 20; on
    // its return 20 counts as the first value, so the last step reports 20 to 21 and not 15 to 21.
    const std::vector<Step> steps = {
        {"change", [&] { watched->set(11); }, {{10, 11}}},
        {"redraw for another reason", [&] { unrelated->set(1); }, {{10, 11}}},
        {"change again", [&] { watched->set(15); }, {{10, 11}, {11, 15}}},
        {"leave", [&] { present->set(false); }, {{10, 11}, {11, 15}}},
        {"change while away", [&] { watched->set(20); }, {{10, 11}, {11, 15}}},
        {"come back: its first value again", [&] { present->set(true); }, {{10, 11}, {11, 15}}},
        {"change after coming back", [&] { watched->set(21); }, {{10, 11}, {11, 15}, {20, 21}}},
    };
    for (const Step& step : steps) {
        step.act();
        live.settle();
        EXPECT_EQ(seen, step.expected) << step.what;
    }
}

TEST(ChangeHandler, WhatItChangesAtOnceIsDrawnWithTheChangeThatRanIt) {
    struct Case {
        const char* name;
        std::optional<Animation> handlerAnimation;
        // Builds caused by one change of the source, including what its handler sets.
        long updates;
        // Opacity half a second after the change: 1.0 when it is set at once, 0.5 when it runs
        // linearly from 0 to 1 over one second.
        double shadeAtHalfTime;
    };
    const std::vector<Case> cases = {
        {"in the same transaction: one update", std::nullopt, 1, 1.0},
        {"under an animation of its own: the first change is drawn first", Animation::linear(1.0), 2, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<State<int>> source;
        LiveHost live(Component("Mirror", [&](ComponentContext& context) {
            const State<int> value = context.state(0);
            // The handler copies this handle, because it is a local of the build and the handler
            // runs later. The case is captured by reference, as it outlives the host.
            const State<double> shade = context.state(0.0);
            source = value;
            return VStack({Text("moved").offset(10.0 * value.get(), 0).id("moved"),
                           Rectangle().frame(10, 10).opacity(shade.get()).id("shaded")})
                .onChange(value.get(), [shade, &c](const int&, const int&) {
                    if (c.handlerAnimation) {
                        withAnimation(*c.handlerAnimation, [&] { shade.set(1.0); });
                    } else {
                        shade.set(1.0);
                    }
                });
        }));
        // The difference from this count tells the two cases apart. A plain set joins the change
        // that ran the handler and makes one build; under withAnimation the source's change is
        // built first and the opacity in a second build.
        const long before = live.presenter->frameCounts().builds;
        source->set(1);
        live.settle();
        EXPECT_EQ(live.presenter->frameCounts().builds - before, c.updates);
        live.at(0.5);
        // The source was set without an animation, so the offset is at its full 10 even when the
        // handler animates the opacity.
        EXPECT_EQ(test::inner(live.byId("moved"), "offset")->offset.x(), 10.0) << "the change that ran the handler moves at once, as it was made";
        EXPECT_NEAR(test::inner(live.byId("shaded"), "opacity")->opacity, c.shadeAtHalfTime, 1e-9);
    }
}

TEST(AppearHandler, RunsEachTimeTheViewComesOnScreen) {
    int appeared = 0;
    std::optional<State<bool>> present;
    std::optional<State<int>> unrelated;
    LiveHost live(Component("Parent", [&](ComponentContext& c) {
        const State<bool> shown = c.state(true);
        const State<int> other = c.state(0);
        present = shown;
        unrelated = other;
        const View view = Text("here").onAppear([&] { ++appeared; });
        return VStack({shown.get() ? view : View(), Text(QString::number(other.get()))});
    }),
                  /*shown=*/false);
    EXPECT_EQ(appeared, 0) << "not while the host is hidden";

    struct Step {
        const char* what;
        std::function<void()> act;
        // Running total after the step, not the calls made by it.
        int expected;
    };
    // Both ways of coming on screen count: showing the host gives 1 and later 2, and putting the
    // view back gives 3. Redrawing, hiding and removing leave the total alone.
    const std::vector<Step> steps = {
        {"host shown", [&] { live.host.show(); }, 1},
        {"redrawn while on screen", [&] { unrelated->set(1); }, 1},
        {"host hidden", [&] { live.host.hide(); }, 1},
        {"host shown again", [&] { live.host.show(); }, 2},
        {"view removed", [&] { present->set(false); }, 2},
        {"view back", [&] { present->set(true); }, 3},
    };
    for (const Step& step : steps) {
        step.act();
        live.settle();
        EXPECT_EQ(appeared, step.expected) << step.what;
    }
}

struct FiguresModel final : platform::ObservableObject {
    // Passing *this ties the property to its object: a view observes the model, and set() on the
    // property still redraws it.
    platform::Published<double> cpuPercent{*this, 0.0};
};

TEST(Redraw, EveryAssignmentOfAnObservedPropertyRedrawsEvenWithAnEqualValue) {
    FiguresModel model;
    int builds = 0;
    LiveHost live(Component("Figures", [&](ComponentContext& c) {
        c.observe(model);
        ++builds;
        // Rounds to a whole number, so 37.4 is drawn as 37%.
        return Text(QString::asprintf("%.0f%%", model.cpuPercent.value()));
    }));
    const int initial = builds;
    model.cpuPercent.set(37.4);
    live.settle();
    EXPECT_TRUE(live.shows("37%"));
    EXPECT_EQ(builds, initial + 1);
    // The text stays the same, so only the build count can show this redraw.
    model.cpuPercent.set(37.4);
    live.settle();
    EXPECT_EQ(builds, initial + 2);
}

TEST(Redraw, ObservationEndsWhenTheViewLeaves) {
    FiguresModel model;
    int builds = 0;
    std::optional<State<bool>> present;
    LiveHost live(Component("Parent", [&](ComponentContext& c) {
        const State<bool> shown = c.state(true);
        present = shown;
        return shown.get() ? Component("Figures", [&](ComponentContext& inner) {
            inner.observe(model);
            ++builds;
            return Text("figures");
        })
                           : View();
    }));
    present->set(false);
    live.settle();
    // Counted once the removal has settled, so only builds caused by the assignment below would
    // make a difference.
    const int before = builds;
    model.cpuPercent.set(1);
    live.settle();
    EXPECT_EQ(builds, before);
}

TEST(Redraw, UserDefaultsChangeRedrawsAViewThatHoldsThem) {
    platform::InMemoryUserDefaults defaults;
    LiveHost live(Component("Mode", [&](ComponentContext& c) {
        c.observe(defaults);
        // The key is not set at first, so value_or supplies the "on" that the first check expects.
        return Text(defaults.stringForKey("menuBarIconMode").value_or("on").c_str());
    }));
    EXPECT_TRUE(live.shows("on"));
    defaults.setString("menuBarIconMode", "stats");
    live.settle();
    EXPECT_TRUE(live.shows("stats"));
}

TEST(EquatableView, IsNotBuiltAgainWhileEqual) {
    int rowBuilds = 0;
    std::optional<State<int>> used;
    std::optional<State<int>> unrelated;
    LiveHost live(Component("Rows", [&](ComponentContext& c) {
        const State<int> usedGB = c.state(100);
        const State<int> other = c.state(0);
        used = usedGB;
        unrelated = other;
        // The closure takes its figure from the argument. It is skipped while the value is equal,
        // so anything else it read could be drawn out of date.
        return VStack({EquatableView(usedGB.get(), [&](const int& value) {
                           ++rowBuilds;
                           return Text(QString::number(value) + " GB");
                       }),
                       Text(QString::number(other.get()))});
    }));
    EXPECT_EQ(rowBuilds, 1);
    unrelated->set(1);
    live.settle();
    // The parent was built again for the other state, but the row was not, and the text from its
    // earlier build is still drawn.
    EXPECT_EQ(rowBuilds, 1);
    EXPECT_TRUE(live.shows("100 GB"));
    used->set(120);
    live.settle();
    EXPECT_EQ(rowBuilds, 2);
    EXPECT_TRUE(live.shows("120 GB"));
}

}  // namespace
}  // namespace velvane::ui
