#pragma once
// The colours the dashboard's views share, each defined once.

#include <optional>

#include "ui/Color.h"

namespace velvane::dashboard {

// Cores of the two clusters, in the CPU views and the CPU history graph.
inline constexpr ui::Color efficiencyCoreColor = ui::Color::blue;
inline constexpr ui::Color performanceCoreColor = ui::Color::purple;
// The grey dots of the CPU and memory panels.
inline constexpr ui::Color neutralDotColor = ui::Color::primary.opacity(0.5);

// A capacity fill by how full it is: green below 0.7, yellow below 0.85, orange below 0.95, red
// from 0.95 and for a fraction that is not a number. A negative fraction is green here; the
// storage panel, which shows it red, checks that itself.
ui::Color capacityFillColor(double fraction);

// The boot volume's colour by its free space in GB, which goes before the fill bands: red below
// 10 GB, orange below 30 GB, else none (the fill decides).
std::optional<ui::Color> bootVolumeFreeSpaceColor(double availableGB);

}  // namespace velvane::dashboard
