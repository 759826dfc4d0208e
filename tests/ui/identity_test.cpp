// Identities of render nodes: stable across rebuilds, given by place or explicit id.
#include "support/ViewLayoutSupport.h"

using namespace velvane::ui;
using namespace velvane::ui::test;

namespace {

// A text that isn't found is reported as a failure but does not stop the test; the default id
// returned then keeps the null pointer from being read. Two misses would compare equal, yet the
// test has failed by that point.
NodeId textId(const RenderTree& tree, const char* text) {
    const RenderNode* node = tree.findText(text);
    EXPECT_NE(node, nullptr) << text;
    return node ? node->id : NodeId{};
}

TEST(Identity, TheSameViewBuiltTwiceHasTheSameIdentities) {
    auto make = [] { return VStack({Text("a"), HStack({Text("b"), Circle()})}).padding(3); };
    const RenderTree first = lay(make()), second = lay(make());
    for (const char* text : {"a", "b"}) EXPECT_EQ(textId(first, text), textId(second, text)) << text;
    EXPECT_EQ(first.findAll("Circle").front()->id, second.findAll("Circle").front()->id);
}

TEST(Identity, EveryNodeOfATreeHasItsOwnIdentity) {
    // The tree gathers what could make ids collide: one text used four times, at two depths, and
    // two equal opacity modifiers around a single view.
    const RenderTree tree = lay(VStack({Text("a").opacity(0.5).opacity(0.5), Text("a"), HStack({Text("a"), Text("a")})}));
    std::vector<std::uint64_t> ids;
    for (const RenderNode* n : tree.findAll([](const RenderNode&) { return true; })) ids.push_back(n->id.value);
    // adjacent_find compares neighbours alone, so equal ids must be sorted next to each other
    // first.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end());
}

// Nodes without the attachment read the default, false, so probedId can pick the marked one by its
// value alone.
const Key<bool> probe{false, "probe"};

// The drawing node inside the view marked with the probe.
NodeId probedId(const RenderTree& tree) {
    const auto marked = tree.findAll([](const RenderNode& n) { return n.attachments.get(probe); });
    // Reading front() needs a match, and with two probes the comparison could follow the wrong
    // view, so any count but one fails and gives a default id.
    if (marked.size() != 1) {
        ADD_FAILURE() << "one probe expected, found " << marked.size();
        return {};
    }
    // The attachment sits on a node that wraps the view and draws nothing, so the walk goes down
    // through first children to the first node with a drawing. Comparing that inner id keeps the
    // wrappers, which differ once opacity and padding are added, out of the result.
    const RenderNode* n = marked.front();
    while (std::holds_alternative<std::monostate>(n->drawing) && !n->children.empty()) n = &n->children.front();
    return n->id;
}

TEST(Identity, PlaceKindAndExplicitIdDecide) {
    const auto y = [] { return Text("y").attach(probe, true); };
    struct Case {
        const char* name;
        View before, after;
        bool same;
    };
    const Case cases[] = {
        {"modifiers added around the view keep it", VStack({Text("x"), y()}), VStack({Text("x"), Text("y").opacity(0.5).padding(2).attach(probe, true)}), true},
        {"the text's content does not make its identity", VStack({Text("x"), y()}), VStack({Text("x"), Text("changed").attach(probe, true)}), true},
        {"another place is another view", VStack({Text("x"), y()}), VStack({y(), Text("x")}), false},
        {"another kind at the place is another view", VStack({Text("x"), y()}), VStack({Text("x"), Image::system("cpu").attach(probe, true)}), false},
        {"an explicit id follows the view to another place", VStack({Text("x"), y().id("Y")}), VStack({y().id("Y"), Text("x")}), true},
        {"another explicit id is another view", VStack({Text("x"), y().id("Y")}), VStack({Text("x"), y().id("Z")}), false},
        {"the same id in another container is another view", VStack({y().id(1)}), VStack({HStack({y().id(1)})}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing two booleans lets one line check both outcomes: equal ids where same is true,
        // different ids where it is false.
        EXPECT_EQ(probedId(lay(c.before)) == probedId(lay(c.after)), c.same);
    }
}

TEST(Identity, ForEachIdentifiesEachItemByItsId) {
    auto list = [](std::vector<int> items) {
        return VStack({ForEach(items, [](int i) { return i; }, [](int i) { return Text(QString::number(i)); })});
    };
    // Item 2 disappears and 3 moves from last to first, so an id taken from the position in the
    // list would not match here.
    const RenderTree before = lay(list({1, 2, 3})), after = lay(list({3, 1}));
    EXPECT_EQ(textId(before, "1"), textId(after, "1"));
    EXPECT_EQ(textId(before, "3"), textId(after, "3"));
    EXPECT_EQ(byId(after, 3).frame.y(), 0);
}

TEST(Identity, ForEachPutsItsItemsInItsPlaceAmongTheStacksChildren) {
    auto list = [](std::vector<int> items) {
        return ForEach(items, [](int i) { return i; }, [](int) { return Rectangle().frame(10, 10); });
    };
    // With gaps of 10 and rectangles 10 high, the items start 10, 30 and 50 points below the
    // head's line and the foot 70 below it. With no items one gap is left, so the foot starts at
    // 10.
    auto panel = [&](std::vector<int> items) { return VStack({.spacing = 10}, {Text("head"), list(items), Text("foot")}); };
    // Each item is a child of the stack, spaced like the fixed ones; an empty list adds no spacing.
    const RenderTree three = lay(panel({1, 2, 3})), none = lay(panel({}));
    EXPECT_EQ(frameOf(three, 1).y(), lineHeight + 10);
    EXPECT_EQ(frameOf(three, 3).y(), lineHeight + 50);
    EXPECT_EQ(three.findText("foot")->frame.y(), lineHeight + 70);
    EXPECT_EQ(none.findText("foot")->frame.y(), lineHeight + 10);
    EXPECT_EQ(textId(three, "foot"), textId(none, "foot")) << "the length of the list never moves the sibling after it";
    // Alone, the items stand in a column.
    const RenderTree alone = lay(list({1, 2}));
    EXPECT_EQ(frameOf(alone, 2).y(), frameOf(alone, 1).bottom() + defaultSpacing);
}

} // namespace
