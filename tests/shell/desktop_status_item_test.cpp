/*
 * Checks how a status item sizes its button, routes presses, draws itself and reports what it
 * shows. Some tests build a StatusItem directly and read its length, frames or rendered pixels at
 * once. The others get their item from an InMemoryStatusBar, which records each display. Those
 * displays are queued rather than immediate, so a test has to run a main loop turn before it reads
 * the records.
 */
#include "platform/desktop/Desktop.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPalette>
#include <gtest/gtest.h>

namespace velvane::platform {
namespace {

// Delivers what is already posted without entering an event loop, so a queued display has run by
// the time this returns.
void runMainLoopTurn() { QCoreApplication::sendPostedEvents(); }

// A view over the button that lets every press through to it.
class PassThroughView final : public DesktopView {
public:
    // Null means no hit, so the search goes on to what lies beneath. Subviews are not asked
    // either, so none could be hit through this view.
    DesktopView* hitTest(QPointF) override { return nullptr; }
};

// A view that takes the presses on it.
class PressableView final : public DesktopView {
public:
    // Counting here lets a test compare this number with the button's action count and see which
    // of the two got a press.
    void mouseDown() override { ++presses; }
    int presses = 0;
};

class LabelView final : public DesktopView {
public:
    explicit LabelView(QString text) : text_(std::move(text)) {}
    QString textContent() const override { return text_; }

private:
    QString text_;
};

TEST(StatusItemTest, LengthInTheBar) {
    struct Case {
        double length;
        double thickness;
        // Empty means the bar has set no limit, so the item gets the length it wants.
        std::optional<double> granted;
        // The smaller of the wanted and granted lengths, but not below 0: wanting 54, a grant of
        // 22 gives 22, a grant of 80 gives 54 and a grant of -5 gives 0.
        double expected;
    };
    const Case cases[] = {
        {StatusItem::squareLength, 22, std::nullopt, 22},
        {StatusItem::squareLength, 20, std::nullopt, 20},
        {54, 22, std::nullopt, 54},
        {54, 20, std::nullopt, 54},
        {0, 22, std::nullopt, 0},
        // A tray that keeps its slots square gives less than asked; one that gives more is
        // not taken up on it.
        {54, 22, 22, 22},
        {54, 22, 80, 54},
        {StatusItem::squareLength, 22, 16, 16},
        {54, 22, -5, 0},
    };
    for (const Case& c : cases) {
        StatusItem item(c.length, c.thickness, true);
        item.setGrantedLength(c.granted);
        EXPECT_EQ(item.resolvedLength(), c.expected) << c.length << " in a bar of " << c.thickness;
        // The wanted length ignores the grant: an item of 54 granted 22 still wants 54.
        // squareLength is told apart first because it stands for the bar's thickness, not for a
        // length of its own.
        EXPECT_EQ(item.wantedLength(), c.length == StatusItem::squareLength ? c.thickness : std::max(c.length, 0.0));
        // The button follows the granted result, not the wish, and only in width: a square item
        // granted 16 in a bar of 22 has a button of 16 by 22.
        EXPECT_EQ(item.button()->frame(), QRectF(0, 0, c.expected, c.thickness));
    }
}

TEST(StatusItemTest, ViewsOverTheButtonFollowItsSizeAsTheirMaskSays) {
    struct Case {
        unsigned mask;
        QSizeF expected;
    };
    const Case cases[] = {
        {DesktopView::widthSizable | DesktopView::heightSizable, QSizeF(54, 20)},
        {DesktopView::widthSizable, QSizeF(54, 22)},
        {DesktopView::heightSizable, QSizeF(22, 20)},
        {DesktopView::notSizable, QSizeF(22, 22)},
    };
    for (const Case& c : cases) {
        StatusItem item(StatusItem::squareLength, 22, true);
        auto overlay = std::make_shared<PassThroughView>();
        // The overlay starts at the button's full 22 by 22. The button then becomes 54 by 20, so a
        // sizable axis takes the whole change (+32 or -2) and a fixed one stays at 22.
        overlay->setFrame(item.button()->bounds());
        overlay->setAutoresizingMask(c.mask);
        item.button()->addSubview(overlay);
        item.setLength(54);
        item.setThickness(20);
        EXPECT_EQ(overlay->frame().size(), c.expected) << "mask " << c.mask;
    }
}

TEST(StatusItemTest, PressesGoToTheViewThatTakesThem) {
    StatusItem item(54, 22, true);
    int actions = 0;
    item.button()->setAction([&] { ++actions; });

    item.click(QPointF(27, 11));
    EXPECT_EQ(actions, 1) << "a bare button";

    auto passThrough = std::make_shared<PassThroughView>();
    passThrough->setFrame(item.button()->bounds());
    item.button()->addSubview(passThrough);
    item.click(QPointF(1, 1));
    // The two presses are near opposite corners of the 54 by 22 button, so both fall on the
    // overlay that covers it.
    item.click(QPointF(53, 21));
    EXPECT_EQ(actions, 3) << "a view that lets presses through";

    auto pressable = std::make_shared<PressableView>();
    // Covers only the left 20 points, so a press at x = 10 lands on it and one at x = 40 passes
    // beside it.
    pressable->setFrame(QRectF(0, 0, 20, 22));
    item.button()->addSubview(pressable);
    item.click(QPointF(10, 11));
    EXPECT_EQ(actions, 3) << "a view that takes the press keeps it from the button";
    EXPECT_EQ(pressable->presses, 1);
    item.click(QPointF(40, 11));
    EXPECT_EQ(actions, 4) << "beside that view the button gets it";

    // The local pointer still owns the view after removal, which is why its superview can be
    // checked below.
    pressable->removeFromSuperview();
    item.click(QPointF(10, 11));
    EXPECT_EQ(actions, 5) << "once removed, the view takes nothing";
    EXPECT_EQ(pressable->superview(), nullptr);
}

TEST(StatusItemTest, RemovingTheOnlyReferenceKeptByTheSuperviewDropsTheView) {
    StatusItem item(54, 22, true);
    // Watches the view without owning it, so it doesn't affect when the view is destroyed.
    std::weak_ptr<DesktopView> watched;
    {
        auto overlay = std::make_shared<LabelView>(QStringLiteral("x"));
        watched = overlay;
        item.button()->addSubview(overlay);
    }
    // The local owner went with the block, so the button's list of subviews is what keeps the view
    // alive here.
    ASSERT_FALSE(watched.expired());
    // The temporary pointer from lock() holds the view until the statement ends, so it is not
    // destroyed in the middle of its own call.
    watched.lock()->removeFromSuperview();
    EXPECT_TRUE(watched.expired());
    EXPECT_TRUE(item.button()->subviews().empty());
}

TEST(StatusItemTest, ChangesMadeInOneTurnAreShownOnceOnTheNextTurn) {
    InMemoryStatusBar bar;
    auto item = bar.statusItemWithLength(StatusItem::squareLength);
    // Flushes the display queued by creating the item, so that the three changes below are counted
    // from one.
    runMainLoopTurn();
    ASSERT_EQ(bar.shown().size(), 1u) << "a new item is shown";

    InMemoryImageCatalog images;
    item->button()->setImage(images.add("Dot"));
    item->button()->setAlphaValue(0.4);
    item->setLength(54);
    EXPECT_EQ(bar.shown().size(), 1u) << "nothing is shown before the turn ends";
    runMainLoopTurn();
    ASSERT_EQ(bar.shown().size(), 2u);
    const ShownStatusItem& shown = bar.shown().back();
    EXPECT_EQ(shown.imageName, "Dot");
    EXPECT_DOUBLE_EQ(shown.alpha, 0.4);
    EXPECT_EQ(shown.length, 54);

    // A further turn shows that a display does not queue another one.
    runMainLoopTurn();
    EXPECT_EQ(bar.shown().size(), 2u) << "no change, no display";
}

TEST(StatusItemTest, RecordsTheTextsOfTheViewsOverTheButton) {
    InMemoryStatusBar bar;
    auto item = bar.statusItemWithLength(54);
    // This container has no text of its own. The labels are found below it, in the order added,
    // and joined by a line break with no blank line for the container.
    auto columns = std::make_shared<DesktopView>();
    columns->addSubview(std::make_shared<LabelView>(QStringLiteral("12%\nCPU")));
    columns->addSubview(std::make_shared<LabelView>(QStringLiteral("3.4G\nRAM")));
    item->button()->addSubview(columns);
    runMainLoopTurn();
    // Stops the test here if nothing was recorded, since calling back() on an empty list is
    // undefined.
    ASSERT_FALSE(bar.shown().empty());
    EXPECT_EQ(bar.shown().back().text, QStringLiteral("12%\nCPU\n3.4G\nRAM"));
    EXPECT_EQ(bar.shown().back().imageName, "");
}

TEST(StatusItemTest, AnItemWithoutAButtonShowsNothingAndTakesNoPress) {
    InMemoryStatusBar bar;
    bar.setItemsHaveButtons(false);
    auto item = bar.statusItemWithLength(StatusItem::squareLength);
    EXPECT_EQ(item->button(), nullptr);
    EXPECT_TRUE(item->render(1).isNull());
    item->click(QPointF(5, 5));
    runMainLoopTurn();
    // The display still runs and leaves a record without a button; the record just has no image
    // name.
    ASSERT_EQ(bar.shown().size(), 1u);
    EXPECT_EQ(bar.shown().back().imageName, "");
}

TEST(StatusItemTest, ADisplayQueuedForAnItemThatIsGoneDoesNotRun) {
    InMemoryStatusBar bar;
    auto item = bar.statusItemWithLength(54);
    // Drops the last owner while the item's first display is still queued. Neither the queue nor
    // the bar may keep the item alive.
    item.reset();
    runMainLoopTurn();
    // The bar's record outlives the item and refers to it weakly, so it can still be inspected.
    ASSERT_EQ(bar.records().size(), 1u);
    EXPECT_TRUE(bar.records().front()->shown.empty());
    EXPECT_TRUE(bar.records().front()->item.expired());
}

// The colour at the middle of the button as rendered.
QColor middlePixel(const StatusItem& item, double scale) {
    // The size is in pixels, not points: a 22-point item at scale 2 is 44 pixels wide, with its
    // middle at 22.
    const QImage image = item.render(scale);
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

TEST(StatusItemTest, RendersTheButtonAsItIsDrawn) {
    InMemoryImageCatalog images;
    // A template image gives only its shape, so the red square is expected in the palette's text
    // colour.
    const QColor textColor = QGuiApplication::palette().color(QPalette::WindowText);
    struct Case {
        const char* what;
        bool isTemplate;
        StatusBarButton::ImagePosition position;
        double alpha;
        QColor expected;
    };
    const QColor halfRed = QColor::fromRgbF(1, 0, 0, 0.5F);
    const Case cases[] = {
        {"full colour", false, StatusBarButton::ImagePosition::imageOnly, 1, QColor(Qt::red)},
        {"half alpha", false, StatusBarButton::ImagePosition::imageOnly, 0.5, halfRed},
        {"template", true, StatusBarButton::ImagePosition::imageOnly, 1, textColor},
        {"no image position", false, StatusBarButton::ImagePosition::noImage, 1, QColor(Qt::transparent)},
        {"faded out", false, StatusBarButton::ImagePosition::imageOnly, 0, QColor(Qt::transparent)},
    };
    for (const Case& c : cases) {
        for (double scale : {1.0, 2.0}) {
            StatusItem item(StatusItem::squareLength, 22, true);
            auto image = images.add("Square", Qt::red);
            image->setTemplate(c.isTemplate);
            item.button()->setImage(image);
            item.button()->setImagePosition(c.position);
            item.button()->setAlphaValue(c.alpha);
            EXPECT_EQ(item.render(scale).size(), QSize(22, 22) * scale);
            const QColor pixel = middlePixel(item, scale);
            // Colour must match exactly, while opacity gets a tolerance below: with 8 bits, half
            // alpha is stored as 128/255, about 0.502.
            EXPECT_EQ(pixel.rgb() & 0xFFFFFF, c.expected.rgb() & 0xFFFFFF) << c.what << " at " << scale;
            EXPECT_NEAR(pixel.alphaF(), c.expected.alphaF(), 0.01) << c.what << " at " << scale;
        }
    }
}

TEST(StatusItemTest, AnImageLargerThanTheBarIsScaledDownToFit) {
    InMemoryImageCatalog images;
    StatusItem item(StatusItem::squareLength, 16, true);
    // The 32-point image has to be halved for the 16-point bar. Blue in two opposite corners shows
    // that it was neither cropped nor left short.
    item.button()->setImage(images.add("Big", Qt::blue, QSizeF(32, 32)));
    const QImage image = item.render(1);
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::blue)) << "fills the 16-point square";
    EXPECT_EQ(image.pixelColor(15, 15), QColor(Qt::blue));

    StatusItem small(54, 22, true);
    small.button()->setImage(images.add("Small", Qt::blue, QSizeF(10, 10)));
    const QImage centred = small.render(1);
    // Centred in 54 by 22, the 10-point image spans x from 22 to 32. Stretched to the bar's height
    // it would span 16 to 38, and the pixel at x = 20 would be blue.
    EXPECT_EQ(centred.pixelColor(27, 11), QColor(Qt::blue)) << "at its size in the middle";
    EXPECT_EQ(centred.pixelColor(20, 11).alpha(), 0) << "and not beyond";
}

}  // namespace
}  // namespace velvane::platform
