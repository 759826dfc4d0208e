// Writes the application icon as PNG files in the freedesktop icon theme layout
// (OUTDIR/hicolor/NxN/apps/velvane.png), for installing. Run at build time.
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>

#include "resources/Artwork.h"

int main(int argc, char** argv) {
    // Exactly one argument is accepted. Wrong usage exits with 2, a failed write with 1.
    if (argc != 2) {
        std::fprintf(stderr, "usage: velvane-icons OUTDIR\n");
        return 2;
    }
    QGuiApplication application(argc, argv);
    const QString root = QString::fromLocal8Bit(argv[1]);
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        // The second arg() fills both %2 markers, so size 16 gives 16x16.
        const QString folder = QStringLiteral("%1/hicolor/%2x%2/apps").arg(root).arg(size);
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels, so it must be cleared before drawing.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        velvane::resources::drawApplicationIcon(painter, QRectF(0, 0, size, size));
        // Painting has to end before the image is saved.
        painter.end();
        // mkpath also succeeds when the folder exists, so the tool can be run repeatedly.
        if (!QDir().mkpath(folder) || !image.save(folder + QLatin1String("/velvane.png"))) {
            std::fprintf(stderr, "velvane-icons: cannot write %s\n", qPrintable(folder));
            return 1;
        }
    }
    return 0;
}
