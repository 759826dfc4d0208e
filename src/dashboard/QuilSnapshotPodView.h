#pragma once

#include <QString>

#include <functional>

#include "ui/UI.h"
#include "ui/Color.h"
#include "ui/View.h"

namespace velvane::dashboard {

// One summary tile: a symbol, a caption, a figure and its unit, tinted in the colour of its
// component's health and highlighted while its section is open. It lifts a little under the
// pointer; a click runs `action`. It takes all the width its row offers.
struct QuilSnapshotPodView {
    static constexpr const char* kind = "QuilSnapshotPodView";

    QString icon;
    QString title;
    QString value;
    QString unit;   // may be empty: then no unit text at all
    bool isActive = false;
    ui::Color color;
    std::function<void()> action;

    ui::View body(ui::ComponentContext& context) const;

    // The chrome of the tile as it looks hovered or not.
    ui::View chrome(bool isHovered) const;
};

}  // namespace velvane::dashboard
