/*
 * Turns the styles a view asks for into paints with concrete colours. A hierarchical style first
 * goes through foregroundLevel, which answers with a colour or a gradient, and resolve then runs
 * again on that answer. The result is never hierarchical, so the recursion goes one step deep.
 * Colours meet the colour scheme only in resolve; until then they stay independent of light and
 * dark.
 */
#include "ui/Environment.h"

namespace velvane::ui {

Environment Environment::desktop() {
    // Only the colour scheme is read from the desktop, once per call; the other values keep their
    // defaults, and a later change of appearance does not reach this copy.
    Environment e;
    e.colorScheme = desktopColorScheme();
    return e;
}

namespace {

// The levels of a custom foreground keep the label colours' proportions (0.5, 0.26 and 0.1 of
// black against 0.85 for the primary level).
double levelFactor(HierarchicalStyle level) {
    switch (level) {
    case HierarchicalStyle::primary: return 1.0;
    case HierarchicalStyle::secondary: return 0.5 / 0.85;
    case HierarchicalStyle::tertiary: return 0.26 / 0.85;
    case HierarchicalStyle::quaternary: return 0.1 / 0.85;
    }
    return 1.0;
}

Color labelColor(HierarchicalStyle level) {
    switch (level) {
    case HierarchicalStyle::primary: return Color::primary;
    case HierarchicalStyle::secondary: return Color::secondary;
    case HierarchicalStyle::tertiary: return Color::tertiary;
    case HierarchicalStyle::quaternary: return Color::quaternary;
    }
    return Color::primary;
}

} // namespace

ShapeStyle Environment::foregroundLevel(HierarchicalStyle level) const {
    if (!foreground) return labelColor(level);
    const auto& base = foreground->value();
    if (const Color* c = std::get_if<Color>(&base)) return c->opacity(levelFactor(level));
    if (const LinearGradient* g = std::get_if<LinearGradient>(&base)) {
        LinearGradient faded = *g;
        // Each stop fades by the same factor, so the gradient keeps its direction and proportions.
        for (GradientStop& s : faded.stops) s.color = s.color.opacity(levelFactor(level));
        return faded;
    }
    // A hierarchical foreground names a level of the label colours; levels of it go further down.
    const int combined = std::min(3, int(std::get<HierarchicalStyle>(base)) + int(level));
    // Relies on the levels being numbered 0 to 3 from primary on: secondary within tertiary gives
    // 1 + 2 = 3, quaternary, and deeper sums stay at 3.
    return labelColor(HierarchicalStyle(combined));
}

Paint Environment::resolve(const ShapeStyle& style) const {
    const auto& v = style.value();
    if (const HierarchicalStyle* h = std::get_if<HierarchicalStyle>(&v)) return resolve(foregroundLevel(*h));
    if (const Color* c = std::get_if<Color>(&v)) return Paint::solid(c->resolve(colorScheme));
    const LinearGradient& g = std::get<LinearGradient>(v);
    Paint p;
    p.kind = Paint::Kind::linearGradient;
    p.startPoint = g.startPoint;
    p.endPoint = g.endPoint;
    for (const GradientStop& s : g.stops) p.stops.push_back({s.color.resolve(colorScheme), s.location});
    return p;
}

} // namespace velvane::ui
