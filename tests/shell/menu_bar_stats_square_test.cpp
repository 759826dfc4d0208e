/*
 * Places the CPU and memory figures in a status item of an in-memory bar and checks how they adapt
 * to the length the bar grants. A square slot gets the two values stacked without labels, in a
 * font shrunk to fit, while the full length keeps two labelled columns. Each test fills a model,
 * sets a view over it and reads back the render tree, the measured font or the button's texts.
 * Frames are compared in points, with a small tolerance for layout rounding.
 */
#include "shell/MenuBarStatsModel.h"
#include "shell/MenuBarStatsSquareView.h"
#include "shell/PassthroughHostingView.h"

#include "platform/desktop/Desktop.h"

#include <gtest/gtest.h>

#include "QStringPrinter.h"

namespace velvane {
namespace {

void setFigures(MenuBarStatsModel& model, double cpu, double used, double total) {
    model.cpuPercent.set(cpu);
    model.ramUsedGB.set(used);
    model.ramTotalGB.set(total);
}

// The figures view over a status item the bar gives `granted` of the 54 points it asks.
struct GrantedItem {
    // The grant comes last, when the view is already mounted at the asked length, so the view has
    // to follow the button's new size through its autoresizing mask. An empty grant leaves the
    // asked length in force.
    GrantedItem(MenuBarStatsModel& model, double thickness, std::optional<double> granted) : bar(thickness) {
        item = bar.statusItemWithLength(PassthroughHostingView::wideLength);
        view = std::make_shared<PassthroughHostingView>(MenuBarStatsView{model});
        view->setFrame(item->button()->bounds());
        view->setAutoresizingMask(platform::DesktopView::widthSizable | platform::DesktopView::heightSizable);
        item->button()->addSubview(view);
        item->setGrantedLength(granted);
    }
    platform::InMemoryStatusBar bar;
    std::shared_ptr<platform::StatusItem> item;
    std::shared_ptr<PassthroughHostingView> view;
};

TEST(MenuBarStatsSquareViewTest, ASquareSlotShowsTheTwoValuesStackedInsideTheSlot) {
    struct Case {
        const char* what;
        double side;
        double cpu, used, total;
        QString cpuText, ramText;
    };
    // A value under 10 keeps one decimal and the test is made before rounding, so 9.96 gives the
    // five characters 10.0G while 10.04 gives 10G. From 1024 GB installed the unit is terabytes:
    // 512 / 1024 = 0.5T.
    const Case cases[] = {
        {"a common tray icon", 22, 52, 1.3, 16, QStringLiteral("52%"), QStringLiteral("1.3G")},
        {"the widest figures", 22, 100, 10.04, 16, QStringLiteral("100%"), QStringLiteral("10G")},
        {"four characters each", 22, 100, 9.96, 16, QStringLiteral("100%"), QStringLiteral("10.0G")},
        {"a small tray", 16, 100, 9.96, 16, QStringLiteral("100%"), QStringLiteral("10.0G")},
        {"a large tray icon", 48, 7, 512, 2048, QStringLiteral("7%"), QStringLiteral("0.5T")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MenuBarStatsModel model;
        setFigures(model, c.cpu, c.used, c.total);
        GrantedItem square(model, c.side, c.side);
        ASSERT_EQ(square.view->bounds().size(), QSizeF(c.side, c.side));
        const ui::RenderTree tree = square.view->renderTree();
        // The labels have no room: the values alone, CPU above memory.
        EXPECT_EQ(tree.texts(), (std::vector<QString>{c.cpuText, c.ramText}));
        const ui::RenderNode* cpu = tree.findText(c.cpuText);
        const ui::RenderNode* ram = tree.findText(c.ramText);
        ASSERT_TRUE(cpu && ram);
        // The values may touch but not overlap; the hundredth of a point absorbs rounding in the
        // layout.
        EXPECT_LE(cpu->frame.bottom(), ram->frame.top() + 0.01);
        const QRectF slot(0, 0, c.side, c.side);
        for (const ui::RenderNode* text : {cpu, ram}) {
            EXPECT_TRUE(slot.adjusted(-0.01, -0.01, 0.01, 0.01).contains(text->frame))
                << text->text()->text.toStdString() << " at " << text->frame.x() << "," << text->frame.y() << " "
                << text->frame.width() << "x" << text->frame.height();
            EXPECT_EQ(text->text()->font.weight(), ui::Weight::bold);
            EXPECT_EQ(text->text()->font.design(), ui::FontDesign::monospaced);
            EXPECT_FALSE(text->text()->truncated);
        }
        // Centred in the slot's height.
        EXPECT_NEAR(cpu->frame.top(), c.side - ram->frame.bottom(), 1.0);
    }
}

TEST(MenuBarStatsSquareViewTest, TheFontShrinksOnlyAsFarAsTheSlotNeeds) {
    MenuBarStatsModel model;
    setFigures(model, 52, 1.3, 16);
    const ui::QtTextMeasurer& measurer = ui::QtTextMeasurer::shared();
    // Model and measurer are the same for both views, so a difference in font size can come from
    // the slot alone.
    const double small = MenuBarStatsSquareView{model, QSizeF(22, 22), measurer}.fontSize();
    const double roomy = MenuBarStatsSquareView{model, QSizeF(48, 48), measurer}.fontSize();
    EXPECT_EQ(roomy, MenuBarStatsSquareView::fullFontSize) << "the wide figures' font where it fits";
    EXPECT_LT(small, MenuBarStatsSquareView::fullFontSize);
    // Half a point more would not fit.
    const auto measure = [&](double points) {
        // The values are stacked without spacing, so the pair needs the wider of the two widths
        // and the sum of both heights.
        const ui::Font font = MenuBarStatsSquareView::valueFont(points);
        const ui::TextMeasurement cpu = measurer.measure({.text = QStringLiteral("52%"), .font = font});
        const ui::TextMeasurement ram = measurer.measure({.text = QStringLiteral("1.3G"), .font = font});
        return QSizeF(std::max(cpu.size.width(), ram.size.width()), cpu.size.height() + ram.size.height());
    };
    const QSizeF fits = measure(small);
    const QSizeF larger = measure(small + 0.5);
    EXPECT_TRUE(fits.width() <= 22 && fits.height() <= 22);
    // One side over 22 is enough: either the width or the height may be what stopped the font from
    // growing.
    EXPECT_TRUE(larger.width() > 22 || larger.height() > 22);
}

TEST(MenuBarStatsSquareViewTest, TheFullLengthKeepsTheWideColumnsAndTheirLabels) {
    MenuBarStatsModel model;
    setFigures(model, 52, 1.3, 16);
    // No grant and a grant of 80, more than was asked, both leave the view at its 54 points.
    for (const std::optional<double> granted : {std::optional<double>(), std::optional<double>(80)}) {
        GrantedItem wide(model, 22, granted);
        EXPECT_EQ(wide.view->bounds().width(), PassthroughHostingView::wideLength);
        EXPECT_EQ(wide.view->renderTree().texts(),
                  (std::vector<QString>{QStringLiteral("52%"), QStringLiteral("CPU"), QStringLiteral("1.3G"),
                                        QStringLiteral("RAM")}));
    }
}

TEST(MenuBarStatsSquareViewTest, TheFiguresAsOneLineAndAsAToolTip) {
    MenuBarStatsModel model;
    setFigures(model, 52.4, 1.34, 16);
    GrantedItem item(model, 22, std::nullopt);
    EXPECT_EQ(item.item->button()->title(), QStringLiteral("52% 1.3G"));
    EXPECT_EQ(item.item->button()->toolTip(), QStringLiteral("CPU 52%\nRAM 1.3G"));
    // No main-loop turn is run here, so the title must follow the writes directly. With 4096 GB
    // installed, 2048 / 1024 gives 2.0T.
    setFigures(model, 100, 2048, 4096);
    EXPECT_EQ(item.item->button()->title(), QStringLiteral("100% 2.0T"));
}

}  // namespace
}  // namespace velvane
