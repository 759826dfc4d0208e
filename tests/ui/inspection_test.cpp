// Reading a laid-out tree the way view tests do: texts, fonts, colours, opacity, flags.
#include "support/ViewLayoutSupport.h"

using namespace velvane::ui;
using namespace velvane::ui::test;

namespace {

TEST(Inspection, FindsTextsAndReadsTheirFontAndColour) {
    const RenderTree tree = lay(VStack({
        Text("CPU").font(Font::system(9, Weight::bold)).foregroundStyle(ShapeStyle::secondary),
        Text("12.34").font(Font::system(13, Weight::medium, FontDesign::monospaced).monospacedDigit()),
    }));
    const RenderNode* caption = tree.findText("CPU");
    ASSERT_NE(caption, nullptr);
    EXPECT_EQ(caption->text()->font, Font::system(9, Weight::bold));
    // The tree holds resolved colours, here for the light scheme, so the expected colour has to be
    // resolved the same way before the two can be equal.
    EXPECT_EQ(caption->text()->foreground, Paint::solid(Color::secondary.resolve(ColorScheme::light)));
    const Font& figure = tree.findText("12.34")->text()->font;
    EXPECT_EQ(figure.size(), 13);
    EXPECT_EQ(figure.weight(), Weight::medium);
    EXPECT_EQ(figure.design(), FontDesign::monospaced);
    EXPECT_TRUE(figure.hasMonospacedDigits());
    EXPECT_EQ(tree.texts(), (std::vector<QString>{"CPU", "12.34"}));
    EXPECT_EQ(tree.findText("missing"), nullptr);
}

TEST(Inspection, TheInnermostFontAndForegroundWin) {
    // Font and colour set on the stack are inherited by both texts. "a" replaces the font with its
    // own, while "b" sets none and keeps title2.
    const RenderTree tree = lay(VStack({Text("a").font(Font::caption), Text("b")}).font(Font::title2).foregroundColor(Color::red));
    EXPECT_EQ(tree.findText("a")->text()->font, Font::caption);
    EXPECT_EQ(tree.findText("b")->text()->font, Font::title2);
    EXPECT_EQ(tree.findText("b")->text()->foreground.color, Color::red.resolve(ColorScheme::light));
}

TEST(Inspection, EffectiveOpacityMultipliesTheAncestors) {
    const RenderTree tree = lay(VStack({Text("a").opacity(0.5).id("a"), Text("b")}).opacity(0.8));
    // The text's own 0.5 times the stack's 0.8 gives 0.4; "b" has the stack's factor alone.
    EXPECT_DOUBLE_EQ(tree.effectiveOpacity(*tree.findText("a")), 0.4);
    EXPECT_DOUBLE_EQ(tree.effectiveOpacity(*tree.findText("b")), 0.8);
}

TEST(Inspection, FindsByKindAndReadsShapeColours) {
    const RenderTree tree = lay(HStack({
        Circle().fill(Color::blue).frame(4.5, 4.5),
        RoundedRectangle(12, CornerStyle::continuous).stroke(Color::green.opacity(0.65), 1.5).frame(20, 20),
        Circle().frame(4, 4),
    }));
    const auto circles = tree.findAll("Circle");
    // Stops the test before the indexing below if a circle is missing. Matches come in the order
    // of the views, so index 0 is the blue circle and index 1 the unstyled one.
    ASSERT_EQ(circles.size(), 2u);
    EXPECT_EQ(circles[0]->frame.size(), QSizeF(4.5, 4.5));
    EXPECT_EQ(circles[0]->shape()->fill.color, Color::blue.resolve(ColorScheme::light));
    EXPECT_EQ(circles[1]->shape()->fill.color, Color::primary.resolve(ColorScheme::light)) << "an unstyled shape fills with the foreground";
    const ShapeDrawing& border = *tree.findAll("RoundedRectangle").front()->shape();
    // A stroked shape has no fill at all, unlike the plain circle above, which falls back to the
    // foreground.
    EXPECT_EQ(border.fill.kind, Paint::Kind::none);
    // QColor stores its channels as 16-bit integers, so 0.65 need not come back exactly. Sending
    // the expected colour through the same conversion allows an exact comparison.
    EXPECT_EQ(border.stroke.color.alphaF(), Color::green.opacity(0.65).resolve(ColorScheme::light).alphaF());
    EXPECT_DOUBLE_EQ(border.strokeStyle.lineWidth, 1.5);
    EXPECT_EQ(border.geometry, ShapeGeometry::roundedRectangle(12, CornerStyle::continuous));
}

TEST(Inspection, ReadsEffectsAndAccessibility) {
    const RenderTree tree = lay(VStack({
        Text("title").accessibilityAddTraits(AccessibilityTrait::isHeader),
        Image::system("cpu").accessibilityHidden(),
        Circle().trim(0, 0.3).stroke(Color::red, StrokeStyle{.lineWidth = 6, .lineCap = LineCap::round})
            .rotationEffect(Angle::degrees(-90)).shadow(Color::red.opacity(0.8), 7).frame(56, 56),
    }));
    // Modifiers become nodes around the view, so the header flag is found on the text's parent and
    // not on the text.
    const RenderNode& title = *tree.parentOf(*tree.findText("title"));
    EXPECT_TRUE(title.accessibilityHeader);
    const RenderNode& symbol = *tree.findAll("Image").front();
    EXPECT_TRUE(tree.isAccessibilityHidden(symbol));
    EXPECT_FALSE(tree.isAccessibilityHidden(title));
    const RenderNode& arc = *tree.findAll("Circle").front();
    EXPECT_DOUBLE_EQ(arc.shape()->trimTo, 0.3);
    EXPECT_EQ(arc.shape()->strokeStyle.lineCap, LineCap::round);
    // Later modifiers wrap earlier ones: outwards from the circle come the rotation and then the
    // shadow, so two steps of parentOf reach the glow. Trim and stroke live in the shape's own
    // drawing and put no node in between.
    const RenderNode& rotation = *tree.parentOf(arc);
    EXPECT_DOUBLE_EQ(rotation.rotation, Angle::degrees(-90).radians);
    const RenderNode& glow = *tree.parentOf(rotation);
    // The shadow is optional, so the test must stop here if it is empty, before the reads through
    // it below.
    ASSERT_TRUE(glow.shadow);
    EXPECT_DOUBLE_EQ(glow.shadow->radius, 7);
    EXPECT_EQ(glow.shadow->color.alphaF(), Color::red.opacity(0.8).resolve(ColorScheme::light).alphaF());
}

TEST(Inspection, WhereANodeIsDrawnAfterItsAncestorsEffects) {
    const RenderTree tree = lay(VStack({Rectangle().frame(10, 10).offset(5, 0).id("r")}).scaleEffect(2, UnitPoint::topLeading).padding(3));
    const RenderNode& node = *tree.findAll("Rectangle").front();
    EXPECT_EQ(node.frame, QRectF(3, 3, 10, 10)) << "effects leave the layout frame alone";
    // The offset moves the left edge from 3 to 8. Doubling about the stack's top leading corner at
    // (3, 3) then gives 3 + 2 x 5 = 13 for x, leaves y at 3 and makes the size 20 x 20.
    EXPECT_EQ(tree.transformTo(node).mapRect(node.frame), QRectF(13, 3, 20, 20));
}

TEST(Inspection, DrawablePropertiesRoundTrip) {
    const RenderTree tree = lay(Circle().trim(0.1, 0.6).stroke(Color::teal, 4).frame(20, 20));
    // A copy, because the tree is const and the node is about to be changed.
    RenderNode node = *tree.findAll("Circle").front();
    DrawableProperties p = node.drawableProperties();
    EXPECT_DOUBLE_EQ(p.trimFrom, 0.1);
    EXPECT_DOUBLE_EQ(p.strokeWidth, 4);
    p.trimTo = 0.9;
    p.opacity = 0.25;
    p.frame.translate(5, 0);
    node.setDrawableProperties(p);
    EXPECT_DOUBLE_EQ(node.shape()->trimTo, 0.9);
    EXPECT_DOUBLE_EQ(node.opacity, 0.25);
    // Comparing the whole set also covers the shifted frame and the properties that were left
    // alone.
    EXPECT_EQ(node.drawableProperties(), p);
}

TEST(Inspection, AttachmentsAreReadFromTheirNode) {
    static const Key<int> badge{0, "badge"};
    const RenderTree tree = lay(Text("a").attach(badge, 7));
    // The attachment belongs to the node wrapped around the text, so it is read from the parent.
    const RenderNode& holder = *tree.parentOf(*tree.findText("a"));
    EXPECT_EQ(holder.attachments.get(badge), 7);
    EXPECT_EQ(tree.findText("a")->attachments.get(badge), 0) << "other nodes read the default";
}

TEST(Inspection, EnvironmentExtensionsFlowDownToTheViewsInside) {
    static const Key<double> tint{0.5, "tint"};
    std::vector<double> seen;
    auto record = [&](Environment& e) { seen.push_back(e.extensions.get(tint)); };
    lay(VStack({Text("inner").transformEnvironment(record)}).environment(tint, 3.0));
    lay(Text("default").transformEnvironment(record));
    // The first layout sees the 3.0 set outside the text, the second has no value set and reads
    // the key's default. Two entries also mean that the callback ran once in each layout.
    EXPECT_EQ(seen, (std::vector<double>{3.0, 0.5}));
}

} // namespace
