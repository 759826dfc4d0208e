#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <algorithm>
#include <array>
#include <cstddef>

namespace velvane::ui {

// A drawn value as up to four numbers, the form in which animations add and scale it.
struct AnimatableVector {
    static constexpr std::size_t capacity = 4;
    std::array<double, capacity> components{};
    std::size_t count = 0;

    AnimatableVector() = default;
    AnimatableVector(std::initializer_list<double> values) {
        for (double v : values) components[count++] = v;
    }

    double operator[](std::size_t i) const { return components[i]; }
    double& operator[](std::size_t i) { return components[i]; }

    AnimatableVector& operator+=(const AnimatableVector& other) {
        for (std::size_t i = 0; i < count; ++i) components[i] += other.components[i];
        return *this;
    }
    friend AnimatableVector operator+(AnimatableVector a, const AnimatableVector& b) { return a += b; }
    friend AnimatableVector operator-(AnimatableVector a, const AnimatableVector& b) {
        for (std::size_t i = 0; i < a.count; ++i) a.components[i] -= b.components[i];
        return a;
    }
    friend AnimatableVector operator*(AnimatableVector a, double factor) {
        for (std::size_t i = 0; i < a.count; ++i) a.components[i] *= factor;
        return a;
    }
    friend bool operator==(const AnimatableVector& a, const AnimatableVector& b) {
        return a.count == b.count && std::equal(a.components.begin(), a.components.begin() + static_cast<std::ptrdiff_t>(a.count), b.components.begin());
    }
    AnimatableVector zeroed() const {
        AnimatableVector zero;
        zero.count = count;
        return zero;
    }
};

// How a drawn value type becomes numbers and back. `align` adjusts the two ends of a change
// before they are interpolated; by default it leaves them alone.
template <class T>
struct Animatable;

template <>
struct Animatable<double> {
    static AnimatableVector toVector(double v) { return {v}; }
    static double fromVector(const AnimatableVector& v) { return v[0]; }
    static void align(AnimatableVector&, AnimatableVector&) {}
};

template <>
struct Animatable<QPointF> {
    static AnimatableVector toVector(const QPointF& p) { return {p.x(), p.y()}; }
    static QPointF fromVector(const AnimatableVector& v) { return {v[0], v[1]}; }
    static void align(AnimatableVector&, AnimatableVector&) {}
};

template <>
struct Animatable<QSizeF> {
    static AnimatableVector toVector(const QSizeF& s) { return {s.width(), s.height()}; }
    static QSizeF fromVector(const AnimatableVector& v) { return {v[0], v[1]}; }
    static void align(AnimatableVector&, AnimatableVector&) {}
};

template <>
struct Animatable<QRectF> {
    static AnimatableVector toVector(const QRectF& r) { return {r.x(), r.y(), r.width(), r.height()}; }
    static QRectF fromVector(const AnimatableVector& v) { return {v[0], v[1], v[2], v[3]}; }
    static void align(AnimatableVector&, AnimatableVector&) {}
};

// Colours move through straight (not premultiplied) sRGB components with alpha, so that a change
// of opacity alone stays on the colour's hue. A fully transparent end has no hue of its own and
// takes the other end's, so fading in or out from clear does not pass through black.
template <>
struct Animatable<QColor> {
    static AnimatableVector toVector(const QColor& c) {
        const QColor rgb = c.toRgb();
        return {rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF()};
    }
    static QColor fromVector(const AnimatableVector& v) {
        auto unit = [](double x) { return static_cast<float>(std::clamp(x, 0.0, 1.0)); };
        return QColor::fromRgbF(unit(v[0]), unit(v[1]), unit(v[2]), unit(v[3]));
    }
    static void align(AnimatableVector& from, AnimatableVector& to) {
        auto takeHue = [](AnimatableVector& clear, const AnimatableVector& other) {
            for (std::size_t i = 0; i < 3; ++i) clear[i] = other[i];
        };
        if (from[3] == 0.0) takeHue(from, to);
        else if (to[3] == 0.0) takeHue(to, from);
    }
};

}  // namespace velvane::ui
