/*
 * Checks the figures view at the usual item length, from the numbers in the model to the pixels in
 * the bar. Writes to the model ask for a redraw of the hosted view, the posted work runs in a
 * main-loop turn, and the in-memory bar records what was shown. The tests compare texts, frames,
 * recorded drawings and rendered pictures, some with a fixed-advance measurer so that expected
 * positions can be worked out by hand. Tests that count recorded drawings must run a turn before
 * taking the count, or pending work would be counted too.
 */
#include "shell/MenuBarStatsModel.h"
#include "shell/MenuBarStatsView.h"
#include "shell/PassthroughHostingView.h"

#include "platform/desktop/Desktop.h"
#include "ui/Layout.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "QStringPrinter.h"


namespace velvane {
namespace {

// Delivers the events posted so far without starting an event loop. Redraws wait for such a turn,
// which is why the three writes of setFigures end in a single drawing.
void runMainLoopTurn() { QCoreApplication::sendPostedEvents(); }

void setFigures(MenuBarStatsModel& model, double cpu, double used, double total) {
    model.cpuPercent.set(cpu);
    model.ramUsedGB.set(used);
    model.ramTotalGB.set(total);
}

// The figures view over a 54-point status item, as the status-bar controller lays it.
struct FiguresItem {
    // A null measurer leaves the view with the desktop's fonts. The closing turn carries out the
    // drawing that mounting asked for, so a test starts from a settled item.
    explicit FiguresItem(MenuBarStatsModel& model, const ui::TextMeasurer* measurer = nullptr) {
        item = bar.statusItemWithLength(54);
        view = std::make_shared<PassthroughHostingView>(MenuBarStatsView{model}, measurer);
        view->setFrame(item->button()->bounds());
        view->setAutoresizingMask(platform::DesktopView::widthSizable | platform::DesktopView::heightSizable);
        item->button()->addSubview(view);
        // The action captures this, so a FiguresItem must stay where it was built: a copy or a
        // move would leave the button counting into the old object.
        item->button()->setAction([this] { ++presses; });
        runMainLoopTurn();
    }
    platform::InMemoryStatusBar bar;
    std::shared_ptr<platform::StatusItem> item;
    std::shared_ptr<PassthroughHostingView> view;
    int presses = 0;
};

TEST(MenuBarStatsViewTest, FigureTexts) {
    struct Case {
        double cpu, used, total;
        const char* cpuText;
        const char* ramText;
    };
    // One decimal is kept below 10 and dropped from there on: 7.34 gives 7.3G, 12.7 gives 13G. At
    // 1024 GB installed the used figure is divided by 1024, so 9 becomes 0.0088 and prints as
    // 0.0T, while 1023.9 still counts as gigabytes.
    const Case cases[] = {
        {37.4, 7.34, 16, "37%", "7.3G"},
        {100, 12.7, 16, "100%", "13G"},
        {0.4, 9.96, 16, "0%", "10.0G"},   // one decimal below 10, judged before formatting
        {99.6, 10, 16, "100%", "10G"},
        {5, 9.94, 16, "5%", "9.9G"},
        {50, 512, 1024, "50%", "0.5T"},
        {50, 1536, 2048, "50%", "1.5T"},
        {50, 9, 1024, "50%", "0.0T"},     // the unit follows the installed memory, not the used
        {50, 512, 1023.9, "50%", "512G"},
        {50, 0, 0, "50%", "0.0G"},
    };
    for (const Case& c : cases) {
        MenuBarStatsModel model;
        setFigures(model, c.cpu, c.used, c.total);
        const MenuBarStatsView view{model};
        EXPECT_EQ(view.ramFigureText(), QString::fromUtf8(c.ramText)) << c.used << " of " << c.total;
        PassthroughHostingView host(view);
        host.setFrame(QRectF(0, 0, 54, 22));
        EXPECT_EQ(host.textContent(), QStringLiteral("%1\nCPU\n%2\nRAM").arg(QString::fromUtf8(c.cpuText), QString::fromUtf8(c.ramText)))
            << c.cpu << ", " << c.used << " of " << c.total;
    }
}

TEST(MenuBarStatsViewTest, ANewModelShowsZeroPercentAndZeroGigabytes) {
    MenuBarStatsModel model;
    // The installed memory starts at 1 rather than 0, which is below 1024 and so gives the
    // gigabyte unit.
    EXPECT_EQ(model.ramTotalGB.value(), 1.0);
    PassthroughHostingView host(MenuBarStatsView{model});
    host.setFrame(QRectF(0, 0, 54, 22));
    EXPECT_EQ(host.textContent(), QStringLiteral("0%\nCPU\n0.0G\nRAM"));
}

TEST(MenuBarStatsViewTest, TwoColumnsOfBoldValuesOverSmallLabelsFillTheItem) {
    MenuBarStatsModel model;
    setFigures(model, 37, 7.3, 16);
    // Five points a character make the widest text, 7.3G, 20 points wide, so each text fits its
    // 22-point column and can be centred in it.
    const ui::FixedAdvanceTextMeasurer measurer(5, 12);
    PassthroughHostingView host(MenuBarStatsView{model}, &measurer);
    host.setFrame(QRectF(0, 0, 54, 22));
    const ui::RenderTree tree = host.renderTree();

    struct Case {
        const char* text;
        double centreX;
        double size;
        ui::Weight weight;
        ui::FontDesign design;
        bool monospacedDigits;
        ui::Color color;
    };
    // 3 points of padding, two columns of 22 points 4 apart: centres at 14 and 40.
    const Case cases[] = {
        {"37%", 14, 11, ui::Weight::bold, ui::FontDesign::monospaced, true, ui::Color::primary},
        {"CPU", 14, 8, ui::Weight::semibold, ui::FontDesign::standard, false, ui::Color::secondary},
        {"7.3G", 40, 11, ui::Weight::bold, ui::FontDesign::monospaced, true, ui::Color::primary},
        {"RAM", 40, 8, ui::Weight::semibold, ui::FontDesign::standard, false, ui::Color::secondary},
    };
    const ui::ColorScheme scheme = ui::Environment::desktop().colorScheme;
    for (const Case& c : cases) {
        const ui::RenderNode* node = tree.findText(QString::fromUtf8(c.text));
        ASSERT_NE(node, nullptr) << c.text;
        EXPECT_DOUBLE_EQ(node->frame.center().x(), c.centreX) << c.text;
        const ui::TextDrawing& text = *node->text();
        EXPECT_EQ(text.font.size(), c.size) << c.text;
        EXPECT_EQ(text.font.weight(), c.weight) << c.text;
        EXPECT_EQ(text.font.design(), c.design) << c.text;
        EXPECT_EQ(text.font.hasMonospacedDigits(), c.monospacedDigits) << c.text;
        EXPECT_EQ(text.foreground, ui::Paint::solid(c.color.resolve(scheme))) << c.text;
    }
    const ui::RenderNode* value = tree.findText(QStringLiteral("37%"));
    const ui::RenderNode* label = tree.findText(QStringLiteral("CPU"));
    EXPECT_DOUBLE_EQ(value->frame.bottom(), label->frame.top()) << "no spacing inside a column";
    EXPECT_DOUBLE_EQ((value->frame.top() + label->frame.bottom()) / 2, 11) << "centred vertically";
}

TEST(MenuBarStatsViewTest, AValueWiderThanItsColumnIsNeverCutOrWrapped) {
    MenuBarStatsModel model;
    setFigures(model, 100, 1000, 1023);
    const ui::FixedAdvanceTextMeasurer measurer(6, 12);
    PassthroughHostingView host(MenuBarStatsView{model}, &measurer);
    host.setFrame(QRectF(0, 0, 54, 22));
    const ui::RenderTree tree = host.renderTree();
    for (const char* text : {"100%", "1000G"}) {
        const ui::RenderNode* node = tree.findText(QString::fromUtf8(text));
        ASSERT_NE(node, nullptr) << text;
        EXPECT_FALSE(node->text()->truncated) << text;
        EXPECT_EQ(node->text()->lines.size(), 1u) << text;
        // At 6 points a character the texts need 24 and 30 points, both more than the 22-point
        // column, and the frame must keep that full width.
        EXPECT_DOUBLE_EQ(node->frame.width(), 6.0 * static_cast<double>(std::strlen(text))) << text;
    }
}

TEST(MenuBarStatsViewTest, EveryWriteRedrawsTheItemAlsoWithEqualValuesAsDoesAnotherBarOrSize) {
    MenuBarStatsModel model;
    setFigures(model, 37.4, 7.34, 16);
    FiguresItem figures(model);
    struct Step {
        const char* what;
        std::function<void()> change;
        // Whether the step adds one record to the bar's list of drawings. Setting the appearance
        // the item already has is the one step that adds none.
        bool drawnAgain;
        const char* shows;
    };
    // Each write redraws the item with texts made anew from the model, also with equal values;
    // so does another bar or another size.
    const Step steps[] = {
        {"the same values again", [&] { setFigures(model, 37.4, 7.34, 16); }, true, "37%\nCPU\n7.3G\nRAM"},
        {"values with the same texts", [&] { setFigures(model, 36.6, 7.26, 15.5); }, true, "37%\nCPU\n7.3G\nRAM"},
        {"another CPU text", [&] { model.cpuPercent.set(80); }, true, "80%\nCPU\n7.3G\nRAM"},
        {"another memory text", [&] { model.ramUsedGB.set(12.7); }, true, "80%\nCPU\n13G\nRAM"},
        {"another unit", [&] { model.ramTotalGB.set(2048); }, true, "80%\nCPU\n0.0T\nRAM"},
        {"a dark bar", [&] { figures.item->setAppearance(platform::Appearance::dark); }, true, "80%\nCPU\n0.0T\nRAM"},
        {"the dark bar again", [&] { figures.item->setAppearance(platform::Appearance::dark); }, false, "80%\nCPU\n0.0T\nRAM"},
        {"a thinner bar", [&] { figures.item->setThickness(18); }, true, "80%\nCPU\n0.0T\nRAM"},
        {"a longer item", [&] { figures.item->setLength(60); }, true, "80%\nCPU\n0.0T\nRAM"},
        {"back to gigabytes", [&] { setFigures(model, 80, 12.7, 16); }, true, "80%\nCPU\n13G\nRAM"},
    };
    // Nothing may be pending when the first count is taken, or its drawing would be put down to
    // the first step.
    runMainLoopTurn();
    for (const Step& step : steps) {
        // The steps build on one another, so their order matters: the 0.0T of the unit step is the
        // 12.7 GB set just before it, divided by 1024.
        const std::size_t before = figures.bar.shown().size();
        step.change();
        runMainLoopTurn();
        // One drawing is expected even where a step writes three values, since writes within one
        // turn share a redraw.
        EXPECT_EQ(figures.bar.shown().size(), before + (step.drawnAgain ? 1 : 0)) << step.what;
        EXPECT_EQ(figures.view->textContent(), QString::fromUtf8(step.shows)) << step.what;
        EXPECT_EQ(figures.bar.shown().back().text, QString::fromUtf8(step.shows)) << step.what;
    }
}

TEST(MenuBarStatsViewTest, FiguresDrawnThroughAKeptLayoutLookAsIfLaidOutAnew) {
    // With the desktop's fonts: the kept layout of "37%" beside "7.3G" draws "42%" beside "7.1G".
    MenuBarStatsModel model;
    setFigures(model, 37, 7.3, 16);
    FiguresItem figures(model);
    struct Step {
        const char* what;
        double cpu, used, total;
        platform::Appearance bar;
    };
    // The steps change digits alone, then the number of characters, the unit and the bar, and come
    // back to earlier shapes, so a layout kept under the wrong shape would show up. 1400 / 1024
    // gives 1.4T.
    const Step steps[] = {
        {"other digits", 42, 7.1, 16, platform::Appearance::light},
        {"other digits again", 88, 4.6, 16, platform::Appearance::light},
        {"a digit more", 100, 4.6, 16, platform::Appearance::light},
        {"whole gigabytes", 100, 12.7, 16, platform::Appearance::light},
        {"back to the first shapes", 37, 7.3, 16, platform::Appearance::light},
        {"terabytes", 5, 1536, 2048, platform::Appearance::light},
        {"a dark bar", 6, 1400, 2048, platform::Appearance::dark},
        {"the first shapes on the dark bar", 12, 8.8, 16, platform::Appearance::dark},
    };
    for (const Step& step : steps) {
        figures.item->setAppearance(step.bar);
        setFigures(model, step.cpu, step.used, step.total);
        runMainLoopTurn();
        // A second item built from nothing for the same figures has no earlier layout to reuse, so
        // its picture is the reference for the long-lived one.
        MenuBarStatsModel freshModel;
        setFigures(freshModel, step.cpu, step.used, step.total);
        FiguresItem fresh(freshModel);
        fresh.item->setAppearance(step.bar);
        EXPECT_EQ(figures.view->renderTree().texts(), fresh.view->renderTree().texts()) << step.what;
        EXPECT_TRUE(figures.item->render(2) == fresh.item->render(2)) << step.what;
    }
}

TEST(MenuBarStatsViewTest, EveryPressOnTheFiguresGoesToTheButton) {
    MenuBarStatsModel model;
    FiguresItem figures(model);
    // The points cover the top left corner, both columns, the 4-point gap between them at 27 and a
    // spot just inside the far corner at 54 by 22.
    const QPointF points[] = {{0, 0}, {14, 11}, {27, 11}, {40, 5}, {53.9, 21.9}};
    for (const QPointF& point : points) figures.item->click(point);
    EXPECT_EQ(figures.presses, 5);
}

TEST(MenuBarStatsViewTest, DrawsTheFiguresAndNoBackground) {
    MenuBarStatsModel model;
    setFigures(model, 5, 12.3, 16);   // values narrower than their columns
    FiguresItem figures(model);
    const QImage image = figures.item->render(2);
    ASSERT_EQ(image.size(), QSize(108, 44));
    auto inkIn = [&](int fromX, int toX) {
        int ink = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = fromX; x < toX; ++x) ink += image.pixelColor(x, y).alpha() > 0 ? 1 : 0;
        }
        return ink;
    };
    // At scale 2 the columns of 3 to 25 and 29 to 51 points become pixels 6 to 50 and 58 to 102.
    EXPECT_GT(inkIn(6, 50), 40) << "CPU column";
    EXPECT_GT(inkIn(58, 102), 40) << "RAM column";
    // A background would colour these strips as well. They cover the outer 2 of the 3 points of
    // padding, which leaves room for soft glyph edges.
    EXPECT_EQ(inkIn(0, 4) + inkIn(104, 108), 0) << "the padding stays clear";
}

