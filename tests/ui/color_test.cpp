// Colours follow the appearance; styles resolve against the foreground they are used in.
#include "support/ViewLayoutSupport.h"

#include <QGuiApplication>
#include <QPalette>

using namespace velvane::ui;
using namespace velvane::ui::test;

namespace {

TEST(Colors, SystemColorsHaveALightAndADarkValue) {
    struct Case {
        const char* name;
        Color color;
        bool differs;
    };
    const Case cases[] = {
        {"red", Color::red, true}, {"orange", Color::orange, true}, {"yellow", Color::yellow, true},
        {"green", Color::green, true}, {"teal", Color::teal, true}, {"blue", Color::blue, true},
        {"purple", Color::purple, true}, {"primary", Color::primary, true}, {"secondary", Color::secondary, true},
        {"control background", Color::controlBackground, true}, {"accent", Color::accent, true},
        {"white", Color::white, false}, {"black", Color::black, false}, {"clear", Color::clear, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comparing the two inequalities checks both directions: adaptive colours must differ
        // between appearances, and white, black and clear must not.
        EXPECT_EQ(c.color.resolve(ColorScheme::light) != c.color.resolve(ColorScheme::dark), c.differs);
        // A colour made from a QColor is fixed. The dark value wrapped this way must come back
        // unchanged even when resolved for light.
        EXPECT_EQ(c.color.resolve(ColorScheme::dark), Color::fromQColor(c.color.resolve(ColorScheme::dark)).resolve(ColorScheme::light));
    }
    EXPECT_EQ(Color::clear.resolve(ColorScheme::light).alpha(), 0);
    // Labels are dark on light and light on dark.
    EXPECT_LT(Color::primary.resolve(ColorScheme::light).lightness(), 50);
    // QColor's lightness runs from 0 to 255, so the two limits leave a wide gap between the label
    // colours.
    EXPECT_GT(Color::primary.resolve(ColorScheme::dark).lightness(), 200);
}

TEST(Colors, SRGBComponentsAndOpacity) {
    const QColor volt = Color::sRGB(0, 1.0, 0.45).resolve(ColorScheme::dark);
    EXPECT_EQ(volt, QColor::fromRgbF(0, 1.0f, 0.45f));
    // Opacities multiply, so two halves leave 0.25 rather than the last one set, and the colour
    // channels stay as they were.
    const QColor faded = Color::sRGB(0, 0.85, 0.45).opacity(0.5).opacity(0.5).resolve(ColorScheme::light);
    EXPECT_NEAR(faded.alphaF(), 0.25, 1e-4);
    EXPECT_NEAR(faded.greenF(), 0.85, 1e-4);
}

TEST(Colors, HierarchicalLevelsOfTheForeground) {
    struct Case {
        const char* name;
        std::optional<Color> foreground;
        HierarchicalStyle level;
        QColor expected;
    };
    // Expected values are taken in the light appearance, the one in which lay() resolves the
    // colours here.
    const QColor red = Color::red.resolve(ColorScheme::light);
    auto redAt = [&](double alpha) {
        QColor c = red;
        c.setAlphaF(float(alpha));
        return c;
    };
    const Case cases[] = {
        {"labels: primary", std::nullopt, HierarchicalStyle::primary, Color::primary.resolve(ColorScheme::light)},
        {"labels: secondary", std::nullopt, HierarchicalStyle::secondary, Color::secondary.resolve(ColorScheme::light)},
        {"labels: tertiary", std::nullopt, HierarchicalStyle::tertiary, Color::tertiary.resolve(ColorScheme::light)},
        {"red: primary", Color::red, HierarchicalStyle::primary, red},
        {"red: secondary keeps red, fainter", Color::red, HierarchicalStyle::secondary, redAt(0.5 / 0.85)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        View text = Text("t").foregroundStyle(c.level);
        // Wrapped outside the level, the colour becomes the foreground that the level is resolved
        // against. Without it the level falls back to the label colours.
        if (c.foreground) text = text.foregroundColor(*c.foreground);
        // The colour is copied out, because the tree returned by lay() is gone at the end of this
        // statement.
        const QColor got = lay(text).findText("t")->text()->foreground.color;
        // rgb() leaves out the alpha, so hue and opacity are checked apart. Secondary on red must
        // keep the same red at an alpha of 0.5 / 0.85, about 0.588.
        EXPECT_EQ(got.rgb(), c.expected.rgb());
        EXPECT_NEAR(got.alphaF(), c.expected.alphaF(), 0.01);
    }
}

TEST(Colors, ViewsResolveColorsForTheirAppearance) {
    // The same view is laid out twice, so its colours have to be resolved during layout and not
    // when the view is built.
    const View view = Circle().fill(Color::blue).overlay(Text("t"));
    const RenderTree light = layout(view, {}, fixedOptions(ColorScheme::light));
    const RenderTree dark = layout(view, {}, fixedOptions(ColorScheme::dark));
    EXPECT_EQ(light.findAll("Circle").front()->shape()->fill.color, Color::blue.resolve(ColorScheme::light));
    EXPECT_EQ(dark.findAll("Circle").front()->shape()->fill.color, Color::blue.resolve(ColorScheme::dark));
    EXPECT_EQ(dark.findText("t")->text()->foreground.color, Color::primary.resolve(ColorScheme::dark));
    // A scheme set on the view itself wins over the one in the layout options.
    const RenderTree forced = layout(Text("t").colorScheme(ColorScheme::dark), {}, fixedOptions(ColorScheme::light));
    EXPECT_EQ(forced.findText("t")->text()->foreground.color, Color::primary.resolve(ColorScheme::dark));
}

TEST(Colors, GradientsResolveEachStop) {
    const RenderTree tree = lay(Rectangle().fill(LinearGradient::of({Color::purple.opacity(0.6), Color::purple.opacity(0.15)},
                                                                    UnitPoint::top, UnitPoint::bottom)));
    // This refers into the tree, which is why the tree is kept in a named variable.
    const Paint& fill = tree.findAll("Rectangle").front()->shape()->fill;
    ASSERT_EQ(fill.kind, Paint::Kind::linearGradient);
    // Stops the test here if a stop is missing, before stops[1] is read out of bounds. Two colours
    // without locations are spread to the ends, so the second lies at 1.0.
    ASSERT_EQ(fill.stops.size(), 2u);
    EXPECT_DOUBLE_EQ(fill.stops[1].location, 1.0);
    EXPECT_NEAR(fill.stops[0].color.alphaF(), 0.6, 0.01);
    EXPECT_NEAR(fill.stops[1].color.alphaF(), 0.15, 0.01);
    EXPECT_EQ(fill.startPoint, UnitPoint::top);
}

TEST(Colors, TheDesktopAppearanceFollowsThePalette) {
    // The palette belongs to the whole application, so it is kept here and put back at the end.
    // The checks in between do not leave the test on failure, so the restoring line is still
    // reached.
    const QPalette original = QGuiApplication::palette();
    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(30, 30, 30));
    QGuiApplication::setPalette(dark);
    EXPECT_EQ(desktopColorScheme(), ColorScheme::dark);
    // Starts again from the original, so the two palettes differ only in their Window colour and
    // the change of scheme can come from nothing else.
    QPalette light = original;
    light.setColor(QPalette::Window, QColor(239, 239, 239));
    QGuiApplication::setPalette(light);
    EXPECT_EQ(desktopColorScheme(), ColorScheme::light);
    QGuiApplication::setPalette(original);
}

} // namespace
