#pragma once

#include "platform/desktop/Image.h"

#include <map>
#include <memory>
#include <string>

namespace velvane::resources {

// The application's own images by name: "MenuIconNormal" and "MenuIconCritical" (18 points
// square, full colour), "AppIcon" (the application icon, 128 points square) and "VelvaneLogo"
// (the welcome's logo, 132 points square).
class AssetCatalog final : public platform::ImageCatalog {
public:
    AssetCatalog();
    std::shared_ptr<platform::Image> imageNamed(const std::string& name) override;

private:
    std::map<std::string, std::shared_ptr<platform::Image>> images_;
};

}  // namespace velvane::resources
