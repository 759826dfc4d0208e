#pragma once
// A quick way to draw the stroke of a trimmed circle with round caps (a ring gauge's arc): each
// pixel's coverage is worked out from its distance to the arc, without building and filling
// the stroke's outline as the painter does. Used while an arc's trim changes frame after frame;
// at rest the painter draws it exactly.

#include "ui/RenderTree.h"

#include <QImage>
#include <QTransform>

namespace velvane::ui {

/// Whether drawArcStroke can draw `node` under `toImage` (point coordinates to the image's pixels):
/// a trimmed circle, stroked with one colour, round caps and no dashes, not filled; the transform
/// only moves, turns and scales evenly.
bool canDrawArcStroke(const RenderNode& node, const QTransform& toImage);

/// Draws the node's stroke over `image` (premultiplied ARGB) at `opacity`, as the painter's
/// source-over would. Returns false, drawing nothing, where canDrawArcStroke is false.
bool drawArcStroke(QImage& image, const QTransform& toImage, const RenderNode& node, double opacity = 1);

} // namespace velvane::ui
