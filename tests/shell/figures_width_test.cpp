// The figures never touch and are never cut: the status item keeps its 54 points while the texts
// fit with the spacing and padding of the figures' layout, and takes the width they need where
// they do not.
#include "shell/PassthroughHostingView.h"
#include "shell/StatusBarController.h"

#include <QImage>
#include <gtest/gtest.h>

#include "QStringPrinter.h"
#include "ShellHarness.h"

namespace velvane {
namespace {

using MenuBarStats = PerformanceSampler::MenuBarStats;

// About what 11-point bold monospaced characters take on desktop fonts.
constexpr double advance = 6.625;

class FiguresWidthTest : public testing::Test, protected test::ShellHarness {
protected:
    FiguresWidthTest() { measurer = ui::FixedAdvanceTextMeasurer{advance, 12}; }

    double showFigures(std::shared_ptr<StatusBarController>& controller, MenuBarStats stats) {
        publish(ComponentState::normal, stats);
        turn();
        return controller->statusItem()->length();
    }
};

TEST_F(FiguresWidthTest, TheItemKeeps54PointsWhileTheFiguresFitAndTakesWhatTheyNeedWhereNot) {
    struct Case {
        MenuBarStats stats;
        const char* texts;
        double expected;
    };
    // Columns of at least 22 points, 4 between them, 3 of padding on each side.
    const Case cases[] = {
        {{5, 12.7, 16}, "5% 13G", 54},
        {{37.4, 7.34, 16}, "37% 7.3G", 3 + 22 + 4 + 4 * advance + 3},
        {{100, 9.96, 16}, "100% 10.0G", 3 + 4 * advance + 4 + 5 * advance + 3},
        {{100, 1024, 2048}, "100% 1.0T", 3 + 4 * advance + 4 + 4 * advance + 3},
    };
    for (const Case& c : cases) {
        publish(ComponentState::normal, c.stats);
        auto controller = makeController();
        turn();
        EXPECT_DOUBLE_EQ(controller->statusItem()->length(), c.expected) << c.texts;
        EXPECT_DOUBLE_EQ(desktop.statusBar.shown().back().length, c.expected) << c.texts;
        EXPECT_DOUBLE_EQ(controller->statsHostingView()->frame().width(), c.expected) << c.texts;
    }
}

TEST_F(FiguresWidthTest, LiveFiguresWidenTheItemWhichDoesNotShrinkBackUntilFiguresModeIsAppliedAgain) {
    publish(ComponentState::normal, {5, 12.7, 16});
    auto controller = makeController();
    turn();
    EXPECT_EQ(controller->statusItem()->length(), 54);
    const double wide = 3 + 4 * advance + 4 + 5 * advance + 3;
    EXPECT_DOUBLE_EQ(showFigures(controller, {100, 9.96, 16}), wide);
    EXPECT_DOUBLE_EQ(showFigures(controller, {99, 9.9, 16}), wide) << "narrower figures keep the width";
    EXPECT_DOUBLE_EQ(showFigures(controller, {5, 12.7, 16}), wide);

    prefs.setMenuBarIconMode(MenuBarIconMode::on);
    turn();
    EXPECT_EQ(controller->statusItem()->length(), platform::StatusItem::squareLength);
    prefs.setMenuBarIconMode(MenuBarIconMode::stats);
    turn();
    EXPECT_EQ(controller->statusItem()->length(), 54) << "the figures fit again";
    EXPECT_DOUBLE_EQ(showFigures(controller, {100, 1024, 2048}), 3 + 4 * advance + 4 + 4 * advance + 3);
}

// With the desktop's own fonts, as drawn: between the two columns and at both ends of the item
// there are columns of pixels without ink.
TEST_F(FiguresWidthTest, WithTheDesktopFontsTheFiguresStayApartAndInside) {
    struct Case {
        MenuBarStats stats;
        const char* cpu;
        const char* ram;
    };
    const Case cases[] = {
        {{100, 9.96, 16}, "100%", "10.0G"},
        {{100, 1024, 2048}, "100%", "1.0T"},
        {{37.4, 7.34, 16}, "37%", "7.3G"},
        {{5, 12.7, 16}, "5%", "13G"},
    };
    for (const Case& c : cases) {
        auto environment = controllerEnvironment(desktop.desktop());
        environment.textMeasurer = nullptr;
        publish(ComponentState::normal, c.stats);
        auto controller = StatusBarController::make(environment);
        turn();
        const std::string what = std::string(c.cpu) + " beside " + c.ram;

        const ui::RenderTree tree = controller->statsHostingView()->renderTree();
        const ui::RenderNode* cpu = tree.findText(QLatin1String(c.cpu));
        const ui::RenderNode* ram = tree.findText(QLatin1String(c.ram));
        ASSERT_TRUE(cpu && ram) << what;
        const double length = controller->statusItem()->length();
        EXPECT_GE(length, 54) << what;
        EXPECT_GE(cpu->frame.left(), 3 - 1e-9) << what;
        EXPECT_GE(ram->frame.left() - cpu->frame.right(), 4 - 1e-9) << what;
        EXPECT_LE(ram->frame.right(), length - 3 + 1e-9) << what;

        const QImage picture = controller->statusItem()->render(2);
        std::vector<bool> inked(static_cast<std::size_t>(picture.width()), false);
        for (int x = 0; x < picture.width(); ++x) {
            for (int y = 0; y < picture.height(); ++y) inked[x] = inked[x] || qAlpha(picture.pixel(x, y)) > 0;
        }
        EXPECT_FALSE(inked.front() || inked.back()) << what << ": cut at an end";
        // Between the CPU figure's ink and the RAM figure's there is a clear gap.
        const int cpuEnd = static_cast<int>(cpu->frame.right() * 2);
        const int ramStart = static_cast<int>(ram->frame.left() * 2);
        int clear = 0;
        for (int x = cpuEnd; x < ramStart; ++x) clear += inked[x] ? 0 : 1;
        EXPECT_GE(clear, 4) << what << ": the figures touch";
    }
}

// A width found for one pair of texts stands for every pair that differs only in its digits,
// which the values' monospaced digits make as wide: true of the desktop's fonts.
TEST(FiguresWidthOfTextsTest, TextsThatDifferOnlyInTheirDigitsAreAsWide) {
    const auto widthOf = [](PassthroughHostingView& view, MenuBarStatsModel& model, double cpu, double used) {
        model.cpuPercent.set(cpu);
        model.ramUsedGB.set(used);
        model.ramTotalGB.set(used < 1024 ? 64 : 4096);
        return view.fittingWidth();
    };
    struct Case {
        double cpu, used;            // shown first
        double otherCPU, otherUsed;  // then: the same shapes with other digits
    };
    const Case cases[] = {
        {11, 1.1, 88, 8.8},      // "11%" "1.1G", then "88%" "8.8G"
        {10, 11, 47, 63},        // whole gigabytes
        {100, 1024, 100, 2048},  // "100%" "1.0T", then "2.0T"
        {1, 9.96, 7, 9.96},      // "10.0G"
    };
    for (const Case& c : cases) {
        MenuBarStatsModel model, fresh;
        PassthroughHostingView seen(MenuBarStatsView{model}), unseen(MenuBarStatsView{fresh});
        seen.setFrame(QRectF(0, 0, 54, 22));
        unseen.setFrame(QRectF(0, 0, 54, 22));
        widthOf(seen, model, c.cpu, c.used);
        EXPECT_DOUBLE_EQ(widthOf(seen, model, c.otherCPU, c.otherUsed), widthOf(unseen, fresh, c.otherCPU, c.otherUsed))
            << c.otherCPU << "% beside " << c.otherUsed << " GB, after " << c.cpu << "% beside " << c.used << " GB";
    }
}

}  // namespace
}  // namespace velvane
