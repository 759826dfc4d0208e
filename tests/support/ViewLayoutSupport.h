#pragma once
// Helpers for view tests: layout with a font-independent measurer (every character 6 points
// wide, every line 12 points high) and lookups of frames by explicit id.

#include "ui/Layout.h"
#include "ui/Renderer.h"

#include <gtest/gtest.h>

#include <QImage>

namespace velvane::ui::test {

inline constexpr double charWidth = 6;
inline constexpr double lineHeight = 12;

inline const TextMeasurer& fixedMeasurer() {
    static const FixedAdvanceTextMeasurer measurer(charWidth, lineHeight);
    return measurer;
}

inline LayoutOptions fixedOptions(ColorScheme scheme = ColorScheme::light) {
    LayoutOptions options;
    options.measurer = &fixedMeasurer();
    options.environment.colorScheme = scheme;
    return options;
}

inline RenderTree lay(const View& view, ProposedSize proposal = {}) { return layout(view, proposal, fixedOptions()); }

inline const RenderNode& byId(const RenderTree& tree, const ExplicitId& id) {
    const RenderNode* node = tree.findById(id);
    if (!node) {
        ADD_FAILURE() << "no node with that id";
        static const RenderNode none;
        return none;
    }
    return *node;
}

inline QRectF frameOf(const RenderTree& tree, const ExplicitId& id) { return byId(tree, id).frame; }

/// A rectangle of a fixed size with an explicit id, for layout tests.
inline View box(const char* id, double w, double h) { return Rectangle().frame(w, h).id(id); }

inline QColor pixel(const QImage& image, double x, double y) {
    const double s = image.devicePixelRatio();
    return image.pixelColor(int(x * s), int(y * s));
}

} // namespace velvane::ui::test