TEST(MenuBarStatsViewTest, ThePictureFollowsEveryChangeOfTheFiguresAndOfTheSize) {
    MenuBarStatsModel model;
    setFigures(model, 37, 7.3, 16);
    FiguresItem figures(model);
    const QImage at37 = figures.item->render(1);
    struct Step {
        const char* what;
        std::function<void()> change;
        bool sameAsAt37;
    };
    // Changes come in pairs, one away from the first picture and one back to it, so both a stale
    // picture and a trace left by the change would be caught.
    const Step steps[] = {
        {"CPU up", [&] { model.cpuPercent.set(38); }, false},
        {"CPU back", [&] { model.cpuPercent.set(37); }, true},
        {"memory up", [&] { model.ramUsedGB.set(7.4); }, false},
        {"memory back", [&] { model.ramUsedGB.set(7.3); }, true},
        {"terabytes installed", [&] { model.ramTotalGB.set(2048); }, false},
        {"gigabytes again", [&] { model.ramTotalGB.set(16); }, true},
        {"a thinner bar", [&] { figures.item->setThickness(18); }, false},
        {"the bar as it was", [&] { figures.item->setThickness(22); }, true},
    };
    for (const Step& step : steps) {
        // No turn is run between the change and the rendering: render has to bring the picture up
        // to date by itself.
        step.change();
        const QImage picture = figures.item->render(1);
        EXPECT_EQ(picture == at37, step.sameAsAt37) << step.what;
    }
    EXPECT_EQ(figures.item->render(2).size(), QSize(108, 44)) << "drawn again for a denser screen";
}

