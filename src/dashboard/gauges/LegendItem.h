#pragma once

#include <QString>

#include <vector>

#include "ui/Color.h"
#include "ui/View.h"

namespace velvane::dashboard {

// One entry of a legend: a sharp 4.5-point square in `color`, then `label` in 10-point medium
// type. The caller sets the two views in a horizontal stack with spacing 4.
std::vector<ui::View> legendItem(const ui::Color& color, const QString& label);

}  // namespace velvane::dashboard
