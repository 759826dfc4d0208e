/*
 * Turns the platform's appearance into a colour scheme, builds colours and gradients, and tells
 * whether a resolved paint would show.
 */
#include "ui/Color.h"

#include "platform/desktop/Appearance.h"

namespace velvane::ui {

ColorScheme desktopColorScheme() {
    return platform::applicationAppearance() == platform::Appearance::dark ? ColorScheme::dark
                                                                           : ColorScheme::light;
}

Color Color::fromQColor(const QColor& c) {
    const QColor rgb = c.toRgb();
    return sRGB(rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF());
}

LinearGradient LinearGradient::of(std::vector<Color> colors, UnitPoint start, UnitPoint end) {
    LinearGradient g;
    g.startPoint = start;
    g.endPoint = end;
    const std::size_t n = colors.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Locations are i / (n - 1), so three colours land at 0, 0.5 and 1; a lone colour takes 0
        // instead of dividing by zero.
        g.stops.push_back({colors[i], n > 1 ? double(i) / double(n - 1) : 0.0});
    }
    return g;
}

bool Paint::isVisible() const {
    switch (kind) {
    case Kind::none: return false;
    case Kind::color: return color.alpha() > 0;
    case Kind::linearGradient:
        // One stop with some alpha is enough; a gradient without stops counts as invisible.
        for (const Stop& s : stops) {
            if (s.color.alpha() > 0) return true;
        }
        return false;
    }
    return false;
}

} // namespace velvane::ui
