#pragma once

#include "shell/MenuBarStatsModel.h"
#include "ui/TextMeasurer.h"
#include "ui/UI.h"

#include <QSizeF>

namespace velvane {

// The figures for a slot that is as long as it is high, as trays that keep every icon square
// give: the CPU value over the memory value, in the bold monospaced font of the wide figures,
// made smaller only as far as the slot needs. The labels have no room and are left out.
struct MenuBarStatsSquareView {
    static constexpr const char* kind = "MenuBarStatsSquareView";
    MenuBarStatsModel& model;
    // The slot's size and how its texts measure, which choose the font size.
    QSizeF size;
    const ui::TextMeasurer& measurer;

    // The wide figures' value font size, and the smallest this view goes to.
    static constexpr double fullFontSize = 11;
    static constexpr double smallestFontSize = 5;

    ui::View body() const;
    // The largest value font size, from the full size down in half points, at which both values fit
    // the slot; the smallest when none does.
    double fontSize() const;
    static ui::Font valueFont(double points);
};

}  // namespace velvane
