#pragma once

#include <functional>

#include "ui/UI.h"

namespace velvane {

// The welcome's logo, 132 points square.
struct WelcomeLogoView {
    static constexpr const char* kind = "WelcomeLogoView";
    ui::View body() const;
};

// The first-run greeting: the logo, the name, a two-line tagline and "Get Started".
struct WelcomeView {
    static constexpr const char* kind = "WelcomeView";

    std::function<void()> onContinue;
    ui::Color voltGreen;

    ui::View body() const;
};

}  // namespace velvane
