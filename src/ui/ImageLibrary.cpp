/*
 * Keeps named images in a map; shared gives one instance for the whole process, built on its first
 * call.
 */
#include "ui/ImageLibrary.h"

namespace velvane::ui {

ImageLibrary& ImageLibrary::shared() {
    static ImageLibrary library;
    return library;
}

void ImageLibrary::add(const QString& name, QImage image) { images_[name] = std::move(image); }

QImage ImageLibrary::image(const QString& name) const {
    auto it = images_.find(name);
    return it == images_.end() ? QImage() : it->second;
}

} // namespace velvane::ui
