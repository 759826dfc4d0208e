/*
 * Paints the catalog's images and the application icon onto canvases and judges them by a few
 * sampled pixels. The sample points scale with the canvas, so the same checks hold at several
 * sizes. Colours are compared with wide margins instead of exact values, which leaves room for
 * smoothing at small sizes.
 */
#include "resources/Artwork.h"
#include "resources/AssetCatalog.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace velvane::resources {
namespace {

// The canvas starts transparent, so alpha in a sample comes from the image alone. The image is
// stretched to the full square whatever its size in points.
QImage drawn(const platform::Image& image, int pixels) {
    QImage canvas(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    image.draw(painter, QRectF(0, 0, pixels, pixels), Qt::black);
    return canvas;
}

// A pixel of the tile's background, beside the pulse line.
QColor tileColor(const QImage& image) { return image.pixelColor(image.width() / 2, image.height() / 5); }
// A pixel on the flat start of the pulse line.
QColor lineColor(const QImage& image) {
    // At 16 pixels this reads column 4, row 8 (8.64 cut off); at 44 it reads column 11, row 23.
    return image.pixelColor(image.width() / 4, static_cast<int>(image.height() * 0.54));
}

TEST(AssetCatalogTest, StatusIconsAreFullColourAndTellNormalFromCritical) {
    AssetCatalog catalog;
    struct Case {
        const char* name;
        bool greenTile;
    };
    for (const Case& c : {Case{"MenuIconNormal", true}, Case{"MenuIconCritical", false}}) {
        auto image = catalog.imageNamed(c.name);
        ASSERT_NE(image, nullptr) << c.name;
        EXPECT_EQ(image->name(), c.name);
        EXPECT_FALSE(image->isTemplate()) << c.name;
        EXPECT_EQ(image->size(), QSizeF(18, 18));
        // Compares pointers: a second lookup must hand back the same object, not an equal copy.
        EXPECT_EQ(catalog.imageNamed(c.name), image) << "one shared image per name";
        for (int pixels : {16, 22, 44}) {
            const QImage picture = drawn(*image, pixels);
            const QColor tile = tileColor(picture);
            EXPECT_EQ(tile.alpha(), 255) << c.name << " at " << pixels;
            if (c.greenTile) {
                EXPECT_GT(tile.green(), tile.red() + 80) << c.name << " at " << pixels;
            } else {
                EXPECT_GT(tile.red(), tile.green() + 80) << c.name << " at " << pixels;
            }
            const QColor line = lineColor(picture);
            // The darkest channel above 200 means near white; a tile colour showing through would
            // pull one channel down.
            EXPECT_GT(std::min({line.red(), line.green(), line.blue()}), 200) << "white line at " << pixels;
        }
    }
}

TEST(AssetCatalogTest, UnknownNamesFindNothing) {
    AssetCatalog catalog;
    // Lookup is by exact name: a prefix, another case or a trailing blank must not match.
    for (const char* name : {"", "MenuIcon", "menuiconnormal", "MenuIconNormal "}) {
        EXPECT_EQ(catalog.imageNamed(name), nullptr) << '"' << name << '"';
    }
}

TEST(AssetCatalogTest, TheApplicationIconComesAtTheSizesDesktopsAskFor) {
    const QIcon icon = applicationIcon();
    for (int size : {16, 22, 32, 48, 256}) {
        const QImage image = icon.pixmap(size, size).toImage();
        EXPECT_EQ(image.size(), QSize(size, size));
        EXPECT_EQ(tileColor(image).alpha(), 255) << size;
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << "rounded corners at " << size;
    }
}

TEST(AssetCatalogTest, TheWelcomeLogoIsTheIconInAGreenGlow) {
    AssetCatalog catalog;
    auto logo = catalog.imageNamed("VelvaneLogo");
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->size(), QSizeF(132, 132));
    // Twice the size in points, so pixel (132, 70) is the point (66, 35).
    const QImage picture = drawn(*logo, 264);
    // The dark tile in the middle, a translucent green glow near the edge, nothing in the corner.
    const QColor tile = picture.pixelColor(132, 70);
    EXPECT_EQ(tile.alpha(), 255);
    // The brightest channel is still below 80, so the tile is dark whatever its hue.
    EXPECT_LT(std::max({tile.red(), tile.green(), tile.blue()}), 80);
    const QColor glow = picture.pixelColor(132, 20);
    EXPECT_GT(glow.alpha(), 0);
    EXPECT_LT(glow.alpha(), 255);
    EXPECT_GT(glow.green(), glow.red());
    EXPECT_EQ(picture.pixelColor(2, 2).alpha(), 0);
}

}  // namespace
}  // namespace velvane::resources