// The lightness of the most opaque pixel of the picture: the colour the figures are drawn in.
double inkLightness(const QImage& image) {
    QColor ink(Qt::transparent);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // Pixels at glyph edges are partly transparent, so the most opaque one stands for the
            // ink. On equal opacity the first one found is kept.
            if (pixel.alpha() > ink.alpha()) ink = pixel;
        }
    }
    // The -1 marks a picture without ink, which a lightness of 0 could not do because that is
    // black.
    return ink.alpha() > 0 ? ink.lightnessF() : -1;
}

TEST(MenuBarStatsViewTest, TheFiguresTakeTheLabelColoursOfTheBarTheySitIn) {
    MenuBarStatsModel model;
    setFigures(model, 88, 12.3, 16);
    FiguresItem figures(model);
    struct Step {
        platform::Appearance bar;
        bool lightInk;
    };
    // Each step changes the bar of the same item: the picture drawn for the last bar is not reused.
    const Step steps[] = {
        {platform::Appearance::dark, true},
        {platform::Appearance::light, false},
        {platform::Appearance::dark, true},
    };
    for (const Step& step : steps) {
        figures.item->setAppearance(step.bar);
        const double lightness = inkLightness(figures.item->render(2));
        ASSERT_GE(lightness, 0) << "the figures are drawn";
        EXPECT_EQ(lightness > 0.5, step.lightInk) << "lightness " << lightness;
        EXPECT_EQ(figures.view->colorScheme(),
                  step.bar == platform::Appearance::dark ? ui::ColorScheme::dark : ui::ColorScheme::light);
    }
}

TEST(MenuBarStatsViewTest, AHostRemovedFromTheButtonStopsFollowingTheModel) {
    MenuBarStatsModel model;
    FiguresItem figures(model);
    std::weak_ptr<PassthroughHostingView> watched = figures.view;
    figures.view->removeFromSuperview();
    figures.view.reset();
    // The button's and the test's references are released above, so a view still alive here would
    // be held by something else, such as its own subscriptions to the model.
    EXPECT_TRUE(watched.expired());
    // Taking the view away redraws the button too; that drawing must be recorded before the count.
    runMainLoopTurn();
    const std::size_t before = figures.bar.shown().size();
    setFigures(model, 1, 2, 3);
    runMainLoopTurn();
    EXPECT_EQ(figures.bar.shown().size(), before);
    EXPECT_EQ(figures.bar.shown().back().text, QString());
}

}  // namespace
}  // namespace velvane
