#pragma once

#include "shell/MenuBarStatsModel.h"
#include "ui/UI.h"

#include <QString>

namespace velvane {

// The status item's figures: CPU load and memory in use, two small columns of a bold value over
// a label, filling the status button. Its host draws it again at each write to the model.
struct MenuBarStatsView {
    static constexpr const char* kind = "MenuBarStatsView";
    MenuBarStatsModel& model;

    ui::View body() const;
    // One column: the value over its label, at least 22 points wide.
    static ui::View statColumn(const QString& value, const QString& label);
    // The CPU load: whole percent.
    QString cpuFigureText() const;
    // Memory in use: terabytes with one decimal when a terabyte or more is installed, else whole
    // gigabytes from 10 GB in use and gigabytes with one decimal below.
    QString ramFigureText() const;
};

}  // namespace velvane
