/*
 * Draws one summary tile as a plain button whose look depends on two flags: the caller's isActive
 * and a hover flag held in the component context. body() reads the hover flag and passes it to
 * chrome(), which builds the tile from that argument and the view's own fields, and the hover
 * callback writes the flag back. Being open decides the tint, the border and the small dot, while
 * hovering strengthens the text, lifts the tile and deepens the tint of an open one.
 */
#include "dashboard/QuilSnapshotPodView.h"


namespace velvane::dashboard {

using namespace ui;

View QuilSnapshotPodView::body(ComponentContext& context) const {
    // The flag lives in the context because body() is const and the struct has no hover field. The
    // callback captures the handle by value, so it does not depend on this local surviving.
    const State<bool> isHovered = context.state(false);
    return Button(chrome(isHovered.get()), action)
        .buttonStyle(ButtonStyle::plain)
        .onHover([isHovered](bool inside) { isHovered.set(inside); });
}

View QuilSnapshotPodView::chrome(bool hovered) const {
    // Either flag colours the symbol, but the dot below needs isActive, so a closed tile under the
    // pointer has a coloured symbol and no dot.
    const bool lit = isActive || hovered;
    std::vector<View> valueRow = {
        Text(value)
            .font(Font::system(13, Weight::medium, FontDesign::monospaced).monospacedDigit())
            .foregroundStyle(hovered ? ShapeStyle::primary : ShapeStyle::secondary)
            .frame({.minWidth = 48, .alignment = Alignment::leading}),
    };
    // Without a unit nothing is added to the row, so no empty text or spacing trails the figure.
    if (!unit.isEmpty()) {
        valueRow.push_back(
            Text(unit)
                .font(Font::system(11))
                .foregroundColor(hovered ? Color::primary : Color::secondary.opacity(0.7))
                // The desktop's fonts run wider than the tile was drawn for: "GB used" stays on one
                // line, reaching into the tile's padding by a point or two rather than wrapping.
                .fixedSize(true, false));
    }

    const View content = VStack(
        {.alignment = HorizontalAlignment::leading, .spacing = 6},
        {
            HStack({.alignment = VerticalAlignment::center},
                   {
                       Image::system(icon).font(Font::system(12)).foregroundColor(lit ? color : Color::secondary),
                       Spacer(),
                       Circle().fill(color).frame(4, 4).shadow(color, 4, 0, 0).opacity(isActive ? 1 : 0),
                   }),
            VStack({.alignment = HorizontalAlignment::leading, .spacing = 0},
                   {
                       Text(title)
                           .font(Font::system(9, Weight::bold))
                           .foregroundStyle(hovered ? ShapeStyle::primary : ShapeStyle::secondary)
                           .opacity(hovered ? 0.9 : 0.7),
                       HStack({.alignment = VerticalAlignment::center, .spacing = 2}, valueRow),
                   }),
        });

    const Shape outline = RoundedRectangle(12, CornerStyle::continuous);
    const Color fill = isActive ? color.opacity(hovered ? 0.16 : 0.12) : Color::primary.opacity(0.03);
    // The closed branch ends in a clear shadow of radius 0, so both branches build the same stroke
    // and shadow and differ only in their values.
    const View border = isActive ? outline.stroke(color.opacity(0.65), 1.5).shadow(color.opacity(hovered ? 0.7 : 0.5), 6, 0, 0)
                                 : outline.stroke(Color::primary.opacity(hovered ? 0.08 : 0.05), 1).shadow(Color::clear, 0, 0, 0);
    // Padding and frame come before the background and overlay, so fill and border surround the
    // widened tile rather than the bare content. The animation is keyed to the hover flag, not to
    // isActive.
    return content.padding(10)
        // No minimum of its own, so the four tiles always share the row evenly.
        .frame({.minWidth = 0, .maxWidth = infinity, .alignment = Alignment::leading})
        .scaleEffect(hovered ? 1.025 : 1)
        .shadow(Color::black.opacity(hovered ? 0.12 : 0), hovered ? 12 : 0, 0, hovered ? 6 : 0)
        .shadow(Color::black.opacity(hovered ? 0.2 : 0), hovered ? 2 : 0, 0, hovered ? 1 : 0)
        .background(outline.fill(fill))
        .overlay(border)
        .animation(Animation::easeOut(0.16), hovered);
}

}  // namespace velvane::dashboard
