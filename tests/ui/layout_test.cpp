// Layout semantics on small trees, with the font-independent measurer (6 points a character,
// 12 points a line).
#include "support/ViewLayoutSupport.h"

#include <cmath>
#include <map>

using namespace velvane::ui;
using namespace velvane::ui::test;

namespace {

TEST(StackLayout, PlacesChildrenWithSpacingAndCrossAlignment) {
    struct Case {
        const char* name;
        View stack;
        QSizeF size;
        QRectF a, b;
    };
    // The sizes follow from the children: in the first case 10 + 8 + 20 = 38 wide and 20 high, the
    // smaller box centred at y = (20 - 10) / 2 = 5 and the second starting at 18. Default vertical
    // stacking gives 10 + 8 + 5 = 23 high, with the narrow box at x = (30 - 10) / 2 = 10.
    const Case cases[] = {
        {"horizontal, default spacing 8, centred", HStack({box("a", 10, 10), box("b", 20, 20)}), {38, 20}, {0, 5, 10, 10}, {18, 0, 20, 20}},
        {"horizontal, top", HStack({.alignment = VerticalAlignment::top, .spacing = 2}, {box("a", 10, 10), box("b", 20, 20)}),
         {32, 20}, {0, 0, 10, 10}, {12, 0, 20, 20}},
        {"horizontal, bottom", HStack({.alignment = VerticalAlignment::bottom, .spacing = 0}, {box("a", 10, 10), box("b", 20, 20)}),
         {30, 20}, {0, 10, 10, 10}, {10, 0, 20, 20}},
        {"vertical, leading, spacing 4", VStack({.alignment = HorizontalAlignment::leading, .spacing = 4}, {box("a", 10, 10), box("b", 30, 5)}),
         {30, 19}, {0, 0, 10, 10}, {0, 14, 30, 5}},
        {"vertical, trailing", VStack({.alignment = HorizontalAlignment::trailing, .spacing = 0}, {box("a", 10, 10), box("b", 30, 5)}),
         {30, 15}, {20, 0, 10, 10}, {0, 10, 30, 5}},
        {"vertical, default", VStack({box("a", 10, 10), box("b", 30, 5)}), {30, 23}, {10, 0, 10, 10}, {0, 18, 30, 5}},
        {"empty views take no place and no spacing", HStack({box("a", 10, 10), EmptyView(), box("b", 20, 20)}), {38, 20},
         {0, 5, 10, 10}, {18, 0, 20, 20}},
        {"z-stack centres", ZStack({box("a", 10, 10), box("b", 30, 20)}), {30, 20}, {10, 5, 10, 10}, {0, 0, 30, 20}},
        {"z-stack bottom trailing", ZStack(Alignment::bottomTrailing, {box("a", 10, 10), box("b", 30, 20)}), {30, 20},
         {20, 10, 10, 10}, {0, 0, 30, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Nothing is offered, so the stack takes its ideal size and no case depends on leftover
        // space.
        const RenderTree tree = lay(c.stack);
        EXPECT_EQ(tree.size(), c.size);
        EXPECT_EQ(frameOf(tree, "a"), c.a);
        EXPECT_EQ(frameOf(tree, "b"), c.b);
    }
}

TEST(StackLayout, SpacersTakeWhatIsLeftButKeepTheirMinimum) {
    struct Case {
        const char* name;
        View stack;
        double offered;
        // bX is the expected left edge of box "b" and width that of the whole stack, which may
        // exceed what was offered.
        double bX, width;
    };
    // Leftover space goes to the spacers: two of them around a 10-point box in 100 get (100 - 10)
    // / 2 = 45 each. A minimum holds even when it overflows: offered 20, the default minimum of 8
    // puts "b" at 10 + 8 = 18 and makes the stack 28 wide, and a minimum of 30 gives 40 and 50.
    const Case cases[] = {
        {"fills the width", HStack({box("a", 10, 10), Spacer(), box("b", 10, 10)}), 100, 90, 100},
        {"minimum of the default spacing", HStack({.spacing = 0}, {box("a", 10, 10), Spacer(), box("b", 10, 10)}), 20, 18, 28},
        {"minimum length zero", HStack({.spacing = 0}, {box("a", 10, 10), Spacer(0), box("b", 10, 10)}), 20, 10, 20},
        {"given minimum", HStack({.spacing = 0}, {box("a", 10, 10), Spacer(30), box("b", 10, 10)}), 20, 40, 50},
        {"two spacers share", HStack({.spacing = 0}, {Spacer(0), box("b", 10, 10), Spacer(0)}), 100, 45, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RenderTree tree = lay(c.stack, {c.offered, 10.0});
        EXPECT_DOUBLE_EQ(frameOf(tree, "b").x(), c.bX);
        EXPECT_DOUBLE_EQ(tree.size().width(), c.width);
    }
}

TEST(StackLayout, ATextBesideASpacerTakesTheWidthItNeedsFirst) {
    struct Case {
        const char* name;
        // A nested row needs 66 + 8 + 8 = 82 points for its text, gap and spacer. With the outer
        // gaps, spacer and box that comes to 136, so the text still fits on one line in 150. The
        // long text of 19 characters needs 114, more than the 96 left, and wraps after "ccc" or
        // later.
        View row;
        QString text;
        std::size_t lines;
    };
    // "aaa bbb ccc" is 66 points wide; 150 offered leaves it 150 - 30 - 2 x 8 - 8 = 96 at most.
    const Case cases[] = {
        {"text, spacer, box", HStack({Text("aaa bbb ccc"), Spacer(), box("b", 30, 10)}), "aaa bbb ccc", 1},
        {"a spacer first", HStack({Spacer(), Text("aaa bbb ccc"), box("b", 30, 10)}), "aaa bbb ccc", 1},
        {"a row inside a row", HStack({HStack({Text("aaa bbb ccc"), Spacer()}), Spacer(), box("b", 30, 10)}),
         "aaa bbb ccc", 1},
        {"too long to fit wraps", HStack({Text("aaa bbb ccc ddd eee"), Spacer(), box("b", 30, 10)}),
         "aaa bbb ccc ddd eee", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RenderTree tree = lay(c.row, {150.0, 100.0});
        const RenderNode* text = tree.findText(c.text);
        // The pointer is read on the next line, so a missing text has to end the test here.
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->text()->lines.size(), c.lines);
        // The right edge stays at 150 whether the text wraps or not: what the text leaves unused
        // must go to the spacer and not be lost from the row.
        EXPECT_DOUBLE_EQ(frameOf(tree, "b").right(), 150) << "the spacer still pushes the box to the end";
    }
}

TEST(StackLayout, SpacerInAVerticalStackStretchesOnlyVertically) {
    const RenderTree tree = lay(VStack({.spacing = 0}, {box("a", 10, 10), Spacer(0), box("b", 10, 10)}), {50.0, 100.0});
    // The spacer takes 100 - 10 - 10 = 80 points of height, but the width stays that of the boxes
    // although 50 was offered.
    EXPECT_EQ(tree.size(), QSizeF(10, 100));
    EXPECT_EQ(frameOf(tree, "b"), QRectF(0, 90, 10, 10));
}

TEST(StackLayout, TheLeastFlexibleChildIsServedFirst) {
    // The text needs 24 points; the rectangle takes any width, so it gets all the rest.
    const RenderTree tree = lay(HStack({.spacing = 0}, {Text("aaaa").id("t"), Rectangle().id("r")}), {100.0, 20.0});
    EXPECT_EQ(frameOf(tree, "t").width(), 24);
    // Its height is the full 20 offered, so the rectangle is flexible on the cross axis too, while
    // the text keeps to its own line.
    EXPECT_EQ(frameOf(tree, "r"), QRectF(24, 0, 76, 20));
}

TEST(StackLayout, LayoutPriorityIsServedBeforeLowerPriorities) {
    struct Case {
        const char* name;
        double priorityA, priorityB;
        double widthA, widthB;
    };
    // Two texts of 60 points offered 80 in all: the favoured one gets 80 less the other's minimum
    // (one character); equal priorities share, the less flexible first.
    const Case cases[] = {
        {"b favoured", 0, 1, 18, 60},
        {"a favoured", 1, 0, 60, 18},
        {"equal", 0, 0, 36, 42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RenderTree tree = lay(HStack({.spacing = 0}, {Text("aaaaaaaaaa").layoutPriority(c.priorityA).id("a"),
                                                           Text("bbbbbbbbbb").layoutPriority(c.priorityB).id("b")}),
                                    {80.0, std::nullopt});
        EXPECT_DOUBLE_EQ(frameOf(tree, "a").width(), c.widthA);
        EXPECT_DOUBLE_EQ(frameOf(tree, "b").width(), c.widthB);
    }
}

TEST(PaddingLayout, AddsInsetsAroundTheChild) {
    struct Case {
        const char* name;
        View view;
        QSizeF size;
        QRectF text;
    };
    // The text is 3 x 6 = 18 wide and 12 high. The four insets are taken as top, leading, bottom,
    // trailing: 1, 2, 3, 4 puts the text at (2, 1) and gives a size of 18 + 2 + 4 = 24 by 12 + 1 +
    // 3 = 16.
    const Case cases[] = {
        {"all edges", Text("abc").id("t").padding(4), {26, 20}, {4, 4, 18, 12}},
        {"per edge", Text("abc").id("t").padding(EdgeInsets{1, 2, 3, 4}), {24, 16}, {2, 1, 18, 12}},
        {"horizontal only", Text("abc").id("t").padding(Edges::horizontal, 5), {28, 12}, {5, 0, 18, 12}},
        {"top and bottom", Text("abc").id("t").padding(Edge::top | Edge::bottom, 3), {18, 18}, {0, 3, 18, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RenderTree tree = lay(c.view);
        EXPECT_EQ(tree.size(), c.size);
        EXPECT_EQ(frameOf(tree, "t"), c.text);
    }
}

TEST(PaddingLayout, OffersTheChildTheProposalLessTheInsets) {
    // "aaa bbb" is 42 points; 40 offered, less 2 x 5, leaves 30: the text wraps onto two lines.
    const RenderTree tree = lay(Text("aaa bbb").id("t").padding(5), {40.0, std::nullopt});
    // The text reports the width of its longest line, 18, and not the 30 it was offered; two lines
    // make it 24 high.
    EXPECT_EQ(frameOf(tree, "t"), QRectF(5, 5, 18, 24));
}

TEST(FrameLayout, FixedAndFlexibleFrames) {
    struct Case {
        const char* name;
        View view;
        // An empty proposal leaves both axes open and asks for the ideal size, so the frames given
        // without one show what they do with nothing to fill.
        ProposedSize offered;
        QSizeF size;
        QRectF text;
    };
    // A maximum makes the frame take the proposal up to that limit: infinity gives 100 of 100 and
    // 30 gives 30. A minimum alone keeps the child's size and raises it if needed: 18 becomes 48,
    // but 60 stays 60. Centring then puts the 18-point text at (100 - 18) / 2 = 41, or at (30 -
    // 18) / 2 = 6.
    const Case cases[] = {
        {"fixed width, centred", Text("abc").id("t").frame({.width = 40}), {}, {40, 12}, {11, 0, 18, 12}},
        {"fixed, leading", Text("abc").id("t").frame(40, 20, Alignment::leading), {}, {40, 20}, {0, 4, 18, 12}},
        {"fixed, bottom trailing", Text("abc").id("t").frame(40, 20, Alignment::bottomTrailing), {}, {40, 20}, {22, 8, 18, 12}},
        {"unbounded maximum width takes the proposal", Text("abc").id("t").frame({.maxWidth = infinity}), {100.0, 50.0},
         {100, 12}, {41, 0, 18, 12}},
        {"unbounded both ways", Text("abc").id("t").frame({.maxWidth = infinity, .maxHeight = infinity}), {100.0, 50.0},
         {100, 50}, {41, 19, 18, 12}},
        {"maximum below the proposal", Text("abc").id("t").frame({.maxWidth = 30}), {100.0, 50.0}, {30, 12}, {6, 0, 18, 12}},
        {"minimum above the child", Text("abc").id("t").frame({.minWidth = 48, .alignment = Alignment::leading}), {300.0, 50.0},
         {48, 12}, {0, 0, 18, 12}},
        {"minimum below the child", Text("abcdefghij").id("t").frame({.minWidth = 48}), {300.0, 50.0}, {60, 12}, {0, 0, 60, 12}},
        {"maximum wraps the child", Text("abcdefghij").id("t").frame({.maxWidth = 30}), {100.0, 50.0}, {30, 24}, {0, 0, 30, 24}},
        {"minimum height", Text("abc").id("t").frame({.minHeight = 30, .alignment = Alignment::top}), {100.0, 50.0},
         {18, 30}, {0, 0, 18, 12}},
        {"ideal width without a proposal", Text("abc").id("t").frame({.idealWidth = 50, .maxWidth = infinity}), {}, {50, 12},
         {16, 0, 18, 12}},
        {"fixed width inside a flexible height", Text("abc").id("t").frame({.width = 20, .maxHeight = infinity}), {100.0, 40.0},
         {20, 40}, {1, 14, 18, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RenderTree tree = lay(c.view, c.offered);
        EXPECT_EQ(tree.size(), c.size);
        // The text's frame is checked as well as the outer size, since alignment moves the text
        // inside a frame whose size is unchanged.
        EXPECT_EQ(frameOf(tree, "t"), c.text);
    }
}

TEST(FixedSizeLayout, TheFixedAxesTakeTheIdealLength) {
    struct Case {
        const char* name;
        View view;
        ProposedSize offered;
        QRectF text;
    };
    // At 30 points no two words fit on a line, so the text is 18 x 36 and centred at 6. Fixed, it
    // keeps its 66 points and is still centred, at (30 - 66) / 2 = -18, spilling over both sides.
    // Cut to one line it shows "aaa" and an ellipsis, four characters or 24 points.
    const Case cases[] = {
        {"wraps in a narrow frame", Text("aaa bbb ccc").id("t").frame({.width = 30}), {}, {6, 0, 18, 36}},
        {"fixed: one line overflowing the frame", Text("aaa bbb ccc").id("t").fixedSize().frame({.width = 30}), {}, {-18, 0, 66, 12}},
        {"vertical only: wraps and keeps every line", Text("aaa bbb ccc").id("t").fixedSize(false, true), {30.0, 12.0}, {0, 0, 18, 36}},
        {"not fixed: cut to the offered height", Text("aaa bbb ccc").id("t"), {30.0, 12.0}, {0, 0, 24, 12}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RenderTree tree = lay(c.view, c.offered);
        EXPECT_EQ(frameOf(tree, "t"), c.text);
    }
}

TEST(TextLayout, WrapsAtTheProposedWidthAndReportsItsLines) {
    struct Case {
        const char* name;
        View text;
        ProposedSize offered;
        std::vector<QString> lines;
        QSizeF size;
        bool truncated;
    };
    // At 60 points ten characters fit: "hello world" has eleven, so the break comes after "hello",
    // and "world foo" sets the width, 9 x 6 = 54. Line spacing counts between lines and not after
    // the last, so two lines spaced by 2 are 12 + 2 + 12 = 26 high. With a limit of one line the
    // ellipsis follows "hello", which makes 36 points.
    const Case cases[] = {
        {"ideal: one line", Text("hello world foo"), {}, {"hello world foo"}, {90, 12}, false},
        {"wraps at spaces", Text("hello world foo"), {60.0, std::nullopt}, {"hello", "world foo"}, {54, 24}, false},
        {"line breaks always break", Text("ab\ncd"), {}, {"ab", "cd"}, {12, 24}, false},
        {"line spacing between lines", Text("hello world foo").lineSpacing(2), {60.0, std::nullopt}, {"hello", "world foo"}, {54, 26}, false},
        {"a long word breaks inside", Text("abcdefgh"), {30.0, std::nullopt}, {"abcde", "fgh"}, {30, 24}, false},
        {"line limit elides", Text("hello world foo").lineLimit(1), {60.0, std::nullopt}, {QString("hello") + QChar(0x2026)}, {36, 12}, true},
        {"no limit", Text("a b c").lineLimit(std::nullopt), {6.0, std::nullopt}, {"a", "b", "c"}, {6, 36}, false},
        {"empty text takes no space", Text(""), {}, {}, {0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RenderTree tree = lay(c.text, c.offered);
        EXPECT_EQ(tree.size(), c.size);
        const auto texts = tree.findAll("Text");
        // Empty text still has a node in the tree, though without lines and with no size, so one
        // match is expected in each case.
        ASSERT_EQ(texts.size(), 1u);
        const TextDrawing& drawing = *texts.front()->text();
        // The lines are copied out as plain strings, because a drawn line is a TextLine and the
        // case lists just the words.
        std::vector<QString> lines;
        for (const TextLine& l : drawing.lines) lines.push_back(l.text);
        EXPECT_EQ(lines, c.lines);
        EXPECT_EQ(drawing.truncated, c.truncated);
    }
}

TEST(TextLayout, MultilineAlignmentAndLineSpacingReachTheDrawing) {
    const RenderTree tree = lay(Text("a bb").multilineTextAlignment(TextAlignment::center).lineSpacing(1.5), {12.0, std::nullopt});
    // findText looks for the whole string of the view, so the text is found although it is drawn
    // as "a" and "bb".
    const TextDrawing& drawing = *tree.findText("a bb")->text();
    EXPECT_EQ(drawing.alignment, TextAlignment::center);
    EXPECT_DOUBLE_EQ(drawing.lineSpacing, 1.5);
    // Two lines of 12 with 1.5 between them make 25.5; the width is that of "bb".
    EXPECT_EQ(tree.size(), QSizeF(12, 25.5));
}

TEST(GridLayout, FlexibleColumnsShareTheWidthAndRowsFillFromTheLeadingColumn) {
    std::vector<View> cells;
    // Ten cells in eight columns fill one row and put two in the next, so both the wrap and the
    // gap between rows are tested.
    for (int i = 0; i < 10; ++i) cells.push_back(Rectangle().frame(20, 30).id(i));
    const std::vector<GridItem> columns(8, GridItem{.minimum = 10, .spacing = 8, .alignment = Alignment::leading});
    const RenderTree tree = lay(LazyVGrid(columns, {.spacing = 16}, cells), {256.0, std::nullopt});
    // 256 less seven gaps of 8 leaves 200: eight columns of 25.
    EXPECT_EQ(tree.size(), QSizeF(256, 76));
    // Cells keep their 20 points and stand at the leading edge of a 25-point column. Columns start
    // 25 + 8 = 33 apart, so the eighth is at 7 x 33 = 231, and the second row starts at 30 + 16 =
    // 46.
    EXPECT_EQ(frameOf(tree, 0), QRectF(0, 0, 20, 30));
    EXPECT_EQ(frameOf(tree, 1), QRectF(33, 0, 20, 30));
    EXPECT_EQ(frameOf(tree, 7), QRectF(231, 0, 20, 30));
    EXPECT_EQ(frameOf(tree, 8), QRectF(0, 46, 20, 30));
    EXPECT_EQ(frameOf(tree, 9), QRectF(33, 46, 20, 30));
}

TEST(GridLayout, ColumnBoundsAndFixedColumns) {
    struct Case {
        const char* name;
        std::vector<GridItem> columns;
        double offered;
        double width;
        double secondX;
    };
    // Four columns in 40 would share 40 - 24 = 16, or 4 each; the minimum of 10 wins and the grid
    // grows to 4 x 10 + 24 = 64. Two in 200 would get 96 each and are capped at 30, so 30 + 8 + 30
    // = 68. After the fixed 30 and its gap, the flexible column gets 62. The last column's spacing
    // adds nothing.
    const Case cases[] = {
        {"minimum wins over a small share", std::vector<GridItem>(4, GridItem{.minimum = 10, .spacing = 8}), 40, 64, 18},
        {"maximum caps the share", std::vector<GridItem>(2, GridItem{.minimum = 10, .maximum = 30, .spacing = 8}), 200, 68, 38},
        {"a fixed column first, the flexible one takes the rest", {GridItem{.fixed = 30, .spacing = 8}, GridItem{.spacing = 8}}, 100, 100, 38},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<View> cells;
        for (std::size_t i = 0; i < c.columns.size(); ++i) {
            // The cell stretches to its column's width, so its left edge is the column's own and
            // alignment has no say in secondX. The ids are the column indices, and 1 is looked up
            // below.
            cells.push_back(Rectangle().frame({.maxWidth = infinity}).frame({.height = 5}).id(int(i)));
        }
        const RenderTree tree = lay(LazyVGrid(c.columns, {}, cells), {c.offered, std::nullopt});
        EXPECT_DOUBLE_EQ(tree.size().width(), c.width);
        EXPECT_DOUBLE_EQ(frameOf(tree, 1).x(), c.secondX);
    }
}

TEST(GridLayout, CellsAlignInTheirCellAndRowsTakeTheTallestCell) {
    const std::vector<GridItem> columns(2, GridItem{.spacing = 0, .alignment = Alignment::bottomTrailing});
    const RenderTree tree = lay(LazyVGrid(columns, {.spacing = 0}, {box("small", 10, 10), box("tall", 10, 40)}), {100.0, std::nullopt});
    EXPECT_EQ(tree.size(), QSizeF(100, 40));
    // The columns are 50 wide and the row is 40 high, set by the tall cell. The bottom trailing
    // corner puts the small one at (50 - 10, 40 - 10), while the tall one fills the height and
    // moves sideways only.
    EXPECT_EQ(frameOf(tree, "small"), QRectF(40, 30, 10, 10));
    EXPECT_EQ(frameOf(tree, "tall"), QRectF(90, 0, 10, 40));
}

TEST(LayeredLayout, BackgroundAndOverlayAreOfferedTheViewsSize) {
    const RenderTree tree = lay(Text("abc").padding(4).id("content")
                                    .background(Rectangle().id("bg"))
                                    .overlay(box("badge", 4, 4), Alignment::topTrailing));
    EXPECT_EQ(tree.size(), QSizeF(26, 20));
    // The background takes the 26 x 20 of the padded text, so the padding has to be applied before
    // it. The badge keeps its own 4 points and does not enlarge the view.
    EXPECT_EQ(frameOf(tree, "bg"), QRectF(0, 0, 26, 20));
    EXPECT_EQ(frameOf(tree, "badge"), QRectF(22, 0, 4, 4));
    // Drawing order: background, content, overlay.
    const RenderNode& overlay = *tree.findAll("overlay").front();
    // Must hold before the children are indexed. The overlay was added last, so it is the outer
    // node; its first child is the background node, which holds the content in turn.
    ASSERT_EQ(overlay.children.size(), 2u);
    // The kind is a C string, so the characters are compared and not the pointers.
    EXPECT_STREQ(overlay.children[0].kind, "background");
}

TEST(GeometryReaderLayout, TakesTheProposalAndBuildsItsContentForIt) {
    const RenderTree tree = lay(GeometryReader([](const GeometryProxy& proxy) {
                                    return box("half", proxy.size.width() / 2, 10);
                                }),
                                {100.0, 50.0});
    EXPECT_EQ(tree.size(), QSizeF(100, 50));
    // The content is built from the size the reader was given, 100 / 2 = 50 wide, and is placed at
    // the top leading corner, not centred.
    EXPECT_EQ(frameOf(tree, "half"), QRectF(0, 0, 50, 10));
}

TEST(DividerLayout, IsAHairlineAcrossItsStack) {
    const RenderTree vertical = lay(VStack({.spacing = 0}, {box("a", 50, 10), Divider().id("d")}));
    // No width is offered from outside, so the 50 points come from the widest child of the stack;
    // the same divider in a row takes the tallest child's height.
    EXPECT_EQ(frameOf(vertical, "d"), QRectF(0, 10, 50, 1));
    const RenderTree horizontal = lay(HStack({.spacing = 0}, {box("a", 10, 50), Divider().id("d")}));
    EXPECT_EQ(frameOf(horizontal, "d"), QRectF(10, 0, 1, 50));
}

TEST(ShapeLayout, ShapesTakeTheProposalOrTenPoints) {
    EXPECT_EQ(lay(Circle()).size(), QSizeF(10, 10));
    EXPECT_EQ(lay(Capsule(), {80.0, 6.0}).size(), QSizeF(80, 6));
    // A colour used as a view behaves like a shape and fills what it is offered.
    EXPECT_EQ(lay(View(Color::red), {30.0, 20.0}).size(), QSizeF(30, 20));
}

TEST(AspectRatioLayout, AResizableImageFitsKeepingItsRatio) {
    QImage wide(40, 20, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels until it is filled.
    wide.fill(Qt::red);
    struct Case {
        const char* name;
        ContentMode mode;
        QRectF frame;
    };
    // The image is twice as wide as high, and no ratio is given, so its own is used. Fitting 100 x
    // 100 makes it 100 x 50 with 25 points above; filling makes it 200 x 100, centred so that it
    // starts at -50.
    const Case cases[] = {
        {"fit", ContentMode::fit, {0, 25, 100, 50}},
        {"fill", ContentMode::fill, {-50, 0, 200, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RenderTree tree = lay(Image(wide).resizable().aspectRatio(std::nullopt, c.mode).id("img").frame(100, 100));
        EXPECT_EQ(frameOf(tree, "img"), c.frame);
    }
    EXPECT_EQ(lay(Image(wide)).size(), QSizeF(40, 20)) << "not resizable: its own size";
}

TEST(FrameLayout, LengthsThatAreNotFiguresTakeNoSpace) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        View view;
        QSizeF size;
    };
    // The unusable length counts as 0 and the other axis is unaffected: with the width at 0 the
    // height stays 10, whether it was given or is the shape's own ten points.
    const Case cases[] = {
        {"negative width", Rectangle().frame(-5, 10), {0, 10}},
        {"not a number", Rectangle().frame(nan, 10), {0, 10}},
        {"infinite height", Rectangle().frame(10, infinity), {10, 0}},
        {"negative maximum", Rectangle().frame({.maxWidth = -3}), {0, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row adds up its children, so a length that was not turned into 0 would show in the
        // total: NaN spreads through a sum and a negative width would shorten it. Box "b" adds the
        // 1 point.
        EXPECT_EQ(lay(HStack({.spacing = 0}, {c.view, box("b", 1, 1)})).size().width(), c.size.width() + 1);
        EXPECT_EQ(lay(c.view).size(), c.size);
    }
}

// A view that takes whatever it is offered (ten points where offered nothing) and counts how
// often it is measured for each proposal.
using Measurings = std::map<std::pair<double, double>, int>;
// The map is held by reference in the view and in the layout nodes built from it, so it must
// outlive them both.
View countingView(Measurings& measurings) {
    class Counting : public LayoutNode {
    public:
        Counting(NodeId id, Measurings& m) : LayoutNode(id, "Counting"), measurings_(m) {}
        // Placing adds one node and does not measure, so the counts come from the questions of the
        // parents alone.
        void place(const QRectF& frame, LayoutContext&, std::vector<RenderNode>& out) override { out.push_back(makeNode(frame)); }

    protected:
        QSizeF measure(const ProposedSize& p, LayoutContext&) override {
            // An open length is stored as -1, which no proposal here is expected to use, so that
            // it gets a key of its own in the map.
            ++measurings_[{p.width.value_or(-1), p.height.value_or(-1)}];
            // An infinite offer is answered with ten points like an open one, because an infinite
            // size would make the stacks' sums useless.
            const auto length = [](std::optional<double> l) { return l && std::isfinite(*l) ? *l : 10.0; };
            return {length(p.width), length(p.height)};
        }

    private:
        Measurings& measurings_;
    };
    class CountingNode : public ViewNode {
    public:
        explicit CountingNode(Measurings& m) : measurings_(m) {}
        // A new layout node is built for each pass, with its id taken from the context. The map is
        // a reference member, so it can still be changed from this const method.
        std::unique_ptr<LayoutNode> build(BuildContext& context) const override {
            return std::make_unique<Counting>(context.contentId(identityTag()), measurings_);
        }

    private:
        Measurings& measurings_;
    };
    return View(std::make_shared<CountingNode>(measurings));
}

TEST(LayoutPass, AViewDeepInNestedStacksIsMeasuredOnceForEachProposal) {
    // Each stack asks its children for their minimum, maximum and share on its axis, for every
    // proposal its own parent makes, so the view at the bottom is asked many different proposals.
    Measurings measurings;
    const View nested = VStack({
        HStack({
            VStack({HStack({Text("ab"), countingView(measurings), Spacer()}), box("c", 20, 5)}),
            Text("abcd"),
        }),
        Spacer(),
        Text("footer"),
    });
    const RenderTree tree = lay(nested, {200.0, 300.0});
    // With few proposals the loop below would pass without having tested much, so the test first
    // makes sure that the nesting asks enough different ones.
    ASSERT_GT(measurings.size(), 6u) << "the nesting asks fewer proposals than the case needs";
    for (const auto& [proposal, times] : measurings) {
        SCOPED_TRACE(testing::Message() << "proposal " << proposal.first << " x " << proposal.second);
        // When the same proposal is asked again, the answer must come without another call of
        // measure; otherwise the work would multiply with each level of nesting.
        EXPECT_EQ(times, 1);
    }
    EXPECT_EQ(tree.size(), QSizeF(200, 300));
}

TEST(LayoutEntry, LayoutInCentresTheViewInTheBounds) {
    const RenderTree tree = layoutIn(box("a", 10, 10), QSizeF(50, 30), fixedOptions());
    EXPECT_EQ(tree.size(), QSizeF(50, 30));
    // The tree takes the size of the bounds and the box keeps its own, centred at ((50 - 10) / 2,
    // (30 - 10) / 2) = (20, 10).
    EXPECT_EQ(frameOf(tree, "a"), QRectF(20, 10, 10, 10));
}

} // namespace
