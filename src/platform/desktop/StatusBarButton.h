#pragma once

#include "platform/desktop/DesktopView.h"
#include "platform/desktop/Image.h"

#include <functional>
#include <memory>

namespace velvane::platform {

class StatusItem;

// The button that fills a status item: it draws its image and sends its action when pressed.
// Views laid over it are drawn on top of the image.
class StatusBarButton final : public DesktopView {
public:
    enum class ImagePosition { noImage = 0, imageOnly = 1 };

    explicit StatusBarButton(StatusItem& item) : item_(item) {}

    // The item the button fills.
    StatusItem& statusItem() const { return item_; }

    const std::shared_ptr<Image>& image() const { return image_; }
    void setImage(std::shared_ptr<Image> image);

    ImagePosition imagePosition() const { return imagePosition_; }
    void setImagePosition(ImagePosition position);

    // The target and action in one: what a press on the button does. The callable decides how
    // it holds its target.
    void setAction(std::function<void()> action) { action_ = std::move(action); }

    void mouseDown() override;
    Appearance effectiveAppearance() const override;

protected:
    void draw(QPainter& painter) const override;
    void rootNeedsDisplay() override;

private:
    StatusItem& item_;
    std::shared_ptr<Image> image_;
    ImagePosition imagePosition_ = ImagePosition::imageOnly;
    std::function<void()> action_;
};

}  // namespace velvane::platform
