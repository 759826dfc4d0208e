#pragma once
// Named images (the application's artwork): registered once by name, found by the views' Image.

#include <QImage>
#include <QString>

#include <map>

namespace velvane::ui {

class ImageLibrary {
public:
    static ImageLibrary& shared();
    /// Registers or replaces an image; its device pixel ratio gives its size in points.
    void add(const QString& name, QImage image);
    /// The image of that name, or a null image.
    QImage image(const QString& name) const;

private:
    std::map<QString, QImage> images_;
};

} // namespace velvane::ui
