#pragma once
// Colours with a light and a dark value, resolved against the appearance when a view is built;
// shape styles (a colour, a linear gradient, or a level of the hierarchical foreground style).

#include "ui/Geometry.h"

#include <QColor>

#include <variant>
#include <vector>

namespace velvane::ui {

enum class ColorScheme { light, dark };

/// The desktop's appearance: dark when the application palette's window colour is dark.
ColorScheme desktopColorScheme();

/// Straight (not premultiplied) sRGB components in 0...1.
struct Rgba {
    double red = 0, green = 0, blue = 0, alpha = 1;
    QColor toQColor() const { return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha)); }
    bool operator==(const Rgba&) const = default;
};

/// A colour value as the views name it. System colours carry two values and follow the appearance.
class Color {
public:
    constexpr Color() = default;
    constexpr Color(Rgba light, Rgba dark) : light_(light), dark_(dark) {}
    static constexpr Color sRGB(double r, double g, double b, double opacity = 1) {
        return Color(Rgba{r, g, b, opacity}, Rgba{r, g, b, opacity});
    }
    static Color fromQColor(const QColor& c);

    /// The same colour with its opacity multiplied by `factor`.
    constexpr Color opacity(double factor) const {
        Color c = *this;
        c.light_.alpha *= factor;
        c.dark_.alpha *= factor;
        return c;
    }
    constexpr const Rgba& value(ColorScheme scheme) const { return scheme == ColorScheme::dark ? dark_ : light_; }
    QColor resolve(ColorScheme scheme) const { return value(scheme).toQColor(); }
    bool operator==(const Color&) const = default;

    // The platform's standard colours.
    static const Color red, orange, yellow, green, teal, blue, purple, white, black, clear;
    // Label colours: the levels of the default foreground.
    static const Color primary, secondary, tertiary, quaternary;
    // Desktop colours: the background of controls, the accent, the hairline of dividers.
    static const Color controlBackground, accent, separator;

private:
    Rgba light_{0, 0, 0, 1};
    Rgba dark_{0, 0, 0, 1};
};

namespace detail {
constexpr Rgba rgb8(int r, int g, int b, double a = 1) { return {r / 255.0, g / 255.0, b / 255.0, a}; }
} // namespace detail

inline constexpr Color Color::red{detail::rgb8(255, 59, 48), detail::rgb8(255, 69, 58)};
inline constexpr Color Color::orange{detail::rgb8(255, 149, 0), detail::rgb8(255, 159, 10)};
inline constexpr Color Color::yellow{detail::rgb8(255, 204, 0), detail::rgb8(255, 214, 10)};
inline constexpr Color Color::green{detail::rgb8(40, 205, 65), detail::rgb8(50, 215, 75)};
inline constexpr Color Color::teal{detail::rgb8(48, 176, 199), detail::rgb8(64, 200, 224)};
inline constexpr Color Color::blue{detail::rgb8(0, 122, 255), detail::rgb8(10, 132, 255)};
inline constexpr Color Color::purple{detail::rgb8(175, 82, 222), detail::rgb8(191, 90, 242)};
inline constexpr Color Color::white{Rgba{1, 1, 1, 1}, Rgba{1, 1, 1, 1}};
inline constexpr Color Color::black{Rgba{0, 0, 0, 1}, Rgba{0, 0, 0, 1}};
inline constexpr Color Color::clear{Rgba{0, 0, 0, 0}, Rgba{0, 0, 0, 0}};
inline constexpr Color Color::primary{Rgba{0, 0, 0, 0.85}, Rgba{1, 1, 1, 0.85}};
inline constexpr Color Color::secondary{Rgba{0, 0, 0, 0.5}, Rgba{1, 1, 1, 0.55}};
inline constexpr Color Color::tertiary{Rgba{0, 0, 0, 0.26}, Rgba{1, 1, 1, 0.25}};
inline constexpr Color Color::quaternary{Rgba{0, 0, 0, 0.1}, Rgba{1, 1, 1, 0.1}};
inline constexpr Color Color::controlBackground{Rgba{1, 1, 1, 1}, detail::rgb8(30, 30, 30)};
inline constexpr Color Color::accent{detail::rgb8(0, 122, 255), detail::rgb8(10, 132, 255)};
inline constexpr Color Color::separator{Rgba{0, 0, 0, 0.1}, Rgba{1, 1, 1, 0.1}};

struct GradientStop {
    Color color;
    double location = 0;
    bool operator==(const GradientStop&) const = default;
};

/// A linear gradient between two unit points of the rectangle it fills.
struct LinearGradient {
    std::vector<GradientStop> stops;
    UnitPoint startPoint = UnitPoint::top;
    UnitPoint endPoint = UnitPoint::bottom;

    /// Colours spread evenly from the start point to the end point.
    static LinearGradient of(std::vector<Color> colors, UnitPoint start, UnitPoint end);
    bool operator==(const LinearGradient&) const = default;
};

/// The levels of the hierarchical foreground style: the current foreground at decreasing emphasis.
enum class HierarchicalStyle { primary, secondary, tertiary, quaternary };

/// What fills a shape or colours a text: a colour, a gradient, or a level of the foreground.
class ShapeStyle {
public:
    ShapeStyle(Color c) : value_(c) {}
    ShapeStyle(LinearGradient g) : value_(std::move(g)) {}
    ShapeStyle(HierarchicalStyle h) : value_(h) {}

    static const ShapeStyle primary, secondary, tertiary, quaternary;

    const std::variant<Color, LinearGradient, HierarchicalStyle>& value() const { return value_; }
    bool operator==(const ShapeStyle&) const = default;

private:
    std::variant<Color, LinearGradient, HierarchicalStyle> value_;
};
inline const ShapeStyle ShapeStyle::primary{HierarchicalStyle::primary};
inline const ShapeStyle ShapeStyle::secondary{HierarchicalStyle::secondary};
inline const ShapeStyle ShapeStyle::tertiary{HierarchicalStyle::tertiary};
inline const ShapeStyle ShapeStyle::quaternary{HierarchicalStyle::quaternary};

/// A style resolved for drawing: a plain colour or a gradient of plain colours.
struct Paint {
    struct Stop {
        QColor color;
        double location = 0;
        bool operator==(const Stop&) const = default;
    };
    enum class Kind { none, color, linearGradient };

    Kind kind = Kind::none;
    QColor color;               // kind == color
    std::vector<Stop> stops;    // kind == linearGradient
    UnitPoint startPoint, endPoint;

    static Paint solid(QColor c) { return Paint{Kind::color, c, {}, {}, {}}; }
    bool isVisible() const;
    bool operator==(const Paint&) const = default;
};

} // namespace velvane::ui
