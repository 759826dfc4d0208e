#pragma once
// The blur under glows and shadows: the alpha of what a node draws, spread by three box passes
// (close to a Gaussian), in one colour.

#include <QImage>

namespace velvane::ui {

/// The half-width of the box passes that blur `radius` pixels: radii with the same half-width
/// blur alike.
int blurHalfWidth(double radius);

/// The alpha channel of `content` (premultiplied ARGB) blurred with three box passes of
/// blurHalfWidth(`radius`), close to a Gaussian with a standard deviation of `radius` / 2
/// pixels, and coloured `rgb`. With `halved`, the blur is made from a quarter of the pixels
/// (each 2x2 block averaged, `radius` measured in those) and drawn back at the content's size:
/// for wide blurs nothing shows the difference. The result has the content's size.
QImage blurredAlpha(const QImage& content, double radius, QRgb rgb, bool halved = false);

} // namespace velvane::ui
