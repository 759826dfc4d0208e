#include "shell/MenuBarStatsView.h"

namespace velvane {

using namespace ui;

View MenuBarStatsView::body() const {
    FrameSpec fillTheButton;
    fillTheButton.maxWidth = infinity;
    fillTheButton.maxHeight = infinity;
    return HStack({.alignment = VerticalAlignment::center, .spacing = 4},
                  {
                      statColumn(cpuFigureText(), QStringLiteral("CPU")),
                      statColumn(ramFigureText(), QStringLiteral("RAM")),
                  })
        .padding(Edges::horizontal, 3)
        .frame(fillTheButton);
}

View MenuBarStatsView::statColumn(const QString& value, const QString& label) {
    FrameSpec atLeast22Wide;
    atLeast22Wide.minWidth = 22;
    return VStack({.alignment = HorizontalAlignment::center, .spacing = 0},
                  {
                      Text(value)
                          .font(Font::system(11, Weight::bold, FontDesign::monospaced).monospacedDigit())
                          .foregroundColor(Color::primary)
                          .fixedSize(),
                      Text(label).font(Font::system(8, Weight::semibold)).foregroundColor(Color::secondary),
                  })
        .frame(atLeast22Wide);
}

QString MenuBarStatsView::cpuFigureText() const { return QString::asprintf("%.0f%%", model.cpuPercent.value()); }

QString MenuBarStatsView::ramFigureText() const {
    const double used = model.ramUsedGB.value();
    if (model.ramTotalGB.value() >= 1024) return QString::asprintf("%.1fT", used * 0.0009765625);
    if (used >= 10) return QString::asprintf("%.0fG", used);
    return QString::asprintf("%.1fG", used);
}

}  // namespace velvane
