// The glow blur: made from a quarter of the pixels it looks like the full blur, it keeps the
// content's alpha and takes the glow's colour.
#include "ui/Blur.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>

using namespace velvane::ui;

namespace {

QImage content(QSize size, const std::function<void(QPainter&)>& draw) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    return image;
}

int largestAlphaDifference(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) worst = std::max(worst, std::abs(qAlpha(a.pixel(x, y)) - qAlpha(b.pixel(x, y))));
    }
    return worst;
}

double alphaSum(const QImage& image) {
    double sum = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) sum += qAlpha(image.pixel(x, y));
    }
    return sum;
}

struct Case {
    const char* name;
    QSize size;   // odd sizes leave a last row and column of half blocks
    double radius;
    std::function<void(QPainter&)> draw;
};

const Case cases[] = {
    {"a ring", QSize(117, 117), 12, [](QPainter& p) { p.setPen(QPen(Qt::black, 9)); p.drawEllipse(QRectF(30, 30, 57, 57)); }},
    {"a thin bar", QSize(301, 41), 12, [](QPainter& p) { p.fillRect(QRectF(20, 18, 260, 5), Qt::black); }},
    {"a disc against the edge", QSize(80, 61), 12, [](QPainter& p) { p.setBrush(Qt::black); p.setPen(Qt::NoPen); p.drawEllipse(QRectF(-10, 10, 40, 40)); }},
};

TEST(Blur, FromAQuarterOfThePixelsItLooksLikeTheFullBlur) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage source = content(c.size, c.draw);
        const QImage full = blurredAlpha(source, c.radius, qRgb(0, 0, 0));
        const QImage halved = blurredAlpha(source, c.radius / 2, qRgb(0, 0, 0), true);
        ASSERT_EQ(halved.size(), source.size());
        // A blur a pixel off would differ by 40 at its steepest.
        EXPECT_LE(largestAlphaDifference(full, halved), 12);
        // Nothing is lost or gained on the way down and back, beyond what leaves at the edges.
        EXPECT_NEAR(alphaSum(halved), alphaSum(full), 0.03 * alphaSum(full));
    }
}

TEST(Blur, SpreadsTheAlphaAndTakesTheGlowsColour) {
    const QImage source = content(QSize(61, 61), [](QPainter& p) { p.fillRect(QRectF(24, 24, 13, 13), Qt::black); });
    const QRgb green = qRgb(40, 200, 90);
    for (const bool halved : {false, true}) {
        SCOPED_TRACE(halved);
        const QImage glow = blurredAlpha(source, halved ? 4 : 8, green, halved);
        EXPECT_NEAR(alphaSum(glow), alphaSum(source), 0.02 * alphaSum(source)) << "the square stays inside the image";
        EXPECT_GT(qAlpha(glow.pixel(20, 30)), 30) << "beyond the square's edge";
        EXPECT_LT(qAlpha(glow.pixel(30, 30)), 230) << "softened at the centre of a square of two blur widths";
        EXPECT_EQ(qAlpha(glow.pixel(2, 2)), 0) << "the corner is out of reach";
        for (const QPoint at : {QPoint(20, 30), QPoint(30, 30), QPoint(26, 26)}) {
            const QRgb p = glow.pixel(at);
            const int a = qAlpha(p);
            EXPECT_NEAR(qRed(p), 40 * a / 255, 1);
            EXPECT_NEAR(qGreen(p), 200 * a / 255, 1);
            EXPECT_NEAR(qBlue(p), 90 * a / 255, 1);
        }
    }
}

} // namespace
