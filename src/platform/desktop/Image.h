#pragma once

#include <QColor>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <map>
#include <memory>
#include <string>

class QPainter;

namespace velvane::platform {

// A named picture of a given size in points, drawn by code so that it is sharp at any size and
// pixel density. A template image is drawn as a silhouette in the colour of the text around it;
// any other in its own colours. Images are shared: a lookup by name returns the same object.
class Image {
public:
    // Draws the picture filling `target`, whose size has the image's aspect ratio.
    using Drawing = std::function<void(QPainter& painter, const QRectF& target)>;

    Image(std::string name, QSizeF size, Drawing drawing);

    const std::string& name() const { return name_; }
    QSizeF size() const { return size_; }

    bool isTemplate() const { return isTemplate_; }
    void setTemplate(bool isTemplate) { isTemplate_ = isTemplate; }

    // Draws the image into `target`, scaled to fit it with its aspect ratio kept, centred.
    void draw(QPainter& painter, const QRectF& target, const QColor& templateColor) const;

private:
    std::string name_;
    QSizeF size_;
    Drawing drawing_;
    bool isTemplate_ = false;
};

// The application's images by name.
class ImageCatalog {
public:
    virtual ~ImageCatalog() = default;
    // The image of that name, or none when the catalogue has no such image.
    virtual std::shared_ptr<Image> imageNamed(const std::string& name) = 0;
};

// A catalogue that holds the images a test gives it.
class InMemoryImageCatalog final : public ImageCatalog {
public:
    // Adds an image of that name: a square of `color`, `size` points.
    std::shared_ptr<Image> add(const std::string& name, QColor color = Qt::gray,
                               QSizeF size = QSizeF(18, 18));
    std::shared_ptr<Image> imageNamed(const std::string& name) override;

private:
    std::map<std::string, std::shared_ptr<Image>> images_;
};

}  // namespace velvane::platform
