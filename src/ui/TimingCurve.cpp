#include "ui/TimingCurve.h"

#include <algorithm>
#include <cmath>

namespace velvane::ui {
namespace {

// One coordinate of the cubic Bezier with end points 0 and 1 and control values c1, c2.
double bezier(double s, double c1, double c2) {
    const double u = 1.0 - s;
    return 3.0 * u * u * s * c1 + 3.0 * u * s * s * c2 + s * s * s;
}

double bezierDerivative(double s, double c1, double c2) {
    const double u = 1.0 - s;
    return 3.0 * u * u * c1 + 6.0 * u * s * (c2 - c1) + 3.0 * s * s * (1.0 - c2);
}

}  // namespace

double TimingCurve::parameterFor(double t) const {
    // Newton's method converges in a few steps away from flat spots; bisection finishes the rest,
    // since x(s) is monotonic for control x values within 0...1.
    double s = t;
    for (int i = 0; i < 8; ++i) {
        const double error = bezier(s, x1_, x2_) - t;
        if (std::abs(error) < 1e-9) return s;
        const double d = bezierDerivative(s, x1_, x2_);
        if (std::abs(d) < 1e-6) break;
        s -= error / d;
        if (s < 0.0 || s > 1.0) break;
    }
    double low = 0.0, high = 1.0;
    s = t;
    for (int i = 0; i < 60; ++i) {
        const double x = bezier(s, x1_, x2_);
        if (std::abs(x - t) < 1e-9) break;
        (x < t ? low : high) = s;
        s = 0.5 * (low + high);
    }
    return s;
}

double TimingCurve::value(double t) const {
    if (t <= 0.0) return 0.0;
    if (t >= 1.0) return 1.0;
    return bezier(parameterFor(t), y1_, y2_);
}

double TimingCurve::slope(double t) const {
    double s = parameterFor(std::clamp(t, 0.0, 1.0));
    // At an end whose control point coincides with it both derivatives vanish; the slope there is
    // their ratio just inside the curve.
    constexpr double inside = 1e-6;
    if (std::abs(bezierDerivative(s, x1_, x2_)) < 1e-9) s = std::clamp(s, inside, 1.0 - inside);
    const double dx = bezierDerivative(s, x1_, x2_);
    const double dy = bezierDerivative(s, y1_, y2_);
    return std::abs(dx) < 1e-12 ? 0.0 : dy / dx;
}

}  // namespace velvane::ui
