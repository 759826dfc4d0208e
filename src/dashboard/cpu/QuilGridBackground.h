#pragma once

#include <QPainterPath>
#include <QSizeF>

#include "ui/UI.h"
#include "ui/View.h"

namespace velvane::dashboard {

// Five dashed horizontal lines across the size offered, at the top, the quarters and the bottom.
struct QuilGridBackground {
    static constexpr const char* kind = "QuilGridBackground";

    static QPainterPath gridPath(QSizeF size);

    ui::View body() const;
};

}  // namespace velvane::dashboard
