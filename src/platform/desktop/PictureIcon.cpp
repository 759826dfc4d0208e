/*
 * Lets one icon draw whichever picture its engine holds. setPicture swaps the image inside the
 * engine, and the next paint or pixmap call draws it at the size that fitted works out. Nothing
 * here asks for a repaint; a true result from setPicture tells the caller that the picture
 * changed.
 */
#include "platform/desktop/PictureIcon.h"

#include <QIconEngine>
#include <QPainter>

namespace velvane::platform {

// Draws the picture at its own size, centred, or smaller to fit (keeping its proportions), as
// Qt's pixmap icons draw a single picture.
class PictureIcon::Engine final : public QIconEngine {
public:
    QImage picture;

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return fitted(size); }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        if (picture.isNull()) return;
        const QSize size = fitted(rect.size());
        const QRect target(
            rect.topLeft() + QPoint((rect.width() - size.width()) / 2, (rect.height() - size.height()) / 2), size);
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        painter->drawImage(target, picture);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        QPixmap pixmap(fitted(size));
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, pixmap.rect(), mode, state);
        return pixmap;
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        if (picture.isNull()) return {};
        return {picture.size()};
    }

    bool isNull() override { return picture.isNull(); }

    QString key() const override { return QStringLiteral("velvane-picture"); }

    QIconEngine* clone() const override {
        // The clone takes the picture held now; later setPicture calls reach the engine behind
        // engine_, not this copy.
        auto* copy = new Engine;
        copy->picture = picture;
        return copy;
    }

private:
    // The picture's size in points, made smaller to fit inside `bounds` when it is larger.
    QSize fitted(const QSize& bounds) const {
        if (picture.isNull()) return {};
        // A picture of 44 x 44 pixels at ratio 2 is 22 x 22 points: bounds of 16 x 24 shrink it to
        // 16 x 16, bounds of 32 x 32 leave it as it is.
        QSize size = picture.deviceIndependentSize().toSize();
        if (size.width() > bounds.width() || size.height() > bounds.height()) {
            size.scale(bounds, Qt::KeepAspectRatio);
        }
        return size;
    }
};

// QIcon takes ownership of the engine it is given, so engine_ is set first, by its place in the
// class, and isn't deleted here.
PictureIcon::PictureIcon() : engine_(new Engine), icon_(engine_) {}

const QImage& PictureIcon::picture() const { return engine_->picture; }

bool PictureIcon::setPicture(QImage picture) {
    // Equal pixels at another ratio have another size in points, so the ratio is compared too.
    if (picture == engine_->picture && picture.devicePixelRatio() == engine_->picture.devicePixelRatio()) {
        return false;
    }
    engine_->picture = std::move(picture);
    return true;
}

}  // namespace velvane::platform
