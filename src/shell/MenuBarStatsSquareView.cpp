/*
 * Stacks the two figures in a small slot, with the texts taken from MenuBarStatsView so both forms
 * read alike. `body` asks `fontSize` for a size, and both use `valueFont`, so what is measured is
 * what is drawn.
 */
#include "shell/MenuBarStatsSquareView.h"

#include "shell/MenuBarStatsView.h"

#include <algorithm>

namespace velvane {

using namespace ui;

Font MenuBarStatsSquareView::valueFont(double points) {
    return Font::system(points, Weight::bold, FontDesign::monospaced).monospacedDigit();
}

double MenuBarStatsSquareView::fontSize() const {
    const MenuBarStatsView wide{model};
    const QString texts[] = {wide.cpuFigureText(), wide.ramFigureText()};
    // Tries 11, 10.5 and so on down to 5.5; 5 is returned unmeasured, so the texts may then
    // overflow the slot.
    for (double points = fullFontSize; points > smallestFontSize; points -= 0.5) {
        double width = 0;
        double height = 0;
        for (const QString& text : texts) {
            const TextMeasurement measured = measurer.measure({.text = text, .font = valueFont(points)});
            // Stacked lines share a width but add their heights: 20 by 10 over 24 by 10 needs 24
            // by 20.
            width = std::max(width, measured.size.width());
            height += measured.size.height();
        }
        if (width <= size.width() && height <= size.height()) return points;
    }
    return smallestFontSize;
}

View MenuBarStatsSquareView::body() const {
    const MenuBarStatsView wide{model};
    const Font font = valueFont(fontSize());
    FrameSpec fillTheSlot;
    fillTheSlot.maxWidth = infinity;
    fillTheSlot.maxHeight = infinity;
    return VStack({.alignment = HorizontalAlignment::center, .spacing = 0},
                  {
                      Text(wide.cpuFigureText()).font(font).foregroundColor(Color::primary).fixedSize(),
                      Text(wide.ramFigureText()).font(font).foregroundColor(Color::primary).fixedSize(),
                  })
        .frame(fillTheSlot);
}

}  // namespace velvane
