#include "platform/desktop/PictureIcon.h"

#include <QPainter>
#include <QPixmap>
#include <gtest/gtest.h>

namespace velvane::platform {
namespace {

QImage filled(QSize size, QColor colour, double scale = 1) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(colour);
    return image;
}

// What the tray's window does at each repaint: the icon painted over its whole area.
QImage paintedBy(const QIcon& icon, QSize area) {
    QImage canvas(area, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    icon.paint(&painter, canvas.rect());
    return canvas;
}

// The smallest rectangle holding every pixel that is not transparent.
QRect paintedArea(const QImage& image) {
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0) area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

TEST(PictureIconTest, CopiesGivenAwayShowTheNewPicture) {
    PictureIcon picture;
    EXPECT_TRUE(picture.icon().isNull());
    ASSERT_TRUE(picture.setPicture(filled({54, 22}, Qt::red)));
    const QIcon heldByTheTray = picture.icon();
    EXPECT_FALSE(heldByTheTray.isNull());
    EXPECT_EQ(paintedBy(heldByTheTray, {54, 22}).pixelColor(27, 11), QColor(Qt::red));

    ASSERT_TRUE(picture.setPicture(filled({54, 22}, Qt::blue)));
    EXPECT_EQ(paintedBy(heldByTheTray, {54, 22}).pixelColor(27, 11), QColor(Qt::blue));
}

TEST(PictureIconTest, TheSamePictureAgainIsNoChange) {
    PictureIcon picture;
    ASSERT_TRUE(picture.setPicture(filled({54, 22}, Qt::red)));
    EXPECT_FALSE(picture.setPicture(filled({54, 22}, Qt::red)));
    EXPECT_TRUE(picture.setPicture(filled({54, 22}, Qt::green)));
    EXPECT_TRUE(picture.setPicture(filled({56, 22}, Qt::green))) << "another size";
    EXPECT_TRUE(picture.setPicture(filled({56, 22}, Qt::green, 2))) << "another scale";
    EXPECT_EQ(picture.picture().devicePixelRatio(), 2);
}

// An old picture stays alive only while someone holds it: drawing keeps no copy of it (Qt's
// pixmap icons keep each picture they draw in the process-wide pixmap cache).
TEST(PictureIconTest, DrawingKeepsNoOldPicture) {
    PictureIcon picture;
    const QSize area(40, 20);
    for (QSize paintedAt : {QSize(54, 22), QSize(40, 20), QSize(108, 44)}) {
        QImage first = filled({54, 22}, Qt::red);
        picture.setPicture(first);
        paintedBy(picture.icon(), paintedAt);
        picture.icon().pixmap(area);
        picture.setPicture(filled({54, 22}, Qt::blue));
        paintedBy(picture.icon(), paintedAt);
        EXPECT_TRUE(first.isDetached()) << "painted in " << paintedAt.width() << "x" << paintedAt.height();
    }
}

TEST(PictureIconTest, DrawnAtItsOwnSizeCentredOrSmallerToFit) {
    struct Case {
        QSize picture;
        double scale;
        QSize area;
        QRect expected;
    };
    const Case cases[] = {
        {{54, 22}, 1, {54, 22}, {0, 0, 54, 22}},  {{54, 22}, 1, {60, 30}, {3, 4, 54, 22}},  // never enlarged
        {{54, 22}, 1, {27, 22}, {0, 6, 27, 11}},   // narrower: half the size, proportions kept
        {{54, 22}, 1, {54, 11}, {14, 0, 27, 11}},  // lower
        {{108, 44}, 2, {54, 22}, {0, 0, 54, 22}},  // drawn at two pixels a point, in points
    };
    for (const Case& c : cases) {
        PictureIcon picture;
        picture.setPicture(filled(c.picture, Qt::black, c.scale));
        EXPECT_EQ(paintedArea(paintedBy(picture.icon(), c.area)), c.expected)
            << c.picture.width() << "x" << c.picture.height() << " in " << c.area.width() << "x" << c.area.height();
    }
}

// StatusNotifierItem hosts take the icon as pictures of the sizes it offers.
TEST(PictureIconTest, OffersThePictureAtItsOwnSize) {
    PictureIcon picture;
    picture.setPicture(filled({54, 22}, Qt::red));
    ASSERT_EQ(picture.icon().availableSizes(), QList<QSize>{QSize(54, 22)});
    const QImage offered = picture.icon().pixmap(QSize(54, 22), 1.0).toImage();
    EXPECT_EQ(offered.size(), QSize(54, 22));
    EXPECT_EQ(offered.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(offered.pixelColor(53, 21), QColor(Qt::red));
    EXPECT_EQ(picture.icon().pixmap(QSize(27, 27), 1.0).size(), QSize(27, 11));
}

}  // namespace
}  // namespace velvane::platform
