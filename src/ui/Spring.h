#pragma once

namespace velvane::ui {

// A damped spring of unit mass pulling a value towards its target, described as the platform
// describes its springs: by `response`, the period in seconds of the undamped oscillation, and
// `dampingFraction`, the ratio of the damping to critical damping (1 settles fastest without
// overshoot, below 1 overshoots and rings, above 1 creeps in).
//
//     stiffness k = (2π / response)²     damping c = 4π · dampingFraction / response
//
// so the natural frequency is ω₀ = √k = 2π / response and c = 2 · dampingFraction · ω₀. The
// displacement x from the target obeys x'' + c·x' + k·x = 0, solved here in closed form.
class Spring {
public:
    Spring(double response, double dampingFraction);

    double response() const { return response_; }
    double dampingFraction() const { return damping_; }
    double stiffness() const { return omega_ * omega_; }
    double dampingCoefficient() const { return 2.0 * damping_ * omega_; }

    struct Motion {
        double displacement;
        double velocity;
    };
    // Displacement and velocity t seconds after starting at displacement x0 with velocity v0.
    Motion motion(double t, double x0, double v0) const;

    // Relative size of what is left of the motion, for a start of unit size: the displacement of
    // both the unit-displacement and the unit-velocity solution, and their velocities over ω₀.
    double remainder(double t) const;
    // Seconds until the motion stays within `settleTolerance` of its start size.
    double settlingDuration() const { return settlingDuration_; }

    static constexpr double settleTolerance = 1e-3;

    friend bool operator==(const Spring& a, const Spring& b) {
        return a.response_ == b.response_ && a.damping_ == b.damping_;
    }

private:
    double response_;
    double damping_;
    double omega_;
    double settlingDuration_;
};

}  // namespace velvane::ui
