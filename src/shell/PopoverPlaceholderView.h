#pragma once

#include "ui/View.h"

#include <QString>

namespace velvane {

// The widths the popovers' contents take.
inline constexpr double dashboardWidth = 520;
inline constexpr double settingsWidth = 360;
inline constexpr double infoWidth = 320;

// What a popover shows until its own content is there: its title in a panel of its width.
ui::View popoverPlaceholder(const QString& title, double width);

}  // namespace velvane
