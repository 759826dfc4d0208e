#include "ui/Spring.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace velvane::ui {
namespace {

// Beyond this a spring is taken as settled whatever is left (an undamped spring rings for ever).
constexpr double longestSettle = 60.0;
constexpr double settleSearchStep = 1.0 / 240.0;

}  // namespace

Spring::Spring(double response, double dampingFraction)
    : response_(response),
      damping_(std::max(0.0, dampingFraction)),
      omega_(response > 0.0 ? 2.0 * std::numbers::pi / response : 0.0),
      settlingDuration_(0.0) {
    if (omega_ == 0.0) return;  // no response time: the change is immediate
    // The remainder rings down under an envelope; step until it stays below the tolerance for a
    // whole undamped period, which rules out a momentary dip at a zero crossing.
    double quietSince = -1.0;
    for (double t = 0.0; t < longestSettle; t += settleSearchStep) {
        if (remainder(t) <= settleTolerance) {
            if (quietSince < 0.0) quietSince = t;
            if (t - quietSince >= response_) break;
        } else {
            quietSince = -1.0;
        }
    }
    settlingDuration_ = quietSince < 0.0 ? longestSettle : quietSince;
}

Spring::Motion Spring::motion(double t, double x0, double v0) const {
    if (omega_ == 0.0 || t <= 0.0) return {omega_ == 0.0 ? 0.0 : x0, omega_ == 0.0 ? 0.0 : v0};
    const double w = omega_;
    const double z = damping_;
    if (z < 1.0) {
        const double wd = w * std::sqrt(1.0 - z * z);
        const double decay = std::exp(-z * w * t);
        const double a = x0;
        const double b = (v0 + z * w * x0) / wd;
        const double c = std::cos(wd * t), s = std::sin(wd * t);
        const double x = decay * (a * c + b * s);
        const double v = decay * ((b * wd - z * w * a) * c - (a * wd + z * w * b) * s);
        return {x, v};
    }
    if (z == 1.0) {
        const double decay = std::exp(-w * t);
        const double b = v0 + w * x0;
        return {decay * (x0 + b * t), decay * (b - w * (x0 + b * t))};
    }
    const double root = w * std::sqrt(z * z - 1.0);
    const double r1 = -z * w + root;
    const double r2 = -z * w - root;
    const double c2 = (v0 - r1 * x0) / (r2 - r1);
    const double c1 = x0 - c2;
    const double e1 = std::exp(r1 * t), e2 = std::exp(r2 * t);
    return {c1 * e1 + c2 * e2, c1 * r1 * e1 + c2 * r2 * e2};
}

double Spring::remainder(double t) const {
    if (omega_ == 0.0) return 0.0;
    const Motion fromDisplacement = motion(t, 1.0, 0.0);
    const Motion fromVelocity = motion(t, 0.0, omega_);  // a velocity of one start size per 1/ω₀
    return std::max({std::abs(fromDisplacement.displacement), std::abs(fromVelocity.displacement),
                     std::abs(fromDisplacement.velocity) / omega_,
                     std::abs(fromVelocity.velocity) / omega_});
}

}  // namespace velvane::ui
