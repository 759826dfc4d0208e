#pragma once

#include "platform/desktop/AnimationContext.h"
#include "platform/desktop/Application.h"
#include "platform/desktop/Image.h"
#include "platform/desktop/InMemoryPopover.h"
#include "platform/desktop/InMemoryStatusBar.h"
#include "platform/desktop/QtPopover.h"
#include "platform/desktop/QtStatusBar.h"

namespace velvane::platform {

// The desktop services the shell uses, together. The services are owned elsewhere and must
// outlive every copy of this bundle.
struct Desktop {
    Application& application;
    StatusBar& statusBar;
    AnimationContext& animations;
    ImageCatalog& images;
    PopoverFactory& popovers;
};

// The desktop this process runs on, through Qt. Needs a QApplication.
class QtDesktop {
public:
    explicit QtDesktop(ImageCatalog& images) : images_(images) {}
    QtDesktop(const QtDesktop&) = delete;
    QtDesktop& operator=(const QtDesktop&) = delete;

    QtApplication application;
    QtStatusBar statusBar;
    QtAnimationContext animations;
    QtPopoverFactory popovers;

    Desktop desktop() { return {application, statusBar, animations, images_, popovers}; }

private:
    ImageCatalog& images_;
};

// A desktop made of in-memory stand-ins that a test sets up and inspects. Its popovers tell their
// delegates through `mainQueue`.
class InMemoryDesktop {
public:
    explicit InMemoryDesktop(DispatchQueue& mainQueue) : popovers(mainQueue) {}
    InMemoryDesktop(const InMemoryDesktop&) = delete;
    InMemoryDesktop& operator=(const InMemoryDesktop&) = delete;

    InMemoryApplication application;
    InMemoryStatusBar statusBar;
    InMemoryAnimationContext animations;
    InMemoryImageCatalog images;
    InMemoryPopoverFactory popovers;

    Desktop desktop() { return {application, statusBar, animations, images, popovers}; }
};

}  // namespace velvane::platform
