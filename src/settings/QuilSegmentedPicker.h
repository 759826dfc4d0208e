/*
 * Draws a row of tappable segments over a binding. Each build reads the bound value once, puts the
 * pill behind a segment whose option equals it, and gives the segments handlers that write their
 * own option back. The picker keeps no selection of its own, so the pill moves only when the
 * binding's value changes and the view is built again.
 */
#pragma once

#include <QString>

#include <concepts>
#include <utility>
#include <vector>

#include "settings/QuilSwitchStyle.h"
#include "ui/UI.h"

namespace velvane {

// A capsule of equally wide segments choosing one value; a pill in the active tint sits under the
// chosen segment and slides to the next one under a spring.
template <std::equality_comparable T>
struct QuilSegmentedPicker {
    static constexpr const char* kind = "QuilSegmentedPicker";

    ui::Binding<T> selection;
    std::vector<std::pair<QString, T>> options;
    ui::Color activeTint;
    double itemWidth = 0;

    ui::View body(ui::ComponentContext& context) const {
        using namespace ui;
        const GeometryNamespace animation = context.geometryNamespace();
        const T current = selection.get();
        std::vector<View> segments;
        for (std::size_t offset = 0; offset < options.size(); ++offset) {
            const auto& [label, value] = options[offset];
            const bool selected = current == value;
            // The pill has the same effect name and namespace in whichever segment holds it, so
            // the move is animated as one shape sliding. With no option equal to the value, no
            // pill is drawn.
            const View pill = selected ? View(Capsule(CornerStyle::continuous)
                                                  .fill(activeTint)
                                                  .matchedGeometryEffect("QuilPill", animation))
                                       : EmptyView();
            // The tap handler outlives this call, so it takes copies of the binding and the option
            // and refers to neither the view nor its list.
            const Binding<T> chosen = selection;
            segments.push_back(Text(label)
                                   .font(Font::system(11, Weight::medium))
                                   .foregroundColor(selected ? Color::black : Color::primary.opacity(0.6))
                                   .frame(itemWidth, 22)
                                   .background(ZStack({pill}))
                                   .contentShape(Capsule())
                                   .onTapGesture([chosen, value = value] {
                                       withAnimation(settingsSpring(), [&] { chosen.set(value); });
                                   })
                                   .id(offset));
        }
        return HStack({.alignment = VerticalAlignment::center, .spacing = 0}, std::move(segments))
            .padding(2)
            .background(Color::primary.opacity(0.1))
            .clipShape(Capsule(CornerStyle::continuous));
    }
};

}  // namespace velvane
