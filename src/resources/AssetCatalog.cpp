/*
 * Builds a fixed set of named images once, at construction, each pairing a square size with a
 * drawing function, and hands out shared pointers to them.
 */
#include "resources/AssetCatalog.h"

#include "resources/Artwork.h"

namespace velvane::resources {

AssetCatalog::AssetCatalog() {
    auto add = [this](const std::string& name, double side, platform::Image::Drawing drawing) {
        images_[name] = std::make_shared<platform::Image>(name, QSizeF(side, side), std::move(drawing));
    };
    add("MenuIconNormal", 18, drawStatusIconNormal);
    add("MenuIconCritical", 18, drawStatusIconCritical);
    add("AppIcon", 128, drawApplicationIcon);
    add("VelvaneLogo", 132, drawWelcomeLogo);
}

std::shared_ptr<platform::Image> AssetCatalog::imageNamed(const std::string& name) {
    // Uses find because operator[] would insert an empty entry for an unknown name.
    auto found = images_.find(name);
    return found == images_.end() ? nullptr : found->second;
}

}  // namespace velvane::resources
