#pragma once
// Which steps of an animation a display can show. Between two frames a moving value often changes
// less than one level of a colour channel or a small part of a device pixel, and a sliding layer
// lands on only as many places as the slide spans device pixels: such frames draw the same pixels
// as the one before and need not be painted.

#include "ui/RenderTree.h"

namespace velvane::ui {

// What `node` shows next, given what it shows now (`shown`), the animation's value at this frame
// (`next`) and where it is heading (`target`), on a display of `pixelRatio` device pixels a point:
// - a move (an offset, or a frame that keeps the target's size) stays a whole number of device
//   pixels away from the target, so the content keeps the position within a pixel it has at rest;
// - a step no pixel would show (a move under 1/16 device pixel, a colour or opacity change under
//   one level in 255) leaves `shown` as it is.
// A ratio of 0 or less shows every step exactly.
DrawableProperties pixelStep(const RenderNode& node, const DrawableProperties& shown, const DrawableProperties& next,
                             const DrawableProperties& target, double pixelRatio);

// `next` with its moves (an offset, or a frame of the target's size) a whole number of device
// pixels away from `target`.
DrawableProperties onPixelsFrom(const DrawableProperties& next, const DrawableProperties& target, double pixelRatio);

// Whether two looks of `node` draw alike at `pixelRatio` (see above for what counts as alike).
bool drawAlike(const RenderNode& node, const DrawableProperties& a, const DrawableProperties& b, double pixelRatio);

}  // namespace velvane::ui
