// The glow blur: made from a quarter of the pixels it looks like the full blur, it keeps the
// content's alpha and takes the glow's colour.
#include "ui/Blur.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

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

// Three box passes along the rows, then three down the columns, each over what the last left
// inside the image, in floating point: the blur as it is meant, without its shortcuts.
std::vector<double> plainBoxBlur(const QImage& image, int half) {
    const int w = image.width(), h = image.height();
    std::vector<double> values(std::size_t(w) * std::size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) values[std::size_t(y * w + x)] = qAlpha(image.pixel(x, y));
    auto pass = [&](int length, int lines, auto at) {
        std::vector<double> line(static_cast<std::size_t>(length));
        for (int l = 0; l < lines; ++l) {
            for (int i = 0; i < length; ++i) {
                double sum = 0;
                for (int k = std::max(0, i - half); k <= std::min(length - 1, i + half); ++k) sum += at(l, k);
                line[std::size_t(i)] = sum / (2 * half + 1);
            }
            for (int i = 0; i < length; ++i) at(l, i) = line[std::size_t(i)];
        }
    };
    auto inRow = [&](int y, int x) -> double& { return values[std::size_t(y * w + x)]; };
    auto inColumn = [&](int x, int y) -> double& { return values[std::size_t(y * w + x)]; };
    for (int i = 0; i < 3; ++i) pass(w, h, inRow);
    for (int i = 0; i < 3; ++i) pass(h, w, inColumn);
    return values;
}

TEST(Blur, MatchesThreePlainBoxPassesEachWay) {
    struct Size {
        const char* name;
        QSize size;
        double radius;
    };
    // Wide enough to be blurred in several strips, rows that leave a short last group, boxes wider
    // than the image, and radii whose sums must be scaled down on the way.
    const Size sizes[] = {
        {"a wide strip", QSize(301, 23), 3},     {"a few rows", QSize(40, 5), 6},
        {"one pixel", QSize(1, 1), 4},           {"a box wider than the image", QSize(17, 9), 90},
        {"a wide blur", QSize(150, 130), 40},    {"no blur", QSize(30, 30), 0},
    };
    for (const Size& c : sizes) {
        SCOPED_TRACE(c.name);
        const QImage source = content(c.size, [&](QPainter& p) {
            p.setPen(QPen(Qt::black, 3));
            p.drawLine(QPointF(-2, c.size.height() * 0.7), QPointF(c.size.width() + 2, c.size.height() * 0.2));
            p.fillRect(QRectF(0, 0, 4, 4), Qt::black);   // against the corner
        });
        const std::vector<double> expected = plainBoxBlur(source, blurHalfWidth(c.radius));
        const QImage blurred = blurredAlpha(source, c.radius, qRgb(0, 0, 0));
        ASSERT_EQ(blurred.size(), source.size());
        double worst = 0;
        for (int y = 0; y < c.size.height(); ++y) {
            for (int x = 0; x < c.size.width(); ++x)
                worst = std::max(worst, std::abs(qAlpha(blurred.pixel(x, y)) - expected[std::size_t(y * c.size.width() + x)]));
        }
        // The nearest level, or next to it where wide sums were scaled down to a 256th of a level.
        EXPECT_LE(worst, 0.501) << "each pixel the nearest level to the exact blur";
    }
}

} // namespace
