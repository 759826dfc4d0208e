/*
 * Draws the storage panel from figures handed to it: capacity rows, read and write rates, and an
 * insight. Volumes pass through displayVolumes and makeVolumeRow into volumeRows, which pairs each
 * row with the identity body shows it under. The insight is worked out anew by currentVerbalText,
 * then goes through the StableVerbalText state, the one thing kept between passes, which decides
 * what is shown. The boot volume's figures come from the snapshot fields, those of other volumes
 * from their own entries.
 */
#include "dashboard/storage/StorageExpandedView.h"

#include <cmath>
#include <map>

#include "dashboard/DashboardEnvironment.h"
#include "dashboard/InsightText.h"
#include "dashboard/NumberFormat.h"
#include "dashboard/gauges/DashboardColors.h"
#include "dashboard/gauges/LegendItem.h"
#include "dashboard/gauges/QuilNeonBar.h"
#include "dashboard/gauges/VelocityBar.h"

namespace velvane::dashboard {

using namespace ui;
using T = StorageExpandedTexts;

namespace {

QString text(const char* utf8) { return QString::fromUtf8(utf8); }

const Font rowFont = Font::system(12, Weight::medium);

}  // namespace

QString StorageVolumeRow::usageText() const {
    if (total >= 1000) return formatFixed(used / 1000, 2) + " / " + formatFixed(total / 1000, 2) + " TB";
    return formatFixed(used, 2) + " / " + formatFixed(total, 2) + " GB";
}

View StorageVolumeRow::body() const {
    const View header = HStack({.alignment = VerticalAlignment::center},
                               {Text(name).font(rowFont).foregroundStyle(ShapeStyle::primary), Spacer(),
                                Text(usageText())
                                    .font(Font::system(11, Weight::medium, FontDesign::monospaced))
                                    .foregroundStyle(ShapeStyle::primary)});
    const View legend = HStack({.alignment = VerticalAlignment::center, .spacing = 16},
                               {HStack({.alignment = VerticalAlignment::center, .spacing = 4}, legendItem(color, text(T::usedSpace))),
                                HStack({.alignment = VerticalAlignment::center, .spacing = 4},
                                       legendItem(Color::primary.opacity(0.1), text(T::freeSpace)))})
                            .padding(Edges(Edge::top), 2);
    return VStack({.alignment = HorizontalAlignment::leading, .spacing = 10},
                  {header, View(QuilNeonBar{.value = used, .total = total, .color = color, .useSpring = true}).frame({.height = 10}),
                   legend});
}

// An empty list stays empty here; volumeRows and currentVerbalText each handle that case
// themselves.
std::vector<DiskSnapshot> StorageExpandedView::displayVolumes() const {
    if (const DiskSnapshot* boot = bootVolume(volumes)) return {*boot};
    return volumes;
}

// For the boot volume only the two figures are replaced by the snapshot's; name and colour still
// come from the volume entry.
StorageVolumeRow StorageExpandedView::makeVolumeRow(const DiskSnapshot& volume) const {
    const bool boot = volume.isBootVolume;
    return {.name = QString::fromStdString(volume.name),
            .used = boot ? snapshotUsed : volume.usedGB,
            .total = boot ? snapshotTotal : volume.totalGB,
            .color = volumeColor(volume)};
}

std::vector<StorageExpandedView::IdentifiedRow> StorageExpandedView::volumeRows() const {
    const std::vector<DiskSnapshot> shown = displayVolumes();
    // With no volume at all one row is made from the snapshot figures. Its total is raised to at
    // least 1, so the bar has something to divide by: figures of 0 and 0 read "0.00 / 1.00 GB".
    if (shown.empty()) {
        return {{T::fallbackVolumeName,
                 {.name = text(T::fallbackVolumeName),
                  .used = snapshotUsed,
                  .total = snapshotTotal <= 1 ? 1 : snapshotTotal,
                  .color = Color::green}}};
    }
    // Rows go by the volume's name; a second volume of the same name is told apart by its count.
    std::map<std::string, int> seen;
    std::vector<IdentifiedRow> rows;
    for (const DiskSnapshot& volume : shown) {
        // The count is read before it is raised, so two volumes named "Data" get the identities
        // "Data" and "Data#1". The numbering follows list order.
        const int occurrence = seen[volume.name]++;
        rows.push_back({occurrence == 0 ? volume.name : volume.name + "#" + std::to_string(occurrence), makeVolumeRow(volume)});
    }
    return rows;
}

// For the boot volume the free space rule wins whenever it gives a colour; without one, and for
// other volumes, the fill decides. 450 GB used of 500 gives 0.9. At 1 GB or less the used figure
// stands in for the fraction, which avoids dividing by 0.
Color StorageExpandedView::volumeColor(const DiskSnapshot& volume) {
    if (volume.isBootVolume) {
        if (const auto byFreeSpace = bootVolumeFreeSpaceColor(volume.availableForImportantUsage)) return *byFreeSpace;
    }
    const double fraction = volume.totalGB > 1 ? volume.usedGB / volume.totalGB : volume.usedGB;
    if (fraction < 0) return Color::red;
    return capacityFillColor(fraction);
}

// The first matching condition wins, from most to least serious, so a drive that is both low on
// space and under heavy load gets the low storage text. A missing boot volume gives the
// "unavailable" text even when a snapshot exists, and that text is never cut.
QString StorageExpandedView::currentVerbalText(InsightVerbosity verbosity) const {
    const std::vector<DiskSnapshot> shown = displayVolumes();
    if (!snapshot || !bootVolume(shown)) return text(T::unavailable);
    const SystemSnapshot& s = *snapshot;
    const char* row = T::healthy;
    if (s.isStorageCritical) row = T::critical;
    else if (s.isStorageLow) row = T::low;
    else if (s.isStorageHeavyIO) row = readMBps < writeMBps ? T::heavyWrite : T::heavyRead;
    else if (s.isStorageFilling) row = T::filling;
    return verbosity == InsightVerbosity::concise ? conciseCut(text(row)) : text(row);
}

double StorageExpandedView::rateDotOpacity(double rate) { return rate > 0 ? 1.0 : 0.4; }

// Truncation means a rate of 0.9 reads "0 MB/s" while its dot is already at full strength.
QString StorageExpandedView::rateText(double rate) { return QString::number(wholeNumber(rate)) + text(T::rateUnit); }

View StorageExpandedView::body(ComponentContext& context) const {
    const State<StableVerbalText> verbal = context.state(StableVerbalText{});
    PreferencesStore& prefs = preferencesIn(context.environment());
    // The closure below is handed on and may be called after this view value is gone, so it holds
    // a copy of the panel. The preferences are held by reference, so each call reads the verbosity
    // set at that time.
    const StorageExpandedView panel = *this;
    const auto current = [panel, &prefs] { return panel.currentVerbalText(prefs.insightVerbosity()); };

    std::vector<View> rows;
    for (const IdentifiedRow& row : volumeRows()) {
        rows.push_back(EquatableView(row.row, [](const StorageVolumeRow& r) { return View(r); }).id(row.id));
    }
    const View capacity = VStack({.alignment = HorizontalAlignment::center, .spacing = 16}, rows).padding(Edges::vertical, 4);

    // The fixed 65 wide, right-aligned figure keeps the bar in place as the digits change, and the
    // bar's own id keeps the read and write bars apart.
    const auto rateRow = [](const char* label, const char* barId, double rate) {
        return HStack({.alignment = VerticalAlignment::center},
                      {Rectangle().fill(Color::yellow.opacity(rateDotOpacity(rate))).frame(4.5, 4.5),
                       Text(text(label)).font(rowFont).foregroundStyle(ShapeStyle::primary), Spacer(),
                       View(VelocityBar{.speedMBps = rate, .color = Color::yellow, .useSpring = false})
                           .frame(60, 4)
                           .padding(Edges(Edge::trailing), 8)
                           .id(barId),
                       Text(rateText(rate))
                           .font(rowFont.design(FontDesign::monospaced))
                           .foregroundStyle(ShapeStyle::primary)
                           .frame({.width = 65, .alignment = Alignment::trailing})});
    };
    const View rates = VStack({.alignment = HorizontalAlignment::leading, .spacing = 10},
                              {rateRow(T::diskRead, T::diskReadBarId, readMBps), rateRow(T::diskWrite, T::diskWriteBarId, writeMBps)})
                           .padding(Edges(Edge::top), 8);
    // The text shown can still be the earlier insight while a new one has not yet held for enough
    // snapshots.
    const View insight = VStack({.alignment = HorizontalAlignment::leading, .spacing = 4},
                                {insightLineViews(verbal.get().shown(current()))});

    // The timestamp tells one snapshot from the next even when both produce the same text, which
    // counting snapshots in a row depends on.
    const std::optional<Date> timestamp = snapshot ? std::optional(snapshot->timestamp) : std::nullopt;
    return followingStableText(VStack({.alignment = HorizontalAlignment::leading, .spacing = 14},
                                      {capacity, Divider().opacity(0.3), rates, Divider().opacity(0.3), insight}),
                               verbal, timestamp, current);
}

}  // namespace velvane::dashboard
