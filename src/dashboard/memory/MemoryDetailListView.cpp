/*
 * Lays out one row for cached files and two for swap rates. Both rates go through the same row
 * builder, which derives the dot's opacity, the bar's fill and the text from a single number, each
 * by its own rule. Nothing is kept between calls here; the motion of the bars belongs to
 * VelocityBar.
 */
#include "dashboard/memory/MemoryDetailListView.h"

#include "dashboard/NumberFormat.h"
#include "dashboard/gauges/VelocityBar.h"

namespace velvane::dashboard {

using namespace ui;
using T = MemoryDetailListTexts;

namespace {

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

View squareDot(const Color& color) { return Rectangle().fill(color).frame(4.5, 4.5); }

View label(const char* name) {
    return Text(text(name)).font(Font::system(12, Weight::medium)).foregroundStyle(ShapeStyle::primary);
}

Font figureFont() { return Font::system(12, Weight::medium, FontDesign::monospaced).monospacedDigit(); }

View rateRow(const char* name, double mbps) {
    // The three signs of a rate have different thresholds: at 0.4 MB/s the dot is full, the bar is
    // empty and the text reads 0 MB/s. The fixed widths of the bar and the text keep the bars of
    // both rows in line while the digits change.
    return HStack({.alignment = VerticalAlignment::center},
                  {
                      squareDot(Color::yellow.opacity(MemoryDetailListView::rateOpacity(mbps))),
                      label(name),
                      Spacer(),
                      View(VelocityBar{.speedMBps = mbps, .color = Color::yellow, .useSpring = false})
                          .frame(60, 4)
                          .padding(Edges(Edge::trailing), 8),
                      Text(MemoryDetailListView::rateText(mbps))
                          .font(figureFont())
                          .foregroundStyle(ShapeStyle::primary)
                          .frame({.width = 65, .alignment = Alignment::trailing}),
                  });
}

}  // namespace

QString MemoryDetailListView::rateText(double mbps) { return QString::number(wholeNumber(mbps)) + text(T::rateUnit); }

// NaN fails the comparison and gets the faint dot.
double MemoryDetailListView::rateOpacity(double mbps) { return mbps > 0 ? 1.0 : 0.4; }

View MemoryDetailListView::body() const {
    const View cachedFilesRow =
        HStack({.alignment = VerticalAlignment::center},
               {squareDot(Color::blue.opacity(0.8)), label(T::cachedFiles), Spacer(),
                Text(formatFixed(cachedFilesGB, 2) + text(T::gigabytes)).font(figureFont())});
    return VStack({.alignment = HorizontalAlignment::leading, .spacing = 10},
                  {cachedFilesRow, rateRow(T::swapRead, swapReadMBps), rateRow(T::swapWrite, swapWriteMBps)})
        .padding(Edges(Edge::top), 8);
}

}  // namespace velvane::dashboard
