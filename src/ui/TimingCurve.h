#pragma once

namespace velvane::ui {

// A timing curve: the cubic Bezier from (0, 0) to (1, 1) with two control points, mapping the
// fraction of an animation's duration that has passed to the fraction of the change it shows.
class TimingCurve {
public:
    constexpr TimingCurve(double x1, double y1, double x2, double y2)
        : x1_(x1), y1_(y1), x2_(x2), y2_(y2) {}

    // The platform's standard curves.
    static constexpr TimingCurve linear() { return {0.0, 0.0, 1.0, 1.0}; }
    static constexpr TimingCurve easeIn() { return {0.42, 0.0, 1.0, 1.0}; }
    static constexpr TimingCurve easeOut() { return {0.0, 0.0, 0.58, 1.0}; }
    static constexpr TimingCurve easeInOut() { return {0.42, 0.0, 0.58, 1.0}; }

    // Progress at time fraction t, clamped to 0...1.
    double value(double t) const;
    // d(progress)/d(time fraction) at t.
    double slope(double t) const;

    friend constexpr bool operator==(const TimingCurve&, const TimingCurve&) = default;

private:
    // The curve's parameter s for which its x coordinate equals t.
    double parameterFor(double t) const;

    double x1_, y1_, x2_, y2_;
};

}  // namespace velvane::ui
