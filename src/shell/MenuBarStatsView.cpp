/*
 * Turns the model's numbers into short texts and lays them out as two columns. The text functions
 * read the model at each call and are also used by the square view and the hosting view, so a
 * change of format here shows in all three.
 */
#include "shell/MenuBarStatsView.h"

#include <algorithm>
#include <cstdio>

namespace velvane {

using namespace ui;

View MenuBarStatsView::body() const {
    // `PassthroughHostingView::wideLength` is the sum of this spacing, this padding and the
    // columns' minimum width; change them together.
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

namespace {

// The C library's formatting: the texts are made at each of the three writes a second, and
// QString::asprintf costs several times as much.
template <class... Values>
QString formatted(const char* format, Values... values) {
    char text[64];
    // snprintf returns the length the full text would have, or a negative number on failure, so it
    // is clamped to 0 to 63 before it is used as a count.
    const int length = std::snprintf(text, sizeof text, format, values...);
    return QString::fromLatin1(text, std::clamp(length, 0, static_cast<int>(sizeof text) - 1));
}

}  // namespace

QString MenuBarStatsView::cpuFigureText() const { return formatted("%.0f%%", model.cpuPercent.value()); }

QString MenuBarStatsView::ramFigureText() const {
    const double used = model.ramUsedGB.value();
    // Installed memory picks the unit, so it stays put as use changes: with 1024 installed, 512 in
    // use gives "0.5T".
    if (model.ramTotalGB.value() >= 1024) return formatted("%.1fT", used * 0.0009765625);
    if (used >= 10) return formatted("%.0fG", used);
    return formatted("%.1fG", used);
}

}  // namespace velvane
