#include "shell/MenuBarStatsView.h"

namespace velvane {

using namespace ui;

View MenuBarStatsView::body() const {
    return HStack({.alignment = VerticalAlignment::center, .spacing = 4},
                  {
                      statColumn(cpuFigureText(), QStringLiteral("CPU")),
                      statColumn(ramFigureText(), QStringLiteral("RAM")),
                  })
        .padding(Edges::horizontal, 3)
        .frame({.maxWidth = infinity, .maxHeight = infinity});
}

View MenuBarStatsView::statColumn(const QString& value, const QString& label) {
    return VStack({.alignment = HorizontalAlignment::center, .spacing = 0},
                  {
                      Text(value)
                          .font(Font::system(11, Weight::bold, FontDesign::monospaced).monospacedDigit())
                          .foregroundColor(Color::primary)
                          .fixedSize(),
                      Text(label).font(Font::system(8, Weight::semibold)).foregroundColor(Color::secondary),
                  })
        .frame({.minWidth = 22});
}

QString MenuBarStatsView::cpuFigureText() const { return QString::asprintf("%.0f%%", model.cpuPercent.value()); }

QString MenuBarStatsView::ramFigureText() const {
    const double used = model.ramUsedGB.value();
    if (model.ramTotalGB.value() >= 1024) return QString::asprintf("%.1fT", used * 0.0009765625);
    if (used >= 10) return QString::asprintf("%.0fG", used);
    return QString::asprintf("%.1fG", used);
}

}  // namespace velvane
