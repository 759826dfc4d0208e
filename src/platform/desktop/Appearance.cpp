#include "platform/desktop/Appearance.h"

#include "platform/desktop/ColorSchemePortal.h"

#include <QGuiApplication>
#include <QPalette>

namespace velvane::platform {

Appearance applicationAppearance() {
    if (const auto published = ColorSchemePortal::shared().appearance()) return *published;
    // Qt 6.4 has no colour-scheme hint; the desktop theme shows in the palette's window colour.
    const QColor window = QGuiApplication::palette().color(QPalette::Window);
    return window.lightnessF() < 0.5 ? Appearance::dark : Appearance::light;
}

}  // namespace velvane::platform
