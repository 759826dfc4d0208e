/*
 * Lays out a snapshot's CPU cores as a chip name, a row of cluster means and a grid of rings. body
 * observes the sampler, chooses the hardware description and passes both to listContent, which
 * puts the three parts in order. coreItems joins the two per-core lists into one numbered list,
 * and coreGrid makes one QuilCoreArc from each entry.
 */
#include "dashboard/cpu/CPUDetailListView.h"

#include "dashboard/DashboardEnvironment.h"
#include "dashboard/NumberFormat.h"
#include "dashboard/cpu/QuilCoreArc.h"
#include "dashboard/gauges/DashboardColors.h"

namespace velvane::dashboard {

using namespace ui;
using T = CPUDetailListTexts;

namespace {

View clusterGroup(const Color& color, const char* label, double meanUsage) {
    return HStack({.alignment = VerticalAlignment::center, .spacing = 4},
                  {
                      Circle().fill(color).frame(4.5, 4.5),
                      Text(QString::fromUtf8(label)).font(Font::system(12, Weight::medium)),
                      Text(formatPercent(meanUsage, 2))
                          .font(Font::system(12, Weight::medium, FontDesign::monospaced).monospacedDigit())
                          .foregroundStyle(ShapeStyle::primary),
                  });
}

}  // namespace

// The id is the list's size before the push, so numbering runs on across the clusters. With 4
// efficiency and 6 performance cores the ids are 0 to 3 and 4 to 9, and the labels 1 to 4 and 5 to
// 10.
std::vector<CPUDetailListView::CoreItem> CPUDetailListView::coreItems(const SystemSnapshot& snapshot) {
    std::vector<CoreItem> items;
    items.reserve(snapshot.efficiencyCoreUsages.size() + snapshot.performanceCoreUsages.size());
    for (double usage : snapshot.efficiencyCoreUsages) {
        const int id = static_cast<int>(items.size());
        items.push_back({.id = id, .usage = usage, .color = efficiencyCoreColor, .index = id + 1});
    }
    for (double usage : snapshot.performanceCoreUsages) {
        const int id = static_cast<int>(items.size());
        items.push_back({.id = id, .usage = usage, .color = performanceCoreColor, .index = id + 1});
    }
    return items;
}

View CPUDetailListView::body(ComponentContext& context) const {
    // The sampler is used without a null test, so the view must be built with one.
    context.observe(*sampler);
    // A description set on the view wins over the environment's. It is a bare pointer and has to
    // outlive the view.
    const CPUHardwareInfo& info = hw ? *hw : cpuHardwareInfoIn(context.environment());
    const auto& snapshot = sampler->snapshot.value();
    // Before the first snapshot the stack is still returned, with no children.
    return VStack({.alignment = HorizontalAlignment::center, .spacing = 12},
                  snapshot ? listContent(*snapshot, info) : std::vector<View>{})
        .padding(Edges::vertical, 4);
}

std::vector<View> CPUDetailListView::listContent(const SystemSnapshot& snapshot, const CPUHardwareInfo& hw) {
    return {chipNameHeader(hw), clusterRows(snapshot), coreGrid(snapshot)};
}

View CPUDetailListView::chipNameHeader(const CPUHardwareInfo& hw) {
    // An empty name drops only the text; the row with its spacer stays.
    const View name = hw.chipName.empty() ? EmptyView()
                                          : Text(QString::fromStdString(hw.chipName))
                                                .font(Font::system(13, Weight::medium))
                                                .foregroundStyle(ShapeStyle::primary)
                                                .transition(Transition::opacity());
    return HStack({.alignment = VerticalAlignment::center}, {name, Spacer()});
}

View CPUDetailListView::clusterRows(const SystemSnapshot& snapshot) {
    // A cluster exists if it has cores, whatever its mean, so an idle cluster at 0 is still
    // listed.
    const bool hasEfficiency = !snapshot.efficiencyCoreUsages.empty();
    const bool hasPerformance = !snapshot.performanceCoreUsages.empty();
    if (!hasEfficiency && !hasPerformance) return EmptyView();
    // The spacer stays even with one cluster, which keeps efficiency at the leading side and
    // performance at the trailing side.
    return HStack({.alignment = VerticalAlignment::center},
                  {
                      hasEfficiency ? clusterGroup(efficiencyCoreColor, T::efficiencyCluster, snapshot.efficiencyCoreUsage)
                                    : EmptyView(),
                      Spacer(),
                      hasPerformance
                          ? clusterGroup(performanceCoreColor, T::performanceCluster, snapshot.performanceCoreUsage)
                          : EmptyView(),
                  });
}

View CPUDetailListView::coreGrid(const SystemSnapshot& snapshot) {
    const GridItem column{.minimum = 10, .maximum = infinity, .spacing = 8, .alignment = Alignment::leading};
    // Ten cores make a row of eight and a row of two. ForEach identifies a ring by its position,
    // so a core keeps its ring between snapshots as long as the core counts hold.
    return LazyVGrid(std::vector<GridItem>(gridColumns, column), {.spacing = 16},
                     {ForEach(coreItems(snapshot), [](const CoreItem& item) { return item.id; },
                              [](const CoreItem& item) {
                                  return QuilCoreArc{.usage = item.usage, .color = item.color, .index = item.index};
                              })})
        .padding(Edges(Edge::top), 4);
}

}  // namespace velvane::dashboard
