/*
 * Returns the square and the text as separate views, square first, so the stack that takes them
 * sets their spacing.
 */
#include "dashboard/gauges/LegendItem.h"

#include "ui/UI.h"

namespace velvane::dashboard {

std::vector<ui::View> legendItem(const ui::Color& color, const QString& label) {
    using namespace ui;
    return {Rectangle().fill(color).frame(4.5, 4.5),
            Text(label).font(Font::system(10, Weight::medium)).foregroundStyle(ShapeStyle::primary)};
}

}  // namespace velvane::dashboard
